// The window services' Win32 front end: the form as a plain Win32 window with
// standard controls (common controls 6 through the program's manifest), the
// message loop, MessageBoxW. Chosen by CMake on Windows. Text is UTF-16 end to
// end: a box's text goes in and out through the wide functions untouched.
#include "win32_native.hpp"

#include <commctrl.h>
#include <objbase.h>
#include <oleacc.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "frontend.hpp"
#include "window_services.hpp"

namespace mirtolk::rt {

struct NativeForm {
  struct Built {
    const ControlDesc* desc;
    HWND hwnd;  // a child of window: destroyed with it
    int id;
    std::function<void()> on_click;
  };
  HWND window = nullptr;
  std::vector<Built> controls;
  HFONT font = nullptr;
  int dpi = 96;
  HWND first_focus = nullptr;  // the first control in tab order
  HWND last_focus = nullptr;   // given back when the window is activated again

  ~NativeForm() {
    if (window != nullptr && IsWindow(window)) {
      // Closed by its owner, not by the user: no quit message for the loop.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      DestroyWindow(window);
    }
    if (font != nullptr) DeleteObject(font);
  }

  const Built* control(std::string_view name, int index) const {
    for (const Built& b : controls) {
      if (b.desc->name == name && b.desc->index == index) return &b;
    }
    return nullptr;
  }
};

// A window handle, checked before every use: a box that is gone reads as such.
struct NativeBox {
  HWND hwnd;
};

namespace {

constexpr wchar_t FormClass[] = L"MirtolkForm";
constexpr int FirstControlId = 100;  // clear of IDOK and IDCANCEL
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Tab moves between the controls inside it, as in a dialog.
constexpr DWORD FormExStyle = WS_EX_CONTROLPARENT;
ATOM FormAtom = 0;

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::wstring FromUtf8(const char* line) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, line, -1, nullptr, 0);
  if (n <= 0) return L"";
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line, -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

// Windows could not make a window or register its class: short of memory or
// of the window handles a session has, which comes to the same for the user.
class WindowNotMade : public std::bad_alloc {
 public:
  explicit WindowNotMade(const char* what)
      : message_(std::string("Windows could not create ") + what + " (error " +
                 std::to_string(GetLastError()) + ")") {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

NativeForm* FormOf(HWND hwnd) {
  return reinterpret_cast<NativeForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

bool IsFormWindow(HWND hwnd) {
  return hwnd != nullptr && FormAtom != 0 && GetClassLongPtrW(hwnd, GCW_ATOM) == FormAtom;
}

// The window's font: the system's message font, at the window's density.
// Returns the font it replaces: the caller deletes it only once no control
// holds it any longer.
HFONT MakeFont(NativeForm& n) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  LOGFONTW font{};
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                 static_cast<UINT>(n.dpi))) {
    font = metrics.lfMessageFont;
  } else {
    font.lfHeight = -MulDiv(9, n.dpi, 72);
    wcscpy(font.lfFaceName, L"Segoe UI");
  }
  HFONT made = CreateFontIndirectW(&font);
  if (made == nullptr) return nullptr;
  HFONT old = n.font;
  n.font = made;
  return old;
}

// Places every control at its twips at the window's density; nothing else
// ever moves them, so resizing the window leaves them where they are.
void LayOut(NativeForm& n) {
  HFONT old = MakeFont(n);
  for (const NativeForm::Built& b : n.controls) {
    const ControlDesc& c = *b.desc;
    SetWindowPos(b.hwnd, nullptr, TwipsToPixels(c.left, n.dpi), TwipsToPixels(c.top, n.dpi),
                 TwipsToPixels(c.width, n.dpi), TwipsToPixels(c.height, n.dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (n.font != nullptr) SendMessageW(b.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(n.font), FALSE);
  }
  if (old != nullptr) DeleteObject(old);
}

// The client area of the description at the window's density.
void SizeWindow(NativeForm& n, const WindowDesc& desc) {
  RECT r{0, 0, TwipsToPixels(desc.client_width, n.dpi), TwipsToPixels(desc.client_height, n.dpi)};
  AdjustWindowRectExForDpi(&r, FormStyle, FALSE, FormExStyle, static_cast<UINT>(n.dpi));
  SetWindowPos(n.window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  NativeForm* n = FormOf(hwnd);
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
      break;
    case WM_COMMAND:
      // A click of a button, by mouse or by Space. IDOK and IDCANCEL, which the
      // dialog manager sends for Enter and Esc, match no control.
      if (n != nullptr && HIWORD(wparam) == BN_CLICKED && lparam != 0) {
        for (NativeForm::Built& b : n->controls) {
          if (b.id == LOWORD(wparam) && b.on_click) {
            // A copy: the handler may end the program and take the form down.
            const std::function<void()> click = b.on_click;
            click();
            break;
          }
        }
      }
      return 0;
    case WM_ACTIVATE:
      if (n == nullptr) break;
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd, focus)) n->last_focus = focus;
      } else if (n->last_focus != nullptr && IsWindow(n->last_focus)) {
        SetFocus(n->last_focus);
      }
      return 0;
    case WM_DPICHANGED:
      if (n == nullptr) break;
      n->dpi = HIWORD(wparam);
      if (const auto* r = reinterpret_cast<const RECT*>(lparam)) {
        SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      LayOut(*n);
      return 0;
    case WM_DESTROY:
      // The user closed the window: the program ends with ExitClosed.
      if (n != nullptr) PostQuitMessage(ExitClosed);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void RegisterFormClass() {
  if (FormAtom != 0) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &FormProc;
  cls.hInstance = instance;
  // The program's icon resource 1, in the sizes the shell asks for; a program
  // without one (the tests) gets the system's.
  cls.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  cls.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), 0));
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = FormClass;
  FormAtom = RegisterClassExW(&cls);
  if (FormAtom == 0) throw WindowNotMade("the window class");
}

