// The Win32 front end of the window services, under Wine on an X display:
// the window as described (title, client area, controls at their twips, tab
// order, labels before their boxes for screen readers), box texts kept code
// unit for code unit, the handler frame and how a run ends, keys as the event
// loop filters them. The shared core is the same code the Qt tests drive.
#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>

#include <memory>
#include <string>

#include "capture_stderr.hpp"
#include "probe_window.hpp"
#include "frm_tovix.hpp"
#include "game_value.hpp"
#include "win32_native.hpp"
#include "window_services.hpp"
#include "window_services_testing.hpp"

namespace mirtolk::rt {
namespace {

constexpr const WindowDesc& ProbeLayout = probe::Layout;

probe::Seen seen;

std::unique_ptr<Form> CreateProbe(const WindowDesc& layout) { return std::make_unique<Form>(layout); }

void Load(Form& form) {
  ++seen.loads;
  seen.visible_at_load = IsWindowVisible(win32::Window(form)) != FALSE;
}

// Appends "!" to the box, the way a handler uses the services.
void Click(Form& form) {
  ++seen.clicks;
  const TextBox box = GetControl(form, "Box");
  Text text;
  if (const int status = ReadText(box, text); status < 0) RaiseStatusError(status, box, TextOperation::Read);
  text += u'!';
  if (const int status = WriteText(box, text); status < 0) RaiseStatusError(status, box, TextOperation::Write);
  seen.click_finished = true;
}

constexpr EventBinding ProbeEvents[] = {
    {"frmProbe", Event::Load, &Load},
    {"Go", Event::Click, &Click},
};
constexpr StartData ProbeStart{"probe", ProbeLayout, &CreateProbe, ProbeEvents};

std::unique_ptr<Form> CreateWithoutTable(const WindowDesc&) { throw TableAllocationError(StoredBytes); }

// What a message box said, once the test's timer has closed it.
std::wstring box_text;
int boxes_closed = 0;

BOOL CALLBACK CloseIfMessageBox(HWND hwnd, LPARAM) {
  wchar_t cls[16] = {}, title[64] = {};
  GetClassNameW(hwnd, cls, 16);
  GetWindowTextW(hwnd, title, 64);
  if (std::wstring(cls) != L"#32770") return TRUE;
  wchar_t text[512] = {};
  GetDlgItemTextW(hwnd, 0xFFFF, text, 512);  // the message box's text
  box_text = std::wstring(title) + L"|" + text;
  ++boxes_closed;
  PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
  return FALSE;
}

// A message box runs its own loop on this thread, which delivers this timer.
void CALLBACK CloseMessageBoxes(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), &CloseIfMessageBox, 0);
}

// Runs the messages waiting for this thread through the event loop's filters.
void Pump() {
  for (int round = 0; round < 5; ++round) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      win32::DeliverMessage(msg);
    }
    Sleep(10);
  }
}

// A key pressed and released on a control, through the event loop's filters
// (which translate it into its character as the loop does).
void Key(HWND target, WPARAM key) {
  MSG down{target, WM_KEYDOWN, key, 1, 0, {0, 0}};
  win32::DeliverMessage(down);
  Pump();
  MSG up{target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001), 0, {0, 0}};
  win32::DeliverMessage(up);
  Pump();
}

RECT ClientRectOf(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  return cls;
}

class Win32WindowServices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  void SetUp() override {
    seen = {};
    box_text.clear();
    boxes_closed = 0;
    timer_ = SetTimer(nullptr, 0, 100, &CloseMessageBoxes);
  }
  void TearDown() override {
    KillTimer(nullptr, timer_);
    testing::SetTextWriteFault(StatusOk);
    testing::SetMessageBoxFault(false);
    // No quit message may outlive its test.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  UINT_PTR timer_ = 0;
};

// ---------------------------------------------------------------------------
// The program's own window, laid out from its description

TEST_F(Win32WindowServices, TheWindowIsLaidOutInTwips) {
  const Form form(mirtolk::frmTovix::Layout);
  HWND window = win32::Window(form);
  const int dpi = win32::Dpi(form);
  EXPECT_EQ(TextOf(window), L"Mirtolk");
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, TwipsToPixels(4560, dpi));
  EXPECT_EQ(client.bottom, TwipsToPixels(3030, dpi));
  if (dpi == 96) {
    EXPECT_EQ(client.right, 304);
    EXPECT_EQ(client.bottom, 202);
  }
  for (const ControlDesc& c : mirtolk::frmTovix::Layout.controls) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
    HWND control = win32::Control(form, c.name, c.index);
    ASSERT_NE(control, nullptr);
    const RECT r = ClientRectOf(control);
    EXPECT_EQ(r.left, TwipsToPixels(c.left, dpi));
    EXPECT_EQ(r.top, TwipsToPixels(c.top, dpi));
    EXPECT_EQ(r.right - r.left, TwipsToPixels(c.width, dpi));
    EXPECT_EQ(r.bottom - r.top, TwipsToPixels(c.height, dpi));
    const std::wstring cls = ClassOf(control);
    switch (c.kind) {
      case ControlKind::Label:
        EXPECT_EQ(cls, L"Static");
        EXPECT_EQ(TextOf(control), std::wstring(c.caption.begin(), c.caption.end()));
        EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP, 0);
        break;
      case ControlKind::TextBox:
        EXPECT_EQ(cls, L"Edit");
        EXPECT_EQ(TextOf(control), L"");
        EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & ES_READONLY, 0);  // Text3 too
        break;
      case ControlKind::CommandButton:
        EXPECT_EQ(cls, L"Button");
        EXPECT_EQ(TextOf(control), L"Calc");
        // Not the default button: Enter does not press it.
        EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
        break;
    }
  }
}

