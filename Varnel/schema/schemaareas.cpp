// Adding framed areas to a template page, with the question rows that
// objective matrices and subjective areas bring along.
#include "schemaareas.h"

#include "schemalog.h"
#include "schemamodel.h"
#include "writelog.h"

#include <map>

namespace schemaedit {

std::string local(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString fromLocal(const char* text)
{
    return QString::fromUtf8(text);
}

// Lengths are measured in UTF-8 bytes, not characters, and a text must be shorter than its field
// so that the closing zero still fits. The adders call this before they take an object id or
// announce a row, so a refused record leaves the model unchanged.
bool fitsRecords(const MatrixInfo& m, const QString& optionText)
{
    const char* refused = nullptr;
    // Exactly 50 entries still pass. The adders later index the fixed arrays of the records by
    // these counts without testing again, so they depend on this limit.
    if (m.questionNos.size() > kMaxIds)
        refused = "more than 50 question numbers";
    else if (m.groupSizes.size() > kMaxIds)
        refused = "more than 50 groups";
    else if (optionText.toUtf8().size() >= int(sizeof(SCHEMA_MATRIX::options)))
        refused = "option text too long";
    else if (m.courseCode.toUtf8().size() >= int(sizeof(SCHEMA_QUESTION::courseCode)))
        refused = "course code too long";
    // The test on refused keeps the first reason found, so the log names one cause even when
    // several apply.
    for (const QString& no : m.questionNos)
        if (!refused && no.toUtf8().size() >= int(sizeof(SCHEMA_QUESTION::qid)))
            refused = "question number too long";
    if (refused)
        schemaLog(std::string("area edit refused: ") + refused);
    return !refused;
}

float scoreAt(const QVector<float>& list, int i)
{
    return i >= 0 && i < list.size() ? list[i] : 0.0f;
}

std::vector<int> numbersOf(const QStringList& nos)
{
    std::vector<int> ids;
    for (const QString& no : nos)
        ids.push_back(no.toInt(nullptr, 10));
    return ids;
}

// Clamps a count from the editor to 0..kMaxIds: -1 becomes 0 and 60 becomes 50.
int boundedCount(int count)
{
    return count < 0 ? 0 : count > kMaxIds ? kMaxIds : count;
}

SCHEMA_QUESTION newQuestion(int id, const QString& no, int type, int markUnit, float score)
{
    SCHEMA_QUESTION q;
    q.id = id;
    setFixedText(q.qid, local(no), "qid");
    q.type = type;
    q.markUnit = markUnit;
    q.score = score;
    return q;
}

void markOptionalGroups(std::vector<SCHEMA_QUESTION>& questions, const QStringList& groups)
{
    // The map points into the vector, so no question may be added while it is in use. If two rows
    // carry the same number text, the later row is the one that gets marked.
    std::map<std::string, SCHEMA_QUESTION*> byNo;
    for (SCHEMA_QUESTION& q : questions)
        byNo[q.qid] = &q;
    for (const QString& group : groups)
        for (const QString& no : group.split(QLatin1Char(','))) {
            auto it = byNo.find(local(no));
            // Numbers without a question row are passed over. A type that has either bit of 5 set
            // already stays as it is: 2 becomes 7, while 4 stays 4.
            if (it != byNo.end() && (it->second->type & 5) == 0)
                it->second->type |= 5;
        }
}

}  // namespace schemaedit

using namespace schemaedit;

// The editor's grid is placed by its corner x, y, while the record keeps the centre and the full
// size, so the size has to be worked out first.
void SchemaModel::setMatrixGeometry(SCHEMA_MATRIX& r, const IDF::MATRIX& g)
{
    // There is one gap fewer than there are columns. Four columns of width 20 with gaps of 10 give
    // 3 * 10 + 4 * 20 = 110, and with x = 100 the centre lands at 155.
    const float width = float(g.cols - 1) * g.colGap + float(g.cols) * g.optionWidth;
    const float height = float(g.rows - 1) * g.rowGap + float(g.rows) * g.optionHeight;
    r.centerx = float(double(g.x) + double(width) / 2.0);
    r.centery = float(double(g.y) + double(height) / 2.0);
    r.width = width;
    r.height = height;
    r.nRows = g.rows;
    r.nCols = g.cols;
    r.optionWidth = g.optionWidth;
    r.optionHeight = g.optionHeight;
}

// Undoes the joining done in addXuanzuotiMatrix over all pages: the options text "1,2;3,4" yields
// 1, 2, 3, 4. Question rows made or updated later consult this list to learn whether they are
// optional.
QStringList SchemaModel::optionalQuestionNos() const
{
    QStringList nos;
    for (const SCHEMA_PAGE& p : curSchema.pages)
        for (const SCHEMA_MATRIX_XUANZUOTI& x : p.xuanzuoti)
            for (const QString& part : fromLocal(x.options).split(QLatin1Char(';')))
                nos << part.split(QLatin1Char(','));
    return nos;
}

// Gives the page's row, or -1 unless the parent belongs to this model, has 1 in the low byte of
// its internal id, sits in the expected column and names an existing page. The column stands for
// one area list of the page, so this check keeps an area from landing in another list.
int SchemaModel::pageOfParent(const QModelIndex& parent, int column) const
{
    if (!parent.isValid() || parent.model() != this || (parent.internalId() & 0xff) != 1 || parent.column() != column ||
        parent.row() < 0 || size_t(parent.row()) >= curSchema.pages.size())
        return -1;
    return parent.row();
}

template <class T>
QModelIndex SchemaModel::insertArea(const QModelIndex& parent, std::vector<T>& list, const T& record)
{
    // The new row goes at the end, so its number is the list's size before the push. Views must
    // hear of the row before the list grows and again afterwards, hence the push between the begin
    // and end calls.
    const int n = int(list.size());
    beginInsertRows(parent, n, n);
    list.push_back(record);
    endInsertRows();
    modified = true;
    return index(n, 0, parent);
}

bool SchemaModel::addRects(QModelIndex parent, int column, const std::vector<QRect>& rects)
{
    const int p = pageOfParent(parent, column);
    if (p < 0)
        return false;
    // An empty list counts as success but must stop here, because the range announced below would
    // otherwise end before it begins.
    if (rects.empty())
        return true;
    SCHEMA_PAGE& page = curSchema.pages[size_t(p)];
    std::vector<SCHEMA_RECT>& list = column == 3 ? page.locatePoints : page.subjectPoints;
    const int n = int(list.size());
    // The last row is inclusive: with 2 points present and 3 new ones, rows 2 to 4 are announced,
    // and the loop must push exactly that many.
    beginInsertRows(parent, n, n + int(rects.size()) - 1);
    for (const QRect& rect : rects) {
        SCHEMA_RECT r;
        r.nID = curSchema.takeObjectId();
        // Computed in floating point to keep the half pixel: x = 10 and width = 5 give 12.5, where
        // the integer QRect::center would give 12.
        r.centerx = float(double(rect.x()) + double(rect.width()) / 2.0);
        r.centery = float(double(rect.y()) + double(rect.height()) / 2.0);
        r.width = float(rect.width());
        r.height = float(rect.height());
        list.push_back(r);
    }
    endInsertRows();
    modified = true;
    return true;
}

bool SchemaModel::addLocatePoints(QModelIndex parent, const std::vector<QRect>& rects)
{
    return addRects(parent, 3, rects);
}

bool SchemaModel::addSubjectPoints(QModelIndex parent, const std::vector<QRect>& rects)
{
    return addRects(parent, 21, rects);
}

bool SchemaModel::addLocateCrosses(QModelIndex parent, const std::vector<CvCross>& crosses)
{
    const int p = pageOfParent(parent, 6);
    if (p < 0)
        return false;
    if (crosses.empty())
        return true;
    std::vector<SCHEMA_CROSS>& list = curSchema.pages[size_t(p)].locateCrosses;
    const int n = int(list.size());
    beginInsertRows(parent, n, n + int(crosses.size()) - 1);
    for (const CvCross& c : crosses) {
        SCHEMA_CROSS r;
        r.nID = curSchema.takeObjectId();
        r.centerx = float(c.x);
        r.centery = float(c.y);
        // A cross brings only its position, sign and angle, so its record gets a fixed size of 40
        // by 40 around that position.
        r.width = r.height = 40.0f;
        r.sign = c.sign;
        r.angle = c.angle;
        list.push_back(r);
    }
    endInsertRows();
    modified = true;
    return true;
}

namespace {

// Fills just the id and geometry that the rectangle-like records have in common. Fields special to
// one record type are left to the caller, as addCodeArea does.
template <class T>
T rectRecord(const QRect& rect, int id)
{
    T r;
    r.nID = id;
    r.centerx = float(double(rect.x()) + double(rect.width()) / 2.0);
    r.centery = float(double(rect.y()) + double(rect.height()) / 2.0);
    r.width = float(rect.width());
    r.height = float(rect.height());
    return r;
}

}  // namespace

// The page is checked before the object id is taken, so a refused call uses up no id. The other
// area adders keep the same order.
QModelIndex SchemaModel::addLocateArea(QModelIndex parent, const QRect& rect)
{
    const int p = pageOfParent(parent, 7);
    if (p < 0)
        return QModelIndex();
    return insertArea(parent, curSchema.pages[size_t(p)].locateAreas,
                      rectRecord<SCHEMA_RECT>(rect, curSchema.takeObjectId()));
}

QModelIndex SchemaModel::addMinganArea(QModelIndex parent, const QRect& rect)
{
    const int p = pageOfParent(parent, 8);
    if (p < 0)
        return QModelIndex();
    return insertArea(parent, curSchema.pages[size_t(p)].minganAreas,
                      rectRecord<SCHEMA_RECT>(rect, curSchema.takeObjectId()));
}

QModelIndex SchemaModel::addCodeArea(QModelIndex parent, const QRect& rect)
{
    const int p = pageOfParent(parent, 13);
    if (p < 0)
        return QModelIndex();
    SCHEMA_CODE r = rectRecord<SCHEMA_CODE>(rect, curSchema.takeObjectId());
    r.editMode = 0;
    r.RectType = 1;
    // A square area counts as upright here, since only a height below the width gives 0.
    r.bDirection = rect.height() < rect.width() ? 0 : 1;
    return insertArea(parent, curSchema.pages[size_t(p)].codes, r);
}

// The plain matrices differ only in their list and in which fields they set:
// withOptions the option letters joined with ",", editMode 0 and the given
// RectType when rectType is not -1.
template <class F>
QModelIndex SchemaModel::addMatrix(QModelIndex parent, int column, const MatrixInfo& m, F list)
{
    const int p = pageOfParent(parent, column);
    // For columns 5, 16 and 17 the option text stays empty, so fitsRecords then judges only the
    // numbers, groups and course code.
    const bool withOptions = column == 9 || column == 10 || column == 11;
    const QString optionText = withOptions ? m.options.join(QLatin1Char(',')) : QString();
    if (p < 0 || !fitsRecords(m, optionText))
        return QModelIndex();
    SCHEMA_MATRIX r;
    r.nID = curSchema.takeObjectId();
    r.direction = m.direction;
    setMatrixGeometry(r, m.matrix);
    if (withOptions)
        setFixedText(r.options, local(optionText), "options");
    // Column 9 gets RectType 0 and column 5 gets 2. The other columns keep whatever a new record
    // starts with in these two fields.
    if (column == 9 || column == 5) {
        r.editMode = 0;
        r.RectType = column == 9 ? 0 : 2;
    }
    return insertArea(parent, list(curSchema.pages[size_t(p)]), r);
}

QModelIndex SchemaModel::addQuekaoBiaoji(QModelIndex parent, MatrixInfo& m)
{
    // The auto& return type matters in each of these small functions: insertArea has to append to
    // the page's own list, and a returned copy could not be bound to its reference parameter.
    return addMatrix(
        parent, 10, m, [](SCHEMA_PAGE & p) -> auto& { return p.quekaobiaoji; });
}

QModelIndex SchemaModel::addMatrixColumn11(QModelIndex parent, MatrixInfo& m)
{
    return addMatrix(
        parent, 11, m, [](SCHEMA_PAGE & p) -> auto& { return p.matrixsColumn11; });
}

QModelIndex SchemaModel::addTiantuKaohao(QModelIndex parent, MatrixInfo& m)
{
    return addMatrix(
        parent, 9, m, [](SCHEMA_PAGE & p) -> auto& { return p.tiantukaohao; });
}

QModelIndex SchemaModel::addMatrixColumn5(QModelIndex parent, MatrixInfo& m)
{
    return addMatrix(
        parent, 5, m, [](SCHEMA_PAGE & p) -> auto& { return p.matrixsColumn5; });
}

QModelIndex SchemaModel::addMatrixColumn16(QModelIndex parent, MatrixInfo& m)
{
    return addMatrix(
        parent, 16, m, [](SCHEMA_PAGE & p) -> auto& { return p.matrixsColumn16; });
}

QModelIndex SchemaModel::addMatrixColumn17(QModelIndex parent, MatrixInfo& m)
{
    return addMatrix(
        parent, 17, m, [](SCHEMA_PAGE & p) -> auto& { return p.matrixsColumn17; });
}

QModelIndex SchemaModel::addXuanzuotiTiantu(QModelIndex parent, MatrixInfo& m)
{
    const int p = pageOfParent(parent, 18);
    if (p < 0 || !fitsRecords(m, QString()))
        return QModelIndex();
    SCHEMA_MATRIX_XUANZUOTI r;
    r.nID = curSchema.takeObjectId();
    r.direction = m.direction;
    setMatrixGeometry(r, m.matrix);
    r.RectType = 5;
    r.editMode = 0;
    r.curId = m.curId;
    r.xuantishu = m.chooseCount;
    int stored = 0;
    // setIds fills the array and reports in stored how many ids it wrote, which bounds the log
    // loop below.
    setIds(r.question_ids, stored, numbersOf(m.questionNos), "question ids");
    r.idCount = boundedCount(m.idCount);
    r.lianxuKuang = m.lianxuKuang;
    r.lianxukuangID = m.lianxuKuangId;
    for (int k = 0; k < stored; ++k) {
        writeLog("AddOMR_XUANZUOTI_Matrix");
        writeLog(r.question_ids[k]);
    }
    return insertArea(parent, curSchema.pages[size_t(p)].matrixsXuanZuoTi, r);
}

// Each entry of m.options is one group such as "1,2", and the groups are joined with ";". The
// separator must stay different from the comma inside a group, because optionalQuestionNos splits
// on both levels.
QModelIndex SchemaModel::addXuanzuotiMatrix(QModelIndex parent, MatrixInfo& m)
{
    const int p = pageOfParent(parent, 12);
    const QString optionText = m.options.join(QLatin1Char(';'));
    if (p < 0 || !fitsRecords(m, optionText))
        return QModelIndex();
    SCHEMA_MATRIX_XUANZUOTI r;
    r.nID = curSchema.takeObjectId();
    r.direction = m.direction;
    r.xuantishu = m.chooseCount;
    setMatrixGeometry(r, m.matrix);
    // A nonzero answerKind selects RectType 6, zero selects 7.
    r.RectType = m.answerKind ? 6 : 7;
    r.editMode = 0;
    r.curId = m.curId;
    int stored = 0;
    setIds(r.question_ids, stored, numbersOf(m.questionNos), "question ids");
    r.idCount = boundedCount(m.idCount);
    // This reaches only questions that already have a row. Those added afterwards pick up the mark
    // in addKeguantiMatrix or fillClip, which read the options stored just below.
    markOptionalGroups(curSchema.questions, m.options);
    setFixedText(r.options, local(optionText), "options");
    return insertArea(parent, curSchema.pages[size_t(p)].xuanzuoti, r);
}

// Makes two separate insertions: first the question rows under the model's first top-level row,
// then the matrix under its page. Each has its own begin and end pair, and they must not be
// nested.
QModelIndex SchemaModel::addKeguantiMatrix(QModelIndex parent, MatrixInfo& m)
{
    const int p = pageOfParent(parent, 4);
    const QString optionText = m.options.join(QLatin1Char(','));
    if (p < 0 || !fitsRecords(m, optionText))
        return QModelIndex();
    const QStringList optional = optionalQuestionNos();
    SCHEMA_MATRIX_KEGUANTI r;
    r.nID = curSchema.takeObjectId();
    r.editMode = 0;
    r.RectType = 3;
    r.direction = m.direction;
    r.question_type = m.type;
    int stored = 0;
    setIds(r.question_ids, stored, numbersOf(m.questionNos), "question ids");
    r.idCount = 0;
    r.groupCount = 0;
    // A matrix without question numbers is still added, with both counts 0. The row announcement
    // has to be skipped then, since its range would be empty.
    if (!m.questionNos.isEmpty()) {
        const QModelIndex questionParent = index(0, 0, QModelIndex());
        const int n = int(curSchema.questions.size());
        // All rows are announced at once, so the two loops below must together push exactly one
        // question for each number.
        beginInsertRows(questionParent, n, n + m.questionNos.size() - 1);
        r.idCount = m.questionNos.size();
        r.groupCount = m.groupSizes.size();
        int k = 0;
        for (int g = 0; g < m.groupSizes.size(); ++g) {
            r.groupSizes[g] = m.groupSizes[g];
            // k runs on across the groups while j restarts in each. With 5 numbers, group sizes 2
            // and 2 leave one for the loop further down, and sizes 3 and 4 stop after the fifth
            // number.
            for (int j = 0; j < m.groupSizes[g] && k < m.questionNos.size(); ++j, ++k) {
                SCHEMA_QUESTION q =
                    newQuestion(curSchema.takeObjectId(), m.questionNos[k], m.type, -1, scoreAt(m.scores, g));
                q.selectValues = local(optionText);
                // Scores are given per group, so all questions of group g share one value. The
                // half score is taken only when the low byte of the type is 1.
                q.halfScore = (m.type & 0xff) == 1 ? scoreAt(m.halfScores, g) : 0.0f;
                setFixedText(q.courseCode, local(m.courseCode), "courseCode");
                if (optional.contains(m.questionNos[k]))
                    q.type |= 5;
                else
                    q.type &= 255;
                curSchema.questions.push_back(q);
            }
        }
        // Group sizes that fall short of the numbers still give every number its row.
        for (; k < m.questionNos.size(); ++k) {
            // These questions belong to no group and so have no score to look up; they start at 0.
            SCHEMA_QUESTION q = newQuestion(curSchema.takeObjectId(), m.questionNos[k], m.type & 255, -1, 0.0f);
            q.selectValues = local(optionText);
            setFixedText(q.courseCode, local(m.courseCode), "courseCode");
            if (optional.contains(m.questionNos[k]))
                q.type |= 5;
            curSchema.questions.push_back(q);
        }
        endInsertRows();
    }
    setMatrixGeometry(r, m.matrix);
    setFixedText(r.options, local(optionText), "options");
    const QModelIndex added = insertArea(parent, curSchema.pages[size_t(p)].keguantiMatrix, r);
    // Only the row of the inserted index is used; the caller receives an index built for that row
    // and page with the area code 11.
    return createAreaIndex(added.row(), 0, p, 11);
}

QModelIndex SchemaModel::addClip(QModelIndex parent, MatrixInfo& m)
{
    return addClipTo(parent, 14, m, 3);
}

QModelIndex SchemaModel::addClip2(QModelIndex parent, MatrixInfo& m)
{
    return addClipTo(parent, 15, m, 4);
}

// Questions that already have a row are reused, so an area can be added for existing questions
// without doubling them.
QModelIndex SchemaModel::addClipTo(QModelIndex parent, int column, MatrixInfo& m, int questionType)
{
    const int p = pageOfParent(parent, column);
    if (p < 0 || !fitsRecords(m, QString()))
        return QModelIndex();
    SCHEMA_CLIP r;
    r.nID = curSchema.takeObjectId();
    r.centerx = m.centerX;
    r.centery = m.centerY;
    r.width = m.width;
    r.height = m.height;
    r.question_count = 0;
    r.RectType = 4;

    QStringList fresh;
    for (const QString& no : m.questionNos)
        if (questionRowByNo(no) < 0)
            fresh << no;
    if (!fresh.isEmpty()) {
        const int c = int(curSchema.questions.size());
        beginInsertRows(index(0, 0, QModelIndex()), c, c + fresh.size() - 1);
        // The score and type set here are provisional, as j counts only the new numbers. For
        // numbers 5 and 6 with 5 already present, 6 first gets scores[0], and fillClip then gives
        // it scores[1].
        for (int j = 0; j < fresh.size(); ++j)
            curSchema.questions.push_back(
                newQuestion(curSchema.takeObjectId(), fresh[j], questionType, m.markUnit, scoreAt(m.scores, j)));
        endInsertRows();
    }
    // Has to come after the new rows are in place, because fillClip finds the questions by their
    // number text.
    fillClip(r, m);
    SCHEMA_PAGE& pg = curSchema.pages[size_t(p)];
    std::vector<SCHEMA_CLIP>& list = column == 14 ? pg.clips : pg.clips2;
    return insertArea(parent, list, r);
}

// Writes both sides of the link: the clip receives the question ids, and the questions receive the
// clip's mark unit, type, score and course code. Existing questions are therefore overwritten with
// the values of this area.
void SchemaModel::fillClip(SCHEMA_CLIP& clip, const MatrixInfo& m)
{
    clip.markUnit = m.markUnit;
    clip.markUnitPart = m.lianxuKuangId;
    clip.issplit = m.lianxuKuang;
    clip.question_type = m.type;
    clip.editMode = 0;
    clip.lianxuKuang = m.lianxuKuang;
    clip.unitId = m.lianxuKuangId;
    // The first number stands for the whole area. Without any number the field keeps its earlier
    // value.
    if (!m.questionNos.isEmpty())
        clip.tihao = m.questionNos.first().toInt(nullptr, 10);
    setFixedText(clip.area_name, std::to_string(m.markUnit), "area_name");

    clip.question_count = m.questionNos.size();
    const QStringList optional = optionalQuestionNos();
    for (int i = 0; i < m.questionNos.size(); ++i) {
        const int row = questionRowByNo(m.questionNos[i]);
        // A number without a row is skipped, which leaves its slot in question_ids untouched and
        // the slots of the following numbers in place.
        if (row < 0)
            continue;
        SCHEMA_QUESTION& q = curSchema.questions[size_t(row)];
        clip.question_ids[i] = q.id;
        // An optional question gets the fixed type 7 in place of the editor's type.
        q.type = optional.contains(m.questionNos[i]) ? 7 : m.type;
        q.markUnit = m.markUnit;
        q.score = scoreAt(m.scores, i);
        setFixedText(q.courseCode, local(m.courseCode), "courseCode");
    }
}

// The first question row whose number text is no; -1 for none.
int SchemaModel::questionRowByNo(const QString& no) const
{
    // The texts must agree byte for byte, so "05" does not find a question stored as "5".
    const std::string text = local(no);
    for (size_t i = 0; i < curSchema.questions.size(); ++i)
        if (text == curSchema.questions[i].qid)
            return int(i);
    return -1;
}
