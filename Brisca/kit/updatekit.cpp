#include "updatekit.h"

#include "platform/process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace updatekit {

const char* const kClientBlockKey = "VARNELEXE00594869";
const char* const kUpdaterBlockKey = "BRISCAEXE00594869";

void tellConsole(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

void appendLog(const QString& installFolder, const QString& text)
{
    QDir folder(installFolder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd HH:mm:ss] "));
    QFile file(folder.filePath(QStringLiteral("log1/log_log.txt")));
    if (!folder.mkpath(QStringLiteral("log1")) || !file.open(QIODevice::Append) ||
        file.write((stamp + text).toUtf8() + "\r\n") < 0)
        tellConsole(stamp + text);
}

bool startHandOver(const QString& program, const QString& workFolder)
{
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return false;
    return platform::startProcess(QFile::encodeName(program).toStdString(), {"-byupdator"},
                                  QFile::encodeName(workFolder).toStdString()) != -1;
}

}  // namespace updatekit
