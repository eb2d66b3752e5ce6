// The item-model side of SchemaModel: the index tree, counts, data, setData
// and flags over the template body.
#include "schemamodel.h"

namespace {

// Each of these is a value of the low byte of an index's internal id and tells which level the
// index is on: the root row, a page row or a question row. Values 3 to 19 in that byte stand for
// the area lists of withList, with the page's row number in the bits above.
constexpr quintptr kRootId = 0;
constexpr quintptr kPageId = 1;
constexpr quintptr kQuestionId = 2;
// Column counts by level. kPageColumns is also the length of the table in kindOfColumn, so the two
// must change together.
constexpr int kPageColumns = 22;
constexpr int kQuestionColumns = 17;
constexpr int kAreaColumns = 6;

// Calls f with the list of `kind` on page p; returns f's result.
template <class Page, class F>
auto withList(Page& p, int kind, F f)
{
    // This switch ties a kind number to its list for counting, reading and writing alike: Page is
    // deduced as const or not from the caller's page. The lists differ in element type, so f is a
    // generic lambda, and it must return one and the same type for all of them, because the
    // function has a single deduced return type.
    switch (kind) {
    case 3:
        return f(p.locatePoints);
    case 4:
        return f(p.locateAreas);
    case 5:
        return f(p.minganAreas);
    case 6:
        return f(p.locateCrosses);
    case 7:
        return f(p.quekaobiaoji);
    case 8:
        return f(p.matrixsColumn11);
    case 9:
        return f(p.tiantukaohao);
    case 10:
        return f(p.codes);
    case 11:
        return f(p.keguantiMatrix);
    case 12:
        return f(p.clips);
    case 13:
        return f(p.xuanzuoti);
    case 14:
        return f(p.matrixsColumn5);
    case 15:
        return f(p.clips2);
    case 16:
        return f(p.matrixsColumn16);
    case 17:
        return f(p.matrixsColumn17);
    case 18:
        return f(p.matrixsXuanZuoTi);
    default:
        // Any number not named above lands here too, so callers first test the kind with
        // isAreaKind, or take it from kindOfColumn and turn away -1.
        return f(p.subjectPoints);  // 19
    }
}

bool isAreaKind(int kind)
{
    return kind >= 3 && kind <= 19;
}

int listSize(const SCHEMA_PAGE& p, int kind)
{
    return withList(p, kind, [](const auto& list) { return int(list.size()); });
}

// The area at `row` of list `kind`, or null when there is none.
SCHEMA_RECT* areaAt(SCHEMA_PAGE& p, int kind, int row)
{
    // The explicit return type turns every list's element address into a pointer to the shared
    // base SCHEMA_RECT. Without it the result type would differ from list to list and withList
    // would not compile. The pointer goes stale when the list grows or is replaced.
    return withList(p, kind, [row](auto& list) -> SCHEMA_RECT* {
        return row >= 0 && row < int(list.size()) ? &list[size_t(row)] : nullptr;
    });
}

// The address comes back untyped; whoever reads it must know from the kind, or from the column,
// which vector type to cast it to.
void* listAddress(SCHEMA_PAGE& p, int kind)
{
    return withList(p, kind, [](auto& list) -> void* { return &list; });
}

QString fromLocal(const char* text)
{
    // The text is treated as UTF-8, whatever the name suggests. This form stops at the terminating
    // zero; the std::string form below passes the byte count instead.
    return QString::fromUtf8(text);
}
QString fromLocal(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}
std::string toLocal(const QVariant& value)
{
    return value.toString().toUtf8().toStdString();
}

bool inRange(int row, size_t size)
{
    // A row equal to the size is already outside: with 3 entries rows 0 to 2 pass, and with an
    // empty list none does.
    return row >= 0 && size_t(row) < size;
}

}  // namespace

int SchemaModel::kindOfColumn(int column)
{
    // The position is the page column and the entry is the list kind; -1 marks the columns with a
    // plain value (0 to 2, 19 and 20). Columns do not follow the order of the kinds: column 4
    // holds kind 11 and column 21 holds kind 19. A kind may stand here only once, since
    // columnOfKind stops at the first match.
    static const int kinds[kPageColumns] = {-1, -1, -1, 3,  11, 14, 6,  4,  5,  9,  7,
                                            8,  13, 10, 12, 15, 16, 17, 18, -1, -1, 19};
    return column >= 0 && column < kPageColumns ? kinds[column] : -1;
}

