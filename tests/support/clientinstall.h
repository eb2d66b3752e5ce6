#pragma once
// An installation of the client for the tests that run the built program: the
// program with the libraries beside it (it finds them there), a config.ini
// naming the stand-in server, and an environment whose per-user folders lie
// inside the installation.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace clientinstall {

// Copies program and every library beside it into folder; the name of the
// first file that could not be copied, or an empty string.
inline QString copyProgram(const QString& program, const QString& folder)
{
    const QFileInfo built(program);
    QStringList files = built.dir().entryList({"lib*.so", "lib*.so.*"}, QDir::Files);
    files << built.fileName();
    for (const QString& file : files)
        if (!QFile::copy(built.dir().filePath(file), folder + "/" + file))
            return file;
    QFile::setPermissions(folder + "/" + built.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QString();
}

// config.ini of folder: the stand-in at url as marking and update server, the
// client at version 1.4.1.
inline void writeConfig(const QString& folder, const QString& url)
{
    QSettings ini(folder + "/config.ini", QSettings::IniFormat);
    ini.setValue("GLOBAL/server_url", url);
    ini.setValue("GLOBAL/server_url_update", url);
    ini.setValue("GLOBAL/original_client_version", "1.4.1");
    ini.setValue("GLOBAL/client_version", "1.4.1");
}

// This process's environment, offscreen, with home and per-user folders in
// folder.
inline QProcessEnvironment environment(const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", folder);
    env.insert("XDG_CONFIG_HOME", folder);
    env.insert("XDG_DATA_HOME", folder);
    return env;
}

}  // namespace clientinstall
