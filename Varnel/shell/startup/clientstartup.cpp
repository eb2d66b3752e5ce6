/*
 * Takes the client from its launch argument to the decision whether the main window may open.
 * runLaunch parses the link, refuses a faulty one or one with a foreign upload host, writes the
 * link's fields to the settings and finishes with the version check; a scan launch also fetches
 * the exam's error limit. Values pass between the steps through config.ini as well as through
 * arguments, so the order of writes and reads matters. Separate helpers load Qt's Chinese texts,
 * adapt the web engine to a root user and set up cloud storage.
 */
#include "clientstartup.h"

#include "configwriters.h"
#include "qmessagedialog.h"
#include "settingskeys.h"
#include "shellglobals.h"
#include "versioncheck.h"
#include "writelog.h"

#include "platform/system.h"

#if defined(VARNEL_HAS_CLOUD_SDK)
#include "ucloudsdk.h"
#endif

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QNetworkRequest>
#include <QSettings>
#include <QTranslator>
#include <QUrl>

#include <unistd.h>

namespace {

// The error limit used when the server's reply holds no usable one.
constexpr int kDefaultLimitError = 3;
const settings::Key kUploadHosts{"GLOBAL", "upload_hosts", "", ""};

// Gives an empty string for an unset key; the default carried by the key is not consulted.
QString readSetting(const settings::Key& key)
{
    QSettings ini(QString::fromStdString(platform::configIniPath()), QSettings::IniFormat);
    return ini.value(QString::fromLatin1(key.path().c_str())).toString();
}

// Results and the session token go to the upload URL, so only a host that
// the settings name may receive them.
bool refuseUntrustedUpload(const LaunchUrl& url)
{
    const QString upload = url.uploadUrl();
    // The link's address is compared with the server address already in config.ini. runLaunch
    // therefore calls this before it writes the link's fields, and a refused address is not
    // stored.
    if (isTrustedUploadUrl(upload, readSetting(settings::GLOBAL::server_url), allowedUploadHosts()))
        return false;
    writeLog("launch refused: upload address host " + QUrl(upload).host().toStdString() +
             " is not the marking server's");
    QMessageDialog::information(QStringLiteral("错误"), QStringLiteral("上传地址不是本校阅卷服务器的地址，已停止启动"),
                                QMessageDialog::Ok);
    return true;
}

// Stores the subject as the scan subject, whereas the exception and template launches store theirs
// as the template subject.
void writeScanFields(const LaunchUrl& url)
{
    writeExamId(url.field(scanField::ExamId));
    writeSessionId(url.field(scanField::SessionId));
    writeSchoolId(url.field(scanField::SchoolId));
    writeUserId(url.field(scanField::UserId));
    writeUploadUrl(url.field(scanField::UploadUrl));
    writeScanSubjectId(url.field(scanField::SubjectId));
}

void writeExceptionFields(const LaunchUrl& url)
{
    writeExamId(url.field(exceptionField::ExamId));
    writeSessionId(url.field(exceptionField::SessionId));
    writeSchoolId(url.field(exceptionField::SchoolId));
    writeTemplateSubjectId(url.field(exceptionField::SubjectId));
    writeUploadUrl(url.field(exceptionField::UploadUrl));
}

// Hands on neither a school id nor an upload address, unlike the other two launches.
void writeTemplateFields(const LaunchUrl& url)
{
    writeExamId(url.field(templateField::ExamId));
    writeTemplateSubjectId(url.field(templateField::SubjectId));
    writeSessionId(url.field(templateField::SessionId));
    writeUserId(url.field(templateField::UserId));
    writeTemplateId(url.field(templateField::TemplateId));
}

}  // namespace

// Empty entries are dropped, so "a,,b" gives two hosts and an unset key gives an empty list.
// Blanks around a name are kept.
QStringList allowedUploadHosts()
{
    return readSetting(kUploadHosts).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Expects the limit as a string inside data: {"data":{"config_value":"5"}} gives 5. A bare number
// 5 is not a JSON string, reads as empty and gives the default 3, as does a body that is no JSON
// object.
int limitErrorFromReply(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject() || !doc.object().contains(QStringLiteral("data")))
        return kDefaultLimitError;
    const QString value =
        doc.object().value(QStringLiteral("data")).toObject().value(QStringLiteral("config_value")).toString();
    if (value.isEmpty())
        return kDefaultLimitError;
    // Text that is not a number gives 0 here, not the default.
    return value.toInt(nullptr, 10);
}

int fetchExamConfig(QNetworkAccessManager* manager, const QString& serverUrl, const QString& examId,
                    const QString& subjectId, const QString& schoolId, const QString& sessionId, int timeoutMs)
{
    // The four texts go into one arg call, so a "%2" inside a value is not taken for a
    // placeholder.
    QNetworkRequest request(QUrl(QStringLiteral("%1/api/get-exam-config?exam_id=%2&subject_id=%3&school_id=%4")
                                     .arg(serverUrl, examId, subjectId, schoolId)));
    request.setRawHeader("token", sessionId.toUtf8());
    const WaitedReply reply = getAndWait(manager, request, timeoutMs);
    if (reply.timedOut)
        writeLog("exam configuration: no reply in time");
    // Runs after a timeout too, so limiterror is written on each call and a limit from an earlier
    // exam does not linger.
    const int value = limitErrorFromReply(reply.body);
    writeConfigValue(settings::GLOBAL::limiterror, value);
    return value;
}

