// Papers that used to be read as clean while something on them was wrong,
// through the engine's batch call: sheets fed crooked (keystone) with true /
// false rows near the page foot, a faint second mark on a multiple-answer
// question, the absent mark on an otherwise blank paper, true / false rows
// left blank or marked twice. Each paper must be read right, or leave the
// doubtful answer unread ("-1") so that the store's checks flag it; never a
// confident answer that differs from the paper.
#include "batch_support.h"
#include "engine_log.h"
#include "melvar_api.h"
#include "sheetgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using batch_support::scratch_folder;

struct drawn {
    std::string what;
    sheetgen::sheet_answers answers;
    sheetgen::scan_options scan;
    sheetgen::expected_reading expected;
};

struct batch_papers {
    std::vector<paper_result> papers;
};

int32_t keep_going(void*, const std::string*)
{
    return 0;
}

int32_t keep_paper(paper_result* result)
{
    static_cast<batch_papers*>(result->context)->papers.push_back(*result);
    return 0;
}

// A clean scan at `dpi` with the given skew, seeded noise and JPEG quality.
sheetgen::scan_options clean_scan(int dpi, double rotation)
{
    sheetgen::scan_options scan;
    scan.dpi = dpi;
    scan.rotation_degrees = rotation;
    scan.noise_sigma = 2.0;
    scan.blur_sigma = 0.4;
    scan.jpeg_quality = 85;
    return scan;
}

// Runs the papers (one page each) through one batch call and returns the
// readings in paper order.
std::vector<paper_result> read_batch(const std::vector<sheetgen::template_sheet>& sheets, std::vector<drawn>& papers,
                                     const scratch_folder& folder)
{
    std::vector<std::string> images;
    for (size_t k = 0; k < papers.size(); ++k) {
        drawn& d = papers[k];
        const sheetgen::scan_copy copy = sheetgen::make_scan(sheets[0], d.answers, d.scan, 500u + unsigned(k));
        d.expected = copy.expected;
        const std::string path = folder.str() + "/scaner_" + std::to_string(1000001 + k) + ".jpg";
        EXPECT_TRUE(sheetgen::write_scan(copy, path));
        images.push_back(path);
    }
    batch_papers state;
    api_processing_images(&state, batch_support::unique_batch_id(), folder.str() + "/output",
                          sheetgen::pages_of(sheets), images, keep_going, keep_paper);
    std::vector<paper_result> out(papers.size());
    for (const paper_result& r : state.papers)
        if (r.paper_number >= 1 && r.paper_number <= int(out.size()))
            out[size_t(r.paper_number - 1)] = r;
    return out;
}

// Every answer of the paper as expected; a multiple-answer question may come
// back unread instead (flagged), never with a mark more or less.
void expect_read_right(const drawn& d, const paper_result& r, bool unread_allowed)
{
    SCOPED_TRACE(d.what);
    ASSERT_EQ(r.status, PAPER_COMPLETE);
    EXPECT_EQ(r.absent, d.expected.absent);
    std::map<int, std::string> read;
    for (const choice_answer& a : r.choice_answers)
        read[a.question] = a.letters;
    for (const auto& [question, letters] : d.expected.choices) {
        const std::string got = read.count(question) ? read[question] : "?";
        if (unread_allowed && got == "-1")
            continue;
        EXPECT_EQ(got, letters) << "question " << question;
    }
    for (const auto& [question, value] : d.expected.judges) {
        const auto it = r.judge_answers.find(question);
        ASSERT_NE(it, r.judge_answers.end()) << "question " << question;
        EXPECT_EQ(it->second, value) << "question " << question;
    }
}

sheetgen::sheet_options long_sheet()
{
    // Sixty choice questions push the true / false row down to about 230 mm,
    // near the page foot, where a keystoned sheet drifts most.
    sheetgen::sheet_options options;
    options.choice_count = 60;
    options.multiple_answer = {5, 22, 47, 58};
    return options;
}

}  // namespace