int SchemaModel::columnOfKind(int kind)
{
    // Searches the same table backwards, so there is no second table to keep in step: kind 11
    // gives column 4. Without the test for -1 that value would match column 0, a plain cell.
    for (int column = 0; column < kPageColumns; ++column)
        if (kindOfColumn(column) == kind && kind != -1)
            return column;
    return -1;
}

QModelIndex SchemaModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!parent.isValid())
        return row == 0 ? createIndex(0, column, kRootId) : QModelIndex();
    // Only the column has an upper limit here. A row past the end still gets an index, which is
    // why rowCount, data and setData test page and question rows again before they touch a vector.
    if (column < 0 || row < 0 || column >= columnCount(parent))
        return QModelIndex();
    const int kind = SchemaModel::kindOf(parent);
    if (kind == 0) {
        if (parent.column() == 0)
            return createIndex(row, column, kQuestionId);
        if (parent.column() == 1)
            return createIndex(row, column, kPageId);
        return QModelIndex();
    }
    if (kind == 1) {
        const int childKind = kindOfColumn(parent.column());
        if (childKind < 0)
            return QModelIndex();
        // Packs the kind into the low byte and the page row above it, so that an area index can
        // name its page without a stored pointer. Column 4 of page row 2 gives 11 + 256 * 2 = 523.
        return createIndex(row, column, quintptr(childKind) + 256 * quintptr(parent.row()));
    }
    return QModelIndex();
}

QModelIndex SchemaModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    const int kind = SchemaModel::kindOf(index);
    // Mirrors index(): page rows hang under root column 1 and question rows under root column 0.
    // Qt needs the parent of a child index to equal the index it was made from, so a change in one
    // method needs the same change in the other.
    if (kind == 1)
        return createIndex(0, 1, kRootId);
    if (kind == 2)
        return createIndex(0, 0, kRootId);
    // Undoes the packing: id 523 is kind 11 on page 2, so the parent is the cell at row 2, column
    // 4 of the page level.
    if (isAreaKind(kind))
        return createIndex(SchemaModel::pageOf(index), columnOfKind(kind), kPageId);
    return QModelIndex();
}

// Leaves (questions, areas, the scalar page cells) count 0 rows, so that
// rowCount and hasChildren agree for every index.
int SchemaModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return 1;
    const int kind = SchemaModel::kindOf(parent);
    if (kind == 0) {
        if (parent.row() != 0)
            return 0;
        if (parent.column() == 0)
            return int(curSchema.questions.size());
        if (parent.column() == 1)
            return int(curSchema.pages.size());
        return 0;
    }
    if (kind == 1) {
        const int childKind = kindOfColumn(parent.column());
        if (childKind < 0 || !inRange(parent.row(), curSchema.pages.size()))
            return 0;
        return listSize(curSchema.pages[size_t(parent.row())], childKind);
    }
    return 0;
}

int SchemaModel::columnCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return 10;
    const int kind = SchemaModel::kindOf(parent);
    if (kind == 0)
        return parent.column() == 0 ? kQuestionColumns : parent.column() == 1 ? kPageColumns : 0;
    if (kind == 1)
        return kindOfColumn(parent.column()) >= 0 ? kAreaColumns : 0;
    return 0;
}

// The invalid index has the root row as its one child. A page's sensitive
// areas (column 8) are never shown as children.
bool SchemaModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return true;
    const int kind = SchemaModel::kindOf(parent);
    if (kind == 0)
        return parent.column() == 0 || parent.column() == 1;
    if (kind == 1)
        return kindOfColumn(parent.column()) >= 0 && parent.column() != 8;
    return false;
}

