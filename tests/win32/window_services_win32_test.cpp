// The Win32 front end of the window services, under Wine on an X display:
// the window as described (title, client area, controls at their twips and in
// the message font at each density, tab order, labels before their boxes for
// screen readers), box texts kept code unit for code unit, the handler frame
// and how a run ends; and the program's own window as a person drives it,
// keys from the system's input queue through the program's event loop, text
// typed and pasted, answered as the Linux window answers. Linked with the
// program's manifest, so the controls are those the program's users meet.
#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "capture_stderr.hpp"
#include "frontend.hpp"
#include "probe_window.hpp"
#include "frm_tovix.hpp"
#include "game_value.hpp"
#include "query.hpp"
#include "start_data.hpp"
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

// Runs the program's own event loop until every message waiting for this
// thread, input included, has been delivered: a timer, which comes only once
// the queue holds nothing else, ends it. Twice, for what the first round set
// off (a paste's clipboard, a focus change's messages).
void CALLBACK EndLoop(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  frontend::QuitEventLoop(ExitClosed);
}

void Pump() {
  for (int round = 0; round < 2; ++round) {
    SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &EndLoop);
    frontend::RunEventLoop();
  }
}

// Keys as a keyboard sends them: through the system's input queue to the
// window with the focus, then through the event loop, which translates them
// into characters. `chord` goes down in order and comes up in reverse.
INPUT KeyInput(WORD vk, WORD unit, DWORD flags) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = vk != 0 ? static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) : unit;
  in.ki.dwFlags = flags;
  return in;
}

void Press(std::initializer_list<WORD> chord) {
  std::vector<INPUT> in;
  for (const WORD vk : chord) in.push_back(KeyInput(vk, 0, 0));
  for (auto vk = chord.end(); vk != chord.begin();) in.push_back(KeyInput(*--vk, 0, KEYEVENTF_KEYUP));
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
  Pump();
}

// Types `text` key by key: a key of the keyboard where it has one (with
// Shift as needed), else the code unit itself, as an input method sends it.
void Type(std::u16string_view text) {
  std::vector<INPUT> in;
  for (const char16_t unit : text) {
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(unit));
    const WORD vk = LOBYTE(scan);
    const BYTE shift = HIBYTE(scan);
    if (scan != -1 && (shift & ~1) == 0) {
      if (shift) in.push_back(KeyInput(VK_SHIFT, 0, 0));
      in.push_back(KeyInput(vk, 0, 0));
      in.push_back(KeyInput(vk, 0, KEYEVENTF_KEYUP));
      if (shift) in.push_back(KeyInput(VK_SHIFT, 0, KEYEVENTF_KEYUP));
    } else {
      in.push_back(KeyInput(0, unit, KEYEVENTF_UNICODE));
      in.push_back(KeyInput(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
  }
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
  Pump();
}

// Puts `text` on the clipboard, as another program's copy would, whole: a
// NUL inside ends it for every reader.
void SetClipboard(HWND owner, std::u16string_view text) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  auto* units = static_cast<char16_t*>(GlobalLock(memory));
  std::copy(text.begin(), text.end(), units);
  units[text.size()] = u'\0';
  GlobalUnlock(memory);
  EXPECT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  CloseClipboard();
}

std::u16string Clipboard(HWND owner) {
  std::u16string text;
  if (!OpenClipboard(owner)) return u"(clipboard not opened)";
  if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const char16_t*>(GlobalLock(memory));
    GlobalUnlock(memory);
  }
  CloseClipboard();
  return text;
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

// The whole text of a box, code unit for code unit.
std::u16string UnitsOf(HWND hwnd) {
  std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(hwnd, reinterpret_cast<wchar_t*>(text.data()), static_cast<int>(text.size()))));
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

// Every control of the program's window at its twips at `dpi`.
void ExpectControlsAtTheirTwips(const Form& form, int dpi) {
  for (const ControlDesc& c : mirtolk::frmTovix::Layout.controls) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index) + " at " + std::to_string(dpi));
    HWND control = win32::Control(form, c.name, c.index);
    ASSERT_NE(control, nullptr);
    const RECT r = ClientRectOf(control);
    EXPECT_EQ(r.left, TwipsToPixels(c.left, dpi));
    EXPECT_EQ(r.top, TwipsToPixels(c.top, dpi));
    EXPECT_EQ(r.right - r.left, TwipsToPixels(c.width, dpi));
    EXPECT_EQ(r.bottom - r.top, TwipsToPixels(c.height, dpi));
  }
}

// Every control draws its text in the system's message font at `dpi`,
// never in the system's bitmap font (which a control without one uses).
void ExpectControlsInTheMessageFont(const Form& form, int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                         static_cast<UINT>(dpi)));
  const LOGFONTW& wanted = metrics.lfMessageFont;
  for (const ControlDesc& c : mirtolk::frmTovix::Layout.controls) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index) + " at " + std::to_string(dpi));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(win32::Control(form, c.name, c.index), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << "the system font";
    LOGFONTW got{};
    ASSERT_EQ(GetObjectW(font, sizeof got, &got), static_cast<int>(sizeof got));
    EXPECT_EQ(std::wstring(got.lfFaceName), std::wstring(wanted.lfFaceName));
    EXPECT_EQ(got.lfHeight, wanted.lfHeight);
    EXPECT_EQ(got.lfWeight, wanted.lfWeight);
    EXPECT_EQ(got.lfItalic, wanted.lfItalic);
  }
}

