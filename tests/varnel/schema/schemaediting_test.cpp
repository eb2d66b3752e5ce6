// Editing a template through the model: areas added, changed and removed,
// with the question rows kept in step and the views told of every change.
#include "schemahandover.h"
#include "schemamodel.h"
#include "schematestenv.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>

namespace {

// Gives each test a model holding two empty pages and a watch on it; a model rule broken by an
// edit fails the test in TearDown. In the model's tree row 0 is the template: its column 0 holds
// the question rows and its column 1 the pages, and columns of a page such as 3 or 14 hold its
// lists of areas.
class Editing : public SchemaTestEnv {
protected:
    void SetUp() override
    {
        SchemaTestEnv::SetUp();
        model.reset(new SchemaModel);
        SCHEMA body;
        for (int i = 0; i < 2; ++i) {
            SCHEMA_PAGE p;
            // Ids come from the template's own counter, so areas and questions added later
            // continue after the pages' ids.
            p.nID = body.takeObjectId();
            p.width = 1000;
            p.height = 500;
            body.pages.push_back(p);
        }
        model->setSchema(body);
        watch.reset(new ModelWatch(model.get()));
    }
    void TearDown() override
    {
        EXPECT_TRUE(watch->failures.isEmpty()) << watch->failures.join('\n').toStdString();
        watch.reset();
        model.reset();
        SchemaTestEnv::TearDown();
    }
    QModelIndex root(int column) const { return model->index(0, column); }
    QModelIndex page(int p, int column) const { return model->index(p, column, root(1)); }
    const SCHEMA& body() const { return model->schema(); }
    // The numbers in row order, so comparing the list also checks where a row was inserted.
    std::vector<std::string> questionNos() const
    {
        std::vector<std::string> nos;
        for (const SCHEMA_QUESTION& q : body().questions)
            nos.push_back(q.qid);
        return nos;
    }
    // Null when no row has the number; the tests follow the pointer without a check, so ask only
    // for numbers that must be there. It points into the model's own vector and is good only until
    // the rows next change.
    const SCHEMA_QUESTION* question(const std::string& no) const
    {
        for (const SCHEMA_QUESTION& q : body().questions)
            if (no == q.qid)
                return &q;
        return nullptr;
    }
    static MatrixInfo grid(QStringList nos, QVector<int> groups, QVector<float> scores, int type = 0)
    {
        MatrixInfo m;
        // A block at (10, 20) of 4 columns 20 wide with gaps of 5, and 3 rows 10 high with gaps of
        // 2. Its width is 4*20 + 3*5 = 95 and its height 3*10 + 2*2 = 34, which puts the centre at
        // (57.5, 37); the geometry checks of the tests rest on these numbers.
        m.matrix = {10, 20, 4, 20.0f, 5.0f, 3, 10.0f, 2.0f};
        m.questionNos = nos;
        m.groupSizes = groups;
        m.scores = scores;
        // One half score per group: the first group gets 0.5 and the second 1.5.
        m.halfScores = {0.5f, 1.5f};
        m.options = QStringList{"A", "B", "C", "D"};
        m.type = type;
        m.courseCode = "YW";
        return m;
    }

