#pragma once
// Whether the exam picker lets a subject be chosen, and what it tells the
// user about one that may not. A subject is allowed only when its status is
// in the status list of the exam's reading mode and its sub-state in the
// sub-state list (question status for readModel 0, test-paper status
// otherwise). Lists hold decimal texts, compared exactly.
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace crestal {

struct SubjectLists {
    QStringList status;           // readModel 0
    QStringList paperStatus;      // readModel not 0
    QStringList questionStatus;   // readModel 0
    QStringList testPaperStatus;  // readModel not 0
};

enum class Selectable { Set, Cleared, Unchanged };

struct SubjectClass {
    bool allowed = false;
    QString message;  // tool tip and click message; empty when none
    Selectable selectable = Selectable::Unchanged;
};

SubjectClass classifySubject(const QJsonObject& subject, int readModel, const SubjectLists& lists);

// A constructor argument as a list: split at ",", empty parts kept; an empty
// argument is an empty list.
QStringList statusListOf(const QString& text);

}  // namespace crestal