TEST(SheetFaults, KeystonedSheetsAreReadWhereTheRegionsAreOnThePaper)
{
    scratch_folder folder("keystone");
    const std::vector<sheetgen::template_sheet> sheets = sheetgen::make_templates(long_sheet(), 1, folder.str());
    struct Case {
        const char* what;
        int dpi;
        double keystone, rotation;
    };
    const std::vector<Case> cases = {
        {"foot 1.5 % wider, 300 dpi", 300, 0.015, 0.0},
        {"foot 1.5 % narrower, 200 dpi", 200, -0.015, 1.0},
        {"foot 1.2 % wider, turned 3 degrees", 200, 0.012, -3.0},
        {"foot 1 % wider, 150 dpi", 150, 0.01, 2.0},
        {"foot 1.2 % wider, turned 5 degrees, shrunk 3 %", 200, 0.012, 5.0},
    };
    std::vector<drawn> papers;
    for (size_t k = 0; k < cases.size(); ++k) {
        drawn d;
        d.what = cases[k].what;
        d.answers = sheetgen::random_answers(sheets[0], 40u + unsigned(k));
        d.answers.handwriting = false;
        // Every true / false question answered: a drift to the other cell shows.
        for (int id : sheets[0].questions.judges)
            d.answers.judges[id] = (id + int(k)) % 2;
        d.scan = clean_scan(cases[k].dpi, cases[k].rotation);
        d.scan.keystone = cases[k].keystone;
        // Turned this far, a sheet scanned at full size loses its corners
        // (and their marks) past the scan's edge; fed a little slow, it keeps
        // them, while its marks lie beyond their search windows.
        if (std::abs(cases[k].rotation) > 4.0)
            d.scan.scale = 0.97;
        papers.push_back(d);
    }
    const std::vector<paper_result> read = read_batch(sheets, papers, folder);
    for (size_t k = 0; k < papers.size(); ++k)
        expect_read_right(papers[k], read[k], false);
}

TEST(SheetFaults, DoubtfulMarksAreLeftUnreadNeverReadAsAnotherAnswer)
{
    scratch_folder folder("faint");
    sheetgen::sheet_options options;
    options.multiple_answer = {2, 3, 6, 7, 10, 11, 14, 15};
    const std::vector<sheetgen::template_sheet> sheets = sheetgen::make_templates(options, 1, folder.str());
    const std::vector<int> judges = sheets[0].questions.judges;
    ASSERT_GE(judges.size(), 4u);
    std::vector<drawn> papers;

    // A faint pencil fill beside firm ones on every multiple-answer question.
    for (int k = 0; k < 3; ++k) {
        drawn d;
        d.what = "faint second mark " + std::to_string(k);
        d.answers = sheetgen::random_answers(sheets[0], 70u + unsigned(k));
        d.answers.handwriting = false;
        for (int id : options.multiple_answer) {
            d.answers.choices[id] = {0, 1, 3};
            d.answers.inks[{id, 1 + k % 2 * 2}] = sheetgen::ink::faint;
        }
        d.scan = clean_scan(k == 1 ? 300 : 200, 0.5 * k);
        papers.push_back(d);
    }
    // The absent mark filled on a blank paper, and blank papers without it,
    // on clean and grey, sharp and soft scans.
    struct absent_case {
        bool absent;
        sheetgen::ink ink;
        int dpi, paper_grey;
        double blur;
    };
    const std::vector<absent_case> absent_cases = {
        {true, sheetgen::ink::normal, 300, 255, 0.4},  {true, sheetgen::ink::heavy, 300, 255, 1.0},
        {true, sheetgen::ink::pen, 200, 255, 0.6},     {true, sheetgen::ink::normal, 150, 210, 0.8},
        {true, sheetgen::ink::heavy, 200, 200, 0.3},   {true, sheetgen::ink::light, 300, 255, 0.5},
        {false, sheetgen::ink::normal, 300, 255, 0.4}, {false, sheetgen::ink::normal, 150, 205, 0.8},
    };
    for (size_t k = 0; k < absent_cases.size(); ++k) {
        const absent_case& c = absent_cases[k];
        drawn d;
        d.what = std::string(c.absent ? "absent " : "blank, not absent ") + std::to_string(k);
        d.answers.absent = c.absent;
        d.answers.handwriting = false;
        d.answers.default_ink = c.ink;
        d.scan = clean_scan(c.dpi, 0.7 * double(k % 3));
        d.scan.paper_grey = c.paper_grey;
        d.scan.blur_sigma = c.blur;
        papers.push_back(d);
    }
    // True / false rows left blank, marked twice, or answered, side by side.
    for (int k = 0; k < 2; ++k) {
        drawn d;
        d.what = "true / false blank and double " + std::to_string(k);
        d.answers = sheetgen::random_answers(sheets[0], 90u + unsigned(k));
        d.answers.handwriting = false;
        d.answers.judges.clear();
        d.answers.judges[judges[0]] = 2;
        d.answers.judges[judges[1]] = 1;
        d.answers.judges[judges[3]] = 2;
        d.answers.judges[judges[4]] = 0;  // judges[2] blank
        d.scan = clean_scan(k == 0 ? 300 : 200, 1.0);
        papers.push_back(d);
    }
    const std::vector<paper_result> read = read_batch(sheets, papers, folder);
    for (size_t k = 0; k < papers.size(); ++k)
        expect_read_right(papers[k], read[k], true);
}

