// The mark decision on bubbles drawn like scanned pencil marks, measured by
// the option statistics exactly as paper reading measures them.
#include "mark_decision.h"
#include "option_stats.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

enum class ink { blank, heavy, light, partial, erased, smudge };

constexpr int kPaper = 235;
constexpr int kBubbleW = 30, kBubbleH = 16, kStep = 45, kRowStep = 40, kLeft = 40, kTop = 40;

// A printed bubble: a grey outline and a grey letter, as answer sheets print
// their "[A]" brackets; then the student's ink drawn over it.
void draw_bubble(cv::Mat& img, const cv::Rect& r, int option, ink kind)
{
    cv::rectangle(img, r, cv::Scalar(150), 1, cv::LINE_8);
    const std::string letter(1, static_cast<char>('A' + option));
    cv::putText(img, letter, cv::Point(r.x + 11, r.y + 12), cv::FONT_HERSHEY_PLAIN, 0.8, cv::Scalar(175), 1,
                cv::LINE_8);
    const cv::Rect inner(r.x + 1, r.y + 1, r.width - 1, r.height - 1);
    switch (kind) {
    case ink::blank:
        break;
    case ink::heavy:
        cv::rectangle(img, inner, cv::Scalar(45), cv::FILLED);
        break;
    case ink::light:
        cv::rectangle(img, inner, cv::Scalar(150), cv::FILLED);
        break;
    case ink::partial:  // a quick stroke over half of the bubble
        cv::rectangle(img, cv::Rect(inner.x, inner.y + 3, inner.width * 3 / 5, inner.height - 6), cv::Scalar(60),
                      cv::FILLED);
        break;
    case ink::erased:  // rubbed out: a pale haze with a few specks left
        cv::rectangle(img, inner, cv::Scalar(214), cv::FILLED);
        for (int i = 0; i < inner.width; i += 6)
            img.at<uchar>(inner.y + inner.height / 2, inner.x + i) = 120;
        break;
    case ink::smudge:  // a thin stray line through the bubble
        cv::line(img, cv::Point(r.x, r.y + r.height / 2), cv::Point(r.x + r.width, r.y + r.height / 2), cv::Scalar(90),
                 2);
        break;
    }
}

struct question_case {
    const char* name;
    bool multi;
    std::vector<ink> options;
    std::string expected;  // marked letters joined by ","; empty for none
};

std::string letters_of(const std::vector<bool>& marks)
{
    std::string out;
    for (size_t i = 0; i < marks.size(); ++i) {
        if (!marks[i])
            continue;
        if (!out.empty())
            out += ",";
        out += static_cast<char>('A' + i);
    }
    return out;
}

// Draws every case as one question row of one sheet, padded with blank rows
// like the rest of a real sheet, reads the sheet as paper reading does and
// returns the decided letters per case.
// With `copy_gain` below 1 the sheet comes out as a copy of a copy: paper,
// print and ink all greyer by that factor.
std::vector<std::string> read_sheet(const std::vector<question_case>& cases, int blankRows, option_table& table,
                                    double copy_gain = 1.0)
{
    const int rows = static_cast<int>(cases.size()) + blankRows;
    cv::Mat img(kTop * 2 + rows * kRowStep, kLeft * 2 + 5 * kStep, CV_8UC1, cv::Scalar(kPaper));
    std::vector<cv::Rect> wholeBoxes;
    std::vector<std::vector<cv::Rect>> rects(rows);
    for (int q = 0; q < rows; ++q) {
        const int options = q < static_cast<int>(cases.size()) ? static_cast<int>(cases[q].options.size()) : 4;
        for (int o = 0; o < options; ++o) {
            const cv::Rect r(kLeft + o * kStep, kTop + q * kRowStep, kBubbleW, kBubbleH);
            draw_bubble(img, r, o, q < static_cast<int>(cases.size()) ? cases[q].options[o] : ink::blank);
            rects[q].push_back(r);
        }
        wholeBoxes.emplace_back(kLeft, kTop + q * kRowStep, (options - 1) * kStep + kBubbleW, kBubbleH);
    }
    img.convertTo(img, CV_8UC1, copy_gain);
    const int level = paper_level(img, true, wholeBoxes);
    table.reference = level;
    for (int q = 0; q < rows; ++q) {
        std::vector<int> indexes;
        for (const cv::Rect& r : rects[q]) {
            measure_option(img, r, level, table.entries[table.count]);
            indexes.push_back(table.count++);
        }
        table.question_options[q + 1] = indexes;
        table.question_multi[q + 1] = q < static_cast<int>(cases.size()) && cases[q].multi;
    }
    estimate_empty_level(table);
    decide_marks(table);
    std::vector<std::string> out;
    for (size_t q = 0; q < cases.size(); ++q)
        out.push_back(letters_of(table.question_marks.at(static_cast<int>(q) + 1)));
    return out;
}

}  // namespace