TEST_F(Win32WindowServices, TabRunsText1Text2CalcText3AndRound) {
  const Form form(mirtolk::frmTovix::Layout);
  HWND window = win32::Window(form);
  HWND order[] = {win32::Control(form, "Text1"), win32::Control(form, "Text2"),
                  win32::Control(form, "Command1"), win32::Control(form, "Text3"),
                  win32::Control(form, "Text1")};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(GetNextDlgTabItem(window, order[i], FALSE), order[i + 1]) << i;
    EXPECT_EQ(GetNextDlgTabItem(window, order[i + 1], TRUE), order[i]) << i;
  }
}

// What a screen reader hears a control called: its MSAA name.
std::wstring AccessibleName(HWND hwnd) {
  IAccessible* accessible = nullptr;
  if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&accessible)))) {
    return L"(no accessible object)";
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT result = accessible->get_accName(self, &name);
  std::wstring out = SUCCEEDED(result) && name != nullptr ? std::wstring(name) : L"(no name)";
  SysFreeString(name);
  accessible->Release();
  return out;
}

// Wine's MSAA, as Windows' without Dynamic Annotation, names a box by the
// label before it.
TEST_F(Win32WindowServices, ScreenReadersHearWhiteBlackAndAnswer) {
  const Form form(mirtolk::frmTovix::Layout);
  EXPECT_EQ(AccessibleName(win32::Control(form, "Text1")), L"White");
  EXPECT_EQ(AccessibleName(win32::Control(form, "Text2")), L"Black");
  EXPECT_EQ(AccessibleName(win32::Control(form, "Text3")), L"Answer");
  EXPECT_EQ(AccessibleName(win32::Control(form, "Command1")), L"Calc");
}

// Screen readers name a box by the label just before it in the z-order.
TEST_F(Win32WindowServices, EachLabelStandsRightBeforeItsBox) {
  const Form form(mirtolk::frmTovix::Layout);
  EXPECT_EQ(GetWindow(win32::Control(form, "Text1"), GW_HWNDPREV), win32::Control(form, "Label1", 0));
  EXPECT_EQ(GetWindow(win32::Control(form, "Text2"), GW_HWNDPREV), win32::Control(form, "Label1", 1));
  EXPECT_EQ(TextOf(GetWindow(win32::Control(form, "Text1"), GW_HWNDPREV)), L"White");
}