    std::unique_ptr<SchemaModel> model;
    std::unique_ptr<ModelWatch> watch;  // Qt's model tester over every edit
};

TEST_F(Editing, RectangleListsAndCrosses)
{
    QSignalSpy inserted(model.get(), &SchemaModel::rowsInserted);
    ASSERT_TRUE(model->addLocatePoints(page(0, 3), {QRect(0, 0, 10, 20), QRect(5, 5, 3, 3)}));
    EXPECT_EQ(inserted.size(), 1);  // one pair for the batch
    const auto& points = body().pages[0].locatePoints;
    ASSERT_EQ(points.size(), 2u);
    // The centre is the corner plus half the size: 0 + 10/2 = 5, and 5 + 3/2 = 6.5 for the second
    // rectangle. QRect::center() works in whole numbers and would give 4 and 6 here.
    EXPECT_FLOAT_EQ(points[0].centerx, 5.0f);
    EXPECT_FLOAT_EQ(points[0].centery, 10.0f);
    EXPECT_FLOAT_EQ(points[0].height, 20.0f);
    EXPECT_FLOAT_EQ(points[1].centerx, 6.5f);
    EXPECT_EQ(points[1].nID, points[0].nID + 1);

    inserted.clear();
    // An empty batch succeeds but inserts nothing, and so must not tell the views of an insertion.
    EXPECT_TRUE(model->addSubjectPoints(page(1, 21), {}));
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_FALSE(model->addLocatePoints(page(0, 21), {QRect(0, 0, 1, 1)}));  // wrong column
    EXPECT_FALSE(model->addLocatePoints(QModelIndex(), {QRect(0, 0, 1, 1)}));

    ASSERT_TRUE(model->addLocateCrosses(page(1, 6), {CvCross{100, 200, -1, 1.5}}));
    const SCHEMA_CROSS& c = body().pages[1].locateCrosses.at(0);
    // The cross is given as a point without a size, so it is stored as a 40 by 40 box around that
    // point.
    EXPECT_EQ(std::vector<float>({c.centerx, c.centery, c.width, c.height}), std::vector<float>({100, 200, 40, 40}));
    EXPECT_EQ(c.sign, -1);
    EXPECT_DOUBLE_EQ(c.angle, 1.5);

    // Single rectangles: the code area's reading direction follows its shape.
    const QModelIndex square = model->addCodeArea(page(0, 13), QRect(0, 0, 50, 50));
    const QModelIndex wide = model->addCodeArea(page(0, 13), QRect(0, 0, 60, 50));
    ASSERT_TRUE(square.isValid() && wide.isValid());
    EXPECT_EQ(wide.row(), 1);
    EXPECT_EQ(wide.parent(), page(0, 13));
    // A square counts as not wide: 50 by 50 gives 1, and 60 by 50 gives 0.
    EXPECT_EQ(body().pages[0].codes[0].bDirection, 1);
    EXPECT_EQ(body().pages[0].codes[1].bDirection, 0);
    EXPECT_EQ(body().pages[0].codes[1].RectType, 1);
    EXPECT_TRUE(model->addMinganArea(page(1, 8), QRect(100, 50, 100, 50)).isValid());
    EXPECT_FLOAT_EQ(body().pages[1].minganAreas[0].centerx, 150.0f);
    // Column 8 belongs to another list, and page 5 does not exist; both give an invalid index
    // instead of an area.
    EXPECT_FALSE(model->addLocateArea(page(1, 8), QRect(1, 1, 1, 1)).isValid());
    EXPECT_FALSE(model->addLocateArea(page(5, 7), QRect(1, 1, 1, 1)).isValid());
}

// Every matrix adder: its list, its geometry and the fields its kind sets.
TEST_F(Editing, MatrixAdders)
{
    using Adder = QModelIndex (SchemaModel::*)(QModelIndex, MatrixInfo&);
    // Each adder accepts its own column. rectType is the value its kind writes, and withOptions
    // tells whether a plain matrix stores the option text; columns 12 and 18 have a check of their
    // own for that.
    const struct {
        const char* name;
        Adder add;
        int column;
        int rectType;  // -1: left 0
        bool withOptions;
    } cases[] = {
        {"absent mark", &SchemaModel::addQuekaoBiaoji, 10, -1, true},
        {"column 11", &SchemaModel::addMatrixColumn11, 11, -1, true},
        {"exam number", &SchemaModel::addTiantuKaohao, 9, 0, true},
        {"column 5", &SchemaModel::addMatrixColumn5, 5, 2, false},
        {"column 16", &SchemaModel::addMatrixColumn16, 16, -1, false},
        {"column 17", &SchemaModel::addMatrixColumn17, 17, -1, false},
        {"option bubbles", &SchemaModel::addXuanzuotiTiantu, 18, 5, false},
        {"optional matrix", &SchemaModel::addXuanzuotiMatrix, 12, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixInfo m = grid({"11", "12"}, {}, {});
        m.direction = 1;
        m.idCount = 2;
        m.editMode = 3;
        const int before = model->rowCount(page(1, c.column));
        const QModelIndex added = (model.get()->*c.add)(page(1, c.column), m);
        ASSERT_TRUE(added.isValid());
        EXPECT_EQ(added.row(), before);
        EXPECT_EQ(added.parent(), page(1, c.column));
        // The same request under column 3, the locate points, must be refused without adding
        // anything, so the row appended above is still the last one when the list is read.
        EXPECT_FALSE((model.get()->*c.add)(page(1, 3), m).isValid());
        // Columns 3 and 4 of an area are its width and height, 1 and 2 its centre: the 95, 34,
        // 57.5 and 37 worked out in grid.
        EXPECT_FLOAT_EQ(model->data(added.sibling(added.row(), 3)).toFloat(), 95.0f);
        EXPECT_FLOAT_EQ(model->data(added.sibling(added.row(), 4)).toFloat(), 34.0f);
        EXPECT_FLOAT_EQ(model->data(added.sibling(added.row(), 1)).toFloat(), 57.5f);
        EXPECT_FLOAT_EQ(model->data(added.sibling(added.row(), 2)).toFloat(), 37.0f);
        const auto* list =
            static_cast<const std::vector<SCHEMA_MATRIX>*>(model->data(page(1, c.column)).value<void*>());
        if (c.column == 12 || c.column == 18) {
            const auto& x =
                static_cast<const std::vector<SCHEMA_MATRIX_XUANZUOTI>*>(model->data(page(1, c.column)).value<void*>())
                    ->back();
            EXPECT_EQ(x.RectType, c.rectType);
            EXPECT_EQ(x.nRows, 3);
            EXPECT_EQ(x.nCols, 4);
            EXPECT_EQ(idsInUse(x.question_ids, x.idCount), std::vector<int>({11, 12}));
            // Semicolons separate the options of column 12, as one option can itself hold commas,
            // such as "11,12"; the plain matrices use commas.
            EXPECT_STREQ(x.options, c.column == 12 ? "A;B;C;D" : "");
            continue;
        }
        const SCHEMA_MATRIX& r = list->back();
        EXPECT_EQ(r.direction, 1);
        EXPECT_EQ(r.RectType, c.rectType == -1 ? 0 : c.rectType);
        EXPECT_STREQ(r.options, c.withOptions ? "A,B,C,D" : "");
    }
}

// An objective matrix brings one question row per number, scored by group;
// numbers of an optional group are marked.
TEST_F(Editing, ObjectiveMatrixQuestions)
{
    // Added before the objective matrix, so the group 4,5 is known when the rows of its numbers
    // are made. The group is read from options, not from questionNos.
    MatrixInfo optional = grid({"4"}, {}, {});
    optional.options = QStringList{"4,5"};
    model->addXuanzuotiMatrix(page(0, 12), optional);

    QSignalSpy inserted(model.get(), &SchemaModel::rowsInserted);
    const int firstId = body().nNextObjID;
    // Group sizes {2, 3} split the numbers into 1, 2 and 3, 4, 5: the first group scores 2.0 with
    // half score 0.5, the second 3.0 with 1.5. The rows get type 1 except where the optional group
    // turns it into 5, as for question 4.
    MatrixInfo m = grid({"1", "2", "3", "4", "5"}, {2, 3}, {2.0f, 3.0f}, 1);
    const QModelIndex added = model->addKeguantiMatrix(page(1, 4), m);
    ASSERT_TRUE(added.isValid());
    EXPECT_EQ(added.internalId(), quintptr(256 + 11));
    ASSERT_EQ(inserted.size(), 2);  // questions first, then the area
    EXPECT_EQ(inserted[0][0].value<QModelIndex>(), root(0));
    EXPECT_EQ(questionNos(), std::vector<std::string>({"1", "2", "3", "4", "5"}));
    const SCHEMA_MATRIX_KEGUANTI& k = body().pages[1].keguantiMatrix[0];
    // The area takes its id before its questions take theirs, although the views hear of the
    // questions first.
    EXPECT_EQ(k.nID, firstId);
    EXPECT_EQ(k.RectType, 3);
    EXPECT_EQ(k.groupCount, 2);
    // The block holds the question numbers (the rows have ids of their own).
    EXPECT_EQ(idsInUse(k.question_ids, k.idCount), std::vector<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(body().questions.front().id, firstId + 1);
    for (const auto& row : std::vector<std::tuple<std::string, float, float, int>>{
             {"1", 2.0f, 0.5f, 1}, {"2", 2.0f, 0.5f, 1}, {"3", 3.0f, 1.5f, 1}, {"4", 3.0f, 1.5f, 5}}) {
        SCOPED_TRACE(std::get<0>(row));
        const SCHEMA_QUESTION* q = question(std::get<0>(row));
        EXPECT_FLOAT_EQ(q->score, std::get<1>(row));
        EXPECT_FLOAT_EQ(q->halfScore, std::get<2>(row));
        EXPECT_EQ(q->type, std::get<3>(row));
        EXPECT_EQ(q->markUnit, -1);
        EXPECT_EQ(q->selectValues, "A,B,C,D");
        EXPECT_STREQ(q->courseCode, "YW");
    }
    EXPECT_EQ(model->getQuestionIds(added), QStringList({"1", "2", "3", "4", "5"}));

    // Group sizes that fall short still give every number its row, and a
    // matrix without numbers is added alone.
    const size_t rows = body().questions.size();
    MatrixInfo shortGroups = grid({"6", "7"}, {1}, {1.0f});
    model->addKeguantiMatrix(page(1, 4), shortGroups);
    EXPECT_EQ(body().questions.size(), rows + 2);
    MatrixInfo none = grid({}, {}, {});
    EXPECT_TRUE(model->addKeguantiMatrix(page(1, 4), none).isValid());
    EXPECT_EQ(body().questions.size(), rows + 2);
}

TEST_F(Editing, SubjectiveAreasShareRows)
{
    // Both areas name 21 in mark unit 7, so they share one row: the second add changes its score
    // from 4 to 5 and creates a row just for 22.
    MatrixInfo first = grid({"21"}, {}, {4.0f});
    first.markUnit = 7;
    model->addClip(page(0, 14), first);
    MatrixInfo m = grid({"21", "22"}, {}, {5.0f, 6.0f});
    m.markUnit = 7;
    m.centerX = 100;
    m.width = 30;
    const QModelIndex added = model->addClip(page(0, 14), m);
    ASSERT_TRUE(added.isValid());
    EXPECT_EQ(questionNos(), std::vector<std::string>({"21", "22"}));
    const SCHEMA_CLIP& clip = body().pages[0].clips[1];
    EXPECT_EQ(clip.tihao, 21);
    EXPECT_STREQ(clip.area_name, "7");
    // Unlike an objective block, which holds question numbers, a subjective area holds the ids of
    // its rows.
    EXPECT_EQ(idsInUse(clip.question_ids, clip.question_count),
              std::vector<int>({body().questions[0].id, body().questions[1].id}));
    EXPECT_FLOAT_EQ(question("21")->score, 5.0f);
    EXPECT_EQ(question("22")->markUnit, 7);
    EXPECT_EQ(question("22")->type, 0);
    EXPECT_EQ(model->getQuestionIds(added), QStringList({"21", "21"}));

    MatrixInfo second = grid({"30"}, {}, {1.0f});
    second.type = 4;
    model->addClip2(page(1, 15), second);
    EXPECT_EQ(question("30")->type, 4);
}

// What the editors hand over must fit the records: a refused edit leaves
// the template as it was.
TEST_F(Editing, OversizedEditsAreRefused)
{
    QStringList many;
    for (int i = 1; i <= 51; ++i)
        many << QString::number(i);
    const struct {
        const char* name;
        // Each case spoils one property of a valid block; the first also raises the group size to
        // 51, so its groups still match its numbers.
        std::function<void(MatrixInfo&)> spoil;
        bool clipRefused;  // a subjective area has no option text
    } cases[] = {
        {"51 numbers",
         [&](MatrixInfo& m) {
             m.questionNos = many;
             m.groupSizes = {51};
         },
         true},
        {"51 groups", [](MatrixInfo& m) { m.groupSizes = QVector<int>(51, 0); }, true},
        {"long options", [](MatrixInfo& m) { m.options = QStringList(QString(200, 'A')) << QString(60, 'B'); }, false},
        {"long number", [](MatrixInfo& m) { m.questionNos = QStringList{QString(128, '9')}; }, true},
        {"long course code", [](MatrixInfo& m) { m.courseCode = "ABCDEFGHIJ"; }, true},
    };
    MatrixInfo good = grid({"1"}, {1}, {1.0f});
    const QModelIndex kept = model->addKeguantiMatrix(page(0, 4), good);
    const SCHEMA before = body();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixInfo m = grid({"2"}, {1}, {1.0f});
        c.spoil(m);
        EXPECT_FALSE(model->addKeguantiMatrix(page(0, 4), m).isValid());
        // Long options are no reason to refuse a subjective area, so that case is left out here:
        // an accepted add would bring a new row and upset the counts below.
        if (c.clipRefused)
            EXPECT_FALSE(model->addClip(page(0, 14), m).isValid());
        // A refused modification shows in the model alone: still one row, one area and the old
        // number 1.
        model->modifyKeguantiMatrix(kept, m);
        EXPECT_EQ(body().questions.size(), before.questions.size());
        EXPECT_EQ(body().pages[0].keguantiMatrix.size(), 1u);
        // The refusal has to come before an id is taken, or the counter would have moved on.
        EXPECT_EQ(body().nNextObjID, before.nNextObjID);
        EXPECT_EQ(model->getQuestionIds(kept), QStringList({"1"}));
    }
}

TEST_F(Editing, ObjectiveMatrixModification)
{
    MatrixInfo m = grid({"1", "2", "3"}, {3}, {2.0f});
    const QModelIndex area = model->addKeguantiMatrix(page(0, 4), m);
    // The reference points into the question vector, so it is used only before the edit, which
    // adds and removes rows.
    SCHEMA_QUESTION& one = model->schema().questions[0];
    one.answer = "A";
    QSignalSpy removed(model.get(), &SchemaModel::rowsRemoved);
    QSignalSpy changed(model.get(), &SchemaModel::dataChanged);

    // Number 3 loses its row and 4 gets a new one. Group sizes {2, 1} put 4 alone in the second
    // group, with score 9.0 and half score 1.5, while 1 and 2 stay in the first with 2.0 and 0.5.
    // Type 1 replaces type 0, and that change clears the stored answer.
    MatrixInfo edit = grid({"1", "2", "4"}, {2, 1}, {2.0f, 9.0f}, 1);
    edit.width = 200;
    edit.direction = 0;
    model->modifyKeguantiMatrix(area, edit);
    EXPECT_EQ(questionNos(), std::vector<std::string>({"1", "2", "4"}));
    EXPECT_EQ(removed.size(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().column(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().column(), 5);
    EXPECT_EQ(model->getQuestionIds(area), QStringList({"1", "2", "4"}));
    EXPECT_FLOAT_EQ(question("4")->score, 9.0f);
    EXPECT_FLOAT_EQ(question("4")->halfScore, 1.5f);
    EXPECT_FLOAT_EQ(question("1")->halfScore, 0.5f);
    EXPECT_TRUE(question("1")->answer.empty());  // single to multiple choice
    const SCHEMA_MATRIX_KEGUANTI& k = body().pages[0].keguantiMatrix[0];
    // A width given in the edit wins over the block's own 95 and moves the centre to 10 + 200/2 =
    // 110; the height is still the derived 34.
    EXPECT_FLOAT_EQ(k.width, 200.0f);
    EXPECT_FLOAT_EQ(k.centerx, 110.0f);
    EXPECT_FLOAT_EQ(k.height, 34.0f);
    EXPECT_EQ(k.question_type, 1);
    EXPECT_EQ(body().lastKeGuanTiDirection, 0);
}

TEST_F(Editing, OptionalMarkingFollowsTheGroups)
{
    // The rows start with type 0; the group 11,12 then lifts 11 and 12 to 5 and leaves 13 alone.
    MatrixInfo objective = grid({"11", "12", "13"}, {3}, {1.0f});
    model->addKeguantiMatrix(page(0, 4), objective);
    MatrixInfo m = grid({"11", "12"}, {}, {});
    m.options = QStringList{"11,12"};
    const QModelIndex area = model->addXuanzuotiMatrix(page(0, 12), m);
    EXPECT_EQ(question("11")->type, 5);
    EXPECT_EQ(question("13")->type, 0);
    // Moving the group to 12,13 must also undo the old mark: 11 falls back to 0, 12 stays at 5 and
    // 13 is newly marked. questionNos still says 11 and 12, so the marking follows options.
    m.options = QStringList{"12,13"};
    m.editMode = 3;
    m.answerKind = true;
    model->modifyXuanzuotiMatrix(area, m);
    EXPECT_EQ(question("11")->type, 0);
    EXPECT_EQ(question("12")->type, 5);
    EXPECT_EQ(question("13")->type, 5);
    EXPECT_EQ(model->getAreaEditMode(area), 3);
    // answerKind turns the kind into 6; MatrixAdders, which leaves that field alone, finds 7 for
    // the same list.
    EXPECT_EQ(body().pages[0].xuanzuoti[0].RectType, 6);
    EXPECT_EQ(model->optionalQuestionNos(), QStringList({"12", "13"}));
}

// A subjective area that drops a number drops its row, unless another area
// of the same mark unit still names it.
TEST_F(Editing, SubjectiveModificationDropsItsNumbers)
{
    MatrixInfo m = grid({"21", "22"}, {}, {1.0f, 1.0f});
    m.markUnit = 3;
    const QModelIndex area = model->addClip(page(0, 14), m);
    // A second area in the same mark unit but with another number, so it must not keep the row of
    // 22 alive.
    MatrixInfo other = grid({"23"}, {}, {1.0f});
    other.markUnit = 3;
    model->addClip(page(1, 14), other);

    MatrixInfo edit = grid({"21", "24"}, {}, {2.0f, 3.0f});
    edit.markUnit = 3;
    model->modifyClip(area, edit);
    // 22 loses its row and the new 24 goes to the end, behind the 23 of the other page.
    EXPECT_EQ(questionNos(), std::vector<std::string>({"21", "23", "24"}));
    EXPECT_FLOAT_EQ(question("24")->score, 3.0f);
    EXPECT_EQ(model->getQuestionNosByMarkUnit(3), QStringList({"21", "23", "24"}));
    const SCHEMA_CLIP& clip = body().pages[0].clips[0];
    EXPECT_EQ(clip.question_count, 2);
    EXPECT_EQ(clip.question_ids[1], question("24")->id);
    EXPECT_STREQ(clip.area_name_by_questionNo, "24");
}

TEST_F(Editing, EditModesAndSelection)
{
    model->addLocatePoints(page(0, 3), {QRect(0, 0, 4, 4)});
    const QModelIndex point = model->index(0, 0, page(0, 3));
    const QModelIndex locateArea = model->addLocateArea(page(0, 7), QRect(0, 0, 4, 4));
    MatrixInfo m = grid({"1"}, {1}, {1.0f});
    const QModelIndex number = model->addTiantuKaohao(page(0, 9), m);
    const QModelIndex objective = model->addKeguantiMatrix(page(0, 4), m);
    const QModelIndex clip = model->addClip(page(0, 14), m);

    // Locate points and locate areas refuse both setters and report mode 0; a refused call must
    // leave the record as it was.
    for (const QModelIndex& index : {point, locateArea}) {
        EXPECT_FALSE(model->setAreaEditMode(index, 2));
        EXPECT_FALSE(model->setAreaRectType(index, 9));
        EXPECT_EQ(model->getAreaEditMode(index), 0);
    }
    EXPECT_EQ(body().pages[0].locatePoints[0].RectType, 0);
    EXPECT_FALSE(model->setAreaEditMode(QModelIndex(), 2));
    EXPECT_TRUE(model->setAreaEditMode(number, 2));
    EXPECT_TRUE(model->setAreaRectType(objective, 6));
    EXPECT_EQ(model->getAreaEditMode(number), 2);
    EXPECT_EQ(body().pages[0].keguantiMatrix[0].RectType, 6);

    // unlocked and locked are the expected answers with root column 6 at 0 and at 1. Of these
    // cases the lock leaves only the locate point and the exam number selectable; the root and an
    // invalid index are selectable in neither state.
    const struct {
        const char* name;
        QModelIndex index;
        bool unlocked;
        bool locked;
    } cases[] = {
        {"root", root(0), false, false},
        {"page", page(0, 0), true, false},
        {"question", model->index(0, 0, root(0)), true, false},
        {"objective", objective, true, false},
        {"subjective", clip, true, false},
        {"locate point", point, true, true},
        {"exam number", number, true, true},
        {"invalid", QModelIndex(), false, false},
    };
    for (int lock : {0, 1}) {
        model->setData(root(6), lock);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lock ? " locked" : ""));
            EXPECT_EQ(model->isAreaSelectable(c.index), lock ? c.locked : c.unlocked);
        }
    }
    // A model that was given no template has nothing to select, even for its own first index.
    SchemaModel other;
    EXPECT_FALSE(model->isAreaSelectable(other.index(0, 0)));
}

TEST_F(Editing, RemovalCleansUpQuestions)
{
    MatrixInfo objective = grid({"1", "2"}, {2}, {1.0f});
    model->addKeguantiMatrix(page(0, 4), objective);
    MatrixInfo shared = grid({"21"}, {}, {1.0f});
    // 21 and 22 lie in separate lists on separate pages, tied together by mark unit 5 alone.
    shared.markUnit = 5;
    model->addClip(page(0, 14), shared);
    MatrixInfo alsoShared = grid({"22"}, {}, {1.0f});
    alsoShared.markUnit = 5;
    model->addClip2(page(1, 15), alsoShared);
    MatrixInfo onPage1 = grid({"3"}, {1}, {1.0f});
    model->addKeguantiMatrix(page(1, 4), onPage1);
    ASSERT_EQ(questionNos(), std::vector<std::string>({"1", "2", "21", "22", "3"}));

    // The subjective area goes; its mark unit lives on in clips2.
    EXPECT_TRUE(model->removeRow(0, page(0, 14)));
    EXPECT_EQ(questionNos(), std::vector<std::string>({"1", "2", "21", "22", "3"}));
    // The only objective matrix of page 0 takes its rows along.
    EXPECT_TRUE(model->removeRow(0, page(0, 4)));
    EXPECT_EQ(questionNos(), std::vector<std::string>({"21", "22", "3"}));
    // Page 1 goes: nothing uses any row any more.
    EXPECT_TRUE(model->removeRow(1, root(1)));
    EXPECT_TRUE(questionNos().empty());
    EXPECT_EQ(body().pages.size(), 1u);

    // Four rows make the bounds exact: three rows from row 2 would need 2 + 3 = 5 and are refused,
    // while the 2 + 2 = 4 of the last call just fits.
    model->addLocatePoints(page(0, 3), {QRect(), QRect(), QRect(), QRect()});
    // Watches the announcement, not the finished removal: a refusal has to come before it, or the
    // views would prepare for rows that never go.
    QSignalSpy removed(model.get(), &SchemaModel::rowsAboutToBeRemoved);
    const struct {
        const char* name;
        int row;
        int count;
        QModelIndex parent;
    } refused[] = {
        {"past the end", 2, 3, page(0, 3)}, {"row -1", -1, 1, page(0, 3)},    {"no rows", 0, 0, page(0, 3)},
        {"column 19", 0, 1, page(0, 19)},   {"root column 2", 0, 1, root(2)}, {"invalid parent", 0, 1, QModelIndex()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(model->removeRows(c.row, c.count, c.parent));
    }
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(body().pages[0].locatePoints.size(), 4u);
    EXPECT_TRUE(model->removeRows(2, 2, page(0, 3)));
}

// Each list loses its row through the one removal, told to the views.
TEST_F(Editing, EveryListRemovesItsRows)
{
    // The matrices and subjective areas all name question 1, so the question list is checked once
    // after the loop, when no area is left to use its row.
    MatrixInfo m = grid({"1"}, {1}, {1.0f});
    model->addLocatePoints(page(1, 3), {QRect(0, 0, 2, 2)});
    model->addSubjectPoints(page(1, 21), {QRect(0, 0, 2, 2)});
    model->addLocateCrosses(page(1, 6), {CvCross{}});
    model->addLocateArea(page(1, 7), QRect(0, 0, 2, 2));
    model->addMinganArea(page(1, 8), QRect(0, 0, 2, 2));
    model->addCodeArea(page(1, 13), QRect(0, 0, 2, 2));
    using Adder = QModelIndex (SchemaModel::*)(QModelIndex, MatrixInfo&);
    const std::pair<Adder, int> matrices[] = {
        {&SchemaModel::addQuekaoBiaoji, 10},
        {&SchemaModel::addMatrixColumn11, 11},
        {&SchemaModel::addTiantuKaohao, 9},
        {&SchemaModel::addMatrixColumn5, 5},
        {&SchemaModel::addMatrixColumn16, 16},
        {&SchemaModel::addMatrixColumn17, 17},
        {&SchemaModel::addXuanzuotiTiantu, 18},
        {&SchemaModel::addXuanzuotiMatrix, 12},
        {&SchemaModel::addClip, 14},
        {&SchemaModel::addClip2, 15},
        {&SchemaModel::addKeguantiMatrix, 4},
    };
    for (const auto& add : matrices)
        (model.get()->*add.first)(page(1, add.second), m);
    for (int column : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21}) {
        SCOPED_TRACE(column);
        ASSERT_EQ(model->rowCount(page(1, column)), 1);
        QSignalSpy removed(model.get(), &SchemaModel::rowsRemoved);
        EXPECT_TRUE(model->removeRow(0, page(1, column)));
        EXPECT_EQ(model->rowCount(page(1, column)), 0);
        ASSERT_FALSE(removed.isEmpty());
        // Removing an area can also remove question rows, with a signal of their own, so the
        // area's removal is looked for in the last signal.
        EXPECT_EQ(removed.last()[0].value<QModelIndex>(), page(1, column));
    }
    EXPECT_TRUE(body().questions.empty());
}

TEST_F(Editing, ExamNumberAndOptionBubblesModified)
{
    MatrixInfo m = grid({"31", "32"}, {}, {});
    const QModelIndex number = model->addTiantuKaohao(page(0, 9), m);
    m.idCount = 2;
    const QModelIndex bubbles = model->addXuanzuotiTiantu(page(0, 18), m);
    QSignalSpy changed(model.get(), &SchemaModel::dataChanged);
    MatrixInfo edit = grid({"33"}, {}, {});
    edit.matrix.cols = 10;
    edit.options = QStringList{"0", "1"};
    edit.direction = 1;
    edit.idCount = 1;
    edit.chooseCount = 1;
    model->modifyTiantuKaohao(number, edit);
    model->modifyXuanzuotiTiantu(bubbles, edit);
    model->modifyTiantuKaohao(bubbles, edit);  // not an exam-number area: nothing
    EXPECT_EQ(changed.size(), 2);
    const SCHEMA_MATRIX& n = body().pages[0].tiantukaohao[0];
    EXPECT_EQ(n.nCols, 10);
    EXPECT_EQ(n.direction, 1);
    EXPECT_STREQ(n.options, "0,1");
    EXPECT_EQ(model->getQuestionIds(bubbles), QStringList({"33"}));
    EXPECT_EQ(body().pages[0].matrixsXuanZuoTi[0].xuantishu, 1);
}

TEST_F(Editing, TemplateCompleteness)
{
    EXPECT_TRUE(model->isTemplateComplete());
    MatrixInfo m = grid({"11", "12"}, {}, {});
    // curId pairs option bubbles with their optional matrix, across pages too: the matrix with
    // curId 2 does not serve the bubbles with curId 1, and the one added after it does.
    m.curId = 1;
    m.idCount = 2;
    model->addXuanzuotiTiantu(page(0, 18), m);
    EXPECT_FALSE(model->isTemplateComplete());  // its optional matrix is missing
    m.curId = 2;
    model->addXuanzuotiMatrix(page(1, 12), m);
    EXPECT_FALSE(model->isTemplateComplete());
    m.curId = 1;
    model->addXuanzuotiMatrix(page(1, 12), m);
    EXPECT_TRUE(model->isTemplateComplete());
    // A listed question that is not marked as used also makes the template incomplete, until
    // markQuestionsUsed names it; that the bubbles already hold 11 is not enough.
    TimuInfo question;
    question.topic_order = "11";
    model->getTimuInfoList().push_back(question);
    EXPECT_FALSE(model->isTemplateComplete());
    model->markQuestionsUsed({"11"});
    EXPECT_TRUE(model->isTemplateComplete());
}

TEST_F(Editing, AreaDataAndChildren)
{
    const QModelIndex area = model->addMinganArea(page(0, 8), QRect(0, 0, 30, 10));
    EXPECT_EQ(model->data(area.sibling(0, 3)).userType(), int(QMetaType::Float));
    EXPECT_FLOAT_EQ(model->data(area.sibling(0, 3)).toFloat(), 30.0f);
    EXPECT_FALSE(model->data(area.sibling(0, 0)).isValid());
    EXPECT_FALSE(model->data(area.sibling(0, 5)).isValid());
    EXPECT_FALSE(model->hasChildren(page(0, 8)));
    EXPECT_TRUE(model->hasChildren(page(0, 7)));
}

}  // namespace

