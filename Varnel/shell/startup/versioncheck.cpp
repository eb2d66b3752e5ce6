/*
 * Asks the update server for its version, compares it with client_version and decides whether the
 * start-up goes on. runVersionCheck leads: requestVersion waits for the reply, parseVersionReply
 * reads it, and a differing version opens UpdateDlg, whose answer may start the updater. The
 * start-up is told to end in two cases: a JSON reply that reports no success, and an updater that
 * is installing.
 */
#include "versioncheck.h"

#include "configwriters.h"
#include "qmessagedialog.h"
#include "settingskeys.h"
#include "updatedlg.h"
#include "writelog.h"

#include "platform/process.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

namespace {

QString configFile()
{
    return QString::fromStdString(platform::configIniPath());
}

// A key that is absent from the file reads as an empty text.
QString readSetting(QSettings& ini, const settings::Key& key)
{
    return ini.value(QString::fromLatin1(key.path().c_str())).toString();
}

// The updater's exit code when the copy-and-run program now replaces the
// installation; any other code means nothing is being installed.
constexpr int kUpdaterInstalling = 0;

// Blocks until the updater ends. True when the update is being installed:
// the client must then end and free its files. Otherwise (the updater could
// not start, failed, or was closed) the teacher has been told and the client
// goes on with the version it has.
bool runUpdater()
{
    const QString program = updaterPath();
    writeLog("run updater " + program.toStdString());
    // A missing program gets -1 without being run, and so leads to the message below.
    const int code = platform::fileExists(program.toStdString()) ? platform::runProcess(program.toStdString(), {}) : -1;
    if (code == kUpdaterInstalling) {
        writeLog("the update is being installed: the client ends");
        return true;
    }
    if (code == -1) {
        writeLog("updater could not be started");
        QMessageDialog::information(QStringLiteral("提示"), QStringLiteral("升级程序无法启动，请重新安装客户端"),
                                    QMessageDialog::Ok);
    }
    writeLog("update not installed (updater ended with " + std::to_string(code) +
             "): the client goes on with its installed version");
    return false;
}

}  // namespace

QString updaterPath()
{
    return QString::fromStdString(platform::programFolder()) + QStringLiteral("/Brisca");
}

// The body is read whatever networkError says, since a failed request may still carry a JSON
// answer; the code is kept for the message to the teacher.
VersionReply parseVersionReply(const QByteArray& body, int networkError)
{
    VersionReply out;
    out.networkError = networkError;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return out;
    out.isJsonObject = true;
    const QJsonObject root = doc.object();
    const QJsonValue success = root.value(QStringLiteral("success"));
    // Only the number 1 counts as success; true or the text "1" does not.
    out.success = success.isDouble() && success.toDouble() == 1;
    // When "object" is missing, this is an empty object: the version and the change log come out
    // empty and the update is not forced.
    const QJsonObject object = root.value(QStringLiteral("object")).toObject();
    out.versionNumber = object.value(QStringLiteral("version_number")).toString();
    out.forceUpdate = object.value(QStringLiteral("force_update")).toDouble() != 0;
    out.changeLog = object.value(QStringLiteral("change_log")).toString();
    return out;
}

VersionReply requestVersion(QNetworkAccessManager* manager, const QString& serverUrlUpdate,
                            const QString& originalVersion, int timeoutMs)
{
    // The two-argument arg() fills both places in one pass, so a "%2" within the server address
    // would be left alone.
    const QUrl url(QStringLiteral("%1/pemrin/iointerface_v2/getVersion?versionNum=%2&softwareId=13")
                       .arg(serverUrlUpdate, originalVersion));
    const WaitedReply reply = getAndWait(manager, QNetworkRequest(url), timeoutMs);
    if (reply.timedOut)
        writeLog("version check: no reply in time");
    return parseVersionReply(reply.body, reply.error);
}

VersionCheckOutcome runVersionCheck(QNetworkAccessManager* manager, int timeoutMs)
{
    VersionCheckOutcome outcome;
    QSettings ini(configFile(), QSettings::IniFormat);
    const QString serverUrlUpdate = readSetting(ini, settings::GLOBAL::server_url_update);
    // Sent to the server, while the comparison below uses client_version. Skipping a version
    // changes only the latter.
    const QString originalVersion = readSetting(ini, settings::GLOBAL::original_client_version);
    outcome.clientVersionBefore = readSetting(ini, settings::GLOBAL::client_version);

    const VersionReply reply = requestVersion(manager, serverUrlUpdate, originalVersion, timeoutMs);
    // A server out of reach or an answer that is not a JSON object does not stop the start: the
    // client goes on with the version it has.
    if (!reply.isJsonObject)
        return outcome;
    if (!reply.success) {
        QMessageDialog::information(QStringLiteral("提示"), QStringLiteral("网络错误%1").arg(reply.networkError),
                                    QMessageDialog::Ok);
        outcome.proceed = false;
        outcome.exitCode = -1;
        return outcome;
    }
    outcome.replyWasSuccess = true;
    outcome.serverVersion = reply.versionNumber;
    // Equality only, with no notion of newer: with 1.3 in config.ini, a server at 1.2 also opens
    // the dialog. A version skipped earlier was stored as client_version, so it returns here.
    if (reply.versionNumber == outcome.clientVersionBefore)
        return outcome;

    writeLog("newer client offered: " + reply.versionNumber.toStdString() + (reply.forceUpdate ? " (forced)" : ""));
    auto* dialog = new UpdateDlg(reply.changeLog, reply.forceUpdate);
    dialog->setOfferedVersion(reply.versionNumber);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    // A forced update does not wait for an answer: the dialog is only shown, and the updater
    // starts at once.
    if (reply.forceUpdate) {
        // The dialog stays on the screen while the updater runs; let it be
        // drawn before this thread blocks on the updater.
        QCoreApplication::processEvents();
        if (runUpdater()) {
            outcome.proceed = false;
            outcome.exitCode = 0;
        } else {
            // Even a forced update that was not installed lets the client start, so the dialog
            // must make way for its window.
            dialog->close();
        }
        return outcome;
    }
    // exec() deletes a dialog that has WA_DeleteOnClose before it returns, so the dialog must not
    // be used from here on.
    const int choice = dialog->exec();
    if (choice == UpdateDlg::UpdateNow) {
        // If nothing is installed, client_version stays as it was, and the next start offers the
        // update again; the same holds for Later.
        if (runUpdater()) {
            outcome.proceed = false;
            outcome.exitCode = 0;
        }
    } else if (choice == UpdateDlg::SkipVersion) {
        // clientVersionBefore was read earlier and keeps the old version for this run.
        writeConfigValue(settings::GLOBAL::client_version, reply.versionNumber);
    }
    return outcome;
}