namespace {

// Every answer as filled in, or left unread: never a confident other answer
// (a letter or true / false value that differs, a mark more or less, the
// absent mark read where none is filled, a wrong digit).
void expect_no_confident_error(const std::string& what, const paper_result& r, const sheetgen::expected_reading& e)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(r.status, PAPER_COMPLETE);
    std::map<int, std::string> read;
    for (const choice_answer& a : r.choice_answers)
        read[a.question] = a.letters;
    for (const auto& [question, letters] : e.choices) {
        const std::string got = read.count(question) ? read[question] : "-1";
        if (got != "-1") {
            EXPECT_EQ(got, letters) << "question " << question;
        }
    }
    for (const auto& [question, value] : e.judges) {
        const auto it = r.judge_answers.find(question);
        if (it != r.judge_answers.end() && it->second != -1) {
            EXPECT_EQ(it->second, value) << "question " << question;
        }
    }
    if (!e.absent) {
        EXPECT_FALSE(r.absent);
    }
    for (size_t c = 0; c < e.exam_number.size() && c < r.exam_number.size(); ++c) {
        if (r.exam_number[c] != ' ') {
            EXPECT_EQ(r.exam_number[c], e.exam_number[c]) << "column " << c;
        }
    }
}

// Reads the degraded scans of (kind, paper) as the accuracy program draws
// them, one batch per kind, and checks each paper.
void read_worst_copies(const std::map<int, std::vector<int>>& papers_by_kind, const std::string& folder_name)
{
    scratch_folder folder(folder_name);
    for (const auto& [kind, papers] : papers_by_kind) {
        const std::string dir = folder.str() + "/kind_" + std::to_string(kind);
        std::filesystem::create_directories(dir);
        const std::vector<sheetgen::template_sheet> sheets =
            sheetgen::make_templates(sheetgen::degraded_template(kind), 1, dir);
        std::vector<std::string> images;
        std::vector<sheetgen::expected_reading> expected;
        for (int p : papers) {
            const unsigned seed = 70000u + unsigned(kind) * 1000u + unsigned(p);
            const sheetgen::scan_options scan = sheetgen::degraded_scan(sheetgen::degradation(kind), seed);
            const sheetgen::scan_copy copy =
                sheetgen::make_scan(sheets[0], sheetgen::degraded_answers(sheets[0], seed), scan, seed);
            images.push_back(dir + "/scaner_" + std::to_string(1000001 + images.size()) +
                             (scan.lossless ? ".png" : ".jpg"));
            ASSERT_TRUE(sheetgen::write_scan(copy, images.back()));
            expected.push_back(copy.expected);
        }
        batch_papers state;
        ASSERT_EQ(api_processing_images(&state, batch_support::unique_batch_id(), dir + "/output",
                                        sheetgen::pages_of(sheets), images, keep_going, keep_paper),
                  0);
        ASSERT_EQ(state.papers.size(), images.size());
        for (const paper_result& r : state.papers)
            expect_no_confident_error(std::string(sheetgen::degradation_name(sheetgen::degradation(kind))) +
                                          ", paper " + std::to_string(papers[size_t(r.paper_number - 1)] + 1),
                                      r, expected[size_t(r.paper_number - 1)]);
    }
}

}  // namespace

