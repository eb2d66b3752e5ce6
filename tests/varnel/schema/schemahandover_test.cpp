// The records handed to the logic library: box rectangles and kinds, the
// answer standard and the image files each paper must hold.
#include "fakelogiclibrary.h"
#include "schemahandover.h"
#include "schemamodel.h"
#include "schematestenv.h"

#include <QDir>

// Found by argument lookup, so beside the record's own namespace.
static bool operator==(const template_rect& a, const template_rect& b)
{
    // Edges must match exactly, with no tolerance, so a rounding change of a single unit fails the
    // test.
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// GoogleTest uses this operator to print both rectangles when a comparison fails, instead of
// dumping their bytes.
static std::ostream& operator<<(std::ostream& out, const template_rect& r)
{
    return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

// Takes the edges in the order left, top, right, bottom, the same order in which the output
// operator prints them.
template_rect rect(int l, int t, int r, int b)
{
    template_rect x;
    x.left = l;
    x.top = t;
    x.right = r;
    x.bottom = b;
    return x;
}

// The block spans 350 to 650 across and 300 to 500 down, which is where the expected rectangles
// come from. The grid stays at five rows by four columns however many ids are passed, so a test
// can ask for question 2 of a block that lists only one id.
SCHEMA_MATRIX_KEGUANTI objective(int direction, std::vector<int> ids)
{
    SCHEMA_MATRIX_KEGUANTI m;
    m.centerx = 500;
    m.centery = 400;
    m.width = 300;
    m.height = 200;
    m.optionWidth = 30;
    m.optionHeight = 20;
    m.nRows = 5;
    m.nCols = 4;
    m.direction = direction;
    setIds(m.question_ids, m.idCount, ids, "k");
    return m;
}

// Only the number, kind and option count must be given. The defaults put a question into large
// question 1 with type 1, so tests about grouping have to pass big themselves.
TimuInfo question(const char* order, int kind, int option, const char* big = "1", int type = 1)
{
    TimuInfo t;
    t.topic_order = order;
    t.topic_no_text = std::string("Q") + order;
    t.kind = kind;
    t.topic_option = option;
    t.large_topic_no = big;
    t.topic_type = type;
    return t;
}

// The block's direction decides which way questions are stacked. In rows, five options 20 high
// share a height of 200, so the step is (200 - 20) / (5 - 1) = 45 and question 2 starts at 300 + 2
// * 45 = 390. In columns the step is (300 - 30) / (4 - 1) = 90, which puts question 1 at 350 + 90
// = 440. A direction other than 0 or 1 gives an all-zero rectangle.
TEST(HandOverRects, ObjectiveQuestionsAndAreas)
{
    SCHEMA_MATRIX_KEGUANTI odd = objective(0, {1});
    odd.width = 301.7f;  // sizes are truncated before halving
    // The expected edges 350 and 651 lie 301 apart, which is the truncated width.
    odd.centerx = 500.5f;
    // With one column there is no gap to divide by, as nCols - 1 is 0. The block is 30 wide and
    // starts at 500 - 15 = 485, and question 2 is expected at 485 + 2 * 30 = 545.
    SCHEMA_MATRIX_KEGUANTI column = objective(1, {1});
    column.nCols = 1;
    column.width = 30;
    const struct {
        const char* name;
        SCHEMA_MATRIX_KEGUANTI matrix;
        int n;
        template_rect expected;
    } cases[] = {
        {"rows, question 2", objective(0, {1}), 2, rect(350, 390, 650, 410)},
        {"rows, question 0", objective(0, {1}), 0, rect(350, 300, 650, 320)},
        {"columns, question 1", objective(1, {1}), 1, rect(440, 300, 470, 500)},
        {"one column", column, 2, rect(545, 300, 575, 500)},
        {"other direction", objective(2, {1}), 1, rect(0, 0, 0, 0)},
        {"fractions", odd, 0, rect(350, 300, 651, 320)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(questionRect(c.matrix, c.n), c.expected);
    }
    // The width 30.5 counts as 30, so the left edge is 100.5 - 15 = 85.5, cut to 85, and the right
    // edge is 115. Vertically 50.25 - 10 = 40.25 becomes 40.
    SCHEMA_RECT area;
    area.centerx = 100.5f;
    area.centery = 50.25f;
    area.width = 30.5f;
    area.height = 20;
    EXPECT_EQ(areaRect(area), rect(85, 40, 115, 60));
}

// A written area's engine box, and so the kind its crop is reported with,
// follows its question's server type by the one table of question kinds,
// whichever list the template keeps the area in; an area whose question the
// list lacks keeps its list's kind.
TEST(HandOverBoxes, AWrittenAreaFollowsItsQuestionsKind)
{
    const struct {
        const char* name;
        bool fillInList;
        const char* topicType;  // null: the question list lacks it
        const char* box;
    } cases[] = {
        {"fill-in list, fill-in question", true, "5", "tianKongTi"},
        {"subjective list, fill-in question", false, "5", "tianKongTi"},
        {"fill-in list, worked question", true, "7", "zhuGuanti"},
        {"subjective list, worked question", false, "7", "zhuGuanti"},
        {"fill-in list, essay question", true, "18", "zuoWen"},
        {"fill-in list, no such question", true, nullptr, "tianKongTi"},
        {"subjective list, no such question", false, nullptr, "zhuGuanti"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCHEMA_PAGE p;
        SCHEMA_CLIP area;
        // This number is the only link between the area and its question, so it must equal the
        // order text "30" given to the question below.
        area.tihao = 30;
        (c.fillInList ? p.clips2 : p.clips) = {area};
        std::vector<TimuInfo> questions;
        if (c.topicType) {
            // The kind comes from the conversion under test rather than from a literal, so the
            // case covers the whole way from server type to box name. A type the table does not
            // know ends the test here.
            int kind = -1;
            ASSERT_TRUE(kindOfTopicType(c.topicType, kind));
            questions.push_back(question("30", kind, 0, "1", std::atoi(c.topicType)));
        }
        const std::vector<template_box> boxes = pageBoxes(p, questions);
        // The size is asserted, not just expected, because the next line reads the first element.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].type, c.box);
    }
}

// Boxes come out grouped by list, not by position on the page: objective questions, subjective
// areas, fill-in areas, optional questions with the joined frame first, bar code, absent mark,
// exam number. The indexes used below rely on that order: 0 to 3 are objective, 4 to 6 written
// areas, 7 and 8 optional, 9 to 11 the rest.
TEST(HandOverBoxes, EveryKindInOrder)
{
    SCHEMA_PAGE p;
    // Four ids in a five-row block give four boxes. Question 9 is left out of the question list on
    // purpose, to show what a box looks like when its kind cannot be looked up.
    p.keguantiMatrix = {objective(0, {1, 2, 3, 9})};
    SCHEMA_CLIP essay;
    essay.tihao = 24;
    // The question list below has no question 24, so this field is what makes the box an essay;
    // the plain area keeps its list's kind.
    essay.question_type = 6;
    essay.issplit = true;
    essay.markUnitPart = 2;
    SCHEMA_CLIP plain;
    plain.tihao = 25;
    p.clips = {essay, plain};
    SCHEMA_CLIP fill;
    fill.tihao = 11;
    p.clips2 = {fill};
    SCHEMA_MATRIX_XUANZUOTI x;
    x.optionWidth = 12;
    x.optionHeight = 8;
    x.curId = 2;
    x.lianxuKuang = true;
    x.lianxukuangID = 7;
    setIds(x.question_ids, x.idCount, {22, 23}, "x");
    // Copied before its frame flag is cleared, so the option size 12 by 8 is still set here. The
    // box is nevertheless expected with option width and count 0, which shows that the list the
    // record sits in decides whether the options are passed on.
    SCHEMA_MATRIX_XUANZUOTI single = x;
    single.lianxuKuang = false;
    setIds(single.question_ids, single.idCount, {22}, "x");
    p.xuanzuoti = {x};
    p.matrixsXuanZuoTi = {single};
    p.codes = {SCHEMA_CODE()};
    // No option size is set, so the box has to take the mark's own 40 by 20 as the size of its
    // single option.
    SCHEMA_MATRIX absent;
    absent.width = 40;
    absent.height = 20;
    p.quekaobiaoji = {absent};
    SCHEMA_MATRIX number;
    number.nRows = 10;
    number.nCols = 8;
    // The fraction checks truncation: the box must report 14, not 15.
    number.optionWidth = 14.9f;
    number.optionHeight = 9;
    number.direction = 1;
    p.tiantukaohao = {number};
    p.minganAreas = {SCHEMA_RECT()};  // never handed over
    p.locateCrosses = {SCHEMA_CROSS()};

    // Kinds 0 and 1 share one box type and differ only in the mutiple flag, while kind 2 has a
    // type of its own. The option counts differ, so a box that took its neighbour's count would
    // show.
    const std::vector<TimuInfo> questions = {question("1", 0, 4), question("2", 1, 5), question("3", 2, 2)};
    const std::vector<template_box> boxes = pageBoxes(p, questions);
    std::vector<std::string> types;
    for (const template_box& b : boxes)
        types.push_back(b.type);
    EXPECT_EQ(types,
              std::vector<std::string>({"xuanZheTi", "xuanZheTi", "panDuanTi", "", "zuoWen", "zhuGuanti", "tianKongTi",
                                        "xuanZuoTiTiantu", "xuanZuoTi", "barCode", "absent", "xueHao"}));
    // Four objective, two subjective, one fill-in and five single boxes make 12; the sensitive
    // area and the cross add none. Asserting it guards the indexing that follows.
    ASSERT_EQ(boxes.size(), 12u);
    // Objective questions: one box each, with the list's option count.
    EXPECT_EQ(boxes[0].ids, std::vector<int32_t>({1}));
    EXPECT_EQ(boxes[0].option_count, 4);
    EXPECT_EQ(boxes[0].mutiple, 0);
    EXPECT_EQ(boxes[1].mutiple, 1);
    // Question 3 is third in the block, so it has the rectangle of position 2.
    EXPECT_EQ(boxes[2].rect, rect(350, 390, 650, 410));
    EXPECT_EQ(boxes[0].option_width, 30);
    EXPECT_TRUE(boxes[0].horizontal);
    EXPECT_EQ(boxes[3].option_count, 0);  // question 9 is in no list
    // Subjective areas.
    EXPECT_EQ(boxes[4].ids, std::vector<int32_t>({24}));
    EXPECT_TRUE(boxes[4].merge_crops);
    // The field has two sources: markUnitPart for a written area, as here, and the frame id for a
    // joined optional box, as in box 7.
    EXPECT_EQ(boxes[4].part_index, 2);
    EXPECT_FALSE(boxes[5].merge_crops);
    // Optional questions.
    EXPECT_EQ(boxes[7].ids, std::vector<int32_t>({22, 23}));
    // For a joined frame the option count is the number of question ids, here 22 and 23, and the
    // group tag is curId.
    EXPECT_EQ(boxes[7].option_count, 2);
    EXPECT_EQ(boxes[7].option_width, 12);
    EXPECT_EQ(boxes[7].group_tag, 2);
    EXPECT_EQ(boxes[7].part_index, 7);
    EXPECT_TRUE(boxes[7].grouped);
    EXPECT_FALSE(boxes[8].grouped);
    EXPECT_EQ(boxes[8].option_width, 0);
    EXPECT_EQ(boxes[8].option_count, 0);
    // Absent mark and exam number.
    EXPECT_EQ(boxes[10].option_width, 40);
    EXPECT_EQ(boxes[10].option_height, 20);
    EXPECT_EQ(boxes[10].option_count, 1);
    // With direction 1 the ten rows are the options of one digit and the eight columns, the
    // digits, go into the group tag.
    EXPECT_EQ(boxes[11].option_count, 10);
    EXPECT_EQ(boxes[11].group_tag, 8);
    EXPECT_EQ(boxes[11].option_width, 14);
    EXPECT_FALSE(boxes[11].horizontal);
    EXPECT_TRUE(boxes[9].horizontal && boxes[9].grouped);
}

// The three containers belong together through the subject id: it is a field in subjects and
// schemas and the key in questionLists. Tests either pass them straight to buildHandOver or copy
// them into a model before initParams.
class HandOverModel : public SchemaTestEnv {
protected:
    // Subject 7 with a template of two pages and a question list with every
    // kind; subject 8 whose template did not load.
    void SetUp() override
    {
        SchemaTestEnv::SetUp();
        SubjectInfo seven;
        seven.subject_id = 7;
        seven.templateOk = true;
        SubjectInfo eight;
        eight.subject_id = 8;
        subjects = {seven, eight};

        SCHEMA t;
        t.loadedSubjectId = 7;
        t.pages.resize(2);
        // The page's object id becomes its image file name, so page 1 is expected as 10000001.jpg.
        t.pages[0].nID = 10000000;
        t.pages[1].nID = 10000001;
        SCHEMA_CLIP essay;
        // The same essay question sits on both pages, which is what makes its page count 2.
        essay.question_type = 6;
        essay.tihao = 24;
        t.pages[0].clips = {essay};
        t.pages[1].clips = {essay};
        // Only page 1 gets an optional-question record, so only that page may carry option groups.
        t.pages[1].xuanzuoti = {SCHEMA_MATRIX_XUANZUOTI()};
        SCHEMA other = t;
        other.loadedSubjectId = 8;
        schemas = {t, other};

        const std::string longName(200, 'n');
        // Two optional groups are told apart by their large question: 21 to 23 under "5" with 2 to
        // choose, and 30 and 31 under "8" with 1.
        questionLists[7] = {question("1", 0, 4),           question("21", 5, 2, "5", 17), question("22", 5, 2, "5", 17),
                            question("23", 5, 2, "5", 17), question("24", 6, 0, "6", 18), question("30", 5, 1, "8", 17),
                            question("31", 5, 1, "8", 17)};
        // Longer than the record's name field can hold, so the copy has to be cut.
        questionLists[7][0].topic_no_text = longName;
        // Subject 8 has questions and a template, so nothing but its load state can keep it out of
        // the hand-over.
        questionLists[8] = {question("1", 0, 4)};
    }

    std::vector<SubjectInfo> subjects;
    std::vector<SCHEMA> schemas;
    std::map<int, std::vector<TimuInfo>> questionLists;
};

// Subject 8 is dropped as a whole, so every count below belongs to subject 7.
TEST_F(HandOverModel, RecordsForTheLoadedSubjects)
{
    const HandOver h = buildHandOver(subjects, schemas, questionLists, "/root");
    ASSERT_EQ(h.subjects.size(), 1u);
    const SubjectHandOver& s = h.subjects[0];
    EXPECT_EQ(s.subjectId, 7);
    EXPECT_EQ(s.pageCount, 2);
    ASSERT_EQ(s.pages.size(), 2u);
    EXPECT_EQ(s.pages[1].image_path, "/root/1111_7/10000001.jpg");
    EXPECT_TRUE(s.pages[0].option_groups.empty());  // no optional-question record on it
    // The key is the full set of question numbers in a group and the value is how many of them are
    // to be answered.
    const std::map<std::vector<int32_t>, int32_t> groups = {{{21, 22, 23}, 2}, {{30, 31}, 1}};
    EXPECT_EQ(s.pages[1].option_groups, groups);

    ASSERT_EQ(s.questions.size(), 7u);
    EXPECT_EQ(s.questions[0].number, 1);
    // The name of 200 letters is cut to 151, and the result must still be a terminated string.
    EXPECT_EQ(std::string(s.questions[0].name), std::string(151, 'n'));
    EXPECT_EQ(s.questions[1].question_type, 17);
    EXPECT_EQ(s.questions[1].option_count, 2);
    EXPECT_EQ(s.questions[1].score_full, 0.0f);

    // There is one image record per question, in list order. The first question of an optional
    // group carries the numbers of the whole group, and the later ones, 22 and 23 at indexes 2 and
    // 3, stay empty so that the group is counted once.
    ASSERT_EQ(h.images.size(), 7u);
    EXPECT_EQ(h.images[1].numbers, std::vector<int>({21, 22, 23}));
    EXPECT_TRUE(h.images[2].numbers.empty());
    EXPECT_TRUE(h.images[3].numbers.empty());
    EXPECT_EQ(h.images[1].count, 2);
    EXPECT_EQ(h.images[1].kind, 5);
    EXPECT_EQ(h.images[4].page_count, 2);  // the essay's areas over both pages
    EXPECT_EQ(h.images[5].numbers, std::vector<int>({30, 31}));
}

// The settings are written and the library attached before initParams runs, because that one call
// reads them and makes all the library calls. The status reset names both subjects, while the
// answer standard and the template follow for subject 7 only.
TEST_F(HandOverModel, InitParamsCallsTheLibraryInOrder)
{
    setSetting(settings::GLOBAL::server_url, "http://server");
    setSetting(settings::paperInfo::exam_id, "321");
    setSetting(settings::scanAnswerCard::uploadUrl, "http://upload");
    setSetting(settings::SESSIONID::user_id, "u9");
    setSetting(settings::scanAnswerCard::school_id, "s4");
    // The setting ends in a slash, yet the folder in the expected SetConfig call does not.
    setSetting(settings::GLOBAL::mubanPath, programFolder() + "/");
    SchemaModel model;
    FakeLogicLibrary library;
    model.setLogicLibrary(&library);
    model.getSubjects() = subjects;
    model.getSubjectSchemas() = schemas;
    model.getSubjectTimuInfos() = questionLists;
    model.initParams();

    const std::string program = programFolder().toStdString();
    EXPECT_EQ(
        library.calls,
        std::vector<std::string>({"SetConfig http://server,http://upload," + program + "," + program + "/wzq/s4/u9",
                                  "InitQuillet 321", "SetScanType 0", "ResetUploadingStatus 7 8",
                                  "SaveQuestionStd 321,7,123,0,123456", "LoadTemplate 7"}));
    // The school and user ids become folder names below wzq, and initParams creates the folders
    // itself.
    EXPECT_TRUE(QDir(programFolder() + "/wzq/s4/u9").exists());
    EXPECT_TRUE(QDir(programFolder() + "/OrvoMuban").exists());
    ASSERT_EQ(library.loadedPages.size(), 1u);
    EXPECT_EQ(library.loadedPages[0].size(), 2u);
    EXPECT_EQ(library.loadedPageCounts[0], 2);
    EXPECT_EQ(library.images.size(), 7u);
    const QString log = this->log();
    EXPECT_TRUE(log.contains("initParams\r\n"));
    EXPECT_TRUE(log.contains("1111_7/10000000.jpg\r\n"));
    EXPECT_TRUE(log.contains("load fail"));
    EXPECT_TRUE(log.contains("initParams over"));
}

// Since both ids are used as folder names, a value that is a dot name or contains a separator
// would lead to another folder. Such a value must stop initParams before the first library call
// and before a folder is created.
TEST_F(HandOverModel, IdsThatAreNoPlainNamesAreRefused)
{
    const char* schools[] = {"..", "a/b", "", "."};
    for (const char* school : schools) {
        SCOPED_TRACE(school);
        setSetting(settings::scanAnswerCard::school_id, school);
        setSetting(settings::SESSIONID::user_id, "u9");
        // A new model and library for each school id keep the recorded calls of one round out of
        // the next.
        SchemaModel model;
        FakeLogicLibrary library;
        model.setLogicLibrary(&library);
        model.initParams();
        EXPECT_TRUE(library.calls.empty());
        EXPECT_FALSE(QDir(programFolder() + "/wzq").exists());
    }
    // The school id is valid again, so only the user id can cause the refusal.
    setSetting(settings::scanAnswerCard::school_id, "s4");
    setSetting(settings::SESSIONID::user_id, "../../x");
    SchemaModel model;
    FakeLogicLibrary library;
    model.setLogicLibrary(&library);
    model.initParams();
    EXPECT_TRUE(library.calls.empty());
}

}  // namespace
