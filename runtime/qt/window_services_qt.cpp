// The window services' Qt front end: the form as Qt Widgets, Qt's event loop,
// QMessageBox. Chosen by CMake off Windows.
#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "frontend.hpp"
#include "qt_native.hpp"
#include "window_services.hpp"

namespace mirtolk::rt {

struct NativeForm {
  struct Built {
    const ControlDesc* desc;
    QWidget* widget;  // owned by window
  };
  // Owns every control through Qt's parent/child ownership.
  std::unique_ptr<QWidget> window;
  std::vector<Built> controls;

  QWidget* control(std::string_view name, int index) const {
    for (const Built& b : controls) {
      if (b.desc->name == name && b.desc->index == index) return b.widget;
    }
    return nullptr;
  }
};

// Does not keep the box alive: a box that is gone reads as null.
struct NativeBox {
  QPointer<QLineEdit> box;
};

namespace {

// Qt's own logical pixels: Qt's high-DPI scaling maps them to the screen.
int Pixels(int twips) { return TwipsToPixels(twips); }

// QStringView copies code units as they are; QString::fromUtf16 would take a
// leading U+FEFF or U+FFFE for a byte order mark and change the text.
QString ToQString(std::u16string_view text) {
  return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

QString ToQString(std::string_view ascii) {
  return QString::fromUtf8(ascii.data(), static_cast<qsizetype>(ascii.size()));
}

QWidget* MakeControl(const ControlDesc& desc, QWidget* window) {
  switch (desc.kind) {
    case ControlKind::Label: {
      auto* label = new QLabel(ToQString(desc.caption), window);
      label->setFocusPolicy(Qt::NoFocus);
      label->setTextFormat(Qt::PlainText);
      return label;
    }
    case ControlKind::TextBox: {
      auto* box = new QLineEdit(window);
      // A box holds whatever the user enters; Qt would cut it at 32767.
      box->setMaxLength(std::numeric_limits<int>::max());
      box->setText(ToQString(desc.caption));
      return box;
    }
    case ControlKind::CommandButton: {
      auto* button = new QPushButton(ToQString(desc.caption), window);
      // Enter in a box must not press it; Space on it does.
      button->setAutoDefault(false);
      button->setDefault(false);
      return button;
    }
  }
  return nullptr;
}

// Only a person at a real display can see and dismiss a message box; on the
// offscreen and minimal platforms a modal box would hang the program.
bool SomeoneCanSeeTheScreen() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != u"offscreen" && platform != u"minimal";
}

// Qt's Wayland plugin now and then hangs for good while it takes down its
// connection to the compositor: its event thread waits in
// wl_display_read_events for a read that never comes, and QApplication's
// destructor waits for that thread (seen with Qt 6.4 on Debian 12 and Qt 6.8 on
// Debian 13, about one closed window in ten). So on Wayland, once the window
// and the table are released, the process ends here with its status and leaves
// Qt's own teardown, and LeakSanitizer's final check, to the kernel.
void EndBeforeQtWaylandTeardown(int status) {
  if (QGuiApplication::platformName() != u"wayland") return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

// ---------------------------------------------------------------------------

Form::Form(const WindowDesc& desc) : desc_(desc), native_(std::make_unique<NativeForm>()) {
  NativeForm& n = *native_;
  n.window = std::make_unique<QWidget>();
  n.window->setObjectName(ToQString(desc.name));
  n.window->setWindowTitle(ToQString(desc.caption));
  n.window->resize(Pixels(desc.client_width), Pixels(desc.client_height));

  for (const ControlDesc& c : desc.controls) {
    QWidget* widget = MakeControl(c, n.window.get());
    widget->setObjectName(ToQString(c.name));
    if (c.index != NoIndex) widget->setProperty("index", c.index);
    widget->setGeometry(Pixels(c.left), Pixels(c.top), Pixels(c.width), Pixels(c.height));
    if (!c.accessible_name.empty()) widget->setAccessibleName(ToQString(c.accessible_name));
    n.controls.push_back({&c, widget});
  }

  for (const NativeForm::Built& b : n.controls) {
    auto* label = qobject_cast<QLabel*>(b.widget);
    if (label && !b.desc->buddy.empty()) label->setBuddy(n.control(b.desc->buddy, NoIndex));
  }

  std::vector<NativeForm::Built> focus_order;
  std::copy_if(n.controls.begin(), n.controls.end(), std::back_inserter(focus_order),
               [](const NativeForm::Built& b) { return b.widget->focusPolicy() != Qt::NoFocus; });
  std::stable_sort(focus_order.begin(), focus_order.end(),
                   [](const NativeForm::Built& a, const NativeForm::Built& b) {
                     return a.desc->tab_index < b.desc->tab_index;
                   });
  for (std::size_t i = 1; i < focus_order.size(); ++i) {
    QWidget::setTabOrder(focus_order[i - 1].widget, focus_order[i].widget);
  }
  // Taken over when the window is first activated.
  if (!focus_order.empty()) focus_order.front().widget->setFocus();
}

Form::~Form() = default;

namespace qt {
QWidget* Widget(const Form& form) { return form.native().window.get(); }
QWidget* Control(const Form& form, std::string_view name, int index) {
  return form.native().control(name, index);
}
}  // namespace qt

// ---------------------------------------------------------------------------

namespace frontend {

std::shared_ptr<const NativeBox> FindTextBox(const Form& form, std::string_view name) {
  auto* box = qobject_cast<QLineEdit*>(form.native().control(name, NoIndex));
  if (box == nullptr) return nullptr;
  return std::make_shared<const NativeBox>(NativeBox{box});
}

int ReadBox(const NativeBox& box, Text& text) {
  const QLineEdit* edit = box.box.data();
  if (edit == nullptr) return StatusNoControl;
  try {
    const QString current = edit->text();
    const QStringView units(current);
    text.assign(units.utf16(), static_cast<std::size_t>(units.size()));
  } catch (const std::bad_alloc&) {
    return StatusOutOfMemory;
  }
  return StatusOk;
}

int WriteBox(const NativeBox& box, TextView text) {
  QLineEdit* edit = box.box.data();
  if (edit == nullptr) return StatusNoControl;
  try {
    const QString wanted = ToQString(text);
    edit->setText(wanted);
    if (edit->text() != wanted) return StatusNotStored;
  } catch (const std::bad_alloc&) {
    return StatusOutOfMemory;
  }
  return StatusOk;
}

bool BindClick(Form& form, std::string_view source, std::function<void()> on_click) {
  auto* button = qobject_cast<QAbstractButton*>(form.native().control(source, NoIndex));
  if (button == nullptr) return false;
  QObject::connect(button, &QAbstractButton::clicked, button, std::move(on_click));
  return true;
}

void SetIdentity(const StartData& data) {
  if (!data.app_id.empty()) QGuiApplication::setDesktopFileName(ToQString(data.app_id));
  if (!data.version.empty()) QCoreApplication::setApplicationVersion(ToQString(data.version));
  if (!data.icon_files.empty()) {
    QIcon icon;
    for (const char* file : data.icon_files) icon.addFile(QString::fromUtf8(file));
    QApplication::setWindowIcon(icon);
  }
}

void Show(Form& form) { form.native().window->show(); }

bool IsShown(const Form& form) { return form.native().window->isVisible(); }

int RunEventLoop() { return QApplication::exec(); }

void QuitEventLoop(int status) { QCoreApplication::exit(status); }

void ShowMessageBox(const Form* form, TextView title, const char* line) {
  if (!SomeoneCanSeeTheScreen()) return;
  QWidget* parent = form != nullptr ? form->native().window.get() : nullptr;
  QMessageBox box(QMessageBox::Critical, ToQString(title), QString::fromUtf8(line),
                  QMessageBox::Ok, parent);
  // The words can be selected and copied, for a bug report say.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

int RunApplication(const StartData& data, int (*run)(const StartData& data)) {
  // Qt gets the program's name and nothing else.
  std::string name = data.program_name;
  int argc = 1;
  char* argv[] = {name.data(), nullptr};
  QApplication app(argc, argv);
  const int status = run(data);
  EndBeforeQtWaylandTeardown(status);
  return status;
}

}  // namespace frontend
}  // namespace mirtolk::rt