// The density the system runs at: 96 unless the run says otherwise
// (tests/win32/CMakeLists.txt runs the layout's tests at 144 too).
int SystemDpi() {
  const char* dpi = std::getenv("MIRTOLK_TEST_DPI");
  return dpi != nullptr ? std::atoi(dpi) : 96;
}

TEST_F(Win32WindowServices, TheWindowIsLaidOutInTwips) {
  const Form form(mirtolk::frmTovix::Layout);
  HWND window = win32::Window(form);
  const int dpi = win32::Dpi(form);
  EXPECT_EQ(dpi, SystemDpi());
  EXPECT_EQ(TextOf(window), L"Mirtolk");
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, TwipsToPixels(4560, dpi));
  EXPECT_EQ(client.bottom, TwipsToPixels(3030, dpi));
  ExpectControlsAtTheirTwips(form, dpi);
  ExpectControlsInTheMessageFont(form, dpi);
  for (const ControlDesc& c : mirtolk::frmTovix::Layout.controls) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
    HWND control = win32::Control(form, c.name, c.index);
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

// Moved to a monitor of another density, the window lays itself out again
// at that one, font and all.
TEST_F(Win32WindowServices, ADensityChangeKeepsEachControlAtItsTwips) {
  const Form form(mirtolk::frmTovix::Layout);
  HWND window = win32::Window(form);
  for (const int dpi : {144, 120, SystemDpi()}) {
    RECT r{0, 0, TwipsToPixels(4560, dpi), TwipsToPixels(3030, dpi)};
    AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), static_cast<UINT>(dpi));
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(win32::Dpi(form), dpi);
    ExpectControlsAtTheirTwips(form, dpi);
    ExpectControlsInTheMessageFont(form, dpi);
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
  Press({VK_RETURN});
  Press({VK_ESCAPE});
  SetFocus(box);
  Press({VK_RETURN});
  EXPECT_EQ(seen.clicks, 1);

  SetFocus(go);
  Press({VK_SPACE});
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
  Press({VK_TAB});
  EXPECT_EQ(GetFocus(), go);
  Press({VK_TAB});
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

// ---------------------------------------------------------------------------
// The program's own window, open, driven through the keyboard and the
// clipboard as a person drives it

// The very window the program opens, its table built, its handlers bound.
class ProgramWindow : public Win32WindowServices {
 protected:
  void SetUp() override {
    Win32WindowServices::SetUp();
    session_ = std::make_unique<Session>(mirtolk::ProgramStart);
    ASSERT_TRUE(session_->Open());
    Pump();
  }
  void TearDown() override {
    session_.reset();
    Win32WindowServices::TearDown();
  }
  HWND Control(std::string_view name) const { return win32::Control(*session_->form(), name); }
  HWND Window() const { return win32::Window(*session_->form()); }
  // What the Linux window shows for these counts: the same query on the same table.
  Text Answer(TextView white, TextView black) const {
    return mirtolk::QueryText(white, black,
                              static_cast<const mirtolk::frmTovix&>(*session_->form()).game_value());
  }
  // Counts typed into the two boxes from the first focus, then Calc pressed
  // with Space; the answer box's text.
  std::u16string QueryByKeys(std::u16string_view white, std::u16string_view black) {
    SetFocus(Control("Text1"));
    Press({VK_CONTROL, 'A'});
    Type(white);
    Press({VK_TAB});
    Press({VK_CONTROL, 'A'});
    Type(black);
    Press({VK_TAB});
    Press({VK_SPACE});
    return UnitsOf(Control("Text3"));
  }
  std::unique_ptr<Session> session_;
};

TEST_F(ProgramWindow, TabAndShiftTabRunWhiteBlackCalcAnswerAndRound) {
  const HWND order[] = {Control("Text1"), Control("Text2"), Control("Command1"), Control("Text3"),
                        Control("Text1")};
  EXPECT_EQ(GetFocus(), order[0]) << "the focus is in the white box when the window first shows";
  for (int i = 1; i < 5; ++i) {
    Press({VK_TAB});
    EXPECT_EQ(GetFocus(), order[i]) << "Tab " << i;
  }
  for (int i = 3; i >= 0; --i) {
    Press({VK_SHIFT, VK_TAB});
    EXPECT_EQ(GetFocus(), order[i]) << "Shift+Tab to " << i;
  }
}

