// The start-up from the launch argument: reading the URL, the values it
// leaves in config.ini for each mode, the refused upload host, the exam
// configuration and the version check with its dialog, all against the
// stand-in marking server.
#include "clientstartup.h"
#include "markingroutes.h"
#include "qbasedialog.h"
#include "qmessagedialog.h"
#include "shellglobals.h"
#include "standinserver.h"
#include "updatedlg.h"
#include "versioncheck.h"

#include "platform/system.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Acts on the next visible top-level widget of class T, from the event loop
// that a modal dialog or a nested wait runs.
template <class T>
void onNextWindow(std::function<void(T*)> act)
{
    // The timer has no parent because it must outlive this call: the caller arms it first and then
    // enters the blocking call that opens the window. The timer ticks only while an event loop
    // runs, so arming it after a modal call would be too late.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<T*>(w);
            if (window && window->isVisible()) {
                // Stopped before act runs, since act may itself run events and a second tick would
                // then act on the same window again. deleteLater is needed because this code runs
                // inside the timer's own signal.
                timer->stop();
                timer->deleteLater();
                act(window);
                return;
            }
        }
    });
    timer->start();
}

// Answers the next message dialog with OK and keeps its text.
void answerMessage(QString* text)
{
    // Only the pointer is captured, so the caller's string must still exist when the dialog opens.
    // The text is read before done() ends the dialog.
    onNextWindow<QMessageDialog>([text](QMessageDialog* d) {
        *text = d->findChild<QLabel*>("label_msg")->text();
        d->done(QBaseDialog::Ok);
    });
}

standin::Route route(const std::string& path, const std::string& body, int status = 200, int delayMs = 0)
{
    return standin::makeRoute("GET", path, body, status, standin::kJsonType, delayMs);
}

// The success argument goes in without quotes, so the caller picks its JSON type: "1" gives a
// number and "true" a boolean. The log goes in as it is and must already be valid inside a JSON
// string.
std::string versionBody(const std::string& version, int force, const std::string& log = "",
                        const std::string& success = "1")
{
    return "{\"success\":" + success + ",\"message\":\"\",\"object\":{\"version_number\":\"" + version +
        "\",\"force_update\":" + std::to_string(force) + ",\"change_log\":\"" + log + "\"}}";
}

