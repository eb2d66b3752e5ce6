// Changing framed areas after they were added, with the question rows kept in
// step; edit modes, rectangle kinds, question numbers of an area and whether
// the selection tools may pick an index.
#include "schemaareas.h"
#include "schemalog.h"
#include "schemamodel.h"
#include "writelog.h"

#include <map>

using namespace schemaedit;

namespace {

// The area an index names, as its common part; null when there is none.
SCHEMA_RECT* areaRecord(SCHEMA& body, const QModelIndex& index)
{
    // Both parts of the address come from the index: pageOf gives the page, row() the place in
    // that page's list. Negative values are turned away before the casts to size_t, where they
    // would wrap to huge numbers.
    const int page = SchemaModel::pageOf(index);
    if (!index.isValid() || page < 0 || size_t(page) >= body.pages.size() || index.row() < 0)
        return nullptr;
    SCHEMA_PAGE& p = body.pages[size_t(page)];
    // One bounds check serves lists of different record types, each converting to SCHEMA_RECT. The
    // result points into the list itself, so it must not be kept across anything that adds or
    // removes areas there.
    auto at = [&index](auto& list) -> SCHEMA_RECT* {
        return size_t(index.row()) < list.size() ? &list[size_t(index.row())] : nullptr;
    };
    // This table ties a kind to its list, and the static_casts in the methods below rely on it: 11
    // is the keguanti record, 12 and 15 are clips, 13 and 18 are xuanzuoti matrices. Changing a
    // row here means changing those casts too.
    switch (SchemaModel::kindOf(index)) {
    case 3:
        return at(p.locatePoints);
    case 4:
        return at(p.locateAreas);
    case 5:
        return at(p.minganAreas);
    case 6:
        return at(p.locateCrosses);
    case 7:
        return at(p.quekaobiaoji);
    case 8:
        return at(p.matrixsColumn11);
    case 9:
        return at(p.tiantukaohao);
    case 10:
        return at(p.codes);
    case 11:
        return at(p.keguantiMatrix);
    case 12:
        return at(p.clips);
    case 13:
        return at(p.xuanzuoti);
    case 14:
        return at(p.matrixsColumn5);
    case 15:
        return at(p.clips2);
    case 16:
        return at(p.matrixsColumn16);
    case 17:
        return at(p.matrixsColumn17);
    case 18:
        return at(p.matrixsXuanZuoTi);
    case 19:
        return at(p.subjectPoints);
    default:
        return nullptr;
    }
}

// Kinds whose editMode and RectType the editors keep.
bool hasEditMode(int kind)
{
    // The range is 6 to 18 with a hole at 8, so 7 and 18 pass while 5, 8 and 19 do not.
    return kind >= 6 && kind <= 18 && kind != 8;
}

// The group of each question number of m; -1 past the last group.
std::vector<int> groupOfEach(const MatrixInfo& m)
{
    // Entries run parallel to m.questionNos. With group sizes 3 and 2 and six questions the result
    // is 0,0,0,1,1,-1; sizes that add up to more than the questions are cut off by the test on k.
    std::vector<int> groups(size_t(m.questionNos.size()), -1);
    size_t k = 0;
    for (int g = 0; g < m.groupSizes.size(); ++g)
        for (int j = 0; j < m.groupSizes[g] && k < groups.size(); ++j)
            groups[k++] = g;
    return groups;
}

}  // namespace

// Every area edit that ends here marks the template as modified and has views reread columns 0 to
// 5 of the row. The empty role list tells Qt that any role may have changed. Call it after the
// record is complete, as connected views may read it at once.
void SchemaModel::emitAreaChanged(const QModelIndex& index)
{
    modified = true;
    emit dataChanged(index.sibling(index.row(), 0), index.sibling(index.row(), 5), {});
}