TEST(MarkDecision, MeasuredBubblesOfOneSheet)
{
    using k = ink;
    const std::vector<question_case> cases = {
        {"all blank", false, {k::blank, k::blank, k::blank, k::blank}, ""},
        {"one heavy mark", false, {k::blank, k::heavy, k::blank, k::blank}, "B"},
        {"one light but whole mark", false, {k::blank, k::blank, k::light, k::blank}, "C"},
        {"half-filled stroke", false, {k::partial, k::blank, k::blank, k::blank}, "A"},
        {"erased mark only", false, {k::blank, k::erased, k::blank, k::blank}, ""},
        {"erased then re-marked", false, {k::blank, k::erased, k::blank, k::heavy}, "D"},
        {"stray line is no mark", false, {k::blank, k::smudge, k::blank, k::blank}, ""},
        {"double mark, single answer keeps the fuller", false, {k::partial, k::blank, k::heavy, k::blank}, "C"},
        {"double heavy mark, single answer keeps the first", false, {k::heavy, k::blank, k::heavy, k::blank}, "A"},
        {"multiple answers", true, {k::heavy, k::blank, k::heavy, k::blank, k::heavy}, "A,C,E"},
        {"multiple answers drop a thin stroke", true, {k::heavy, k::smudge, k::heavy, k::blank}, "A,C"},
        {"multiple answers, none marked", true, {k::blank, k::blank, k::blank, k::blank}, ""},
        {"multiple answers, pen beside a whole pencil fill", true, {k::heavy, k::blank, k::light, k::blank}, "A,C"},
        {"multiple answers drop an erasure beside a mark", true, {k::heavy, k::erased, k::blank, k::heavy}, "A,D"},
    };
    // The same sheet as printed and as a copy of a copy (paper about 195):
    // the dark limit follows the paper, so grey paper is no ink.
    for (const double gain : {1.0, 195.0 / kPaper}) {
        SCOPED_TRACE(gain);
        option_table table;
        const std::vector<std::string> got = read_sheet(cases, 10, table, gain);
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(got[i], cases[i].expected);
        }
        // A single-answer question never carries more than one mark.
        for (size_t i = 0; i < cases.size(); ++i) {
            if (!cases[i].multi) {
                EXPECT_LE(got[i].size(), 1u) << cases[i].name;
            }
        }
    }
}

TEST(MarkDecision, BlankSheetUsesTheDefaultEmptyLevel)
{
    option_table table;
    const std::vector<question_case> cases = {{"blank", false, {ink::blank, ink::blank, ink::blank, ink::blank}, ""}};
    const std::vector<std::string> got = read_sheet(cases, 5, table);
    EXPECT_EQ(got[0], "");
    for (int i = 0; i < table.count; ++i)
        EXPECT_FLOAT_EQ(table.entries[i].empty_level, static_cast<float>(0.35 * table.entries[i].area));
}

