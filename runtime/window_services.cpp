// The window services' shared core: what every front end does the same way.
// The handler frame, the binding of Load and Click, the run-time errors and
// their numbers, the failure policy (the error line on standard error, then a
// message box, then the program's end) and the test seam are written here
// once; runtime/qt/, runtime/win32/ and runtime/web/ only build and run the
// windows (frontend.hpp).
#include "window_services.hpp"

#include <algorithm>
#include <cstdio>
#include <typeinfo>
#include <utility>

#include "frontend.hpp"
#include "window_services_testing.hpp"

namespace mirtolk::rt {
namespace {

// The test seam's fault, armed until it strikes.
int WriteFault = StatusOk;
int WritesBeforeFault = 0;
bool MessageBoxFault = false;

}  // namespace

// ---------------------------------------------------------------------------

TextBox::TextBox(std::string name, std::shared_ptr<const NativeBox> box)
    : name_(std::move(name)), box_(std::move(box)) {}

TextBox GetControl(const Form& form, std::string_view name) {
  std::shared_ptr<const NativeBox> box = frontend::FindTextBox(form, name);
  if (box == nullptr) {
    throw RuntimeError(ErrorNoControl, "The window " + std::string(form.desc().name) +
                                           " has no text box " + std::string(name));
  }
  return TextBox(std::string(name), std::move(box));
}

int ReadText(const TextBox& box, Text& text) { return frontend::ReadBox(box.native(), text); }

int WriteText(const TextBox& box, TextView text) {
  if (WriteFault != StatusOk && WritesBeforeFault-- == 0) {
    return std::exchange(WriteFault, StatusOk);
  }
  return frontend::WriteBox(box.native(), text);
}

namespace testing {
void SetTextWriteFault(int status, int writes_first) {
  WriteFault = status;
  WritesBeforeFault = writes_first;
}
bool SetMessageBoxFault(bool fail) { return std::exchange(MessageBoxFault, fail); }
}  // namespace testing

namespace frontend {
std::vector<const ControlDesc*> CreationOrder(const WindowDesc& desc) {
  std::vector<const ControlDesc*> focusable;
  for (const ControlDesc& c : desc.controls) {
    if (c.kind != ControlKind::Label) focusable.push_back(&c);
  }
  std::stable_sort(focusable.begin(), focusable.end(),
                   [](const ControlDesc* a, const ControlDesc* b) { return a->tab_index < b->tab_index; });
  std::vector<const ControlDesc*> order;
  for (const ControlDesc* box : focusable) {
    for (const ControlDesc& c : desc.controls) {
      if (c.kind == ControlKind::Label && c.buddy == box->name && box->index == NoIndex) {
        order.push_back(&c);
      }
    }
    order.push_back(box);
  }
  for (const ControlDesc& c : desc.controls) {
    if (std::find(order.begin(), order.end(), &c) == order.end()) order.push_back(&c);
  }
  return order;
}
}  // namespace frontend

// ---------------------------------------------------------------------------

RuntimeError::RuntimeError(int number, const std::string& description)
    : std::runtime_error("Run-time error " + std::to_string(number) + ": " + description),
      number_(number) {}

void RaiseStatusError(int status, const TextBox& box, TextOperation operation) {
  const std::string what = std::string(operation == TextOperation::Read ? "reading" : "writing") +
                           " the text of " + box.name();
  switch (status) {
    case StatusNoControl:
      throw RuntimeError(ErrorNoControl, box.name() + " is gone, " + what);
    case StatusOutOfMemory:
      throw RuntimeError(ErrorOutOfMemory, "Out of memory " + what);
    case StatusNotStored:
      throw RuntimeError(ErrorTextNotStored, box.name() + " did not keep the text written into it");
    default:
      throw RuntimeError(ErrorTextOperation,
                         "Failed " + what + " (status " + std::to_string(status) + ")");
  }
}

// ---------------------------------------------------------------------------

Session::Session(const StartData& data)
    : data_(data), out_of_memory_line_(RuntimeError(ErrorOutOfMemory, "Out of memory").what()) {}

Session::~Session() = default;

bool Session::Open() {
  const WindowDesc& desc = data_.startup_window;
  // Before any window exists, so every window and message box carries them.
  frontend::SetIdentity(data_);
  try {
    form_ = data_.create_startup_window(desc);
  } catch (const std::bad_alloc& e) {
    // The window's member data says itself what it needed, when it can.
    Fail(ExitOutOfMemory,
         typeid(e) == typeid(std::bad_alloc) ? "Not enough memory to create the window" : e.what());
    return false;
  }

  Handler load = nullptr;
  for (const EventBinding& binding : data_.events) {
    if (binding.event == Event::Load && binding.source == desc.name) {
      load = binding.handler;
    } else if (binding.event != Event::Click ||
               !frontend::BindClick(*form_, binding.source,
                                    [this, handler = binding.handler] { Dispatch(handler); })) {
      const RuntimeError error(ErrorInternal, "No event of " + std::string(binding.source) +
                                                  " can be bound in " + std::string(desc.name));
      Fail(ExitRuntimeError, error.what());
      return false;
    }
  }

  // Load runs before the window is first shown, so its work is done before any
  // click can come.
  if (load != nullptr) Dispatch(load);
  if (exit_status_ != ExitClosed) return false;
  frontend::Show(*form_);
  return true;
}

int Session::Exec() {
  executing_ = true;
  const int status = frontend::RunEventLoop();
  executing_ = false;
  return exit_status_ != ExitClosed ? exit_status_ : status;
}

// The handler frame: a run-time error abandons the handler, whose holdings its
// destructors have already released on the way out, and ends the program. No
// exception may go on into the toolkit's event loop.
void Session::Dispatch(Handler handler) noexcept {
  if (exit_status_ != ExitClosed) return;
  try {
    handler(*form_);
  } catch (const RuntimeError& e) {
    Fail(ExitRuntimeError, e.what());
  } catch (const std::bad_alloc&) {
    Fail(ExitRuntimeError, out_of_memory_line_.c_str());
  } catch (const std::exception& e) {
    try {
      const RuntimeError error(ErrorInternal, e.what());
      Fail(ExitRuntimeError, error.what());
    } catch (const std::bad_alloc&) {
      Fail(ExitRuntimeError, out_of_memory_line_.c_str());
    }
  }
}

void Session::Fail(int status, const char* line) noexcept {
  exit_status_ = status;
  // One stdio call writes the prepared line whole, with no stream state or
  // locale to consult on the way, even with memory exhausted.
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  // The box is a courtesy on top of that line. With memory exhausted, building
  // it can throw; the program then goes without it and still ends with its
  // status, rather than terminating here.
  try {
    if (std::exchange(MessageBoxFault, false)) throw std::bad_alloc();
    const Form* over = form_ && frontend::IsShown(*form_) ? form_.get() : nullptr;
    frontend::ShowMessageBox(over, data_.startup_window.caption, line);
  } catch (...) {
  }
  if (executing_) frontend::QuitEventLoop(status);
}

namespace {

int RunSession(const StartData& data) {
  Session session(data);
  return session.Open() ? session.Exec() : session.exit_status();
}

}  // namespace

int StartRuntime(const StartData& data) { return frontend::RunApplication(data, &RunSession); }

}  // namespace mirtolk::rt