// The record of the area at index when the area is of kind and m fits the
// records; null refuses the edit.
template <class T>
T* SchemaModel::areaToModify(const QModelIndex& index, int kind, const MatrixInfo& m, const QString& optionText)
{
    // The kind test is what makes the static_cast below valid: T has to be the record type
    // areaRecord finds for that kind. All tests run before the caller writes anything, so a
    // refused edit leaves the area as it was.
    if (index.model() != this || SchemaModel::kindOf(index) != kind || !fitsRecords(m, optionText))
        return nullptr;
    return static_cast<T*>(areaRecord(curSchema, index));
}

void SchemaModel::modifyTiantuKaohao(QModelIndex index, MatrixInfo& m)
{
    // The options are one flat list here, hence the comma; modifyXuanzuotiMatrix joins with
    // semicolons because each of its options is itself a comma list.
    const QString optionText = m.options.join(QLatin1Char(','));
    auto r = areaToModify<SCHEMA_MATRIX>(index, 9, m, optionText);
    if (!r)
        return;
    r->direction = m.direction;
    setMatrixGeometry(*r, m.matrix);
    setFixedText(r->options, local(optionText), "options");
    emitAreaChanged(index);
}

void SchemaModel::modifyXuanzuotiTiantu(QModelIndex index, MatrixInfo& m)
{
    // This form passes an empty option text to the size test and leaves r->options untouched, so
    // texts stored earlier survive the edit.
    auto r = areaToModify<SCHEMA_MATRIX_XUANZUOTI>(index, 18, m, QString());
    if (!r)
        return;
    r->direction = m.direction;
    setMatrixGeometry(*r, m.matrix);
    // Both values are fixed for this kind; an editMode carried in m is ignored, unlike in
    // modifyXuanzuotiMatrix.
    r->RectType = 5;
    r->editMode = 0;
    r->curId = m.curId;
    r->xuantishu = m.chooseCount;
    int stored = 0;
    setIds(r->question_ids, stored, numbersOf(m.questionNos), "question ids");
    r->idCount = boundedCount(m.idCount);
    for (int k = 0; k < stored; ++k) {
        writeLog("ModifyOMR_XuanZuoTi");
        writeLog(r->question_ids[k]);
    }
    emitAreaChanged(index);
}

void SchemaModel::modifyXuanzuotiMatrix(QModelIndex index, MatrixInfo& m)
{
    // Each option is one group of question numbers: "1,2" and "3,4" are stored as "1,2;3,4". The
    // split further down and the one in buildTemplateInfo depend on this form.
    const QString optionText = m.options.join(QLatin1Char(';'));
    auto r = areaToModify<SCHEMA_MATRIX_XUANZUOTI>(index, 13, m, optionText);
    if (!r)
        return;
    r->direction = m.direction;
    r->xuantishu = m.chooseCount;
    setMatrixGeometry(*r, m.matrix);
    // The answer kind picks the rectangle type: 6 when it is set, 7 when it is zero.
    r->RectType = m.answerKind ? 6 : 7;
    r->editMode = m.editMode;
    r->curId = m.curId;
    int stored = 0;
    setIds(r->question_ids, stored, numbersOf(m.questionNos), "question ids");
    r->idCount = boundedCount(m.idCount);

    // The old groups give their marking back (both bits, as marking sets
    // both), then the new groups are marked.
    std::map<std::string, SCHEMA_QUESTION*> byNo;
    // The map points into curSchema.questions, so no question may be added or removed while it is
    // in use. If two questions share a number, the later one is found.
    for (SCHEMA_QUESTION& q : curSchema.questions)
        byNo[q.qid] = &q;
    // The old groups are read from r->options, so this must run before setFixedText replaces that
    // text. Numbers without a question row are passed over, which also covers the single empty
    // part that an empty text splits into.
    for (const QString& part : fromLocal(r->options).split(QLatin1Char(';')))
        for (const QString& no : part.split(QLatin1Char(','))) {
            auto it = byNo.find(local(no));
            if (it != byNo.end() && (it->second->type & 5))
                it->second->type &= ~5;
        }
    // Marking follows the unmarking because a question may be in both an old and a new group; the
    // other way round it would lose its mark.
    markOptionalGroups(curSchema.questions, m.options);
    setFixedText(r->options, local(optionText), "options");
    emitAreaChanged(index);
}