TEST_F(ProgramWindow, SpaceOnCalcAnswersEnterAndEscPressNothing) {
  ASSERT_EQ(QueryByKeys(u"10", u"3"), u"7.279720");
  EXPECT_EQ(GetFocus(), Control("Command1"));
  SetFocus(Control("Text1"));
  Press({VK_CONTROL, 'A'});
  Type(u"3");
  for (const char* name : {"Text1", "Text2", "Command1", "Text3"}) {
    SetFocus(Control(name));
    Press({VK_RETURN});
    Press({VK_ESCAPE});
    EXPECT_EQ(UnitsOf(Control("Text3")), u"7.279720") << "Enter and Esc in " << name;
    EXPECT_EQ(GetFocus(), Control(name));
  }
  EXPECT_EQ(session_->exit_status(), ExitClosed);
}

TEST_F(ProgramWindow, CtrlASelectsTheWholeTextSoTheNextKeyReplacesIt) {
  for (const char* name : {"Text1", "Text2", "Text3"}) {
    HWND box = Control(name);
    SetWindowTextW(box, L"12345");
    SetFocus(box);
    SendMessageW(box, EM_SETSEL, 2, 2);
    Press({VK_CONTROL, 'A'});
    Type(u"7");
    EXPECT_EQ(UnitsOf(box), u"7") << name;
  }
}

TEST_F(ProgramWindow, CtrlCCopiesTheAnswerAndCtrlVPastesIt) {
  ASSERT_EQ(QueryByKeys(u"10", u"3"), u"7.279720");
  SetClipboard(Window(), u"nothing copied");
  SetFocus(Control("Text3"));
  Press({VK_CONTROL, 'A'});
  Press({VK_CONTROL, 'C'});
  EXPECT_EQ(Clipboard(Window()), u"7.279720");
  SetFocus(Control("Text2"));
  Press({VK_CONTROL, 'A'});
  Press({VK_CONTROL, 'V'});
  EXPECT_EQ(UnitsOf(Control("Text2")), u"7.279720");
}

// Whatever reaches a box by keys or the clipboard is kept as it came, up to
// where a Win32 text ends, and put to the same query as on Linux.
struct Entry {
  const char* name;
  bool pasted;  // else typed key by key
  std::u16string text;
  std::u16string kept;
};

void PrintTo(const Entry& entry, std::ostream* os) { *os << entry.name; }

class EnteredText : public ProgramWindow, public ::testing::WithParamInterface<Entry> {};

TEST_P(EnteredText, IsKeptAndAnsweredAsOnLinux) {
  const Entry& entry = GetParam();
  HWND text1 = Control("Text1");
  SetFocus(text1);
  if (entry.pasted) {
    SetClipboard(Window(), entry.text);
    Press({VK_CONTROL, 'V'});
  } else {
    Type(entry.text);
  }
  const std::u16string kept = UnitsOf(text1);
  EXPECT_EQ(kept.size(), entry.kept.size());
  EXPECT_TRUE(kept == entry.kept);
  SetFocus(Control("Text2"));
  Type(u"3");
  SetFocus(Control("Command1"));
  Press({VK_SPACE});
  EXPECT_TRUE(UnitsOf(Control("Text3")) == Answer(entry.kept, u"3"));
}

const std::u16string LongCount = u"4999.999999999999999999";
const std::u16string Nines32767(32767, u'9');
const std::u16string Nines100000(100000, u'9');
const std::u16string Controls = u"1\t\x01\x1b\x7f\u0085\u2028";

INSTANTIATE_TEST_SUITE_P(
    Win32, EnteredText,
    ::testing::Values(
        // Longer than the box shows: it scrolls.
        Entry{"long_count_typed", false, LongCount, LongCount},
        // Past the edit control's own limit of 30,000, which the window lifts.
        Entry{"nines_32767_pasted", true, Nines32767, Nines32767},
        Entry{"nines_100000_pasted", true, Nines100000, Nines100000},
        Entry{"surrogate_pair_typed", false, u"1\U0001F600", u"1\U0001F600"},
        Entry{"surrogate_pair_pasted", true, u"1\U0001F600", u"1\U0001F600"},
        Entry{"lone_surrogates_typed", false, u"1\xDC00\xD800", u"1\xDC00\xD800"},
        Entry{"control_characters_pasted", true, Controls, Controls},
        Entry{"control_and_format_characters_typed", false, u"1\u0085\u2028\u200E", u"1\u0085\u2028\u200E"},
        // The clipboard's text, as every Win32 text, ends at its first NUL.
        Entry{"nul_pasted", true, std::u16string(u"12\0" u"34", 5), u"12"}),
    [](const ::testing::TestParamInfo<Entry>& info) { return info.param.name; });

// After another window has had the focus, it comes back to the control that
// had it, not to the first one.
class Reactivation : public ProgramWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(Reactivation, GivesTheFocusBackToTheControlThatHadIt) {
  HWND had = Control(GetParam());
  SetFocus(had);
  HWND other = CreateWindowExW(0, L"EDIT", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  SetForegroundWindow(other);
  SetFocus(other);
  Pump();
  ASSERT_EQ(GetFocus(), other);
  SetForegroundWindow(Window());
  Pump();
  EXPECT_EQ(GetFocus(), had);
  DestroyWindow(other);
}

INSTANTIATE_TEST_SUITE_P(Win32, Reactivation, ::testing::Values("Text2", "Command1", "Text3"));

}  // namespace
}  // namespace mirtolk::rt

