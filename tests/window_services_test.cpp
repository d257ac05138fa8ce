// The window services on a small window of their own: box texts, the handler
// frame, start-up and how a run ends.
#include "window_services.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <new>
#include <stdexcept>

#include "capture_stderr.hpp"
#include "probe_window.hpp"
#include "qt_native.hpp"
#include "window_services_testing.hpp"

namespace mirtolk::rt {
namespace {

constexpr const WindowDesc& ProbeLayout = probe::Layout;

probe::Seen seen;

// Besides its work, a click can meet any exception: a huge paste under memory
// pressure, say, or a fault of the handler's own.
enum class Throws { Nothing, BadAlloc, Other };
Throws click_throws = Throws::Nothing;

class Probe : public Form {
 public:
  explicit Probe(const WindowDesc& layout) : Form(layout) {}
};

std::unique_ptr<Form> CreateProbe(const WindowDesc& layout) {
  return std::make_unique<Probe>(layout);
}

void Load(Form& form) {
  ++seen.loads;
  seen.visible_at_load = qt::Widget(form)->isVisible();
}

// Appends "!" to the box, the way a handler uses the services.
void Click(Form& form) {
  ++seen.clicks;
  const TextBox box = GetControl(form, "Box");
  Text text;
  if (const int status = ReadText(box, text); status < 0) {
    RaiseStatusError(status, box, TextOperation::Read);
  }
  if (click_throws == Throws::BadAlloc) throw std::bad_alloc();
  if (click_throws == Throws::Other) throw std::logic_error("the probe's own fault");
  text += u'!';
  if (const int status = WriteText(box, text); status < 0) {
    RaiseStatusError(status, box, TextOperation::Write);
  }
  seen.click_finished = true;
}

constexpr EventBinding ProbeEvents[] = {
    {"frmProbe", Event::Load, &Load},
    {"Go", Event::Click, &Click},
};
constexpr StartData ProbeStart{"probe", ProbeLayout, &CreateProbe, ProbeEvents};

// A Load that raises a run-time error: it looks for a box the window lacks.
void FailingLoad(Form& form) {
  ++seen.loads;
  (void)GetControl(form, "Missing");
}

constexpr EventBinding FailingLoadEvents[] = {
    {"frmProbe", Event::Load, &FailingLoad},
    {"Go", Event::Click, &Click},
};

// The window's member data could not be had.
struct NoRoomForData : std::bad_alloc {
  const char* what() const noexcept override { return "not enough memory for the probe's data"; }
};
std::unique_ptr<Form> CreateWithoutMemory(const WindowDesc&) { throw NoRoomForData(); }
std::unique_ptr<Form> CreateWithoutAnyMemory(const WindowDesc&) { throw std::bad_alloc(); }

}  // namespace

class WindowServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void textRoundTripsUnchanged_data();
  void textRoundTripsUnchanged();
  void loadRunsOnceBeforeTheWindowShows();
  void failedClickAbandonsHandlerAndEndsRun_data();
  void failedClickAbandonsHandlerAndEndsRun();
  void failedLoadEndsStartBeforeTheWindowShows();
  void goneBoxFailsWithStatus();
  void noMemoryForWindowIsReported_data();
  void noMemoryForWindowIsReported();
  void closingTheWindowEndsWithZero();
  void runtimeErrorEndsEventLoop();

 private:
  // The probe window, shown; nullptr when it did not come up.
  static std::unique_ptr<Session> open() {
    auto session = std::make_unique<Session>(ProbeStart);
    const bool shown = session->Open() && QTest::qWaitForWindowExposed(qt::Widget(*session->form()));
    return shown ? std::move(session) : nullptr;
  }
  static QLineEdit* box(const Session& s) {
    return qobject_cast<QLineEdit*>(qt::Control(*s.form(), "Box"));
  }
  static QPushButton* go(const Session& s) {
    return qobject_cast<QPushButton*>(qt::Control(*s.form(), "Go"));
  }
};