// Works by difference: question rows for dropped numbers are removed, rows for new numbers are
// appended, then the area and all of its questions are rewritten from m. Rows of numbers that stay
// are kept, with their object ids.
void SchemaModel::modifyKeguantiMatrix(QModelIndex index, MatrixInfo& m)
{
    const QString optionText = m.options.join(QLatin1Char(','));
    // Everything that can refuse the edit is tested here, before the first row goes; later steps
    // have no way back.
    if (index.model() != this || SchemaModel::kindOf(index) != 11 || !areaRecord(curSchema, index) ||
        !fitsRecords(m, optionText))
        return;
    // For this kind the stored ids are the question numbers themselves, so they can be compared
    // with m.questionNos as text. Going from 1,2,3 to 2,3,4 gives gone = 1 and added = 4.
    const QStringList old = getQuestionIds(index);
    QStringList added, gone;
    for (const QString& no : m.questionNos)
        if (!old.contains(no))
            added << no;
    for (const QString& no : old)
        if (!m.questionNos.contains(no))
            gone << no;
    // Question rows hang under the first top-level item, and the begin and end calls have to name
    // that parent for views to stay in step.
    const QModelIndex questionParent = this->index(0, 0, QModelIndex());
    for (const QString& no : gone) {
        // The row is looked up anew for each number because every removal shifts the later rows:
        // with rows 4 and 5 going, the second one is at 4 by then.
        const int row = questionRowByNo(no);
        if (row < 0)
            continue;
        beginRemoveRows(questionParent, row, row);
        curSchema.questions.erase(curSchema.questions.begin() + row);
        endRemoveRows();
    }
    const std::vector<int> groups = groupOfEach(m);
    if (!added.isEmpty()) {
        const int n = int(curSchema.questions.size());
        // The announced range must match the rows pushed. With 10 questions and 3 added it is 10
        // to 12. A number repeated in m is in added as often as the loop below meets it, so the
        // counts agree.
        beginInsertRows(questionParent, n, n + added.size() - 1);
        // The loop goes over m.questionNos, not over added, because groups is indexed by the
        // position there and the score depends on the group.
        for (int k = 0; k < m.questionNos.size(); ++k)
            if (added.contains(m.questionNos[k]))
                curSchema.questions.push_back(newQuestion(curSchema.takeObjectId(), m.questionNos[k], m.type, -1,
                                                          scoreAt(m.scores, groups[size_t(k)])));
        endInsertRows();
    }

    auto r = static_cast<SCHEMA_MATRIX_KEGUANTI*>(areaRecord(curSchema, index));
    r->idCount = m.questionNos.size();
    r->groupCount = m.groupSizes.size();
    // All kMaxIds slots are written, so sizes from an earlier, longer list of groups are reset to
    // zero.
    for (int g = 0; g < kMaxIds; ++g)
        r->groupSizes[g] = g < m.groupSizes.size() ? m.groupSizes[g] : 0;
    int stored = 0;
    setIds(r->question_ids, stored, numbersOf(m.questionNos), "question ids");
    const QStringList optional = optionalQuestionNos();
    for (int k = 0; k < m.questionNos.size(); ++k) {
        const int row = questionRowByNo(m.questionNos[k]);
        if (row < 0)
            continue;
        const int g = groups[size_t(k)];
        SCHEMA_QUESTION& q = curSchema.questions[size_t(row)];
        // The stored type has to be compared before it is overwritten below: answers given under
        // another type are dropped, while an equal type keeps them.
        if (q.type != m.type) {
            q.answer.clear();
            q.answerB.clear();
        }
        q.type = optional.contains(m.questionNos[k]) ? (m.type | 5) : (m.type & 255);
        // A half score is kept just for questions whose type has 1 in its low byte; the others get
        // 0.
        q.halfScore = (m.type & 0xff) == 1 ? scoreAt(m.halfScores, g) : 0.0f;
        q.score = scoreAt(m.scores, g);
        q.markUnit = -1;
        setFixedText(q.courseCode, local(m.courseCode), "courseCode");
        q.selectValues = local(optionText);
    }
    setMatrixGeometry(*r, m.matrix);
    r->width = m.width;
    // The centre is derived from the width set just above, so that assignment comes first. With x
    // 100 and width 51 it is 125.5; dividing by 2.0 keeps the half.
    r->centerx = float(double(m.matrix.x) + double(r->width) / 2.0);
    r->direction = m.direction;
    setFixedText(r->options, local(optionText), "options");
    r->question_type = m.type;
    curSchema.lastKeGuanTiDirection = m.direction;
    courseCode = m.courseCode;
    emitAreaChanged(index);
}

