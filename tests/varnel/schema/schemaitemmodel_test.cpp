// The item tree over a template: ids, counts, data, setData and flags.
#include "schemafixtures.h"
#include "schemamodel.h"
#include "schematestenv.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Builds a new model for each test. It starts with an empty template, and tests that need content
// call loadFull, after which full holds the values to compare the model's answers with.
class ItemModel : public SchemaTestEnv {
protected:
    void SetUp() override
    {
        SchemaTestEnv::SetUp();
        model.reset(new SchemaModel);
    }
    void TearDown() override
    {
        // The model goes before the base class tears down, so it never outlives the environment it
        // was created in.
        model.reset();
        SchemaTestEnv::TearDown();
    }
    // The top level is a single row whose cells act as branches: column 0 is the parent of the
    // questions and column 1 the parent of the pages. The two helpers below build on that.
    QModelIndex root(int column) const { return model->index(0, column); }
    QModelIndex page(int p, int column) const { return model->index(p, column, root(1)); }
    QModelIndex question(int q, int column) const { return model->index(q, column, root(0)); }
    void loadFull()
    {
        full = fullTemplate();
        model->setSchema(full);
    }

    std::unique_ptr<SchemaModel> model;
    SCHEMA full;
};

// The column counts are fixed by the level and hold without any data: 10 at the top, 17 for
// questions, 22 for pages. Other top-level cells have no columns below them, and a second
// top-level row does not exist.
TEST_F(ItemModel, EmptyTemplateCounts)
{
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->columnCount(), 10);
    EXPECT_EQ(model->rowCount(root(1)), 0);
    EXPECT_EQ(model->rowCount(root(0)), 0);
    EXPECT_EQ(model->columnCount(root(0)), 17);
    EXPECT_EQ(model->columnCount(root(1)), 22);
    EXPECT_EQ(model->columnCount(root(2)), 0);
    EXPECT_FALSE(model->index(1, 0).isValid());
}

// Every page column that holds a list: its kind, its rows, the ids and
// parents of its area rows.
TEST_F(ItemModel, PageCellsParentTheirLists)
{
    loadFull();
    const SCHEMA_PAGE& p = full.pages[1];
    // Column and kind are separate numberings: clips sit in column 14 but have kind 12. The row
    // counts come from the template, so changing the fixture needs no change here.
    const struct {
        int column;
        int kind;
        size_t rows;
    } cells[] = {
        {3, 3, p.locatePoints.size()},       {4, 11, p.keguantiMatrix.size()},   {5, 14, p.matrixsColumn5.size()},
        {6, 6, p.locateCrosses.size()},      {7, 4, p.locateAreas.size()},       {8, 5, p.minganAreas.size()},
        {9, 9, p.tiantukaohao.size()},       {10, 7, p.quekaobiaoji.size()},     {11, 8, p.matrixsColumn11.size()},
        {12, 13, p.xuanzuoti.size()},        {13, 10, p.codes.size()},           {14, 12, p.clips.size()},
        {15, 15, p.clips2.size()},           {16, 16, p.matrixsColumn16.size()}, {17, 17, p.matrixsColumn17.size()},
        {18, 18, p.matrixsXuanZuoTi.size()}, {21, 19, p.subjectPoints.size()}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.column);
        const QModelIndex cell = page(1, c.column);
        // A page cell has the internal id 1 whichever page it is on; the page is its row.
        EXPECT_EQ(cell.internalId(), 1u);
        EXPECT_EQ(model->parent(cell), root(1));
        EXPECT_EQ(model->rowCount(cell), int(c.rows));
        EXPECT_EQ(model->columnCount(cell), 6);
        // Column 8 reports its rows and columns like the others, but answers that it has no
        // children.
        EXPECT_EQ(model->hasChildren(cell), c.column != 8);
        const QModelIndex last = model->index(int(c.rows) - 1, 2, cell);
        // An area row has to remember both its list and its page, so its internal id is kind + 256
        // * page. A clip on page 1 has 12 + 256 = 268, from which parent() finds row 1, column 14
        // again.
        EXPECT_EQ(last.internalId(), quintptr(c.kind + 256));
        EXPECT_EQ(model->parent(last), cell);
        EXPECT_EQ(SchemaModel::columnOfKind(c.kind), c.column);
    }
    // These columns hold plain values (index, width, height, id and angle), so nothing can be
    // below them.
    for (int column : {0, 1, 2, 19, 20}) {
        EXPECT_EQ(model->rowCount(page(1, column)), 0);
        EXPECT_FALSE(model->hasChildren(page(1, column)));
        EXPECT_FALSE(model->index(0, 0, page(1, column)).isValid());
    }
    // A page has columns 0 to 21, so 22 is the first one refused.
    EXPECT_FALSE(model->index(0, 22, root(1)).isValid());
    EXPECT_FALSE(model->index(-1, 0, root(1)).isValid());
    EXPECT_TRUE(model->index(0, 3, root(1)).isValid());
    EXPECT_FALSE(model->index(0, 0, root(2)).isValid());
    EXPECT_EQ(model->parent(question(0, 3)), root(0));
    EXPECT_FALSE(model->parent(root(0)).isValid());
}