namespace {
option_stats stats(int dark, int area, int edges = 0, int tail = 0, int mean = 60, double contrast = 1.0)
{
    option_stats s;
    s.dark_count = dark;
    s.area = area;
    s.edge_count = edges;
    s.light_tail = tail;
    s.dark_mean = mean;
    s.contrast = contrast;
    s.empty_level = static_cast<float>(0.2 * area);
    return s;
}

std::vector<bool> decide(const std::vector<option_stats>& options, bool multi)
{
    option_table table;
    std::vector<int> idx;
    for (const option_stats& s : options) {
        table.entries[table.count] = s;
        idx.push_back(table.count++);
    }
    table.question_options[7] = idx;
    table.question_multi[7] = multi;
    decide_marks(table);
    return table.question_marks.at(7);
}
}  // namespace

// Rule edges that drawn bubbles do not hit reliably.
TEST(MarkDecision, RuleEdges)
{
    // Faint: passes the blank rules, not above 0.3 of the area and within 0.2
    // of the area of the darkest option: class 1, reported unmarked.
    EXPECT_EQ(letters_of(decide({stats(140, 500), stats(145, 500), stats(150, 500)}, false)), "");
    // Single answer, two marks: the greater dark_count - light_tail wins.
    EXPECT_EQ(letters_of(decide({stats(400, 500, 0, 100), stats(380, 500, 0, 10), stats(50, 500)}, false)), "B");
    // Multiple answers: a mark whose mean is more than 50 levels lighter than
    // the darkest mark is dropped when it is a haze near the paper's grey,
    // not when it is a firm fill clearly darker than the paper.
    EXPECT_EQ(letters_of(decide({stats(400, 500, 0, 0, 40), stats(400, 500, 0, 0, 210), stats(50, 500)}, true)), "A");
    EXPECT_EQ(letters_of(decide({stats(400, 500, 0, 0, 40), stats(400, 500, 0, 0, 95), stats(50, 500)}, true)), "A,B");
    // A bubble whose ink lies all in the faint band just under the dark limit
    // (blurred print of a blank bubble) is no mark, however it compares.
    EXPECT_EQ(letters_of(decide({stats(300, 500, 0, 290, 180), stats(40, 500), stats(40, 500)}, false)), "");
    // More than 64 options: only the first 64 are judged and reported.
    std::vector<option_stats> many(70, stats(10, 500));
    many[66] = stats(480, 500);
    const std::vector<bool> marks = decide(many, false);
    EXPECT_EQ(marks.size(), 64u);
    EXPECT_EQ(letters_of(marks), "");
}

TEST(MarkDecision, TableWithNoBlankBubbleIsUnreliable)
{
    // Every bubble of a sheet mostly dark (a scan far too dark): no unmarked
    // level can be told. A few bubbles may all be marked; many cannot.
    option_table many, few;
    for (option_table* t : {&many, &few}) {
        const int n = t == &many ? 12 : 2;
        for (int i = 0; i < n; ++i)
            t->entries[t->count++] = stats(420 + i, 500);
        for (int i = 0; i < n; ++i)
            t->entries[i].dark_ratio = t->entries[i].dark_count / 500.0;
        estimate_empty_level(*t);
    }
    EXPECT_TRUE(many.unreliable);
    EXPECT_NEAR(many.lightest_ratio, 0.84, 1e-9);
    EXPECT_FALSE(few.unreliable);
}