// Edits a subjective area together with its question rows. Here question_ids hold the object ids
// of questions, not their numbers, so the old numbers are found by matching q.id; getQuestionIds
// would give tihao instead.
void SchemaModel::modifyClip(QModelIndex index, MatrixInfo& m)
{
    auto area = areaToModify<SCHEMA_CLIP>(index, 12, m, QString());
    if (!area)
        return;
    // Both lists are taken before any row is removed or added, so they show the questions of the
    // old and the new mark unit as they stood before the edit.
    const QStringList oldUnit = getQuestionNosByMarkUnit(area->markUnit);
    const QStringList newUnit = getQuestionNosByMarkUnit(m.markUnit);
    // The numbers the area itself names, so that a number it drops can go.
    QStringList old;
    for (int id : idsInUse(area->question_ids, area->question_count))
        for (const SCHEMA_QUESTION& q : curSchema.questions)
            if (q.id == id) {
                old << fromLocal(q.qid);
                break;
            }

    QStringList added;
    // A number already known in either unit gets no second row. With 5, 6 and 7 requested and 5
    // known, the area is named "5" here, 6 and 7 go to added, and the later step renames it to
    // "6", the first added number.
    for (const QString& no : m.questionNos) {
        if (oldUnit.contains(no) || newUnit.contains(no))
            setFixedText(area->area_name_by_questionNo, local(m.questionNos.first()), "area_name_by_questionNo");
        else
            added << no;
    }

    // A dropped number goes unless another subjective area of the same mark
    // unit still names its row.
    const int editedPage = SchemaModel::pageOf(index);
    // The edited area is left out of the search since it still lists its old ids at this point;
    // otherwise each dropped number would count as used and no row would go. Ids are resolved to
    // numbers first, as the comparison is by number.
    auto usedElsewhere = [&](const QString& no) {
        const std::string text = local(no);
        for (size_t p = 0; p < curSchema.pages.size(); ++p) {
            const auto& clips = curSchema.pages[p].clips;
            for (size_t i = 0; i < clips.size(); ++i) {
                if ((int(p) == editedPage && int(i) == index.row()) || clips[i].markUnit != m.markUnit)
                    continue;
                for (int id : idsInUse(clips[i].question_ids, clips[i].question_count))
                    for (const SCHEMA_QUESTION& q : curSchema.questions)
                        if (q.id == id && text == q.qid)
                            return true;
            }
        }
        return false;
    };
    const QModelIndex questionParent = this->index(0, 0, QModelIndex());
    for (const QString& no : old) {
        if (m.questionNos.contains(no) || usedElsewhere(no))
            continue;
        const int row = questionRowByNo(no);
        if (row < 0)
            continue;
        beginRemoveRows(questionParent, row, row);
        curSchema.questions.erase(curSchema.questions.begin() + row);
        endRemoveRows();
    }
    // The record is fetched again after the removal signals, whose connected slots may have run in
    // between, instead of trusting the pointer from the start.
    area = static_cast<SCHEMA_CLIP*>(areaRecord(curSchema, index));
    if (!added.isEmpty()) {
        const int n = int(curSchema.questions.size());
        beginInsertRows(questionParent, n, n + added.size() - 1);
        for (int j = 0; j < added.size(); ++j)
            curSchema.questions.push_back(
                newQuestion(curSchema.takeObjectId(), added[j], 3, m.markUnit, scoreAt(m.scores, j)));
        setFixedText(area->area_name_by_questionNo, local(added.first()), "area_name_by_questionNo");
        endInsertRows();
    }
    fillClip(*area, m);
    curSchema.lastKeGuanTiDirection = m.direction;
    courseCode = m.courseCode;
    emitAreaChanged(index);
}

