// Marks judged against the paper's own blank and mark levels: a question
// whose bubbles no rule settles is left unread, never read with a mark more
// or less.
#include "ink_levels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kArea = 1000;
constexpr int kPaper = 240;

// A measured bubble covering `share` of its area with ink of grey `grey`.
option_stats bubble(double share, int grey)
{
    option_stats o;
    o.area = kArea;
    o.dark_count = int(share * kArea);
    o.dark_ratio = double(o.dark_count) / kArea;
    o.dark_mean = o.dark_count > 0 ? grey : 255;
    return o;
}

const option_stats kBlank = bubble(0.2, 150);    // the printed outline and letter
const option_stats kFill = bubble(0.95, 50);     // a pencil fill
const option_stats kTick = bubble(0.45, 60);     // a pencil tick through the bubble
const option_stats kErased = bubble(0.8, 222);   // a rubbed-out fill: a light smudge all over
const option_stats kSmudged = bubble(0.3, 150);  // a blank bubble read as a mark

struct question {
    std::vector<option_stats> options;
    std::vector<bool> marks;  // as the mark decision left them
    bool multi = false;
};

// A paper of twelve four-option questions, each with one fill, then the
// questions given; its blank bubbles are `blanks` in turn.
option_table paper_with(const std::vector<question>& extra, const std::vector<option_stats>& blanks = {kBlank})
{
    std::vector<question> questions;
    size_t next = 0;
    auto blank = [&] { return blanks[next++ % blanks.size()]; };
    for (int q = 0; q < 12; ++q)
        questions.push_back({{blank(), kFill, blank(), blank()}, {false, true, false, false}, false});
    questions.insert(questions.end(), extra.begin(), extra.end());
    option_table table;
    table.reference = kPaper;
    for (size_t q = 0; q < questions.size(); ++q) {
        const int id = int(q) + 1;
        std::vector<int> indexes;
        for (const option_stats& o : questions[q].options) {
            table.make_room(1);
            table.entries[size_t(table.count)] = o;
            indexes.push_back(table.count++);
        }
        table.question_options[id] = indexes;
        table.question_marks[id] = questions[q].marks;
        table.question_multi[id] = questions[q].multi;
    }
    return table;
}

std::string marks_of(const option_table& table, int id)
{
    std::string s;
    for (bool m : table.question_marks.at(id))
        s += m ? 'X' : '-';
    return s;
}

}  // namespace

TEST(InkLevels, TheLevelsOfAPaperComeFromItsBlankAndMarkedBubbles)
{
    const option_table table = paper_with({});
    const ink_levels levels = measure_ink_levels(table);
    ASSERT_TRUE(levels.known);
    EXPECT_EQ(levels.paper_grey, kPaper);
    EXPECT_EQ(levels.mark_grey, 50);
    EXPECT_NEAR(levels.mark, 0.95, 1e-9);
    EXPECT_NEAR(levels.blank, 0.2 * (kPaper - 150) / double(kPaper - 50), 1e-9);
    EXPECT_GT(levels.doubt, levels.blank);
    EXPECT_GT(levels.firm, levels.doubt);
    EXPECT_EQ(judge_bubble(kBlank, levels), ink_verdict::blank);
    EXPECT_EQ(judge_bubble(kErased, levels), ink_verdict::blank);
    EXPECT_EQ(judge_bubble(kTick, levels), ink_verdict::doubtful);
    EXPECT_EQ(judge_bubble(kFill, levels), ink_verdict::marked);

    // Too few marks to measure: nothing is known, nothing is judged.
    option_table few;
    few.reference = kPaper;
    for (int q = 0; q < 2; ++q) {
        few.make_room(2);
        few.entries[size_t(few.count)] = kFill;
        few.entries[size_t(few.count + 1)] = kBlank;
        few.question_options[q + 1] = {few.count, few.count + 1};
        few.question_marks[q + 1] = {true, false};
        few.count += 2;
    }
    EXPECT_FALSE(measure_ink_levels(few).known);
}

