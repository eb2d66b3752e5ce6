#pragma once
// The client's start-up from its launch argument up to the window of its
// mode: the argument logged with the session id masked, decoded and read,
// the launch values written to config.ini, the exam configuration fetched in
// the scanning mode, and the version check. GUI thread, before any window.
#include "launchurl.h"
#include "waitreply.h"

#include <QString>

class QNetworkAccessManager;
class QTranslator;

struct StartupResult {
    bool openWindow = false;  // false: main returns exitCode
    int exitCode = 0;
    LaunchUrl url;
    // [GLOBAL] client_version as read before the update dialog (the scanning
    // window's header).
    QString clientVersion;
    // The template window's version text: the server's version whenever its
    // reply was a success, else [GLOBAL] client_version.
    QString templateVersionText;
};

// [GLOBAL] upload_hosts: further hosts, comma-separated, that may receive
// the launch URL's uploads besides the marking server of [GLOBAL] server_url.
QStringList allowedUploadHosts();

// GETs the exam configuration and stores its "config_value" as [GLOBAL]
// limiterror (3 when the request fails or answers nothing usable). Returns
// the stored value.
int fetchExamConfig(QNetworkAccessManager* manager, const QString& serverUrl, const QString& examId,
                    const QString& subjectId, const QString& schoolId, const QString& sessionId,
                    int timeoutMs = kStartupRequestTimeoutMs);
// The value that a reply body of the exam configuration gives.
int limitErrorFromReply(const QByteArray& body);

StartupResult runLaunch(const QByteArray& argument, QNetworkAccessManager* manager,
                        int timeoutMs = kStartupRequestTimeoutMs);

// The web engine refuses to start as root while its sandbox is on, and
// schools' set-ups run the client as root: then, and only then, the sandbox
// is turned off (QTWEBENGINE_DISABLE_SANDBOX), unless the environment already
// decides. Called before the application object exists; true when it turned
// the sandbox off (main logs it once the log can be written).
bool prepareWebEngineSandbox();

// Loads Qt's own Chinese texts (Debian's qttranslations5-l10n), so that the
// standard dialogs and buttons speak the window's language. The translator
// belongs to the application; null when the catalogue is not installed.
QTranslator* installQtTranslations();

// Reads the cloud-storage settings and hands them to the cloud library;
// bucketName and objectUrlPrefix are set only when it accepts them.
void initCloudStorage();