TEST_F(ItemModel, PassesQtModelTester)
{
    loadFull();
    QStringList failures;
    // The message handler is a plain function pointer, so the lambda cannot capture the list and
    // reaches it through a static pointer. The pointer is only good while failures exists, which
    // is why the old handler is put back before the test ends.
    static QStringList* sink = nullptr;
    sink = &failures;
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        // The root row hands out the address of the question list under the
        // display role by design; the tester's one text check on index (0, 0)
        // cannot hold for it. Every structural check must.
        if (context.category && QByteArray(context.category) == "qt.modeltest" &&
            !text.contains("variant.canConvert<QString>()"))
            sink->append(text);
    });
    {
        // In warning mode the tester logs each failed check, so the handler can collect them all
        // instead of the run stopping at the first. The two edits make it check the model during
        // changes as well.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
        model->setData(question(0, 6), 3.5);
        model->setData(page(0, 20), 1.0);
    }
    // Restored only after the inner block has destroyed the tester, so its messages cannot get
    // past the list.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

// Branch cells answer with the address of the list behind them, leaf cells with a value. The
// addresses are compared with the model's own template, because those of full would be different
// objects.
TEST_F(ItemModel, DataByKind)
{
    loadFull();
    const SCHEMA_PAGE& p = full.pages[1];
    const SCHEMA_CLIP& clip = p.clips[0];
    const QModelIndex clipRow = model->index(0, 0, page(1, 14));
    auto address = [](const QVariant& v) { return v.value<void*>(); };
    auto& body = model->schema();

    EXPECT_EQ(address(model->data(QModelIndex())), &body);
    EXPECT_FALSE(model->data(QModelIndex(), Qt::EditRole).isValid());
    EXPECT_EQ(address(model->data(root(0))), &body.questions);
    EXPECT_EQ(address(model->data(root(1))), &body.pages);
    EXPECT_EQ(address(model->data(page(1, 14))), &body.pages[1].clips);
    EXPECT_EQ(address(model->data(page(1, 21))), &body.pages[1].subjectPoints);

    const struct {
        const char* name;
        QModelIndex index;
        QVariant expected;
    } cases[] = {
        {"direction", root(4), full.lastKeGuanTiDirection},
        {"note", root(5), QString("note")},
        {"page index", page(1, 0), 1},
        {"page width", page(1, 1), 2480},
        {"page height", page(1, 2), 3508},
        {"page id", page(1, 19), p.nID},
        {"page angle", page(1, 20), -0.75},
        {"question id", question(0, 0), full.questions[0].id},
        {"question number", question(0, 1), QString("1")},
        {"question score", question(0, 6), 2.0f},
        {"question mark unit", question(0, 12), -1},
        {"area centre x", model->index(0, 1, page(1, 14)), clip.centerx},
        {"area height", model->index(0, 4, page(1, 14)), clip.height},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model->data(c.index), c.expected);
        // Display and edit role must agree, so an editor opens with the value that is shown.
        EXPECT_EQ(model->data(c.index, Qt::EditRole), c.expected);
        EXPECT_FALSE(model->data(c.index, Qt::DecorationRole).isValid());
    }
    EXPECT_EQ(model->data(question(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_FALSE(model->data(page(1, 0), Qt::TextAlignmentRole).isValid());
    EXPECT_EQ(model->data(page(1, 20)).type(), QVariant::Double);
    // Rows past the end of their list answer nothing.
    EXPECT_FALSE(model->data(model->index(5, 1, page(1, 14))).isValid());
    EXPECT_FALSE(model->data(question(9, 1)).isValid());
    // Column 0 of an area row has no value, even though the row exists.
    EXPECT_FALSE(model->data(clipRow.sibling(0, 0)).isValid());
}

// The return value says whether the value was stored, and the signal is a separate matter.
// Question cells report a change even when the value is refused, while top-level, page and area
// cells store silently, so a view on those has to be refreshed by other means.
TEST_F(ItemModel, SetDataStoresAndReports)
{
    loadFull();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // The order matters: the number "12a" is stored before the text of 128 letters is tried, and
    // the check after the loop relies on it.
    const struct {
        const char* name;
        QModelIndex index;
        QVariant value;
        bool stored;
        bool signalled;
    } cases[] = {
        {"root direction", root(4), 1, true, false},
        {"root note", root(5), QString("注释"), true, false},
        {"root lock", root(6), 1, true, false},
        {"root other", root(7), 1, false, false},
        {"page angle", page(0, 20), 1.5, true, false},
        {"page width", page(0, 1), 5, false, false},
        {"question number", question(0, 1), QString("12a"), true, true},
        {"question answer", question(0, 8), QString("AB"), true, true},
        {"question score", question(0, 6), 4.5f, true, true},
        {"question double", question(0, 11), true, true, true},
        {"question column 5", question(0, 5), QString("x"), false, true},
        {"question number too long", question(0, 1), QString(128, 'q'), false, true},
        {"question course too long", question(0, 2), QString(10, 'c'), false, true},
        {"area width", model->index(0, 3, page(0, 3)), 77.0f, true, false},
        {"area column 0", model->index(0, 0, page(0, 3)), 1, false, false},
        {"invalid", QModelIndex(), 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both records of the last round are cleared, so that each case proves its own effect.
        model->setModified(false);
        changed.clear();
        EXPECT_EQ(model->setData(c.index, c.value, Qt::DisplayRole), c.stored);
        // The template counts as modified after any attempt, including refused values and an
        // invalid index.
        EXPECT_TRUE(model->isModified());
        EXPECT_EQ(changed.count(), c.signalled ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(model->data(c.index), c.value);
        }
    }
    // A text that does not fit is refused as a whole, not cut to size.
    EXPECT_STREQ(model->schema().questions[0].qid, "12a");  // the refused text left it alone
    EXPECT_FALSE(model->insertRows(0, 1, root(1)));
}

// Only question columns 6, 8 and 9 can be edited through a view. setData itself accepts more, such
// as the question number in column 1, so the flags limit the user and not the code.
TEST_F(ItemModel, FlagsAndHeaders)
{
    loadFull();
    for (int column = 0; column < 17; ++column) {
        SCOPED_TRACE(column);
        const bool editable = column == 6 || column == 8 || column == 9;
        EXPECT_EQ(bool(model->flags(question(0, column)) & Qt::ItemIsEditable), editable);
        EXPECT_TRUE(model->flags(question(0, column)) & Qt::ItemIsSelectable);
    }
    EXPECT_FALSE(model->flags(page(0, 6)) & Qt::ItemIsEditable);
    EXPECT_EQ(model->flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_EQ(model->headerData(8, Qt::Horizontal).toString(), QString::fromUtf8("标准答案A"));
    EXPECT_EQ(model->headerData(13, Qt::Horizontal).toString(), QString::fromUtf8("选做题选项"));
    EXPECT_EQ(model->headerData(14, Qt::Horizontal).toString(), QString::fromUtf8("操作"));
    // Headings end at column 14 although questions have 17 columns, so the last two have none.
    EXPECT_FALSE(model->headerData(15, Qt::Horizontal).isValid());
    // Row headings count from 1, and the only top-level row leaves section 1 without one.
    EXPECT_EQ(model->headerData(0, Qt::Vertical).toInt(), 1);
    EXPECT_FALSE(model->headerData(1, Qt::Vertical).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::EditRole).isValid());
}

// No template is loaded here, so the indexes come from the numbers alone and page 3 need not
// exist. The id 11 + 256 * 3 = 779 splits into page 3 and kind 11, which gives row 3, column 4.
TEST_F(ItemModel, OwnIndexOperations)
{
    const struct {
        int id;
        bool valid;
        int row, column;
        quintptr internal;
    } fromId[] = {{1, true, 0, 1, 0}, {2, true, 0, 0, 0},  {11 + 256 * 3, true, 3, 4, 11}, {19 + 256, true, 1, 21, 19},
                  {5, true, 0, 7, 5}, {0, false, 0, 0, 0}, {13 + 256, false, 0, 0, 0},     {21, false, 0, 0, 0}};
    for (const auto& c : fromId) {
        SCOPED_TRACE(c.id);
        const QModelIndex i = model->indexFromId(c.id);
        // Asserted first, because an invalid index has row and column -1 and would only add
        // misleading failures.
        ASSERT_EQ(i.isValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(i.row(), c.row);
            EXPECT_EQ(i.column(), c.column);
            EXPECT_EQ(i.internalId(), c.internal);
        }
    }
    // Kind 1 drops the page part and leaves 1, as all page cells share that id, while kind 12
    // keeps the whole 12 + 1024 = 1036 because an area row needs its page.
    EXPECT_EQ(model->createKindIndex(2, 3, 1 + 256 * 4).internalId(), 1u);
    EXPECT_EQ(model->createKindIndex(2, 3, 12 + 256 * 4).internalId(), quintptr(12 + 256 * 4));
    EXPECT_FALSE(model->createKindIndex(0, 0, 13 + 256).isValid());
    EXPECT_FALSE(model->createKindIndex(0, 0, 20).isValid());
    // Index equality covers row, column, internal id and model, so the direct way and the way
    // through the page cell must agree in all of them.
    EXPECT_EQ(model->createAreaIndex(1, 2, 3, 11), model->index(1, 2, model->index(3, 4, root(1))));
}

}  // namespace