TEST(InkLevels, QuestionsNoRuleSettlesAreLeftUnread)
{
    struct Case {
        const char* what;
        question q;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a tick beside a fill on a question of several answers",
         {{kFill, kTick, kBlank, kBlank}, {true, false, false, false}, true},
         "----"},
        {"a tick beside a fill on a single-answer question is a second mark, the fill the darker",
         {{kBlank, kBlank, kTick, kFill}, {false, false, false, true}, false},
         "---X"},
        {"a fill dropped beside another on a question of several answers",
         {{kFill, kBlank, kFill, kBlank}, {true, false, false, false}, true},
         "----"},
        {"a blank bubble read as the mark",
         {{kBlank, kSmudged, kBlank, kBlank}, {false, true, false, false}, false},
         "----"},
        {"an erasure beside a fill stays blank",
         {{kErased, kFill, kBlank, kBlank}, {false, true, false, false}, true},
         "-X--"},
        {"two fills on a single-answer question keep the darker, as ever",
         {{kFill, kBlank, bubble(0.95, 60), kBlank}, {true, false, false, false}, false},
         "X---"},
        {"two fills read on a question of several answers",
         {{kFill, kBlank, kFill, kBlank}, {true, false, true, false}, true},
         "X-X-"},
        {"a question left blank stays unread",
         {{kBlank, kTick, kBlank, kBlank}, {false, false, false, false}, false},
         "----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        option_table table = paper_with({c.q});
        const ink_levels levels = measure_ink_levels(table);
        ASSERT_TRUE(levels.known);
        leave_doubtful_questions_unread(table, levels, nullptr);
        EXPECT_EQ(marks_of(table, 13), c.expected);
        EXPECT_EQ(marks_of(table, 1), "-X--");  // the paper's plain questions keep their answers
    }
}

TEST(InkLevels, AFillAsPaleAsTheBlankBubblesBesideItDoesNotCount)
{
    // A crease lifts a whole row: its blank bubbles carry more ink than the
    // paper's others, and a bubble no darker than they stays blank.
    const option_stats lifted = bubble(0.42, 150);
    option_table table = paper_with({{{kFill, lifted, lifted, bubble(0.44, 150)}, {true, false, false, false}, true}});
    const ink_levels levels = measure_ink_levels(table);
    ASSERT_TRUE(levels.known);
    leave_doubtful_questions_unread(table, levels, nullptr);
    EXPECT_EQ(marks_of(table, 13), "X---");
}

TEST(InkLevels, APageThatLostItsPrintLeavesQuestionsOfSeveralAnswersUnread)
{
    // A 1-bit copy at a threshold darker than the print keeps no trace of the
    // blank bubbles' outlines, nor of a light mark beside firm ones.
    const option_stats gone = bubble(0.0, 255);
    struct Case {
        const char* what;
        option_stats blank;       // the paper's blank bubbles
        question q;               // question 13, as decided
        bool answers_may_vanish;  // choice questions, not optional bubbles
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"two fills on a question of several answers, print lost",
         gone,
         {{kFill, gone, kFill, gone}, {true, false, true, false}, true},
         true,
         "----"},
        {"one fill on a question of several answers, print lost",
         gone,
         {{gone, gone, kFill, gone}, {false, false, true, false}, true},
         true,
         "----"},
        {"a single-answer question, print lost",
         gone,
         {{gone, kFill, gone, gone}, {false, true, false, false}, false},
         true,
         "-X--"},
        {"optional bubbles, print lost",
         gone,
         {{kFill, gone, kFill, gone}, {true, false, true, false}, true},
         false,
         "X-X-"},
        {"two fills on a question of several answers, print shown",
         kBlank,
         {{kFill, kBlank, kFill, kBlank}, {true, false, true, false}, true},
         true,
         "X-X-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        option_table table = paper_with({c.q}, {c.blank});
        const ink_levels levels = measure_ink_levels(table);
        EXPECT_EQ(levels.print_lost, c.blank.dark_count == 0);
        leave_doubtful_questions_unread(table, levels, nullptr, c.answers_may_vanish);
        EXPECT_EQ(marks_of(table, 13), c.expected);
        EXPECT_EQ(marks_of(table, 1), "-X--");
    }

    // A few bubbles without print (a light patch of the page) are no lost print.
    option_table patchy = paper_with({{{kFill, gone, kFill, gone}, {true, false, true, false}, true}});
    const ink_levels levels = measure_ink_levels(patchy);
    EXPECT_FALSE(levels.print_lost);
    leave_doubtful_questions_unread(patchy, levels, nullptr, true);
    EXPECT_EQ(marks_of(patchy, 13), "X-X-");
}