class StartupTest : public ::testing::Test {
protected:
    // Also called by hand in the middle of a test to put the starting values back, so each step
    // here must bear being run twice on one fixture.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        platform::setProgramFolder(dir.path().toStdString());
        writeConfig("GLOBAL/server_url", QString::fromStdString(server.baseUrl()));
        writeConfig("GLOBAL/server_url_update", QString::fromStdString(server.baseUrl()));
        // The two version keys play different parts. This one is sent to the server as versionNum,
        // while client_version is the one set against the server's answer and rewritten when the
        // user skips a version.
        writeConfig("GLOBAL/original_client_version", "1.4.1");
        writeConfig("GLOBAL/client_version", "2.0.0");
        // The default reply names the version already in client_version, so a launch gets past the
        // check without a modal dialog. A test that wants the dialog sets a different version.
        setVersionReply(versionBody("2.0.0", 0));
        server.setRoute(route("/api/get-exam-config", "{\"data\":{\"config_value\":\"5\"}}"));
        // This flag is global to the process, and a launch in exception mode leaves it true, so it
        // is cleared before the next launch is judged.
        yichangHandleMode = false;
    }
    void TearDown() override { platform::setProgramFolder(std::string()); }

    void setVersionReply(const std::string& body, int status = 200)
    {
        server.setRoute(route("/pemrin/iointerface_v2/getVersion", body, status));
    }
    void writeConfig(const QString& key, const QString& value)
    {
        // The temporary QSettings is destroyed at the end of the statement, which writes the value
        // to disk. The start-up code, reading the file through its own object, therefore sees it
        // at once.
        QSettings(dir.filePath("config.ini"), QSettings::IniFormat).setValue(key, value);
    }
    QString config(const QString& key) const
    {
        // A fresh object reads what the file holds now. A key that is missing and a key with an
        // empty value both come back as "", so an expected "" in the tests covers either.
        return QSettings(dir.filePath("config.ini"), QSettings::IniFormat).value(key).toString();
    }
    QString log() const
    {
        QFile f(dir.filePath("log1/log_log.txt"));
        // A log that was never written reads as empty, so a check that some text is absent says
        // more when it stands beside one that some text is present.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A stand-in updater that ends with exitCode: 0 when it hands over to the
    // install, anything else when it installs nothing.
    void installUpdater(int exitCode = 0)
    {
        QFile script(dir.filePath("Brisca"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script creates an empty marker file in its own folder before it exits, so a run can
        // be seen even when the exit code reports failure. WriteOnly truncates an earlier script,
        // so the exit code can be changed from case to case.
        script.write("#!/bin/sh\n: > \"$(dirname \"$0\")/updater-ran\"\nexit " + QByteArray::number(exitCode) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The marker stays until it is deleted, so a test that runs several cases has to remove it
    // before each one.
    bool updaterRan() const { return QFile::exists(dir.filePath("updater-ran")); }

    // Declared first and so destroyed last: the folder is still there while the network manager
    // and the server are torn down.
    QTemporaryDir dir;
    standin::StandInServer server;
    QNetworkAccessManager manager;
};

// Split after decoding, field 2 is the exam E100, 5 the school S7, 6 the user U9, 7 the session
// sess/ion-42, 8 the upload address and 9 the subject 3, whose closing slash is dropped. Tests
// replace the word UPLOAD with nothing or with an encoded address.
const QByteArray kScanUrl =
    "orvo://scanAnswerCard%2C%E6%9C%9F%E4%B8%AD%E8%80%83%E8%AF%95,E100,Teacher%20Li,No.1,S7,U9,sess%2Fion-42,"
    "UPLOAD,3/";

}  // namespace

TEST(LaunchUrlReading, ModesFieldsAndDecoding)
{
    struct Case {
        const char* name;
        QByteArray argument;
        LaunchMode mode;
        int fieldIndex;
        QString field;
    };
    // The mode word is looked for in the whole argument, in the fixed order scan, exception,
    // template, so its place does not matter. Decoding happens once and before the split: %2C
    // separates fields, and 100%2525 becomes 100%25. One closing slash is dropped after decoding,
    // which is why last%2F loses its slash and last// keeps one.
    const Case cases[] = {
        {"scan word", "orvo:scanAnswerCard,a,b", LaunchMode::Scan, 2, "b"},
        {"exception word", "orvo:YichangHandle,E1,S1", LaunchMode::Exception, 1, "E1"},
        {"template word", "orvo:createTemplate,x", LaunchMode::Template, 1, "x"},
        {"both words: scanning wins", "orvo:createTemplate,scanAnswerCard", LaunchMode::Scan, 1, "scanAnswerCard"},
        {"exception before template", "orvo:createTemplate,YichangHandle", LaunchMode::Exception, 0,
         "orvo:createTemplate"},
        {"letter case counts", "orvo:ScanAnswerCard,a", LaunchMode::None, 1, "a"},
        {"no word", "orvo:open,a", LaunchMode::None, 1, "a"},
        {"empty", "", LaunchMode::None, 0, ""},
        {"trailing slash dropped", "orvo:scanAnswerCard,a,last/", LaunchMode::Scan, 2, "last"},
        {"only one slash dropped", "orvo:scanAnswerCard,a,last//", LaunchMode::Scan, 2, "last/"},
        {"encoded slash dropped", "orvo:scanAnswerCard,a,last%2F", LaunchMode::Scan, 2, "last"},
        {"empty fields keep places", "orvo:scanAnswerCard,,,c", LaunchMode::Scan, 3, "c"},
        {"encoded commas split", "orvo:scanAnswerCard%2Ca%2Cb", LaunchMode::Scan, 2, "b"},
        {"UTF-8 text", "orvo:scanAnswerCard,%E6%9C%9F%E4%B8%AD", LaunchMode::Scan, 1, "期中"},
        {"decoded once", "orvo:scanAnswerCard,100%2525", LaunchMode::Scan, 1, "100%25"},
        {"missing field reads empty", "orvo:scanAnswerCard,a", LaunchMode::Scan, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchUrl url = parseLaunchUrl(c.argument);
        EXPECT_EQ(url.mode, c.mode);
        // An index past the last field must give an empty string: the last row has two fields and
        // asks for number 9.
        EXPECT_EQ(url.field(c.fieldIndex), c.field);
    }
}

TEST(LaunchUrlReading, SessionIdMaskedInTheLoggedArgument)
{
    struct Case {
        QByteArray argument;
        QByteArray masked;
    };
    // The place of the session id depends on the mode: field 7 for scanning, 4 for exceptions, 9
    // for templates. Everything around it keeps its encoding byte for byte, and an empty session
    // id stays empty instead of turning into ***.
    const Case cases[] = {
        {"orvo:scanAnswerCard,n,E,u,s,S,U,SECRET,up,sub", "orvo:scanAnswerCard,n,E,u,s,S,U,***,up,sub"},
        {"orvo:scanAnswerCard%2Cn%2CE%2Cu%2Cs%2CS%2CU%2CSECRET%2Cup",
         "orvo:scanAnswerCard%2Cn%2CE%2Cu%2Cs%2CS%2CU%2C***%2Cup"},
        {"orvo:YichangHandle,E,S,sub,SE%2FCRET,up", "orvo:YichangHandle,E,S,sub,***,up"},
        {"orvo:createTemplate,n,E,s,S,t,u,U,T,SECRET/", "orvo:createTemplate,n,E,s,S,t,u,U,T,***"},
        {"orvo:scanAnswerCard,n,E,u,s,S,U,,up", "orvo:scanAnswerCard,n,E,u,s,S,U,,up"},
        // Commas encoded in one place only: the value itself is masked.
        {"orvo:scanAnswerCard%2Cn,E,u,s,S,U,SECRET,up", "orvo:scanAnswerCard%2Cn,E,u,s,S,U,***,up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        EXPECT_EQ(maskedLaunchArgument(c.argument), c.masked);
    }
}

TEST(LaunchUrlReading, UploadHostMustBeTheServersOrListed)
{
    struct Case {
        const char* upload;
        bool trusted;
    };
    // Only the host counts, compared whole and without regard to letter case; the port may differ
    // from the server's 8080. The scheme has to be http or https. The server's name in the path,
    // or as the front part of a longer host, does not help, and an empty address is accepted.
    const Case cases[] = {
        {"", true},
        {"http://marking.school.cn/api/upload", true},
        {"https://MARKING.school.cn:8443/x", true},
        {"http://files.school.cn/up", true},
        {"http://evil.example.com/marking.school.cn", false},
        {"http://marking.school.cn.evil.com/", false},
        {"ftp://marking.school.cn/", false},
        {"marking.school.cn", false},
        {"http://user@evil.com/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upload);
        EXPECT_EQ(isTrustedUploadUrl(c.upload, "http://marking.school.cn:8080/reportTask", {"files.school.cn"}),
                  c.trusted);
    }
}

TEST_F(StartupTest, EachModeLeavesItsValuesInConfig)
{
    using Values = std::map<QString, QString>;
    struct Case {
        const char* name;
        QByteArray argument;
        Values written;
        bool exceptionMode;
    };
    // The subject goes to scanAnswerCard/subject_id when scanning and to createTemplate/subject_id
    // in the other two modes. An empty expected value means the launch must leave that key empty
    // or absent. Only the scanning row expects a limiterror, as only that mode asks for the exam
    // configuration.
    const Case cases[] = {
        {"scan",
         kScanUrl,
         {{"paperInfo/exam_id", "E100"},
          {"SESSIONID/session_id", "sess/ion-42"},
          {"scanAnswerCard/school_id", "S7"},
          {"SESSIONID/user_id", "U9"},
          {"scanAnswerCard/uploadUrl", ""},
          {"scanAnswerCard/subject_id", "3"},
          {"createTemplate/subject_id", ""},
          {"createTemplate/templateID", ""},
          {"GLOBAL/limiterror", "5"}},
         false},
        {"exception",
         "orvo:YichangHandle,E2,S2,2,TOKEN2,",
         {{"paperInfo/exam_id", "E2"},
          {"scanAnswerCard/school_id", "S2"},
          {"createTemplate/subject_id", "2"},
          {"scanAnswerCard/subject_id", ""},
          {"SESSIONID/session_id", "TOKEN2"},
          {"SESSIONID/user_id", ""},
          {"GLOBAL/limiterror", ""}},
         true},
        {"template",
         "orvo:createTemplate,Exam,E3,Math,3,Tpl,Name,U3,T3,TOKEN3",
         {{"paperInfo/exam_id", "E3"},
          {"createTemplate/subject_id", "3"},
          {"SESSIONID/session_id", "TOKEN3"},
          {"SESSIONID/user_id", "U3"},
          {"createTemplate/templateID", "T3"},
          {"scanAnswerCard/school_id", ""},
          {"GLOBAL/limiterror", ""}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, values left by the previous mode could satisfy this one or spoil its
        // expected blanks. SetUp then restores the server addresses and versions that went with
        // the file.
        QFile::remove(dir.filePath("config.ini"));
        SetUp();
        // Requests are counted per case below, so those of the previous launch must go first.
        server.clearRequests();
        QByteArray argument = c.argument;
        // Only the scanning argument contains the word; there it leaves an empty upload address,
        // which passes the host check. The other arguments are unchanged.
        argument.replace("UPLOAD", "");
        const StartupResult r = runLaunch(argument, &manager);
        EXPECT_TRUE(r.openWindow);
        for (const auto& kv : c.written)
            EXPECT_EQ(config(kv.first), kv.second) << kv.first.toStdString();
        EXPECT_EQ(yichangHandleMode, c.exceptionMode);
        EXPECT_EQ(r.clientVersion, "2.0.0");
        // The expected count comes from the table: a row with a non-empty limiterror needs exactly
        // one request (scanning, "5"), the others none.
        EXPECT_EQ(server.requestsTo("/api/get-exam-config").size(),
                  c.written.count("GLOBAL/limiterror") && !c.written.at("GLOBAL/limiterror").isEmpty() ? 1u : 0u);
    }
    // The exam configuration request of the scanning start carries the
    // launch values and the session id read back from the file.
    const auto requests = server.requestsTo("/api/get-exam-config");
    EXPECT_TRUE(requests.empty());  // the last case was the template start
    SetUp();
    server.clearRequests();
    runLaunch(QByteArray(kScanUrl).replace("UPLOAD", ""), &manager);
    const auto scan = server.requestsTo("/api/get-exam-config");
    // ASSERT rather than EXPECT, because the lines below index the first request.
    ASSERT_EQ(scan.size(), 1u);
    EXPECT_EQ(scan[0].param("exam_id"), "E100");
    EXPECT_EQ(scan[0].param("subject_id"), "3");
    EXPECT_EQ(scan[0].param("school_id"), "S7");
    // The header carries the decoded form: the link has sess%2Fion-42, the request sess/ion-42.
    EXPECT_EQ(scan[0].header("token"), "sess/ion-42");
    const auto version = server.requestsTo("/pemrin/iointerface_v2/getVersion");
    ASSERT_EQ(version.size(), 1u);
    // This is original_client_version from SetUp, not the 2.0.0 in client_version.
    EXPECT_EQ(version[0].param("versionNum"), "1.4.1");
    EXPECT_EQ(version[0].param("softwareId"), "13");
    // No log line shows the session id, encoded or not.
    EXPECT_FALSE(log().contains("sess/ion-42"));
    // The encoded form would show up if the raw argument were logged. The next check proves that
    // the argument was logged at all, so the two absences are not just an empty log.
    EXPECT_FALSE(log().contains("sess%2Fion-42"));
    EXPECT_TRUE(log().contains("orvo://scanAnswerCard"));
}

// config.ini takes the session id, and the log names students: a launch
// leaves both its user's alone, also a config.ini that was readable by all.
TEST_F(StartupTest, ALaunchLeavesConfigAndLogTheUsersAlone)
{
    // With this mask new files would be readable by everyone, so the launch itself has to narrow
    // the rights. The mask belongs to the whole process and is put back at the end.
    const mode_t umaskBefore = ::umask(022);
    QFile::setPermissions(dir.filePath("config.ini"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const StartupResult r = runLaunch(QByteArray(kScanUrl).replace("UPLOAD", ""), &manager);
    EXPECT_TRUE(r.openWindow);
    EXPECT_EQ(config("SESSIONID/session_id"), "sess/ion-42");
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    for (const char* name : {"config.ini", "log1", "log1/log_log.txt"}) {
        SCOPED_TRACE(name);
        // Checked first because a missing file reports no permissions and would pass the
        // comparison below.
        ASSERT_TRUE(QFile::exists(dir.filePath(name)));
        EXPECT_EQ(QFile::permissions(dir.filePath(name)) & others, QFile::Permissions());
    }
    ::umask(umaskBefore);
}

TEST_F(StartupTest, ForeignUploadHostIsRefusedBeforeAnythingIsWritten)
{
    QString message;
    answerMessage(&message);
    QByteArray argument = kScanUrl;
    argument.replace("UPLOAD", "http%3A%2F%2Fevil.example.com%2Fcollect");
    const StartupResult r = runLaunch(argument, &manager);
    EXPECT_FALSE(r.openWindow);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(config("SESSIONID/session_id"), "");
    // No request at all means the refusal comes before the version check as well as before the
    // exam configuration.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log().contains("evil.example.com"));

    // The marking server's own host, or one the settings list, is accepted.
    writeConfig("GLOBAL/upload_hosts", "files.school.cn, evil.example.com");
    // The argument is the one refused above; only the setting has changed. The list is split at
    // commas and the space after a comma is ignored, since the host that matters here is the
    // second entry.
    EXPECT_TRUE(runLaunch(argument, &manager).openWindow);
    EXPECT_EQ(config("scanAnswerCard/uploadUrl"), "http://evil.example.com/collect");
}

// A link that is cut, badly escaped or carries a subject that is not a
// number is refused whole: nothing of it reaches config.ini, the box names
// the wrong field, and no log line holds the session id.
TEST_F(StartupTest, BrokenLinkIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        QByteArray argument;
        const char* field;  // what the box names
    };
    // The box names a field by its key, or by its position when it is one of the descriptive
    // texts: a broken escape in the exam name gives 1, bad UTF-8 in field 4 gives 4. Values are
    // judged after decoding, so ..%2F..%2Fetc is seen as ../../etc. With several fields missing,
    // as after a bare mode word, the first one, exam_id, is named.
    const Case cases[] = {
        {"cut after the mode word", "orvo:scanAnswerCard", "exam_id"},
        {"cut before the subject", "orvo:scanAnswerCard,n,E9,u,s,S9,U9,SECRET-77,", "subject_id"},
        {"subject not a number", "orvo:scanAnswerCard,n,E9,u,s,S9,U9,SECRET-77,,abc", "subject_id"},
        {"empty session", "orvo:scanAnswerCard,n,E9,u,s,S9,U9,,,4", "session_id"},
        {"bad escape in the session", "orvo:scanAnswerCard,n,E9,u,s,S9,U9,SECRET-77%zz,,4", "session_id"},
        {"bad escape in the name", "orvo:scanAnswerCard,n%E,E9,u,s,S9,U9,SECRET-77,,4", "1"},
        {"not UTF-8", "orvo:scanAnswerCard,n,E9,u,s%FF,S9,U9,SECRET-77,,4", "4"},
        {"exception mode cut", "orvo:YichangHandle,E9,S9", "subject_id"},
        {"template subject not a number", "orvo:createTemplate,n,E9,s,X,t,u,U9,T9,SECRET-77", "subject_id"},
        // Ids that become folders or key steps are one plain name each.
        {"school id leaves the data folder", "orvo:scanAnswerCard,n,E9,u,s,..%2F..%2Fetc,U9,SECRET-77,,4", "school_id"},
        {"school id with a slash", "orvo:scanAnswerCard,n,E9,u,s,a%2Fb,U9,SECRET-77,,4", "school_id"},
        {"user id is ..", "orvo:scanAnswerCard,n,E9,u,s,S9,..,SECRET-77,,4", "user_id"},
        {"user id missing", "orvo:scanAnswerCard,n,E9,u,s,S9,,SECRET-77,,4", "user_id"},
        {"exam id with a backslash", "orvo:scanAnswerCard,n,E%5C9,u,s,S9,U9,SECRET-77,,4", "exam_id"},
        {"exception school id with a slash", "orvo:YichangHandle,E9,a%2Fb,4,SECRET-77,", "school_id"},
        {"template id with a slash", "orvo:createTemplate,n,E9,s,4,t,u,U9,T%2F9,SECRET-77", "templateID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Known values are planted before each case so that an untouched key can be told from one
        // that was overwritten or cleared.
        writeConfig("paperInfo/exam_id", "KEPT-EXAM");
        writeConfig("SESSIONID/session_id", "KEPT-SESSION");
        writeConfig("scanAnswerCard/subject_id", "5");
        writeConfig("scanAnswerCard/school_id", "KEPT-SCHOOL");
        QString message;
        answerMessage(&message);
        const StartupResult r = runLaunch(c.argument, &manager);
        EXPECT_FALSE(r.openWindow);
        EXPECT_EQ(r.exitCode, -1);
        EXPECT_TRUE(message.contains(c.field)) << message.toStdString();
        // Each row has an empty or absent upload address, so the box must not blame the upload
        // address.
        EXPECT_FALSE(message.contains(QString::fromUtf8("上传地址"))) << message.toStdString();
        EXPECT_EQ(config("paperInfo/exam_id"), "KEPT-EXAM");
        EXPECT_EQ(config("SESSIONID/session_id"), "KEPT-SESSION");
        EXPECT_EQ(config("scanAnswerCard/subject_id"), "5");
        EXPECT_EQ(config("scanAnswerCard/school_id"), "KEPT-SCHOOL");
        EXPECT_TRUE(server.requests().empty());
        // The masking has to hold for a damaged link too, including the row where the session id
        // itself has a bad escape.
        EXPECT_FALSE(log().contains("SECRET-77"));
    }
}

TEST(ExamConfig, ConfigValueToLimitError)
{
    struct Case {
        const char* body;
        int value;
    };
    // Only a non-empty string is taken as the value. The number 5, an empty string, a missing key
    // and a body that is not JSON all give the default 3, while a string that is no number, such
    // as "abc", gives 0.
    const Case cases[] = {
        {"{\"data\":{\"config_value\":\"5\"}}", 5},
        {"{\"data\":{\"config_value\":5}}", 3},
        {"{\"data\":{\"config_value\":\"abc\"}}", 0},
        {"{\"data\":{\"config_value\":\"\"}}", 3},
        {"{\"data\":{}}", 3},
        {"{\"other\":1}", 3},
        {"<html>error</html>", 3},
        {"", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(limitErrorFromReply(c.body), c.value);
    }
}

TEST_F(StartupTest, ExamConfigTimeOutStoresTheDefault)
{
    // The reply comes after 3000 ms and the call waits 200 ms. It would have given 7, so a result
    // of 3 can only be the default, which must be returned and stored alike.
    server.setRoute(route("/api/get-exam-config", "{\"data\":{\"config_value\":\"7\"}}", 200, 3000));
    EXPECT_EQ(fetchExamConfig(&manager, QString::fromStdString(server.baseUrl()), "E", "S", "C", "T", 200), 3);
    EXPECT_EQ(config("GLOBAL/limiterror"), "3");
}

TEST_F(StartupTest, VersionCheckOutcomes)
{
    struct Case {
        const char* name;
        std::string body;
        int status;
        int answer;  // the user's choice in the update dialog; -1: no dialog expected
        bool proceed;
        int exitCode;
        const char* message;  // expected message dialog text, or null
        const char* clientVersionAfter;
        bool updater;
    };
    // A reply that cannot be read lets the start go on, but a readable one whose success is not
    // the number 1 stops it with a message and exit code -1. A version that differs is offered,
    // even a lower one. Skipping stores the offered version in client_version, so the next check
    // finds the two equal; Later stores nothing. Update now and a forced update run the updater
    // and end the client with code 0.
    const Case cases[] = {
        {"same version", versionBody("2.0.0", 0), 200, -1, true, 0, nullptr, "2.0.0", false},
        {"no JSON", "<html>busy</html>", 502, -1, true, 0, nullptr, "2.0.0", false},
        {"empty body", "", 200, -1, true, 0, nullptr, "2.0.0", false},
        {"boolean success", versionBody("2.1.0", 0, "", "true"), 200, -1, false, -1, "网络错误0", "2.0.0", false},
        {"success 0", versionBody("2.1.0", 0, "", "0"), 200, -1, false, -1, "网络错误0", "2.0.0", false},
        {"later", versionBody("2.1.0", 0), 200, UpdateDlg::Later, true, 0, nullptr, "2.0.0", false},
        {"skip", versionBody("2.1.0", 0), 200, UpdateDlg::SkipVersion, true, 0, nullptr, "2.1.0", false},
        {"lower version offered too", versionBody("1.0.0", 0), 200, UpdateDlg::SkipVersion, true, 0, nullptr, "1.0.0",
         false},
        {"update now", versionBody("2.1.0", 0), 200, UpdateDlg::UpdateNow, false, 0, nullptr, "2.0.0", true},
        {"forced", versionBody("2.1.0", 1), 200, -1, false, 0, nullptr, "2.0.0", true},
    };
    installUpdater();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The skip rows change this key, so each case starts again from 2.0.0.
        writeConfig("GLOBAL/client_version", "2.0.0");
        QFile::remove(dir.filePath("updater-ran"));
        setVersionReply(c.body, c.status);
        QString message;
        if (c.message)
            answerMessage(&message);
        QString offered;
        // Armed only where a dialog is expected: a watcher whose window never comes keeps polling
        // and would answer a dialog of a later case. The forced row has no answer because its
        // dialog does not wait for one.
        if (c.answer >= 0)
            onNextWindow<UpdateDlg>([&](UpdateDlg* d) {
                const auto* label = d->findChild<QLabel*>("label_version");
                offered = label ? label->text() : QString("(no version line)");
                d->done(c.answer);
            });
        const VersionCheckOutcome r = runVersionCheck(&manager);
        if (c.answer >= 0)
            EXPECT_EQ(offered, "发现新版本：" + r.serverVersion) << "the dialog names the version it offers";
        EXPECT_EQ(r.proceed, c.proceed);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(message, c.message ? QString::fromUtf8(c.message) : QString());
        EXPECT_EQ(config("GLOBAL/client_version"), c.clientVersionAfter);
        EXPECT_EQ(updaterRan(), c.updater);
        // This is the version from before the check. In the skip row the file already holds 2.1.0
        // while this field still says 2.0.0.
        EXPECT_EQ(r.clientVersionBefore, "2.0.0");
    }
    // The forced dialog stays on the screen, without its choices.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<UpdateDlg*>(w)) {
            EXPECT_TRUE(d->isVisible());
            EXPECT_FALSE(d->findChild<QWidget*>("widget_bottom")->isVisible());
            // Closed here because a later test's watcher takes the first visible UpdateDlg it
            // finds, which could be this one.
            d->close();
        }
    }
}

// An update that installs nothing leaves the client going on with the
// version it has: the updater missing (which is reported), failing or closed
// by the teacher, forced or not.
TEST_F(StartupTest, AnUpdateThatInstallsNothingLetsTheStartGoOn)
{
    struct Case {
        const char* name;
        int updaterExit;  // -1: no updater at all
        int force;
    };
    // 137 is the shell's code for a process ended by signal 9 (128 + 9); here the script simply
    // exits with it. Each non-zero code must have the same effect, and only a missing updater
    // brings up a message.
    const Case cases[] = {
        {"updater missing", -1, 0},
        {"updater failed", 1, 0},
        {"updater killed", 137, 0},
        {"forced, updater failed", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script of the previous case has to go, or the "updater missing" state would depend
        // on the order of the rows.
        QFile::remove(dir.filePath("Brisca"));
        QFile::remove(dir.filePath("updater-ran"));
        if (c.updaterExit >= 0)
            installUpdater(c.updaterExit);
        setVersionReply(versionBody("2.1.0", c.force));
        if (!c.force)
            onNextWindow<UpdateDlg>([](UpdateDlg* d) { d->done(UpdateDlg::UpdateNow); });
        QString message;
        // The watcher is set up from the event loop, once the version check has started one. The
        // string is captured by reference, which holds because the check returns before the string
        // goes out of scope.
        if (c.updaterExit < 0)
            QTimer::singleShot(0, [&] { answerMessage(&message); });
        const VersionCheckOutcome r = runVersionCheck(&manager);
        EXPECT_TRUE(r.proceed);
        EXPECT_EQ(r.exitCode, 0);
        // A failing updater did run and left its marker; a missing one could not. The message is
        // the exact opposite: present only when there was no updater.
        EXPECT_EQ(updaterRan(), c.updaterExit >= 0);
        EXPECT_EQ(message.isEmpty(), c.updaterExit >= 0);
        // Since the stored version stays at 2.0.0, the same update is offered again at the next
        // start.
        EXPECT_EQ(config("GLOBAL/client_version"), "2.0.0");
        EXPECT_TRUE(log().contains("client goes on with its installed version")) << log().toStdString();
        // Lets queued window events run first, so that a dialog just being closed is not counted
        // as open.
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<UpdateDlg*>(w) && w->isVisible()) << "no update dialog is left open";
    }
}

TEST_F(StartupTest, StalledServerLetsTheStartGoOn)
{
    server.setMode(standin::Mode::Stall, 3000);
    // The server holds back for 3000 ms and the check gives up after 200 ms. replyWasSuccess tells
    // this outcome from a normal answer with an equal version, which also lets the start go on.
    const VersionCheckOutcome r = runVersionCheck(&manager, 200);
    EXPECT_TRUE(r.proceed);
    EXPECT_FALSE(r.replyWasSuccess);
}

TEST_F(StartupTest, WindowVersionTextAfterSkip)
{
    setVersionReply(versionBody("2.1.0", 0));
    onNextWindow<UpdateDlg>([](UpdateDlg* d) { d->done(UpdateDlg::SkipVersion); });
    // After a skip the template start shows the version just skipped to, 2.1.0, while the scanning
    // start below still reports 2.0.0, the version from before the check.
    const StartupResult t = runLaunch("orvo:createTemplate,a,E,b,4,c,d,U,T,TOKEN", &manager);
    EXPECT_EQ(t.templateVersionText, "2.1.0");
    // The first skip stored 2.1.0, which equals the server's version; without this reset no dialog
    // would open for the second launch.
    writeConfig("GLOBAL/client_version", "2.0.0");
    onNextWindow<UpdateDlg>([](UpdateDlg* d) { d->done(UpdateDlg::SkipVersion); });
    const StartupResult s = runLaunch(QByteArray(kScanUrl).replace("UPLOAD", ""), &manager);
    EXPECT_EQ(s.clientVersion, "2.0.0");
    setVersionReply("not json");
    // The reply cannot be read, so it offers no version. config.ini holds 2.1.0 from the second
    // skip, and the text shows that.
    EXPECT_EQ(runLaunch("orvo:createTemplate,a,E,b,4,c,d,U,T,TOKEN", &manager).templateVersionText, "2.1.0");
}

TEST(UpdateDialog, TextsAndResults)
{
    struct Case {
        QString log;
        QString text;
    };
    // The text is a heading, then each line of the log followed by a blank line. An empty log
    // counts as one empty line, which gives four line breaks after the heading, and an empty line
    // between a and b is kept.
    const Case cases[] = {
        {"", "更新内容：\r\n\r\n\r\n\r\n"},
        {"修复扫描\r\n加快上传", "更新内容：\r\n\r\n修复扫描\r\n\r\n加快上传\r\n\r\n"},
        {"a\r\n\r\nb", "更新内容：\r\n\r\na\r\n\r\n\r\n\r\nb\r\n\r\n"},
    };
    for (const Case& c : cases) {
        UpdateDlg dialog(c.log, false);
        EXPECT_EQ(dialog.findChild<QLabel*>("label")->text(), c.text);
    }
    UpdateDlg dialog("x", false);
    EXPECT_EQ(dialog.windowTitle(), "UpdateDlg");
    // Equal minimum and maximum fix the width.
    EXPECT_EQ(dialog.minimumWidth(), 360);
    EXPECT_EQ(dialog.maximumWidth(), 360);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    struct Button {
        const char* name;
        const char* text;
        int result;
    };
    const Button buttons[] = {{"pushButton_3", "跳过这个版本", UpdateDlg::SkipVersion},
                              {"pushButton_4", "稍后提醒我", UpdateDlg::Later},
                              {"pushButton_5", "确定", UpdateDlg::UpdateNow},
                              {"pushButton_2", "", UpdateDlg::Later}};
    // A new dialog for each button, so that no result carries over. pushButton_2 has no text and
    // must end the dialog like the Later button.
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        UpdateDlg d("x", false);
        auto* button = d.findChild<QPushButton*>(b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
        // Queued before exec(), which blocks; the click is delivered by the dialog's own event
        // loop.
        QTimer::singleShot(0, button, &QPushButton::click);
        EXPECT_EQ(d.exec(), b.result);
    }
}

#if defined(VARNEL_HAS_CLOUD_SDK)
// The bucket and the address prefix are taken only when the cloud library
// accepts the settings; it refuses a configuration without access keys.
TEST_F(StartupTest, CloudSettingsTakenOnlyWhenAccepted)
{
    writeConfig("USER/YunService", "UCLOUD");
    writeConfig("UCLOUD/file_host", "cn-bj.ufileos.com");
    writeConfig("GLOBAL/bucket_name", "school-bucket");
    writeConfig("GLOBAL/ucloud_domain", "files.school.cn");
    initCloudStorage();
    // Both globals must stay empty although the bucket and the domain are already in the settings.
    // The two keys added below are the only difference between the refused and the accepted call.
    EXPECT_EQ(bucketName, "");
    EXPECT_EQ(objectUrlPrefix, "");
    writeConfig("UCLOUD/public_key", "pk");
    writeConfig("UCLOUD/private_key", "PRIVATE-KEY-9");
    initCloudStorage();
    EXPECT_EQ(bucketName, "school-bucket");
    EXPECT_EQ(objectUrlPrefix, "files.school.cn");
    // Covers both calls, the refused one and the one that used the key.
    EXPECT_FALSE(log().contains("PRIVATE-KEY-9"));
}
#endif

// As root the web engine does not start with its sandbox on, and the client
// vanished when the upload list was opened: the start-up turns the sandbox
// off as root, and only where the environment has not decided.
TEST(WebEngineSandbox, TurnedOffAsRootUnlessTheEnvironmentDecides)
{
    const QByteArray before = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Kept beside the value because qgetenv returns the same empty array for an unset variable and
    // an empty one. The restore at the end needs to tell them apart.
    const bool wasSet = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    const bool root = ::geteuid() == 0;

    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // The return value says whether the call turned the sandbox off, so the expected result
    // follows the user who runs the test.
    EXPECT_EQ(prepareWebEngineSandbox(), root);
    EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), root ? QByteArray("1") : QByteArray());

    // "0" is a decision too: what counts is that the variable is set, not its value, so even root
    // must leave it alone.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "0");
    EXPECT_FALSE(prepareWebEngineSandbox());
    EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("0"));

    // The environment is shared by the whole process, so later tests must find it as it was.
    if (wasSet)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", before);
    else
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}

// Qt's own dialogs and buttons speak the window's language.
TEST(QtTranslations, StandardButtonsSpeakChinese)
{
    // Installed before the button box is created, because the button texts are looked up at
    // creation. The test owns the returned translator: it takes it out of the application first
    // and then deletes it, so later tests get no Chinese texts from it.
    QTranslator* translator = installQtTranslations();
    ASSERT_NE(translator, nullptr) << "qttranslations5-l10n is a dependency of the client";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