HWND MakeControl(const ControlDesc& c, HWND parent, int id) {
  const wchar_t* cls = L"STATIC";
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD ex_style = 0;
  switch (c.kind) {
    case ControlKind::Label:
      // Plain text: no '&' access keys; one line, centred in its height.
      style |= SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE;
      break;
    case ControlKind::TextBox:
      cls = L"EDIT";
      style |= WS_TABSTOP | ES_AUTOHSCROLL;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::CommandButton:
      // Never the default button: Enter presses nothing.
      cls = L"BUTTON";
      style |= WS_TABSTOP | BS_PUSHBUTTON;
      break;
  }
  HWND hwnd = CreateWindowExW(ex_style, cls, Wide(c.caption).c_str(), style, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) throw WindowNotMade("a control of the window");
  // A box holds whatever the user enters: no limit below the system's own.
  if (c.kind == ControlKind::TextBox) SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
  return hwnd;
}

// Screen readers (MSAA and UI Automation through it) name a box without a
// name of its own by the label just before it in the z-order, so every label
// is created right before its buddy. A box with no label gets its name through
// Dynamic Annotation, where the system offers it, and a hidden label besides.
void AnnotateName(HWND hwnd, std::u16string_view name) {
  IAccPropServices* services = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
    return;
  }
  const std::wstring wide = Wide(name);
  services->SetHwndPropStr(hwnd, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                           wide.c_str());
  services->Release();
}

// A box named without a label of its own (Text3 "Answer") gets one that
// nobody sees: a hidden static text of no size right before it, where MSAA
// looks for a label (Wine's too, which has no Dynamic Annotation). It takes no
// focus and no place in the form's controls.
void NameLabel(std::u16string_view name, HWND parent) {
  CreateWindowExW(0, L"STATIC", Wide(name).c_str(), WS_CHILD | SS_LEFT | SS_NOPREFIX, 0,
                  0, 0, 0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

bool IsForm(HWND hwnd) { return IsFormWindow(GetAncestor(hwnd, GA_ROOT)); }

// Enter and Esc press nothing in the form: neither reaches the dialog manager,
// which would take Enter on the button for a click.
bool IsEnterOrEsc(const MSG& msg) {
  const bool key = msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR;
  return key && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) && IsForm(msg.hwnd);
}

// Ctrl+A selects a box's whole text, as in every other toolkit.
bool IsSelectAll(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != 'A') return false;
  if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0 || GetKeyState(VK_SHIFT) < 0) return false;
  wchar_t cls[8] = {};
  return GetClassNameW(msg.hwnd, cls, 8) > 0 && lstrcmpiW(cls, L"Edit") == 0 && IsForm(msg.hwnd);
}

}  // namespace

// ---------------------------------------------------------------------------

Form::Form(const WindowDesc& desc) : desc_(desc), native_(std::make_unique<NativeForm>()) {
  RegisterFormClass();
  NativeForm& n = *native_;
  n.window = CreateWindowExW(FormExStyle, FormClass, Wide(desc.caption).c_str(), FormStyle,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                             nullptr, GetModuleHandleW(nullptr), &n);
  if (n.window == nullptr) throw WindowNotMade("the window");
  const UINT dpi = GetDpiForWindow(n.window);
  n.dpi = dpi != 0 ? static_cast<int>(dpi) : 96;

  int id = FirstControlId;
  // Creation order is the z-order, which is the order Tab runs through.
  for (const ControlDesc* c : frontend::CreationOrder(desc)) {
    if (!c->accessible_name.empty()) NameLabel(c->accessible_name, n.window);
    HWND hwnd = MakeControl(*c, n.window, id);
    n.controls.push_back({c, hwnd, id, {}});
    ++id;
    if (c->kind != ControlKind::Label && n.first_focus == nullptr) n.first_focus = hwnd;
    if (!c->accessible_name.empty()) AnnotateName(hwnd, c->accessible_name);
  }
  n.last_focus = n.first_focus;
  LayOut(n);
  SizeWindow(n, desc);
}