QVariant SchemaModel::data(const QModelIndex& index, int role) const
{
    const int kind = index.isValid() ? SchemaModel::kindOf(index) : -1;
    // Must come before the role filter below, which would otherwise return an empty value for the
    // alignment.
    if (role == Qt::TextAlignmentRole && kind == 2)
        return int(Qt::AlignCenter);
    // Display and edit roles share the values below, so an editor opens with the stored value.
    // Other roles get an empty value, which leaves the view's defaults in force.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    auto self = const_cast<SchemaModel*>(this);  // addresses are handed out for the views to read
    if (!index.isValid()) {
        if (role == Qt::DisplayRole)
            return QVariant::fromValue<void*>(&self->curSchema);
        return QVariant();
    }
    const int column = index.column();
    const int row = index.row();
    if (kind == 0) {
        switch (column) {
        case 0:
            return QVariant::fromValue<void*>(&self->curSchema.questions);
        case 1:
            return QVariant::fromValue<void*>(&self->curSchema.pages);
        case 4:
            return curSchema.lastKeGuanTiDirection;
        case 5:
            return fromLocal(curSchema.note);
        case 6:
            return questionLock;
        default:
            return QVariant();
        }
    }
    if (kind == 1) {
        if (!inRange(row, curSchema.pages.size()))
            return QVariant();
        SCHEMA_PAGE& p = self->curSchema.pages[size_t(row)];
        switch (column) {
        case 0:
            return p.index;
        case 1:
            return p.width;
        case 2:
            return p.height;
        case 19:
            return p.nID;
        case 20:
            return p.angle;
        default:
            break;
        }
        const int listKind = kindOfColumn(column);
        // This is the address of the live list inside a page element, not a copy. Adding or
        // removing pages can move the elements, so the pointer must be fetched again after such a
        // change.
        return listKind >= 0 ? QVariant::fromValue<void*>(listAddress(p, listKind)) : QVariant();
    }
    if (kind == 2) {
        if (!inRange(row, curSchema.questions.size()))
            return QVariant();
        const SCHEMA_QUESTION& q = curSchema.questions[size_t(row)];
        switch (column) {
        case 0:
            return q.id;
        case 1:
            return fromLocal(q.qid);
        case 2:
            return fromLocal(q.courseCode);
        case 3:
            return q.type;
        case 4:
            return fromLocal(q.content);
        case 6:
            return q.score;
        case 7:
            return fromLocal(q.selectValues);
        case 8:
            return fromLocal(q.answer);
        case 9:
            return fromLocal(q.answerB);
        case 10:
            return q.halfScore;
        case 11:
            return q.doubleEval;
        case 12:
            return q.markUnit;
        case 13:
            return fromLocal(q.optionalOptions);
        case 16:
            return fromLocal(q.analysis);
        default:
            return QVariant();
        }
    }
    if (isAreaKind(kind)) {
        const int page = SchemaModel::pageOf(index);
        if (!inRange(page, curSchema.pages.size()))
            return QVariant();
        return withList(curSchema.pages[size_t(page)], kind,
                        [this, &index](const auto& list) { return areaData(index, list); });
    }
    return QVariant();
}

// Any role writes. Texts longer than a question's character field are
// refused (false).
bool SchemaModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    // Set ahead of the checks, so a refused write marks the model as modified too.
    modified = true;
    if (!index.isValid())
        return false;
    const int kind = SchemaModel::kindOf(index);
    const int column = index.column();
    const int row = index.row();
    if (kind == 0) {
        if (row != 0)
            return false;
        switch (column) {
        case 4:
            curSchema.lastKeGuanTiDirection = value.toInt();
            return true;
        case 5:
            curSchema.note = toLocal(value);
            return true;
        case 6:
            // Kept in the model itself, not in curSchema like the other two values of the root
            // row.
            questionLock = value.toInt();
            return true;
        default:
            return false;
        }
    }
    if (kind == 1) {
        // The angle is the one page value that can be written; sizes, numbers and list columns are
        // refused.
        if (column != 20 || !inRange(row, curSchema.pages.size()))
            return false;
        curSchema.pages[size_t(row)].angle = value.toDouble();
        return true;
    }
    if (kind == 2) {
        if (!inRange(row, curSchema.questions.size()))
            return false;
        SCHEMA_QUESTION& q = curSchema.questions[size_t(row)];
        bool stored = true;
        switch (column) {
        case 1:
            // A text that does not fit makes stored false, which becomes the return value. The
            // texts assigned directly below have no such limit.
            stored = setFixedText(q.qid, toLocal(value), "qid");
            break;
        case 2:
            stored = setFixedText(q.courseCode, toLocal(value), "courseCode");
            break;
        case 13:
            stored = setFixedText(q.optionalOptions, toLocal(value), "optionalOptions");
            break;
        case 4:
            q.content = toLocal(value);
            break;
        case 7:
            q.selectValues = toLocal(value);
            break;
        case 8:
            q.answer = toLocal(value);
            break;
        case 9:
            q.answerB = toLocal(value);
            break;
        case 16:
            q.analysis = toLocal(value);
            break;
        case 3:
            q.type = value.toInt();
            break;
        case 12:
            q.markUnit = value.toInt();
            break;
        case 6:
            q.score = value.toFloat();
            break;
        case 10:
            q.halfScore = value.toFloat();
            break;
        case 11:
            q.doubleEval = value.toBool();
            break;
        default:
            stored = false;
            break;
        }
        // Sent for question cells, with an empty role list meaning that all roles may have
        // changed. Root, page and area writes return without a signal, so a caller that needs
        // views to follow those must see to it separately.
        emit dataChanged(index, index, {});
        return stored;
    }
    if (isAreaKind(kind)) {
        const int page = SchemaModel::pageOf(index);
        if (!inRange(page, curSchema.pages.size()))
            return false;
        // The base pointer lets one switch write the position and size of an area from whichever
        // list it comes. It is null for a row outside the list.
        SCHEMA_RECT* a = areaAt(curSchema.pages[size_t(page)], kind, row);
        if (!a)
            return false;
        switch (column) {
        case 1:
            a->centerx = value.toFloat();
            return true;
        case 2:
            a->centery = value.toFloat();
            return true;
        case 3:
            a->width = value.toFloat();
            return true;
        case 4:
            a->height = value.toFloat();
            return true;
        default:
            return false;
        }
    }
    return false;
}