// A refusal returns exit code -1 and a failed version check its own code; openWindow is set only
// when every step has passed. The early returns leave the other fields of the result as they were
// constructed.
StartupResult runLaunch(const QByteArray& argument, QNetworkAccessManager* manager, int timeoutMs)
{
    StartupResult result;
    // The id is known before anything is logged, so no line ever shows it.
    const LaunchUrl url = parseLaunchUrl(argument);
    addLogSecret(url.sessionId().toStdString());
    // The link may carry the id percent-encoded, where the plain form would not match: "a+b"
    // appears there as "a%2Bb".
    addLogSecret(QUrl::toPercentEncoding(url.sessionId()).toStdString());
    result.url = url;
    // A link is checked whole before anything of it is written or logged: a
    // refused one may hold the session id where the masking cannot find it.
    const QString problem = url.mode == LaunchMode::None ? QString() : launchUrlProblem(argument, url);
    if (!problem.isEmpty()) {
        writeLog("launch refused: " + problem.toStdString());
        QMessageDialog::information(QStringLiteral("错误"),
                                    QString::fromUtf8("启动链接有误：%1，已停止启动").arg(problem), QMessageDialog::Ok);
        result.exitCode = -1;
        return result;
    }
    writeLog(maskedLaunchArgument(argument).toStdString());
    // A start without a usable launch mode ends here, after its argument is logged: nothing is
    // written to the settings and no version check runs.
    if (url.text.isEmpty() || url.mode == LaunchMode::None)
        return result;
    if (url.mode == LaunchMode::Exception)
        yichangHandleMode = true;
    if (refuseUntrustedUpload(url)) {
        result.exitCode = -1;
        return result;
    }

    switch (url.mode) {
    case LaunchMode::Scan: {
        writeScanFields(url);
        // Opened after writeScanFields, so the session read below is the one this launch has just
        // stored. The server address does not come from the link.
        QSettings ini(QString::fromStdString(platform::configIniPath()), QSettings::IniFormat);
        const QString serverUrl =
            ini.value(QString::fromLatin1(settings::GLOBAL::server_url.path().c_str())).toString();
        const QString session =
            ini.value(QString::fromLatin1(settings::SESSIONID::session_id.path().c_str())).toString();
        fetchExamConfig(manager, serverUrl, url.field(scanField::ExamId), url.field(scanField::SubjectId),
                        url.field(scanField::SchoolId), session, timeoutMs);
        break;
    }
    case LaunchMode::Exception:
        writeExceptionFields(url);
        break;
    case LaunchMode::Template:
        writeTemplateFields(url);
        break;
    case LaunchMode::None:
        break;
    }

    // Reached by all three launch modes, with their fields already written. A check that says stop
    // does not undo those writes.
    const VersionCheckOutcome check = runVersionCheck(manager, timeoutMs);
    if (!check.proceed) {
        result.exitCode = check.exitCode;
        return result;
    }
    result.clientVersion = check.clientVersionBefore;
    // Without a successful reply there is no server version to show, so the client's version from
    // before the check stands in. With client 1.2 and a successful reply naming 1.3, this text is
    // 1.3 while clientVersion stays 1.2.
    result.templateVersionText = check.replyWasSuccess ? check.serverVersion : check.clientVersionBefore;
    result.openWindow = true;
    return result;
}

// Needs an existing application object, which becomes the translator's parent and keeps it alive.
// The search covers names such as qt_zh_CN in Qt's own translations folder. Returns null when
// nothing is found; the client then runs on with English dialogs.
QTranslator* installQtTranslations()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        writeLog("Qt's Chinese texts are not installed (qttranslations5-l10n): standard dialogs speak English");
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

// Chromium, which the web engine is built on, refuses to start as root with its sandbox on. The
// variable must be set before the engine starts. One that is already set is left alone, whatever
// its value. True means that this call switched the sandbox off.
bool prepareWebEngineSandbox()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

void initCloudStorage()
{
    // Cleared first, so that a failed initialisation leaves both empty and not at the values of an
    // earlier call.
    bucketName.clear();
    objectUrlPrefix.clear();
    const settings::CloudSettings cloud = settings::readCloudSettings();
#if defined(VARNEL_HAS_CLOUD_SDK)
    set_upload_company(cloud.provider == settings::CloudProvider::UFile ? 0 : 1);
    // The struct only points into the strings of cloud, which therefore has to outlive the
    // initialisation call below.
    const ufile_config config{cloud.publicKey.c_str(),
                              cloud.privateKey.c_str(),
                              cloud.fileHost.c_str(),
                              cloud.bucketHost.c_str(),
                              static_cast<long long>(cloud.appId),
                              cloud.region.c_str(),
                              0};
    const ufile_error error = ufile_sdk_initialize(config, 0);
    // Accepts 0 and 200 to 299, the same codes that the template upload takes as stored.
    if (error.code == 0 || (error.code >= 200 && error.code <= 299)) {
        bucketName = cloud.bucketName;
        objectUrlPrefix = cloud.domain;
    } else {
        // The message may be null, and building a std::string from null is undefined, hence the
        // empty text in its place.
        writeLog(std::string("cloud storage not initialised: ") + (error.message ? error.message : "") + " (" +
                 std::to_string(error.code) + ")");
    }
#else
    // Without the cloud library in the build nothing accepts the settings:
    // the bucket and the address prefix stay empty, and the uploads that need
    // them report their own failure.
    writeLog(std::string("cloud storage: no cloud library in this build; bucket ") + cloud.bucketName +
             " not initialised");
#endif
}
