// The Win32 front end's own objects behind a form, for tests that drive the
// window through its window handles (as GLFW's glfw3native.h hands out
// glfwGetWin32Window). The program itself never needs them.
#pragma once

#include <windows.h>

#include <string_view>

#include "window_services.hpp"

namespace mirtolk::rt::win32 {

// The form's top-level window.
HWND Window(const Form& form);

// The control of that name and index, or nullptr.
HWND Control(const Form& form, std::string_view name, int index = NoIndex);

// The dots per inch the form is laid out for: its monitor's.
int Dpi(const Form& form);

// Runs the event loop's filters (Enter and Esc press nothing; Ctrl+A selects a
// box's whole text; Tab moves the focus) and delivers one message, as the
// event loop does; for tests that feed keys in without a loop of their own.
void DeliverMessage(MSG& msg);

}  // namespace mirtolk::rt::win32