TEST(InkLevels, InkMeasurablyAboveThePapersBlankBubblesBesideMarksIsUndecided)
{
    // Blank bubbles whose print covers 18 to 22 % of them; a faint fill as
    // grey as the print covers 35 %: far less ink than a mark, yet beyond
    // what this paper's blank bubbles ever show, in ink and in coverage.
    const std::vector<option_stats> even = {bubble(0.18, 150), bubble(0.19, 150), bubble(0.20, 150), bubble(0.21, 150),
                                            bubble(0.22, 150)};
    // The same print on a paper whose blank bubbles vary from 10 to 30 %.
    const std::vector<option_stats> uneven = {bubble(0.10, 150), bubble(0.15, 150), bubble(0.20, 150),
                                              bubble(0.25, 150), bubble(0.30, 150)};
    const option_stats faint = bubble(0.35, 150);
    struct Case {
        const char* what;
        std::vector<option_stats> blanks;
        question q;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a faint fill beside a fill on a question of several answers",
         even,
         {{kFill, faint, kBlank, kBlank}, {true, false, false, false}, true},
         "----"},
        {"a faint fill beside a fill on a single-answer question is a second mark, the fill the darker",
         even,
         {{kFill, faint, kBlank, kBlank}, {true, false, false, false}, false},
         "X---"},
        {"a faint fill beside two fills with one blank bubble beside it",
         even,
         {{kFill, faint, kFill, kBlank}, {true, false, true, false}, true},
         "----"},
        {"a faint fill within the spread of a paper's uneven blank bubbles",
         uneven,
         {{kFill, faint, kBlank, kBlank}, {true, false, false, false}, true},
         "X---"},
        {"an erasure's smudge covers its bubble but holds no ink",
         even,
         {{kFill, bubble(0.5, 228), kBlank, kBlank}, {true, false, false, false}, true},
         "X---"},
        {"a blank bubble at the edge of the paper's blank bubbles",
         even,
         {{kFill, bubble(0.22, 150), kBlank, kBlank}, {true, false, false, false}, true},
         "X---"},
        {"a faint fill no more than the blank bubbles beside it (a crease along the row)",
         even,
         {{kFill, faint, bubble(0.33, 150), bubble(0.34, 150)}, {true, false, false, false}, true},
         "X---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        option_table table = paper_with({c.q}, c.blanks);
        const ink_levels levels = measure_ink_levels(table);
        ASSERT_TRUE(levels.known);
        leave_doubtful_questions_unread(table, levels, nullptr, true);
        EXPECT_EQ(marks_of(table, 13), c.expected);
        EXPECT_EQ(marks_of(table, 1), "-X--");
    }
}

TEST(InkLevels, ABlankBubbleIsJudgedAgainstTheBlankBubblesPrintedAsItIs)
{
    // A clean sheet at 150 dpi, bubbles of 540 pixels with their letter
    // printed inside: every blank "B" holds a third more ink than a blank
    // "A", "C" or "D", so on a paper where most blank bubbles are alike the
    // "B"s lie many spreads above them. Rows: (dark pixels, their grey) of
    // options A to D, the marked ones first in `marks`.
    struct row {
        std::vector<std::pair<int, int>> options;
        std::vector<bool> marks;
        bool multi = false;
    };
    auto paper_of_rows = [](const std::vector<row>& rows) {
        option_table table;
        table.reference = 254;
        for (size_t q = 0; q < rows.size(); ++q) {
            std::vector<int> indexes;
            for (const auto& [dark, grey] : rows[q].options) {
                option_stats o;
                o.area = 540;
                o.dark_count = dark;
                o.dark_ratio = double(dark) / o.area;
                o.dark_mean = grey;
                table.make_room(1);
                table.entries[size_t(table.count)] = o;
                indexes.push_back(table.count++);
            }
            const int id = int(q) + 1;
            table.question_options[id] = indexes;
            table.question_marks[id] = rows[q].marks;
            table.question_multi[id] = rows[q].multi;
        }
        return table;
    };
    // The sheet's eight questions as read; question 3 takes several answers.
    const std::vector<row> clean = {
        {{{130, 184}, {170, 185}, {142, 188}, {390, 66}}, {false, false, false, true}},
        {{{132, 186}, {169, 184}, {138, 186}, {389, 68}}, {false, false, false, true}},
        {{{405, 64}, {176, 185}, {431, 69}, {137, 189}}, {true, false, true, false}, true},
        {{{131, 187}, {435, 69}, {136, 189}, {135, 188}}, {false, true, false, false}},
        {{{131, 185}, {434, 68}, {133, 183}, {136, 185}}, {false, true, false, false}},
        {{{128, 182}, {434, 69}, {123, 178}, {134, 185}}, {false, true, false, false}},
        {{{405, 67}, {139, 168}, {126, 183}, {121, 181}}, {true, false, false, false}},
        {{{97, 166}, {435, 71}, {102, 170}, {107, 175}}, {false, true, false, false}},
    };
    struct Case {
        const char* what;
        std::pair<int, int> b;  // option B of question 3
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a blank B as inky as the paper's other blank Bs", {176, 185}, "X-X-"},
        {"a faint fill over a B, as grey as the print, beyond the blank Bs", {227, 185}, "----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<row> rows = clean;
        rows[2].options[1] = c.b;
        option_table table = paper_of_rows(rows);
        const ink_levels levels = measure_ink_levels(table);
        ASSERT_TRUE(levels.known);
        leave_doubtful_questions_unread(table, levels, nullptr, true);
        EXPECT_EQ(marks_of(table, 3), c.expected);
        EXPECT_EQ(marks_of(table, 4), "-X--");
    }
}
