/*
 * Judges a subject in two steps, first its status and then its sub-state, each against the list
 * for the reading mode. The first step that fails decides the message, and a state without a known
 * text leaves the selection unchanged.
 */
#include "subjectclass.h"

#include "serverreply.h"

namespace crestal {

QStringList statusListOf(const QString& text)
{
    // Splitting empty text with empty parts kept would give a list of one empty string, not an
    // empty list.
    return text.isEmpty() ? QStringList() : text.split(',', Qt::KeepEmptyParts);
}

SubjectClass classifySubject(const QJsonObject& subject, int readModel, const SubjectLists& lists)
{
    SubjectClass c;
    // A missing status reads as 0 and is then treated like a real 0.
    const QString status = QString("%1").arg(intOf(subject, "status"));
    const QStringList& statusList = readModel == 0 ? lists.status : lists.paperStatus;
    if (!statusList.contains(status)) {
        static const char* const notStarted[] = {"未开始阅卷", "已经开始阅卷", "已归档"};
        const int s = intOf(subject, "status");
        if (s >= 0 && s <= 2) {
            c.message = QString::fromUtf8(notStarted[s]);
            c.selectable = Selectable::Cleared;
        }
        return c;
    }
    const QString sub = QString("%1").arg(intOf(subject, readModel == 0 ? "questionStatus" : "testPaperStatus"));
    const QStringList& subList = readModel == 0 ? lists.questionStatus : lists.testPaperStatus;
    if (subList.contains(sub)) {
        c.allowed = true;
        c.selectable = Selectable::Set;
        return c;
    }
    static const char* const templateStates[] = {"科目尚未制作模板", "科目模板尚未完成"};
    static const char* const paperStates[] = {"未设置考卷", "导入了考卷未保存", "设置了考卷未保存", "已保存考卷"};
    const int s = sub.toInt();
    if (readModel == 0 && (sub == "0" || sub == "1"))
        c.message = QString::fromUtf8(templateStates[s]);
    else if (readModel != 0 && s >= 0 && s <= 3 && sub.size() == 1)
        c.message = QString::fromUtf8(paperStates[s]);
    // With readModel 0 and an unlisted questionStatus, 1 gives "科目模板尚未完成" and Cleared, while 7 has
    // no text and stays Unchanged.
    if (!c.message.isEmpty())
        c.selectable = Selectable::Cleared;
    return c;
}

}  // namespace crestal
