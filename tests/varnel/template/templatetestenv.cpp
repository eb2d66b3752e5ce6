#include "templatetestenv.h"
#include "testapp.h"

#include "qapplicationconfig.h"
#include "qbasedialog.h"
#include "varnel.h"
#include "waitevents.h"

#include "platform/system.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

QStringList& boxMessages()
{
    static QStringList list;
    return list;
}

// Records every message box as it is shown; a box that no preset answer
// closes is closed after a while, so that a wrong turn fails instead of hanging.
class BoxWatch : public QObject {
public:
    // Installed on the application object, so it sees the events of every widget without the
    // dialogs knowing. Returning false lets each event go on to its target.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QBaseDialog*>(watched)) {
                auto* title = box->findChild<QLabel*>(QStringLiteral("label_title"));
                auto* text = box->findChild<QLabel*>(QStringLiteral("label_msg"));
                if (text)
                    boxMessages() << (title ? title->text() : QString()) + ":" + text->text();
                // The dialog may be closed or deleted before the timer fires, hence the guard and
                // the visibility check. Three seconds is shorter than runUntil's default of five,
                // so a forgotten box normally closes before such a wait gives up.
                QPointer<QBaseDialog> guard(box);
                QTimer::singleShot(3000, box, [guard] {
                    if (guard && guard->isVisible())
                        guard->reject();
                });
            }
        }
        return false;
    }
};

}  // namespace

QStringList& TemplateTestEnv::messages()
{
    return boxMessages();
}

void TemplateTestEnv::SetUp()
{
    testapp::ensureApplication<QApplication>("varnel_template_tests");
    ASSERT_TRUE(program.isValid() && data.isValid());
    // Kept across tests: a second filter would record each box twice.
    static BoxWatch* watch = nullptr;
    if (!watch) {
        watch = new BoxWatch;
        qApp->installEventFilter(watch);
    }
    messages().clear();
    QBaseDialog::clearPresetAnswers();
    platform::setProgramFolder(program.path().toStdString());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("USERPROFILE", program.path().toUtf8());
    ASSERT_TRUE(server.start());
    setSetting(settings::GLOBAL::server_url, QString::fromStdString(server.baseUrl()));
    setSetting(settings::GLOBAL::client_version, "2.1.0");
    setSetting(settings::paperInfo::exam_id, "321");
    setSetting(settings::scanAnswerCard::school_id, "s4");
    setSetting(settings::createTemplate::subject_id, "7");
    // The space and the ampersand need escaping in a URL; put raw into a query, the value would
    // end at "T 9" and x would read as another parameter.
    setSetting(settings::createTemplate::templateID, "T 9&x");
    setSetting(settings::SESSIONID::session_id, "sess-1");
    setSetting(settings::GLOBAL::mubanPath, program.path() + "/");
    // Group 一 holds questions 1 and 2, with four options each and a topic_no_text; group 二 is
    // marked required and holds 3 and 4, which have a topic_no and no options.
    serveWizardRoutes(
        server,
        R"({"message":"success","data":[{"large_topic_no":"一","large_topic_no_text":"选择题","topic":[{"topic_order":"1","topic_no_text":"1","topic_type":"1","topic_option":"4"},{"topic_order":"2","topic_no_text":"2","topic_type":"1","topic_option":"4"}]},{"large_topic_no":"二","required":"1","topic":[{"topic_order":"3","topic_no":"3","topic_type":"17"},{"topic_order":"4","topic_no":"4","topic_type":"17"}]}]})");
    network.reset(new QNetworkAccessManager);
    manager = network.get();
}

void TemplateTestEnv::TearDown()
{
    QBaseDialog::clearPresetAnswers();
    // The global is a bare pointer to the object network owns, so it is cleared before that object
    // goes.
    manager = nullptr;
    network.reset();
    server.stop();
    platform::setProgramFolder("");
}

void TemplateTestEnv::setSetting(const settings::Key& key, const QString& value)
{
    // A short-lived QSettings writes its changes out when destroyed, so the file is up to date
    // once this returns.
    QSettings ini(program.path() + "/config.ini", QSettings::IniFormat);
    ini.setValue(QString::fromStdString(key.path()), value);
}

void TemplateTestEnv::removeSetting(const settings::Key& key)
{
    QSettings ini(program.path() + "/config.ini", QSettings::IniFormat);
    ini.remove(QString::fromStdString(key.path()));
}

std::unique_ptr<Varnel> TemplateTestEnv::makeWindow()
{
    std::unique_ptr<Varnel> window(new Varnel);
    window->setWindowState(Qt::WindowNoState);
    window->resize(1263, 720);
    window->show();
    EXPECT_TRUE(runUntil([&] { return !window->isLoading(); }));
    return window;
}

QString TemplateTestEnv::writeImage(const QString& name, const cv::Mat& image)
{
    const QString path = program.path() + "/samples/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(cv::imwrite(path.toStdString(), image));
    return path;
}

QString TemplateTestEnv::writeJpeg(const QString& name, int units, int density)
{
    std::vector<uchar> bytes;
    cv::imencode(".jpg", pageImage(), bytes);
    // libjpeg writes a JFIF header right after the start marker.
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 10), "JFIF");
    // Bytes 13 to 17 of the JFIF header are the units and then the horizontal and vertical
    // density, high byte first. A density of 300 becomes 1 and 44, since 1 * 256 + 44 = 300; both
    // axes get the same value, and it must fit 16 bits.
    bytes[13] = uchar(units);
    bytes[14] = uchar(density >> 8);
    bytes[15] = uchar(density & 0xff);
    bytes[16] = uchar(density >> 8);
    bytes[17] = uchar(density & 0xff);
    const QString path = program.path() + "/samples/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
}

cv::Mat TemplateTestEnv::pageImage(int width, int height, int seed)
{
    cv::Mat page(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Scalar ink(20, 20, 20);
    cv::rectangle(page, cv::Rect(20, 20, width - 40, height - 40), ink, 2);
    cv::RNG rng{uint64(seed)};
    // At the default size this draws 11 lines, y 80 to 480, ending between x 173 and 359, inside
    // the frame. The same seed repeats the same lengths; the random range needs a width above 120.
    for (int y = 80; y < height - 40; y += 40)
        cv::line(page, cv::Point(40, y), cv::Point(40 + rng.uniform(width / 3, width - 80), y), ink, 2);
    cv::putText(page, std::to_string(seed), cv::Point(width / 2, 60), cv::FONT_HERSHEY_SIMPLEX, 1.2, ink, 2);
    return page;
}

void TemplateTestEnv::choose(Varnel& window, const QStringList& files)
{
    // The chooser is static, so this answer stays in force for later windows until it is replaced.
    Varnel::fileChooser = [files](QWidget*, const QString&, const QString&, const QString&) { return files; };
    window.shangChuanDaTiKa();
}

bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    return testwait::waitUntilEvents(done, timeoutMs);
}

void serveWizardRoutes(standin::StandInServer& server, const std::string& paperBody)
{
    server.setRoute(standin::makeRoute(
        "GET", "/api/get-exam",
        R"({"data":{"examName":"期中考试","subjectName":"数学","subjectId":"7","templateName":"模板一","userName":"李老师"}})"));
    server.setRoute(standin::makeRoute("GET", "/api/paper", paperBody));
    server.setRoute(standin::makeRoute("GET", "/api/get-template", R"({"message":"no template"})"));
}
