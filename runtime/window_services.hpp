// Window services: a small layer over the platform's window toolkit. It builds
// a window from its description, starts the program with it, runs the
// handlers bound to the window's events, and reads and writes the texts of its
// boxes.
//
// Nothing here knows what the window is for; the program describes its window
// and binds its handlers in the start data it hands to StartRuntime. Nothing
// here names a toolkit's type either: each front end (runtime/qt/ over Qt
// Widgets, runtime/win32/ over plain Win32, runtime/web/ over a browser's
// page) defines the opaque NativeForm and NativeBox, and the desktop ones'
// own headers (qt/qt_native.hpp, win32/win32_native.hpp) hand out the
// toolkit's objects to the tests that want them.
#pragma once

#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "numbers.hpp"

namespace mirtolk::rt {

// Each front end's own: the built window with its controls, and a weak
// reference to one of its boxes.
struct NativeForm;
struct NativeBox;

// ---------------------------------------------------------------------------
// A window as data

enum class ControlKind { Label, TextBox, CommandButton };

// The index of a control that does not belong to a control group.
inline constexpr int NoIndex = -1;

// Positions and sizes are in twips; 15 twips make one pixel at 96 dots per
// inch. Qt scales its logical pixels to the screen itself, and a browser its
// CSS pixels; the Win32 front end asks for each monitor's density and scales
// the twips to it.
inline constexpr int TwipsPerPixel = 15;
inline constexpr int TwipsPerInch = 1440;

// Whole pixels for a length in twips at `dpi` dots per inch, rounded to
// nearest (at 96 dpi: twips / 15).
constexpr int TwipsToPixels(int twips, int dpi = 96) {
  const long long scaled = static_cast<long long>(twips) * dpi;
  return static_cast<int>((scaled + (scaled >= 0 ? TwipsPerInch / 2 : -TwipsPerInch / 2)) / TwipsPerInch);
}

struct ControlDesc {
  std::string_view name;
  int index;  // NoIndex, or the control's place in its group
  ControlKind kind;
  std::u16string_view caption;   // a label's or button's text; a box's text when the window opens
  int left, top, width, height;  // twips, from the client area's top-left corner
  int tab_index;                 // labels keep their place but never take the focus
  std::string_view buddy = {};   // a label: the box it names (focus and screen readers)
  std::u16string_view accessible_name = {};  // a box without a label names it here
};

struct WindowDesc {
  std::string_view name;
  std::u16string_view caption;      // the title
  int client_width, client_height;  // twips
  std::span<const ControlDesc> controls;
};

// A window built from its description. It owns the front end's top-level
// window and every control in it. A program's window derives from it and adds
// its member data and handlers. The window is built hidden; the session shows
// it after Load.
class Form {
 public:
  explicit Form(const WindowDesc& desc);  // the front end builds the window
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const WindowDesc& desc() const { return desc_; }
  NativeForm& native() const { return *native_; }

 private:
  const WindowDesc& desc_;
  std::unique_ptr<NativeForm> native_;
};

// ---------------------------------------------------------------------------
// Boxes and their texts

// A reference to a text box as GetControl hands it out. It does not keep the box
// alive: reading or writing a box that is gone fails with a status.
class TextBox {
 public:
  TextBox(std::string name, std::shared_ptr<const NativeBox> box);
  const std::string& name() const { return name_; }
  const NativeBox& native() const { return *box_; }