// The engine is told each objective question's kind: the block keeps the
// template's question rows, which the hand-over turns back into numbers.
TEST_F(Editing, ObjectiveBlocksReachTheEngineWithTheirKinds)
{
    // Single choice 3, multiple choice 4, true/false 5 (numbers that are not
    // the rows' ids).
    MatrixInfo m = grid({"3", "4", "5"}, {3}, {2.0f});
    ASSERT_TRUE(model->addKeguantiMatrix(page(0, 4), m).isValid());
    SCHEMA loaded = body();
    // The id 7 ties the inputs together: the loaded template, the subject and the key of its
    // question list all carry it.
    loaded.loadedSubjectId = 7;
    SubjectInfo subject;
    subject.subject_id = 7;
    subject.templateOk = true;
    auto timu = [](const char* order, int kind, int options) {
        TimuInfo t;
        t.topic_order = order;
        t.kind = kind;
        t.topic_option = options;
        t.large_topic_no = "1";
        return t;
    };
    const std::map<int, std::vector<TimuInfo>> lists = {{7, {timu("3", 0, 4), timu("4", 1, 4), timu("5", 2, 2)}}};
    const HandOver h = buildHandOver({subject}, {loaded}, lists, "/root");
    ASSERT_EQ(h.subjects.size(), 1u);
    const std::vector<template_box>& boxes = h.subjects[0].pages.at(0).boxes;
    ASSERT_EQ(boxes.size(), 3u);
    // The kind comes from the question list, not from the matrix, which was added with type 0:
    // kinds 0 and 1 both give xuanZheTi and differ in mutiple, while kind 2 gives panDuanTi. The
    // option count follows the list as well, so question 5 has 2 although the block has 4 columns.
    const struct {
        const char* type;
        int number;
        int multiple;
        int options;
    } expected[] = {{"xuanZheTi", 3, 0, 4}, {"xuanZheTi", 4, 1, 4}, {"panDuanTi", 5, 0, 2}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i].type, expected[i].type);
        EXPECT_EQ(boxes[i].ids, std::vector<int32_t>({expected[i].number}));
        EXPECT_EQ(boxes[i].mutiple, expected[i].multiple);
        EXPECT_EQ(boxes[i].option_count, expected[i].options);
    }
}