TEST(SheetFaults, DogEaredSheetsOnDarkBackingAreReadNotRefused)
{
    // A corner folded over a location mark (solid squares and L-shaped
    // marks), the scanner's dark backing around the sheet.
    read_worst_copies({{int(sheetgen::degradation::dog_eared), {1, 3, 6, 7, 8}}}, "dog_eared");
}

TEST(SheetFaults, WorstCopiesLeaveDoubtfulMarksUnreadNeverReadOtherwise)
{
    // Sheets on which faint fills, ticks and crosses beside firm marks, or
    // blank bubbles darkened by dither, were read as confident answers.
    read_worst_copies({{int(sheetgen::degradation::copied), {2, 4, 6, 11, 21, 24}},
                       {int(sheetgen::degradation::diffused), {6, 9, 11, 16, 19, 23}},
                       {int(sheetgen::degradation::mixed), {4, 6, 8, 15}}},
                      "worst_copies");
}

TEST(SheetFaults, AnotherSubjectsSheetIsRefusedAtItsMarks)
{
    // The same design for another subject prints its subject marks beyond
    // where the template's are looked for: refused before any feature stage.
    scratch_folder folder("other_subject");
    sheetgen::sheet_options mathematics;
    const std::vector<sheetgen::template_sheet> sheets = sheetgen::make_templates(mathematics, 1, folder.str());
    sheetgen::sheet_options physics;
    physics.subject = "Physics";
    const sheetgen::template_sheet other = sheetgen::make_template(physics);
    ASSERT_NE(other.page.subject_points[0].left, sheets[0].page.subject_points[0].left);
    std::vector<std::string> images;
    for (int k = 0; k < 2; ++k) {
        const sheetgen::scan_copy copy =
            sheetgen::make_scan(other, sheetgen::random_answers(other, 30u + unsigned(k)), clean_scan(200, k), 30u);
        images.push_back(folder.str() + "/scaner_" + std::to_string(1000001 + k) + ".jpg");
        ASSERT_TRUE(sheetgen::write_scan(copy, images.back()));
    }
    batch_papers state;
    ASSERT_EQ(api_processing_images(&state, batch_support::unique_batch_id(), folder.str() + "/output",
                                    sheetgen::pages_of(sheets), images, keep_going, keep_paper),
              0);
    ASSERT_EQ(state.papers.size(), 2u);
    for (const paper_result& r : state.papers)
        EXPECT_EQ(r.status, PAPER_PAGES_WRONG);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const std::vector<std::string> log =
        batch_support::read_log_messages(batch_log_path(&state, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    EXPECT_EQ(
        batch_support::count_prefixed(log, "affine_by_location_area -- > location marks fit, subject marks beside"), 2);
    EXPECT_EQ(batch_support::count_prefixed(log, "resize img total compair"), 0);
    EXPECT_EQ(batch_support::count_prefixed(log, "1.1 failed"), 0);
}
