#pragma once
// Helpers shared by the model's area adders and modifiers.
#include "matrixinfo.h"
#include "schemarecords.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace schemaedit {

// Texts of the records are in the local 8-bit code page (UTF-8 here).
std::string local(const QString& text);
QString fromLocal(const char* text);
// False, with a log line, when the editor's record does not fit the template
// records (more than 50 numbers or groups, texts longer than their fields).
bool fitsRecords(const MatrixInfo& m, const QString& optionText);
// The list's entry i, 0 when there is none.
float scoreAt(const QVector<float>& list, int i);
// Question numbers as ints (base 10; 0 for a text that is no number).
std::vector<int> numbersOf(const QStringList& nos);
int boundedCount(int count);
// A new question row with every other field cleared.
SCHEMA_QUESTION newQuestion(int id, const QString& no, int type, int markUnit, float score);
// Marks (type | 5) every question of the groups ("n,n,..." each) that is not marked yet.
void markOptionalGroups(std::vector<SCHEMA_QUESTION>& questions, const QStringList& groups);

}  // namespace schemaedit
