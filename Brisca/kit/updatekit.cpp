#include "updatekit.h"

#include "platform/process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace updatekit {

const char* const kClientBlockKey = "VARNELEXE00594869";
const char* const kUpdaterBlockKey = "BRISCAEXE00594869";

void appendLog(const QString& installFolder, const QString& text)
{
    QDir folder(installFolder);
    if (!folder.mkpath(QStringLiteral("log1")))
        return;
    QFile file(folder.filePath(QStringLiteral("log1/log_log.txt")));
    if (!file.open(QIODevice::Append))
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd HH:mm:ss] "));
    file.write((stamp + text).toUtf8() + "\r\n");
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
