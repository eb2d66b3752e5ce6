#include "schemalog.h"

#include <QDebug>

void schemaLog(const std::string& line)
{
    qInfo().noquote() << QString::fromStdString(line);
}