// Returns whether a record was written. It stores the mode unchecked, does not set modified and
// emits nothing, so a caller that needs either must see to it.
bool SchemaModel::setAreaEditMode(const QModelIndex& index, int mode)
{
    if (index.model() != this || !hasEditMode(SchemaModel::kindOf(index)))
        return false;
    SCHEMA_RECT* r = areaRecord(curSchema, index);
    if (r)
        r->editMode = mode;
    return r != nullptr;
}

// A result of 0 can mean mode 0, a kind without a mode or no such area. The const_cast is there
// because areaRecord takes a mutable schema; nothing is written through it.
int SchemaModel::getAreaEditMode(const QModelIndex& index) const
{
    if (index.model() != this || !hasEditMode(SchemaModel::kindOf(index)))
        return 0;
    const SCHEMA_RECT* r = areaRecord(const_cast<SCHEMA&>(curSchema), index);
    return r ? r->editMode : 0;
}

// Follows the same rules as setAreaEditMode. The modify methods for xuanzuoti matrices set
// RectType themselves and so override a value given here.
bool SchemaModel::setAreaRectType(const QModelIndex& index, int type)
{
    if (index.model() != this || !hasEditMode(SchemaModel::kindOf(index)))
        return false;
    SCHEMA_RECT* r = areaRecord(curSchema, index);
    if (r)
        r->RectType = type;
    return r != nullptr;
}

// What the strings hold depends on the kind: stored ids for matrices, tihao for clips. Kinds
// without questions give an empty list, as do a foreign index and a missing area.
QStringList SchemaModel::getQuestionIds(const QModelIndex& index) const
{
    QStringList nos;
    if (index.model() != this)
        return nos;
    const SCHEMA_RECT* r = areaRecord(const_cast<SCHEMA&>(curSchema), index);
    if (!r)
        return nos;
    switch (SchemaModel::kindOf(index)) {
    case 11: {
        auto m = static_cast<const SCHEMA_MATRIX_KEGUANTI*>(r);
        for (int id : idsInUse(m->question_ids, m->idCount))
            nos << QString::number(id);
        break;
    }
    case 12:
    case 15: {
        auto c = static_cast<const SCHEMA_CLIP*>(r);
        // The same tihao is repeated once per question: tihao 7 with three questions gives 7, 7,
        // 7. The length is the question count, but the entries do not tell the questions apart.
        for (int i = 0; i < boundedCount(c->question_count); ++i)
            nos << QString::number(c->tihao);
        break;
    }
    case 13:
    case 18: {
        auto x = static_cast<const SCHEMA_MATRIX_XUANZUOTI*>(r);
        for (int id : idsInUse(x->question_ids, x->idCount))
            nos << QString::number(id);
        break;
    }
    default:
        break;
    }
    return nos;
}

// Numbers come in question row order. Unit -1 matches questions without a mark unit, such as those
// modifyKeguantiMatrix writes.
QStringList SchemaModel::getQuestionNosByMarkUnit(int unit) const
{
    QStringList nos;
    for (const SCHEMA_QUESTION& q : curSchema.questions)
        if (q.markUnit == unit)
            nos << fromLocal(q.qid);
    return nos;
}

bool SchemaModel::isAreaSelectable(QModelIndex index) const
{
    if (!index.isValid() || index.model() != this)
        return false;
    // The listed kinds can be picked while questionLock is 0; other area kinds, such as 18, stay
    // selectable under a lock. Kind 0 is refused outright, and 19 is the last kind areaRecord
    // knows.
    switch (SchemaModel::kindOf(index)) {
    case 1:
    case 2:
    case 11:
    case 12:
    case 13:
    case 15:
        return questionLock == 0;
    case 0:
        return false;
    default:
        return SchemaModel::kindOf(index) <= 19;
    }
}
