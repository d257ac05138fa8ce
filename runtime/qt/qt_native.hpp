// The Qt front end's own objects behind a form, for tests that drive the
// window as Qt widgets (as GLFW's glfw3native.h hands out a window's native
// handle). The program itself never needs them.
#pragma once

#include <string_view>

#include "window_services.hpp"

class QWidget;

namespace mirtolk::rt::qt {

// The form's top-level widget.
QWidget* Widget(const Form& form);

// The control of that name and index, or nullptr.
QWidget* Control(const Form& form, std::string_view name, int index = NoIndex);

}  // namespace mirtolk::rt::qt
