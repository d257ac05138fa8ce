// The window services' web front end: the form as elements of the page that
// holds the program (runtime/web/page.html.in), built by front_end.js, and the
// page's own message box. Chosen by CMake for Emscripten. The browser's event
// loop is the program's: after Load the program's entry leaves with the
// runtime alive, and each click of the button calls back into it. Text is
// UTF-16 end to end, as a page's strings are.
#include <emscripten.h>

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
    std::string id;  // the element's id in the page
    std::function<void()> on_click;
  };
  std::string id;
  // Reserved up front: the page holds the address of each button's click.
  std::vector<Built> controls;
  ~NativeForm();
};

// Looked up by id at every use: a box that is gone reads as such.
struct NativeBox {
  std::string form_id;
  std::string id;
};

}  // namespace mirtolk::rt

// The page calls this at each click of a button, with the button's own
// on_click; the session's handler frame keeps every exception inside.
extern "C" EMSCRIPTEN_KEEPALIVE void mirtolk_web_click(std::function<void()>* on_click) {
  if (*on_click) {
    // A copy: the handler may end the program.
    const std::function<void()> click = *on_click;
    click();
  }
}

namespace mirtolk::rt {
namespace {

// clang-format off
EM_JS(void, MakeFormElement, (const char* id, const char16_t* title, int title_length, int width, int height), {
  mirtolkWeb.makeForm(UTF8ToString(id), mirtolkWeb.text(title, title_length), width, height);
});

EM_JS(void, AddControlElement, (const char* form_id, const char* id, int kind, const char16_t* caption,
                                int caption_length, int left, int top, int width, int height,
                                const char* buddy, const char16_t* name, int name_length, void* on_click), {
  mirtolkWeb.addControl(UTF8ToString(form_id), UTF8ToString(id), kind, mirtolkWeb.text(caption, caption_length),
                        left, top, width, height, UTF8ToString(buddy), mirtolkWeb.text(name, name_length), on_click);
});

EM_JS(void, RemoveFormElement, (const char* id), {
  var form = document.getElementById(UTF8ToString(id));
  if (form) form.remove();
});

// The box's length in code units, or -1 when it is gone.
EM_JS(int, BoxLength, (const char* form_id, const char* id), {
  var box = mirtolkWeb.box(UTF8ToString(form_id), UTF8ToString(id));
  return box ? box.value.length : -1;
});

// Copies the box's first `length` units to `to`; false when it is gone.
EM_JS(int, CopyBoxText, (const char* form_id, const char* id, char16_t* to, int length), {
  var box = mirtolkWeb.box(UTF8ToString(form_id), UTF8ToString(id));
  if (!box) return false;
  var value = box.value, first = to >> 1;
  for (var i = 0; i < length; ++i) HEAPU16[first + i] = value.charCodeAt(i);
  return true;
});

EM_JS(int, SetBoxText, (const char* form_id, const char* id, const char16_t* text, int length), {
  var box = mirtolkWeb.box(UTF8ToString(form_id), UTF8ToString(id));
  if (!box) return false;
  box.value = mirtolkWeb.text(text, length);
  return true;
});

EM_JS(void, ShowFormElement, (const char* id), {
  var form = document.getElementById(UTF8ToString(id));
  form.hidden = false;
  var first = form.querySelector('input, button');
  if (first) first.focus();
});

EM_JS(int, IsFormShown, (const char* id), {
  var form = document.getElementById(UTF8ToString(id));
  return !!form && !form.hidden;
});

// The program has ended: its form takes no input any more.
EM_JS(void, EndForms, (int status), {
  document.querySelectorAll('.mirtolk-form').forEach(function(form) {
    form.inert = true;
    form.classList.add('ended');
  });
  document.body.dataset.exitStatus = status;
});

EM_JS(void, ShowMessageElement, (const char16_t* title, int title_length, const char* line), {
  mirtolkWeb.showMessage(mirtolkWeb.text(title, title_length), UTF8ToString(line));
});
// clang-format on

int Units(std::u16string_view text) { return static_cast<int>(text.size()); }

std::string ElementId(const ControlDesc& c) {
  std::string id(c.name);
  if (c.index != NoIndex) id += "_" + std::to_string(c.index);
  return id;
}

}  // namespace

NativeForm::~NativeForm() { RemoveFormElement(id.c_str()); }

// The document's order is the order Tab runs in.
Form::Form(const WindowDesc& desc) : desc_(desc), native_(std::make_unique<NativeForm>()) {
  NativeForm& n = *native_;
  n.id = std::string(desc.name);
  MakeFormElement(n.id.c_str(), desc.caption.data(), Units(desc.caption), desc.client_width,
                  desc.client_height);

  const std::vector<const ControlDesc*> order = frontend::CreationOrder(desc);
  n.controls.reserve(order.size());
  for (const ControlDesc* c : order) {
    NativeForm::Built& b = n.controls.emplace_back(NativeForm::Built{c, ElementId(*c), {}});
    const std::string buddy(c->buddy);
    AddControlElement(n.id.c_str(), b.id.c_str(), static_cast<int>(c->kind), c->caption.data(),
                      Units(c->caption), c->left, c->top, c->width, c->height, buddy.c_str(),
                      c->accessible_name.data(), Units(c->accessible_name), &b.on_click);
  }
}

Form::~Form() = default;

namespace frontend {

std::shared_ptr<const NativeBox> FindTextBox(const Form& form, std::string_view name) {
  for (const NativeForm::Built& b : form.native().controls) {
    if (b.desc->name == name && b.desc->index == NoIndex && b.desc->kind == ControlKind::TextBox) {
      return std::make_shared<const NativeBox>(NativeBox{form.native().id, b.id});
    }
  }
  return nullptr;
}

int ReadBox(const NativeBox& box, Text& text) {
  const int length = BoxLength(box.form_id.c_str(), box.id.c_str());
  if (length < 0) return StatusNoControl;
  try {
    Text units(static_cast<std::size_t>(length), u'\0');
    if (!CopyBoxText(box.form_id.c_str(), box.id.c_str(), units.data(), length)) return StatusNoControl;
    text = std::move(units);
  } catch (const std::bad_alloc&) {
    return StatusOutOfMemory;
  }
  return StatusOk;
}

int WriteBox(const NativeBox& box, TextView text) {
  if (!SetBoxText(box.form_id.c_str(), box.id.c_str(), text.data(), Units(text))) return StatusNoControl;
  // A text box drops line breaks from its value: such a text is not kept
  // whole, and the read-back says so.
  Text now;
  if (const int status = ReadBox(box, now); status != StatusOk) return status;
  return now == text ? StatusOk : StatusNotStored;
}

bool BindClick(Form& form, std::string_view source, std::function<void()> on_click) {
  for (NativeForm::Built& b : form.native().controls) {
    if (b.desc->name == source && b.desc->index == NoIndex && b.desc->kind == ControlKind::CommandButton) {
      b.on_click = std::move(on_click);
      return true;
    }
  }
  return false;
}

// The page carries the program's icon itself (page.html.in); the title comes
// with the form.
void SetIdentity(const StartData&) {}

void Show(Form& form) { ShowFormElement(form.native().id.c_str()); }

bool IsShown(const Form& form) { return IsFormShown(form.native().id.c_str()); }

// The browser delivers the events: the program's entry leaves here with the
// runtime alive, and its stack, the session's among it, stays where it is for
// the clicks to come. Closing the page ends the program.
int RunEventLoop() {
  emscripten_exit_with_live_runtime();
  return ExitClosed;
}

void QuitEventLoop(int status) { EndForms(status); }

// The page's own message box, over everything; it cannot wait for the user
// without stopping the browser, so it returns at once and stays up until the
// user closes it.
void ShowMessageBox(const Form*, TextView title, const char* line) {
  ShowMessageElement(title.data(), Units(title), line);
}

int RunApplication(const StartData& data, int (*run)(const StartData& data)) {
  const int status = run(data);
  // A failure before the event loop: the page stays as the report left it.
  if (status != ExitClosed) EndForms(status);
  return status;
}

}  // namespace frontend
}  // namespace mirtolk::rt