Form::~Form() = default;

namespace win32 {
HWND Window(const Form& form) { return form.native().window; }
HWND Control(const Form& form, std::string_view name, int index) {
  const NativeForm::Built* b = form.native().control(name, index);
  return b != nullptr ? b->hwnd : nullptr;
}
int Dpi(const Form& form) { return form.native().dpi; }

void DeliverMessage(MSG& msg) {
  if (IsEnterOrEsc(msg)) return;
  if (IsSelectAll(msg)) {
    SendMessageW(msg.hwnd, EM_SETSEL, 0, -1);
    return;
  }
  HWND top = GetAncestor(msg.hwnd, GA_ROOT);
  if (IsFormWindow(top) && IsDialogMessageW(top, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}
}  // namespace win32

// ---------------------------------------------------------------------------

namespace frontend {

std::shared_ptr<const NativeBox> FindTextBox(const Form& form, std::string_view name) {
  const NativeForm::Built* b = form.native().control(name, NoIndex);
  if (b == nullptr || b->desc->kind != ControlKind::TextBox) return nullptr;
  return std::make_shared<const NativeBox>(NativeBox{b->hwnd});
}

int ReadBox(const NativeBox& box, Text& text) {
  if (!IsWindow(box.hwnd)) return StatusNoControl;
  try {
    const int length = GetWindowTextLengthW(box.hwnd);
    std::wstring units(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = length > 0 ? GetWindowTextW(box.hwnd, units.data(), length + 1) : 0;
    if (!IsWindow(box.hwnd)) return StatusNoControl;
    text.assign(units.begin(), units.begin() + std::max(got, 0));
  } catch (const std::bad_alloc&) {
    return StatusOutOfMemory;
  }
  return StatusOk;
}

int WriteBox(const NativeBox& box, TextView text) {
  if (!IsWindow(box.hwnd)) return StatusNoControl;
  try {
    // A window's text ends at its first NUL: such a text is not kept whole,
    // and the read-back below says so.
    const std::wstring wanted = Wide(text);
    if (!SetWindowTextW(box.hwnd, wanted.c_str())) {
      return IsWindow(box.hwnd) ? StatusNotStored : StatusNoControl;
    }
    Text now;
    if (const int status = ReadBox(box, now); status != StatusOk) return status;
    if (now != text) return StatusNotStored;
  } catch (const std::bad_alloc&) {
    return StatusOutOfMemory;
  }
  return StatusOk;
}

bool BindClick(Form& form, std::string_view source, std::function<void()> on_click) {
  for (NativeForm::Built& b : form.native().controls) {
    if (b.desc->name == source && b.desc->index == NoIndex &&
        b.desc->kind == ControlKind::CommandButton) {
      b.on_click = std::move(on_click);
      return true;
    }
  }
  return false;
}

// The icon comes with the window class (resource 1); the task bar groups the
// program by its path, which the Start-menu shortcut points to.
void SetIdentity(const StartData&) {}

void Show(Form& form) {
  NativeForm& n = form.native();
  ShowWindow(n.window, SW_SHOWDEFAULT);
  UpdateWindow(n.window);
  SetForegroundWindow(n.window);
  if (n.first_focus != nullptr) SetFocus(n.first_focus);
}

bool IsShown(const Form& form) { return IsWindowVisible(form.native().window) != FALSE; }

int RunEventLoop() {
  MSG msg{};
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return ExitClosed;
    win32::DeliverMessage(msg);
  }
}

void QuitEventLoop(int status) { PostQuitMessage(status); }

void ShowMessageBox(const Form* form, TextView title, const char* line) {
  const std::wstring text = FromUtf8(line);
  const std::wstring caption = Wide(title);
  HWND owner = form != nullptr ? form->native().window : nullptr;
  MessageBoxW(owner, text.c_str(), caption.c_str(),
              MB_OK | MB_ICONERROR | (owner == nullptr ? MB_TASKMODAL | MB_SETFOREGROUND : 0));
}

int RunApplication(const StartData& data, int (*run)(const StartData& data)) {
  // The manifest asks for per-monitor (v2) density awareness; a program
  // without one (the tests) asks here. Fails harmlessly when already set.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // COM for Dynamic Annotation of accessible names.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const int status = run(data);
  if (SUCCEEDED(com)) CoUninitialize();
  return status;
}

}  // namespace frontend
}  // namespace mirtolk::rt