QVariant SchemaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        static const char* const captions[] = {"ID",       "题号",     "",         "题型",       "题干",
                                               "知识点",   "分数",     "可选答案", "标准答案A",  "标准答案B",
                                               "半对得分", "双评阀值", "评卷单元", "选做题选项", "操作"};
        // There are 15 captions for 17 question columns, so sections 15 and 16 have no caption.
        // The limit is computed from the array and follows when captions are added.
        if (section >= 0 && section < int(sizeof captions / sizeof captions[0]))
            return QString::fromUtf8(captions[section]);
        return QVariant();
    }
    // Row captions count from 1 and stop at the last question: with 3 questions, sections 0 to 2
    // show 1 to 3.
    if (section >= 0 && size_t(section) < curSchema.questions.size())
        return section + 1;
    return QVariant();
}

bool SchemaModel::insertRows(int, int, const QModelIndex&)
{
    modified = true;
    return false;
}

Qt::ItemFlags SchemaModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    // Views may edit only the score and the two answers. The other columns that setData accepts
    // are reached by calling it directly.
    if (index.isValid() && SchemaModel::kindOf(index) == 2 &&
        (index.column() == 6 || index.column() == 8 || index.column() == 9))
        f |= Qt::ItemIsEditable;
    return f;
}

QModelIndex SchemaModel::createKindIndex(int row, int column, int id) const
{
    // The id is packed as in index(). For kinds 0 to 2 the page bits are dropped, because those
    // levels carry none; kind 13 and kinds above 19 give an invalid index.
    const int kind = id & 0xff;
    if (kind <= 2)
        return createIndex(row, column, quintptr(kind));
    if (kind == 13 || kind > 19)
        return QModelIndex();
    // Going through quint32 keeps a set top bit of the int from spreading over the upper half of a
    // 64-bit internal id.
    return createIndex(row, column, quintptr(quint32(id)));
}

QModelIndex SchemaModel::createAreaIndex(int row, int column, int page, int kind) const
{
    // Page 2 and kind 11 give 512 | 11 = 523, the same id that index() builds. This holds only
    // while the kind stays below 256.
    return createKindIndex(row, column, (page << 8) | kind);
}

QModelIndex SchemaModel::indexFromId(int id) const
{
    const int kind = id & 0xff;
    if (kind == 1)
        return createIndex(0, 1, kRootId);
    if (kind == 2)
        return createIndex(0, 0, kRootId);
    if (!isAreaKind(kind) || kind == 13)
        return QModelIndex();
    // Kind 5 answers with column 7 here; no caller relies on it.
    const int column = kind == 5 ? 7 : columnOfKind(kind);
    // The row is the page taken from the upper bits, and the internal id is the bare kind: id 523
    // gives row 2, column 4 and internal id 11.
    return createIndex(id >> 8, column, quintptr(kind));
}
