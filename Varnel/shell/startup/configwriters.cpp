#include "configwriters.h"

#include "settingskeys.h"

#include "platform/system.h"

#include <QSettings>

namespace {

void writeKey(const settings::Key& key, const QString& value)
{
    QSettings ini(QString::fromStdString(platform::configIniPath()), QSettings::IniFormat);
    ini.setValue(QString::fromLatin1(key.path().c_str()), value);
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