TEST(OptionStats, MeasurementLimitsAndEdges)
{
    cv::Mat img(40, 60, CV_8UC1, cv::Scalar(250));
    option_stats s;
    // All lighter than the limit: no dark pixels.
    measure_option(img, cv::Rect(5, 5, 10, 10), 250, s);
    EXPECT_EQ(s.dark_count, 0);
    EXPECT_EQ(s.dark_mean, 255);
    EXPECT_EQ(s.contrast, 0.0);
    EXPECT_EQ(s.area, 121);  // one column and one row past the rectangle

    // The dark limit follows the paper level: 210 is dark on bright paper
    // (limit 220) but not at the floor limit of 200.
    img(cv::Rect(20, 5, 11, 11)).setTo(210);
    measure_option(img, cv::Rect(20, 5, 10, 10), 250, s);
    EXPECT_EQ(s.dark_count, 121);
    EXPECT_EQ(s.dark_mean, 210);
    measure_option(img, cv::Rect(20, 5, 10, 10), 0, s);
    EXPECT_EQ(s.dark_count, 0);
    measure_option(img, cv::Rect(20, 5, 10, 10), 254, s);  // limit 224
    EXPECT_EQ(s.dark_count, 121);
    // Grey paper (a copy of a copy, level 200) takes the limit down to 170:
    // the paper's own grey is no ink.
    img(cv::Rect(20, 5, 11, 11)).setTo(190);
    measure_option(img, cv::Rect(20, 5, 10, 10), 200, s);
    EXPECT_EQ(s.dark_count, 0);

    // A bubble at the bottom-right corner is measured on the pixels inside the
    // image only; one partly outside likewise; one wholly outside has no area.
    img.setTo(40);
    measure_option(img, cv::Rect(50, 30, 10, 10), 250, s);
    EXPECT_EQ(s.area, 100);
    EXPECT_EQ(s.dark_count, 100);
    EXPECT_DOUBLE_EQ(s.dark_ratio, 1.0);
    measure_option(img, cv::Rect(55, -5, 10, 10), 250, s);
    EXPECT_EQ(s.area, 5 * 6);
    measure_option(img, cv::Rect(80, 50, 10, 10), 250, s);
    EXPECT_EQ(s.area, 0);
    EXPECT_EQ(s.dark_ratio, 0.0);
}

TEST(OptionStats, RimPixelsCountedAsByTheirNeighbourhoods)
{
    // Each grey pixel of the rectangle searched for a neighbour, within two
    // pixels and inside the image, more than 70 darker.
    const auto by_search = [](const cv::Mat& img, const cv::Rect& rect, int limit) {
        int edges = 0;
        for (int r = std::max(rect.y, 0); r <= std::min(rect.y + rect.height - 1, img.rows - 1); ++r)
            for (int c = std::max(rect.x, 0); c <= std::min(rect.x + rect.width - 1, img.cols - 1); ++c) {
                const int p = img.at<uchar>(r, c);
                if (p <= 128 || p >= limit)
                    continue;
                bool found = false;
                for (int rr = std::max(r - 2, 0); rr <= std::min(r + 2, img.rows - 1); ++rr)
                    for (int cc = std::max(c - 2, 0); cc <= std::min(c + 2, img.cols - 1); ++cc)
                        found = found || img.at<uchar>(rr, cc) < p - 70;
                edges += found;
            }
        return edges;
    };
    cv::RNG rng(5);
    for (int round = 0; round < 200; ++round) {
        cv::Mat img(rng.uniform(1, 40), rng.uniform(1, 40), CV_8UC1);
        rng.fill(img, cv::RNG::UNIFORM, 0, 256);
        // Rectangles inside, on every edge, past it and wholly off the image.
        const cv::Rect rect(rng.uniform(-6, img.cols + 3), rng.uniform(-6, img.rows + 3), rng.uniform(0, 30),
                            rng.uniform(0, 30));
        const int level = rng.uniform(0, 256);
        option_stats s;
        measure_option(img, rect, level, s);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << img.size() << ", " << rect);
        EXPECT_EQ(by_search(img, rect, level > 160 ? level - 30 : 200), s.edge_count);
    }
}

TEST(OptionStats, PaperLevel)
{
    EXPECT_EQ(paper_level(cv::Mat(), true, {cv::Rect(0, 0, 5, 5)}), 254);
    cv::Mat img(40, 60, CV_8UC1, cv::Scalar(230));
    EXPECT_EQ(paper_level(img, true, {}), 254);
    img(cv::Rect(10, 10, 20, 10)).setTo(50);
    EXPECT_EQ(paper_level(img, true, {cv::Rect(10, 12, 20, 6)}), 230);
    EXPECT_EQ(paper_level(img, false, {cv::Rect(10, 12, 20, 6)}), 230);
    // Rectangles that reach past the image sample the nearest rows and columns.
    EXPECT_EQ(paper_level(img, true, {cv::Rect(50, 35, 30, 30)}), 230);
    // Nothing brighter than 160 beside the bubble: no paper level.
    img.setTo(100);
    EXPECT_EQ(paper_level(img, true, {cv::Rect(10, 12, 20, 6)}), 0);
}
