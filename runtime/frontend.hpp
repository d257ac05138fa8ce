// Internal: what each front end (runtime/qt/, runtime/win32/, runtime/web/)
// supplies to the shared core of the window services (window_services.cpp).
// The core holds the handler frame, the event binding, the run-time errors,
// the failure policy and the test seam; a front end only builds and runs
// windows. Modelled on GLFW's per-platform sources and Dear ImGui's backends:
// one small surface, one implementation per platform, chosen by CMake.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "window_services.hpp"

namespace mirtolk::rt::frontend {

// The core's, for the front ends: the form's controls in the order to create
// them, which is the order Tab runs in: each focusable control in tab order,
// preceded by the labels that name it; then the labels that name none.
std::vector<const ControlDesc*> CreationOrder(const WindowDesc& desc);

// The text box of that name (no index) in the form, or null when it has none.
std::shared_ptr<const NativeBox> FindTextBox(const Form& form, std::string_view name);

// The box's whole text, code unit for code unit: StatusOk, StatusNoControl
// when the box is gone, StatusOutOfMemory.
int ReadBox(const NativeBox& box, Text& text);

// Makes the box show `text`: StatusOk, StatusNoControl, StatusOutOfMemory, or
// StatusNotStored when the box does not then show exactly that text.
int WriteBox(const NativeBox& box, TextView text);

// Calls `on_click` at each click of the form's button of that name; false when
// the form has no button of that name.
bool BindClick(Form& form, std::string_view source, std::function<void()> on_click);

// Who the program is to the desktop, before any window exists.
void SetIdentity(const StartData& data);

// Shows the form's window, with the focus on its first control in tab order.
void Show(Form& form);

// Whether the form's window is on screen.
bool IsShown(const Form& form);

// Delivers events until the window is closed (returns ExitClosed) or
// QuitEventLoop is called (returns its status).
int RunEventLoop();
void QuitEventLoop(int status);

// A message box titled `title` that says `line`, over the form's window when it
// is shown (form may be null); returns once the user has closed it. Does
// nothing where nobody could see it. May throw std::bad_alloc.
void ShowMessageBox(const Form* form, TextView title, const char* line);

// Makes the application object, calls `run` inside it, and takes it down;
// returns what `run` returned.
int RunApplication(const StartData& data, int (*run)(const StartData& data));

}  // namespace mirtolk::rt::frontend
