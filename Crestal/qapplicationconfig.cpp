/*
 * Fills the static settings from two files in order: the installation's config.ini gives the
 * server addresses and the version, the per-user one gives the scan folder. The user file lies
 * under the application data path, so that path is set before the file is opened.
 */
#include "qapplicationconfig.h"

#include "scandatafolder.h"
#include "settingskeys.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QString QApplicationConfig::server_address;
QString QApplicationConfig::server_address_login;
QString QApplicationConfig::server_address_quorvex;
QString QApplicationConfig::version_num;
QString QApplicationConfig::app_data_path;
QString QApplicationConfig::app_scan_data_path;

QNetworkAccessManager* manager = nullptr;

QApplicationConfig::QApplicationConfig(QObject* parent) : QObject(parent) {}
QApplicationConfig::~QApplicationConfig() = default;

namespace {

QString readKey(QSettings& file, const settings::Key& key)
{
    // The key's own default is returned when the file or the entry is missing.
    return file.value(QString::fromStdString(key.path()), QString::fromUtf8(key.qtDefault)).toString();
}

}  // namespace

bool QApplicationConfig::loadConfig(QString dir)
{
    {
        // The doubled separator is harmless and kept as callers pass it.
        QSettings install(dir + "//config.ini", QSettings::IniFormat);
        server_address = readKey(install, settings::server::address);
        server_address_login = readKey(install, settings::server::address_login);
        server_address_quorvex = readKey(install, settings::server::address_quorvex);
        version_num = readKey(install, settings::client::versionNum);
    }

    // This location contains the organization and application names, so both must be set on the
    // application before loadConfig runs.
    app_data_path = QStandardPaths::writableLocation(QStandardPaths::DataLocation);

    QSettings user(app_data_path + "/config.ini", QSettings::IniFormat);
    const QString key = QString::fromStdString(settings::userConfig::scan_data_dir.path());
    const QString stored = user.value(key).toString();
    // A stored folder that no longer exists is replaced by the default, and the replacement is
    // written back below, so the old choice does not return.
    if (!stored.isEmpty() && QFileInfo(stored).isDir()) {
        app_scan_data_path = stored;
    } else {
        app_scan_data_path = crestal::defaultScanDataPath(crestal::currentMountTable());
        if (!QFileInfo(app_scan_data_path).isDir())
            QDir().mkpath(app_scan_data_path);  // a failure is not reported; the path is kept
    }
    user.setValue(key, app_scan_data_path);
    return true;
}
