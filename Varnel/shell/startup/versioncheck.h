#pragma once
// The version check of the start-up: asks the marking server for the newest
// client, offers it in UpdateDlg and runs the updater when the user agrees or
// the server forces it. Runs on the GUI thread before any window exists.
#include "waitreply.h"

#include <QString>

class QNetworkAccessManager;

struct VersionReply {
    bool isJsonObject = false;  // false: no reply, an error page, an empty body
    bool success = false;       // "success" is the number 1
    int networkError = 0;       // of the transfer; 0 when it succeeded
    QString versionNumber;
    bool forceUpdate = false;
    QString changeLog;
};

VersionReply parseVersionReply(const QByteArray& body, int networkError);

// GET "<serverUrlUpdate>/pemrin/iointerface_v2/getVersion?versionNum=<v>&softwareId=13".
VersionReply requestVersion(QNetworkAccessManager* manager, const QString& serverUrlUpdate,
                            const QString& originalVersion, int timeoutMs = kStartupRequestTimeoutMs);

struct VersionCheckOutcome {
    bool proceed = true;  // false: main ends with exitCode
    int exitCode = 0;
    bool replyWasSuccess = false;
    QString serverVersion;        // the server's version text when the reply was a success
    QString clientVersionBefore;  // [GLOBAL] client_version as read before any dialog
};

// The updater beside the client.
QString updaterPath();

// The whole check against config.ini in the program folder: no JSON goes on;
// a failure shows "网络错误<code>" and ends with -1; the same version goes
// on; otherwise the dialog, naming the offered version: forced or accepted
// runs the updater and, once it hands over to the install, ends with 0;
// later goes on, skip records the version and goes on. When the updater
// installs nothing (it cannot be started, which is reported to the user, it
// fails or the teacher closes it) the start goes on with the installed version.
VersionCheckOutcome runVersionCheck(QNetworkAccessManager* manager, int timeoutMs = kStartupRequestTimeoutMs);
