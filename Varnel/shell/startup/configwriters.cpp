#include "configwriters.h"

#include "privatefiles.h"
#include "settingskeys.h"

#include "platform/system.h"

#include <QSettings>

void writeConfigValue(const settings::Key& key, const QVariant& value)
{
    const std::string path = platform::configIniPath();
    // QSettings writes a new file beside the old and renames it over, keeping
    // the old file's permissions: the file is made private first, so no copy
    // of it is ever readable by others.
    privatefiles::makePrivate(path.c_str());
    QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
    ini.setValue(QString::fromLatin1(key.path().c_str()), value);
    ini.sync();
}

namespace {

void writeKey(const settings::Key& key, const QString& value)
{
    writeConfigValue(key, value);
}

}  // namespace

void writeExamId(QString value)
{
    writeKey(settings::paperInfo::exam_id, value);
}
void writeTemplateSubjectId(QString value)
{
    writeKey(settings::createTemplate::subject_id, value);
}
void writeScanSubjectId(QString value)
{
    writeKey(settings::scanAnswerCard::subject_id, value);
}
void writeSessionId(QString value)
{
    writeKey(settings::SESSIONID::session_id, value);
}
void writeSchoolId(QString value)
{
    writeKey(settings::scanAnswerCard::school_id, value);
}
void writeUserId(QString value)
{
    writeKey(settings::SESSIONID::user_id, value);
}
void writeUploadUrl(QString value)
{
    writeKey(settings::scanAnswerCard::uploadUrl, value);
}
void writeTemplateId(QString value)
{
    writeKey(settings::createTemplate::templateID, value);
}
void writeAnswerSheetDir(QString value)
{
    writeKey(settings::system::datikaDir, value);
}