void WindowServicesTest::init() {
  seen = probe::Seen{};
  click_throws = Throws::Nothing;
}

void WindowServicesTest::cleanup() { testing::SetTextWriteFault(StatusOk); }

void WindowServicesTest::textRoundTripsUnchanged_data() {
  QTest::addColumn<QString>("text");
  const auto units = [](std::u16string_view s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
  };
  QTest::newRow("digits") << units(u"5000");
  QTest::newRow("empty") << QString();
  QTest::newRow("byte order mark first") << units(u"\uFEFF12");
  QTest::newRow("swapped byte order mark first") << units(u"\uFFFE12");
  QTest::newRow("lone high surrogate") << units(u"1\xD800");
  QTest::newRow("lone low surrogate first") << units(
      u"\xDC00"
      u"1");
  QTest::newRow("NUL inside") << units(
      std::u16string_view(u"1\0"
                          u"2",
                          3));
  QTest::newRow("longer than Qt's default limit") << QString(40000, u'7');
}

// Reading and writing keep every code unit, so the number services see what
// the user typed, whatever it is.
void WindowServicesTest::textRoundTripsUnchanged() {
  QFETCH(QString, text);
  const Text wanted(QStringView(text).utf16(), std::size_t(text.size()));
  auto session = open();
  QVERIFY(session);
  const TextBox ref = GetControl(*session->form(), "Box");

  QCOMPARE(WriteText(ref, wanted), StatusOk);
  QCOMPARE(box(*session)->text(), text);
  Text read = u"old";
  QCOMPARE(ReadText(ref, read), StatusOk);
  QVERIFY(read == wanted);
}

void WindowServicesTest::loadRunsOnceBeforeTheWindowShows() {
  auto session = open();
  QVERIFY(session);
  QCOMPARE(seen.loads, 1);
  QVERIFY(!seen.visible_at_load);
  QVERIFY(qt::Widget(*session->form())->isVisible());
  QCOMPARE(session->exit_status(), ExitClosed);
}

void WindowServicesTest::failedClickAbandonsHandlerAndEndsRun_data() {
  QTest::addColumn<int>("status");  // of the write
  QTest::addColumn<Throws>("throws");
  QTest::addColumn<QString>("report");
  QTest::newRow("write not stored")
      << StatusNotStored << Throws::Nothing
      << "Run-time error 3: Box did not keep the text written into it";
  QTest::newRow("write out of memory")
      << StatusOutOfMemory << Throws::Nothing
      << "Run-time error 1: Out of memory writing the text of Box";
  QTest::newRow("write, other status")
      << -77 << Throws::Nothing << "Run-time error 4: Failed writing the text of Box (status -77)";
  // Out of memory in a handler is a run-time error like any other, not the
  // start-up's want of memory for the window (status 3).
  QTest::newRow("plain bad_alloc") << StatusOk << Throws::BadAlloc
                                   << "Run-time error 1: Out of memory";
  QTest::newRow("other exception") << StatusOk << Throws::Other
                                   << "Run-time error 5: the probe's own fault";
}

void WindowServicesTest::failedClickAbandonsHandlerAndEndsRun() {
  QFETCH(int, status);
  QFETCH(Throws, throws);
  QFETCH(QString, report);
  auto session = open();
  QVERIFY(session);
  testing::SetTextWriteFault(status);
  click_throws = throws;

  mirtolk::testing::CaptureStderr err;
  QTest::mouseClick(go(*session), Qt::LeftButton);
  QCOMPARE(seen.clicks, 1);
  QVERIFY(!seen.click_finished);
  QCOMPARE(box(*session)->text(), u"start");
  QCOMPARE(QString::fromStdString(err.text()), report + '\n');
  QCOMPARE(session->exit_status(), ExitRuntimeError);

  // The program is ending: no handler runs again, even once it would work.
  testing::SetTextWriteFault(StatusOk);
  click_throws = Throws::Nothing;
  QTest::mouseClick(go(*session), Qt::LeftButton);
  QCOMPARE(seen.clicks, 1);
}