 private:
  std::string name_;
  std::shared_ptr<const NativeBox> box_;
};

// The status of a read or write of a box's text: StatusOk, or negative.
inline constexpr int StatusOk = 0;
inline constexpr int StatusNoControl = -1;    // the box is gone
inline constexpr int StatusOutOfMemory = -2;  // the text could not be copied
inline constexpr int StatusNotStored = -3;    // the box did not take the text as given

// The box of that name in the form; raises a run-time error when the form has no
// text box of that name.
TextBox GetControl(const Form& form, std::string_view name);

// Replaces `text` with the box's whole text, code unit for code unit.
[[nodiscard]] int ReadText(const TextBox& box, Text& text);

// Makes the box show exactly `text`, code unit for code unit.
[[nodiscard]] int WriteText(const TextBox& box, TextView text);

// ---------------------------------------------------------------------------
// Run-time errors

// Numbers of the run-time errors this runtime raises.
inline constexpr int ErrorOutOfMemory = 1;
inline constexpr int ErrorNoControl = 2;
inline constexpr int ErrorTextNotStored = 3;
inline constexpr int ErrorTextOperation = 4;  // any other failed status
inline constexpr int ErrorInternal = 5;       // an unexpected exception left a handler

// Raised inside a handler, it abandons the handler; the runtime reports it and
// ends the program. what() is the report's line: "Run-time error N: description".
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, const std::string& description);
  int number() const noexcept { return number_; }

 private:
  int number_;
};

enum class TextOperation { Read, Write };

// Raises the run-time error that matches a failed status of a text read or
// write. Never returns.
[[noreturn]] void RaiseStatusError(int status, const TextBox& box, TextOperation operation);

// ---------------------------------------------------------------------------
// Start and events

enum class Event { Load, Click };

// A handler gets the form it was bound in. Handlers have no error handling of
// their own: a RuntimeError leaves them to the runtime.
using Handler = void (*)(Form& form);

struct EventBinding {
  std::string_view source;  // the window's name or a button's name
  Event event;
  Handler handler;
};

struct StartData {
  // The only argument handed to the toolkit (Qt); nothing is read from the
  // command line.
  const char* program_name;
  // The start-up window: its description and how to create it with its member
  // data, which starts out all zero.
  const WindowDesc& startup_window;
  std::unique_ptr<Form> (*create_startup_window)(const WindowDesc& desc);
  std::span<const EventBinding> events;
  // Who the program is to the desktop, for the window switcher and the task
  // bar: its application ID (the name of its desktop entry, without
  // ".desktop"), its version, and its icon as image files Qt reads (resource
  // paths, say), one a size. Left as the toolkit has them when empty. The
  // Win32 front end takes the icon from the program's own icon resource (1)
  // instead, and leaves the application ID to Windows, which groups the task
  // bar by the program's path, as the Start-menu shortcut points to it.
  std::string_view app_id = {};
  std::string_view version = {};
  std::span<const char* const> icon_files = {};
};

// How the program ends.
inline constexpr int ExitClosed = 0;        // the user closed the window
inline constexpr int ExitRuntimeError = 1;  // a run-time error ended a handler
inline constexpr int ExitOutOfMemory = 3;   // the start-up window could not be created

// One run of the start-up window, inside an application object that already
// exists. StartRuntime makes one inside its own; tests make one inside theirs.
// Each front end supplies the application object and the event loop; the
// handler frame, the event binding and the failure policy are shared.
class Session {
 public:
  explicit Session(const StartData& data);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Creates the window with its member data, raises Load, binds the clicks and
  // shows the window. False when start-up failed: the failure has been reported
  // and exit_status() says how the program ends.
  bool Open();

  Form* form() const { return form_.get(); }

  // Delivers events until the window is closed or a failure has been reported;
  // returns the exit status.
  int Exec();

  // ExitClosed until a failure; after one, no handler runs again.
  int exit_status() const { return exit_status_; }

 private:
  // Runs a handler in the handler frame: a run-time error ends the program.
  void Dispatch(Handler handler) noexcept;
  void Fail(int status, const char* line) noexcept;

  const StartData& data_;
  // Made up front so that running out of memory can still be reported.
  const std::string out_of_memory_line_;
  std::unique_ptr<Form> form_;
  int exit_status_ = ExitClosed;
  bool executing_ = false;
};

// Creates the application, opens the start-up window, delivers its events, and
// returns the program's exit status once the window is closed or a failure has
// been reported.
int StartRuntime(const StartData& data);

}  // namespace mirtolk::rt
