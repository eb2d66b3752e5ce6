#include "scantestenv.h"
#include "testapp.h"

#include "qapplicationconfig.h"
#include "qmessagedialog.h"
#include "scanmainwnd.h"

#include "waitevents.h"
#include "windowmessages.h"

#include "platform/system.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>

namespace {

void ensureApplication()
{
    // The window's upload-list page is a web view.
    if (!QApplication::instance())
        testapp::prepareWebViews();
    testapp::ensureApplication<QApplication>("varnel_scan_tests");
    if (!manager)
        manager = new QNetworkAccessManager;
    // The record-carrying signals, for QSignalSpy.
    qRegisterMetaType<FILE_INFO_MSG*>("FILE_INFO_MSG*");
    qRegisterMetaType<SCAN_FILE_PROGRESS*>("SCAN_FILE_PROGRESS*");
    qRegisterMetaType<SCANER_INFO_PROGRESS*>("SCANER_INFO_PROGRESS*");
    qRegisterMetaType<IMG_UPLOAD_TASK*>("IMG_UPLOAD_TASK*");
}

// Ends the application when the tests are done, before the program exits:
// the web engine shuts its render processes down with it. Left to the exit
// alone, a render process outlived the test by seconds, holding its output
// open, and the engine's threads could still run while the process was
// taken down.
class ApplicationEnd : public ::testing::Environment {
public:
    void TearDown() override
    {
        // The cast gives null when the tests that ran never created a widget application; then
        // there is nothing to end.
        QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app)
            return;
        QApplication::closeAllWindows();
        for (QWidget* widget : QApplication::topLevelWidgets())
            delete widget;
        // No event loop runs after this point, so objects left to deleteLater are deleted here,
        // while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete manager;
        manager = nullptr;
        delete app;
    }
};
// Registered during static initialization, so before the tests run; the test framework takes
// ownership of the object.
const ::testing::Environment* const applicationEnd = ::testing::AddGlobalTestEnvironment(new ApplicationEnd);

}  // namespace

void ScanTestEnv::SetUp()
{
    ensureApplication();
    ASSERT_TRUE(program.isValid() && data.isValid());
    platform::setProgramFolder(program.path().toStdString());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ASSERT_TRUE(server.start());
    setSetting(settings::GLOBAL::server_url, QString::fromStdString(server.baseUrl()));
    setSetting(settings::GLOBAL::client_version, "2.0.3");
    setSetting(settings::GLOBAL::mubanPath, program.path() + "/muban/");
    setSetting(settings::paperInfo::exam_id, "321");
    setSetting(settings::scanAnswerCard::school_id, "s4");
    setSetting(settings::scanAnswerCard::subject_id, "7");
    setSetting(settings::createTemplate::subject_id, "9");
    setSetting(settings::SESSIONID::session_id, "sess-1");
    setSetting(settings::SESSIONID::user_id, "u5");

    // A modal box runs its own event loop, which still delivers this timer, so a box is answered
    // while the code under test waits inside it.
    boxWatch.setInterval(30);
    QObject::connect(&boxWatch, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QStringList texts;
        for (QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        boxes << texts.join("|");
        if (onNextBox) {
            // Taken out and cleared before the call, so that events processed inside the handler
            // can't run it a second time.
            const std::function<void()> act = std::move(onNextBox);
            onNextBox = nullptr;
            act();
            return;
        }
        box->done(boxAnswer);
    });
    boxWatch.start();
}

void ScanTestEnv::TearDown()
{
    boxWatch.stop();
    // Idle keep-alive connections would hold the server's stop for seconds.
    manager->clearConnectionCache();
    server.stop();
    platform::setProgramFolder("");
}

void ScanTestEnv::setSetting(const settings::Key& key, const QString& value)
{
    QSettings ini(program.path() + "/config.ini", QSettings::IniFormat);
    ini.setValue(QString::fromStdString(key.path()), value);
}

void ScanTestEnv::answer(const std::string& path, const std::string& body, int status)
{
    server.setRoute(standin::makeRoute("GET", path, body, status));
}

QString ScanTestEnv::log() const
{
    // Before the client has written a log, the open fails and the result is an empty string.
    QFile file(program.path() + "/log1/log_log.txt");
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

std::unique_ptr<ScanMainWnd> ScanTestEnv::recordedWindow(int mode)
{
    auto recording = std::make_unique<RecordingScanLogic>(&calls);
    // The pointer is taken before the move and is valid only while the returned window lives.
    logic = recording.get();
    return std::make_unique<ScanMainWnd>(mode, nullptr, std::move(recording));
}

std::unique_ptr<ScanMainWnd> ScanTestEnv::loadedRecordedWindow()
{
    answer("/api/get-subject", R"({"message":"success","data":[]})");
    auto window = recordedWindow(0);
    auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageRead; }));
    return window;
}

bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    return testwait::waitUntilEvents(done, timeoutMs);
}
