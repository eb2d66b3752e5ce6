/*
 * Reads one ini value as text, and vets ids that become folder names or, in the template upload,
 * steps of an object key.
 */
#include "schemasettings.h"

#include "platform/system.h"

#include <QSettings>

QString readSetting(const settings::Key& key)
{
    QSettings ini(QString::fromStdString(platform::configIniPath()), QSettings::IniFormat);
    return ini.value(QString::fromStdString(key.path()), QString::fromUtf8(key.qtDefault)).toString();
}

bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
        !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
