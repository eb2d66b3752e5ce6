#pragma once
// The writers of the launch values into config.ini in the program folder.
// Each opens the file, sets its one key and closes it again, so the value is
// on disk for the next reader (the pages and the logic library read the file
// at each use) when the function returns.
//
// config.ini holds the session id and the cloud keys: every writer here
// leaves it the user's alone (0600).
#include <QString>
#include <QVariant>

namespace settings {
struct Key;
}

// Sets one key of config.ini and writes the file.
void writeConfigValue(const settings::Key& key, const QVariant& value);

void writeExamId(QString value);
void writeTemplateSubjectId(QString value);
void writeScanSubjectId(QString value);
void writeSessionId(QString value);
void writeSchoolId(QString value);
void writeUserId(QString value);
void writeUploadUrl(QString value);
void writeTemplateId(QString value);
// The folder of answer sheets read last ("/system/datikaDir").
void writeAnswerSheetDir(QString value);