void WindowServicesTest::goneBoxFailsWithStatus() {
  auto session = open();
  QVERIFY(session);
  const TextBox ref = GetControl(*session->form(), "Box");
  delete box(*session);
  Text text;
  QCOMPARE(ReadText(ref, text), StatusNoControl);
  QCOMPARE(WriteText(ref, u"1"), StatusNoControl);
  try {
    RaiseStatusError(StatusNoControl, ref, TextOperation::Read);
    QFAIL("RaiseStatusError came back");
  } catch (const RuntimeError& e) {
    QCOMPARE(e.number(), ErrorNoControl);
  }
}

// The start ends with the report; the window never shows, so no click can
// reach data that Load never finished.
void WindowServicesTest::failedLoadEndsStartBeforeTheWindowShows() {
  const StartData data{"probe", ProbeLayout, &CreateProbe, FailingLoadEvents};
  mirtolk::testing::CaptureStderr err;
  Session session(data);
  QVERIFY(!session.Open());
  QCOMPARE(session.exit_status(), ExitRuntimeError);
  QCOMPARE(QString::fromStdString(err.text()),
           u"Run-time error 2: The window frmProbe has no text box Missing\n");
  QCOMPARE(seen.loads, 1);
  QVERIFY(!qt::Widget(*session.form())->isVisible());
}

void WindowServicesTest::noMemoryForWindowIsReported_data() {
  QTest::addColumn<bool>("dataSaysWhatItNeeded");
  QTest::addColumn<QString>("report");
  QTest::newRow("member data says what it needed")
      << true << "not enough memory for the probe's data";
  QTest::newRow("plain bad_alloc") << false << "Not enough memory to create the window";
}

void WindowServicesTest::noMemoryForWindowIsReported() {
  QFETCH(bool, dataSaysWhatItNeeded);
  QFETCH(QString, report);
  const StartData data{"probe", ProbeLayout,
                       dataSaysWhatItNeeded ? &CreateWithoutMemory : &CreateWithoutAnyMemory,
                       ProbeEvents};
  mirtolk::testing::CaptureStderr err;
  Session session(data);
  QVERIFY(!session.Open());
  QCOMPARE(session.exit_status(), ExitOutOfMemory);
  QCOMPARE(QString::fromStdString(err.text()), report + '\n');
  QCOMPARE(seen.loads, 0);
  QVERIFY(session.form() == nullptr);
}

// The two ways a run ends, through the application's event loop. They come
// last: after that loop has quit, Qt runs no nested event loop in this process.
void WindowServicesTest::closingTheWindowEndsWithZero() {
  auto session = open();
  QVERIFY(session);
  QTimer::singleShot(0, qt::Widget(*session->form()), [&] { qt::Widget(*session->form())->close(); });
  QCOMPARE(session->Exec(), ExitClosed);
}

void WindowServicesTest::runtimeErrorEndsEventLoop() {
  auto session = open();
  QVERIFY(session);
  testing::SetTextWriteFault(StatusNotStored);
  QWidget* window = qt::Widget(*session->form());
  QTimer::singleShot(0, window, [&] {
    QTest::mouseClick(go(*session), Qt::LeftButton);
    // Posted once the click has failed: a loop that ends at once never gets
    // to it, and one that goes on is ended by it.
    QTimer::singleShot(0, window, [window] {
      seen.fallback_fired = true;
      window->close();
    });
  });
  mirtolk::testing::CaptureStderr err;
  QCOMPARE(session->Exec(), ExitRuntimeError);
  QVERIFY(err.text().starts_with("Run-time error 3: "));
  QVERIFY2(!seen.fallback_fired, "the event loop went on after the run-time error");
}

}  // namespace mirtolk::rt

QTEST_MAIN(mirtolk::rt::WindowServicesTest)
#include "window_services_test.moc"