TEST_F(Win32WindowServices, ResizingLeavesTheControlsWhereTheyAre) {
  const Form form(mirtolk::frmTovix::Layout);
  HWND text3 = win32::Control(form, "Text3");
  const RECT before = ClientRectOf(text3);
  SetWindowPos(win32::Window(form), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  const RECT after = ClientRectOf(text3);
  EXPECT_EQ(before.left, after.left);
  EXPECT_EQ(before.top, after.top);
  EXPECT_EQ(before.right, after.right);
  EXPECT_EQ(before.bottom, after.bottom);
}

// ---------------------------------------------------------------------------
// Box texts

TEST_F(Win32WindowServices, TextsRoundTripCodeUnitForCodeUnit) {
  const Form form(ProbeLayout);
  const TextBox box = GetControl(form, "Box");
  const Text texts[] = {u"", u"7.279720", u"\uFEFFleading mark", u"lone \xD800 surrogate",
                        u"\u202Eright to left", u"\U0001F600 astral", Text(40000, u'9')};
  for (const Text& text : texts) {
    ASSERT_EQ(WriteText(box, text), StatusOk);
    Text back;
    ASSERT_EQ(ReadText(box, back), StatusOk);
    EXPECT_TRUE(back == text) << back.size() << " units read, " << text.size() << " written";
  }
}

// A window's text ends at its first NUL: such a text is not kept, and says so.
TEST_F(Win32WindowServices, TextWithNulIsNotStored) {
  const Form form(ProbeLayout);
  EXPECT_EQ(WriteText(GetControl(form, "Box"), Text(u"a\0b", 3)), StatusNotStored);
}

TEST_F(Win32WindowServices, GoneBoxFailsWithStatus) {
  const Form form(ProbeLayout);
  const TextBox box = GetControl(form, "Box");
  DestroyWindow(win32::Control(form, "Box"));
  Text text;
  EXPECT_EQ(ReadText(box, text), StatusNoControl);
  EXPECT_EQ(WriteText(box, u"x"), StatusNoControl);
}

// ---------------------------------------------------------------------------
// Start, events and the end of a run

TEST_F(Win32WindowServices, LoadRunsOnceBeforeTheWindowShowsWithFocusInTheFirstBox) {
  Session session(ProbeStart);
  ASSERT_TRUE(session.Open());
  EXPECT_EQ(seen.loads, 1);
  EXPECT_FALSE(seen.visible_at_load);
  EXPECT_TRUE(IsWindowVisible(win32::Window(*session.form())));
  EXPECT_EQ(GetFocus(), win32::Control(*session.form(), "Box"));
}

TEST_F(Win32WindowServices, ClickAndSpaceRunTheHandlerEnterAndEscDoNot) {
  Session session(ProbeStart);
  ASSERT_TRUE(session.Open());
  HWND go = win32::Control(*session.form(), "Go");
  HWND box = win32::Control(*session.form(), "Box");
  SendMessageW(go, BM_CLICK, 0, 0);
  EXPECT_EQ(seen.clicks, 1);
  EXPECT_EQ(TextOf(box), L"start!");

  SetFocus(go);
  Key(go, VK_RETURN);
  Key(go, VK_ESCAPE);
  SetFocus(box);
  Key(box, VK_RETURN);
  EXPECT_EQ(seen.clicks, 1);

  SetFocus(go);
  Key(go, VK_SPACE);
  EXPECT_EQ(seen.clicks, 2);
  EXPECT_EQ(TextOf(box), L"start!!");
  EXPECT_EQ(session.exit_status(), ExitClosed);
}

TEST_F(Win32WindowServices, TabMovesTheFocusThroughTheEventLoop) {
  Session session(ProbeStart);
  ASSERT_TRUE(session.Open());
  HWND box = win32::Control(*session.form(), "Box");
  HWND go = win32::Control(*session.form(), "Go");
  SetFocus(box);
  Key(box, VK_TAB);
  EXPECT_EQ(GetFocus(), go);
  Key(go, VK_TAB);
  EXPECT_EQ(GetFocus(), box);
}

TEST_F(Win32WindowServices, ClosingTheWindowEndsWithZero) {
  Session session(ProbeStart);
  ASSERT_TRUE(session.Open());
  PostMessageW(win32::Window(*session.form()), WM_CLOSE, 0, 0);
  EXPECT_EQ(session.Exec(), ExitClosed);
}

TEST_F(Win32WindowServices, RuntimeErrorInAClickShowsTheBoxAndEndsWithOne) {
  Session session(ProbeStart);
  ASSERT_TRUE(session.Open());
  testing::SetTextWriteFault(StatusNotStored);
  mirtolk::testing::CaptureStderr err;
  PostMessageW(win32::Window(*session.form()), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), 0);  // ignored
  PostMessageW(win32::Control(*session.form(), "Go"), BM_CLICK, 0, 0);
  EXPECT_EQ(session.Exec(), ExitRuntimeError);
  EXPECT_EQ(err.text(), "Run-time error 3: Box did not keep the text written into it\n");
  EXPECT_EQ(seen.clicks, 1);
  EXPECT_FALSE(seen.click_finished);
  EXPECT_EQ(boxes_closed, 1);
  // Titled by the window's caption: "Mirtolk" in the program.
  EXPECT_EQ(box_text, L"Probe|Run-time error 3: Box did not keep the text written into it");
  // No handler runs after the failure.
  SendMessageW(win32::Control(*session.form(), "Go"), BM_CLICK, 0, 0);
  EXPECT_EQ(seen.clicks, 1);
}

TEST_F(Win32WindowServices, NoMemoryForTheTableIsReportedBeforeAnyWindow) {
  StartData start = ProbeStart;
  start.create_startup_window = &CreateWithoutTable;
  Session session(start);
  mirtolk::testing::CaptureStderr err;
  EXPECT_FALSE(session.Open());
  EXPECT_EQ(session.exit_status(), ExitOutOfMemory);
  EXPECT_EQ(session.form(), nullptr);
  EXPECT_EQ(err.text(), std::string(TableAllocationError(StoredBytes).what()) + "\n");
  EXPECT_EQ(boxes_closed, 1);
  EXPECT_NE(box_text.find(L"102246656 bytes"), std::wstring::npos);
  EXPECT_EQ(seen.loads, 0);
}

TEST_F(Win32WindowServices, MessageBoxThatCannotBeBuiltIsSkipped) {
  StartData start = ProbeStart;
  start.create_startup_window = &CreateWithoutTable;
  Session session(start);
  testing::SetMessageBoxFault(true);
  mirtolk::testing::CaptureStderr err;
  EXPECT_FALSE(session.Open());
  EXPECT_EQ(session.exit_status(), ExitOutOfMemory);
  EXPECT_EQ(boxes_closed, 0);
  EXPECT_NE(err.text().find("102246656 bytes"), std::string::npos);
}

}  // namespace
}  // namespace mirtolk::rt

