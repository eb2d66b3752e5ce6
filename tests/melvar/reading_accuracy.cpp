// Reads generated answer sheets with known answers through single_papers_ocr
// and reports the share of bubbles decided correctly, per family of bubbles
// and per kind of ink.
//
// The scans are not moved, turned or scaled against the template (no page
// alignment runs here), but they vary in resolution, noise, blur, JPEG
// quality and the way each bubble is marked (normal, light, heavy, partial,
// erased, double marks).
//
//   reading_accuracy [sheets] [work folder]
//
// `reading_accuracy --batch ...` measures the reading after alignment through
// the engine's batch call instead (see batch_accuracy.cpp), and
// `reading_accuracy --hard ...` the blanks read as answers on hard scans (see
// hard_scan_accuracy.cpp), and `reading_accuracy --degraded ...` answers,
// true / false, absent marks and silent papers on the worst copies (see
// degraded_accuracy.cpp).
//
// READING_ACCURACY_VERBOSE=1 lists every choice question read wrongly.
//
// With "debug.txt" beside the program, the annotated page of every sheet is
// written to <work folder>/analysis/.
#include "engine_helpers.h"
#include "paper_reading.h"
#include "sheet_check.h"
#include "sheetgen.h"
#include "template_layout.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using sheet_check::ink_name;
using sheet_check::positions_of;

// Running count of right decisions. The same type serves single bubbles and whole-sheet facts:
// examNumbers and barCodes add at most one entry per sheet.
struct tally {
    long bubbles = 0;
    long correct = 0;
    void add(bool ok)
    {
        ++bubbles;
        correct += ok ? 1 : 0;
    }
    // An empty tally gives 1.0 instead of dividing by zero, so read the share together with the
    // bubble count printed beside it.
    double share() const { return bubbles ? static_cast<double>(correct) / bubbles : 1.0; }
};

// Ink a choice bubble was drawn with: an erasure wins over an ink set for that bubble, which wins
// over the sheet's default. An unmarked bubble also gets the default back, so callers must check
// separately whether anything was drawn there.
sheetgen::ink ink_at(const sheetgen::sheet_answers& a, int q, int pos)
{
    if (a.erasures.count({q, pos}))
        return sheetgen::ink::erased;
    auto it = a.inks.find({q, pos});
    return it == a.inks.end() ? a.default_ink : it->second;
}

}  // namespace

int batch_accuracy_main(int argc, char** argv);
int hard_scan_main(int argc, char** argv);
int degraded_main(int argc, char** argv);

int main(int argc, char** argv)
{
    // The mode words have to be tested before argv[1] is taken as a sheet count, since atoi would
    // turn "--batch" into 0 and the run would go on with one sheet.
    if (argc > 1 && std::string(argv[1]) == "--batch")
        return batch_accuracy_main(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--hard")
        return hard_scan_main(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--degraded")
        return degraded_main(argc, argv);
    // Text or a count below 1 becomes one sheet. The layout and resolution choices below repeat
    // every six sheets, so the default of 24 covers each combination four times.
    const int sheets = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
    const bool verbose = std::getenv("READING_ACCURACY_VERBOSE") != nullptr;
    const std::string work = argc > 2 ? argv[2] : (fs::temp_directory_path() / "reading_accuracy").string();
    // The work folder is deleted with all its contents before the run, so a folder passed as the
    // second argument must hold nothing worth keeping.
    fs::remove_all(work);
    fs::create_directories(work + "/analysis");

    std::map<std::string, tally> byFamily, byInk;
    tally all, barCodes, examNumbers;
    int papers = 0;

    for (int i = 0; i < sheets; ++i) {
        // The seed depends on the sheet's index alone, so sheet 5 uses 1005 however many sheets
        // are asked for. All draws of a sheet come from one generator in sequence: adding or
        // moving a uniform() call changes the values drawn after it on that sheet.
        const unsigned seed = 1000u + static_cast<unsigned>(i);
        std::mt19937 rng(seed);
        auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

        sheetgen::sheet_options options;
        options.image_path = work + "/template_" + std::to_string(i) + ".png";
        options.grouped_optional = i % 2 == 1;
        options.options_per_choice = i % 3 == 2 ? 5 : 4;
        // These questions may rightly have several answers, so the double marks below leave them
        // out.
        options.multiple_answer = {3, 8, 14};
        sheetgen::template_sheet sheet = sheetgen::make_template(options);

        sheetgen::sheet_answers answers = sheetgen::random_answers(sheet, seed);
        const sheetgen::ink inks[] = {sheetgen::ink::normal, sheetgen::ink::light, sheetgen::ink::heavy,
                                      sheetgen::ink::partial};
        for (auto& c : answers.choices) {
            for (int pos : c.second)
                answers.inks[{c.first, pos}] = inks[uniform(0, 3)];
            // One question in ten gets an erasure. Its position is drawn freely and may fall on an
            // answered bubble, which ink_at then reports as erased.
            if (uniform(0, 9) == 0)  // a rubbed-out second thought
                answers.erasures.insert({c.first, uniform(0, options.options_per_choice - 1)});
            // The one-in-fifteen draw comes first in the condition, so it is used up for the
            // multiple-answer questions too.
            if (uniform(0, 14) == 0 && !options.multiple_answer.count(c.first)) {  // a double mark
                const int extra = uniform(0, options.options_per_choice - 1);
                if (std::find(c.second.begin(), c.second.end(), extra) == c.second.end()) {
                    // The extra mark is added before front() is taken, so the list can't be empty
                    // there. The first answer becomes heavy and the extra one light. If the extra
                    // position was already an answer, no double mark is made.
                    c.second.push_back(extra);
                    answers.inks[{c.first, extra}] = sheetgen::ink::light;
                    answers.inks[{c.first, c.second.front()}] = sheetgen::ink::heavy;
                }
            }
        }
        answers.absent = uniform(0, 4) == 0;
        // One sheet in four has one digit column left blank. The index runs from 0 to 7, so the
        // generated exam number must have at least eight characters.
        if (uniform(0, 3) == 0)
            answers.exam_number[static_cast<size_t>(uniform(0, 7))] = ' ';

        sheetgen::scan_options scan;
        const int dpis[] = {150, 200, 300};
        // This uses the same i % 3 as options_per_choice, so the five-option sheets are the 300
        // dpi ones and the four-option sheets are at 150 or 200.
        scan.dpi = dpis[i % 3];
        scan.noise_sigma = uniform(0, 8);
        scan.blur_sigma = uniform(0, 10) / 10.0;
        scan.jpeg_quality = uniform(50, 95);
        const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, answers, scan, seed);
        // Scoring goes by the expected reading that make_scan returns, not by the marks in
        // answers; those serve to sort bubbles by ink and to explain misreadings.
        const sheetgen::expected_reading& e = copy.expected;

        // The batch's template analysis, as the batch call runs it.
        std::vector<template_page> pages{sheet.page};
        // Works on a copy of the sheet's page, with the template image's size as the base of the
        // relative values.
        pages[0].normalise(sheet.image.cols, sheet.image.rows);
        template_layout layout;
        relative_rect area;
        // A sheet that fails here or in the parsing below is skipped before papers is raised and
        // before any tally, so it lowers no share; it shows as a message and a smaller paper
        // count.
        if (analysis_if_have_zxt(nullptr, pages, area, layout.option_groups) != 0) {
            std::fprintf(stderr, "sheet %d: template pre-analysis failed\n", i);
            continue;
        }
        cv::Mat templ = cv::imread(options.image_path, cv::IMREAD_GRAYSCALE);
        std::vector<cv::Rect> regions, points, areas;
        std::vector<int32_t> codes;
        if (analysis_mb_box(0, pages[0], templ, regions, codes, points, areas, layout, nullptr) != 0) {
            std::fprintf(stderr, "sheet %d: template parsing failed\n", i);
            continue;
        }

        cv::Mat grey;
        if (copy.image.channels() == 3)
            cv::cvtColor(copy.image, grey, cv::COLOR_BGR2GRAY);
        else
            grey = copy.image;
        const std::string folder = work + "/" + std::to_string(i + 1) + "/";
        fs::create_directories(folder);
        paper_result result;
        result.paper_folder = folder;
        result.paper_number = i + 1;
        result.add_page(work + "/scan_" + std::to_string(i) + ".jpg",
                        work + "/analysis/scan_" + std::to_string(i) + "_01.jpg", 1, 0, 0);
        // The page must be added first, because the status is worked out from the paper's page
        // lists. Page number 1 with subject check 0 makes a complete paper for this one-page
        // template.
        result.status = result.check_status(pages);
        single_papers_ocr({grey}, {0}, result, pages, layout, work + "/compress");
        ++papers;

        std::map<int, std::string> readChoices;
        for (const choice_answer& c : result.choice_answers)
            readChoices.emplace(c.question, c.letters);
        // Goes through the expected questions, so one the engine gave no answer for is still
        // scored, with "-1" as its text.
        for (const auto& q : e.choices) {
            const std::set<int> want = positions_of(q.second);
            const std::string gotText = readChoices.count(q.first) ? readChoices[q.first] : "-1";
            const std::set<int> got = positions_of(gotText);
            if (verbose && want != got) {
                std::string drawn;
                // Lists the ink of each option, with a star on those marked or erased. Without a
                // star the ink named is not one that was drawn.
                for (int pos = 0; pos < options.options_per_choice; ++pos)
                    drawn += std::string(" ") + static_cast<char>('A' + pos) + ":" +
                        ink_name(ink_at(answers, q.first, pos)) +
                        ((answers.choices.count(q.first) &&
                          std::count(answers.choices[q.first].begin(), answers.choices[q.first].end(), pos)) ||
                                 answers.erasures.count({q.first, pos})
                             ? "*"
                             : "");
                std::printf("sheet %d (%d dpi) question %d: expected %s, read %s;%s\n", i, scan.dpi, q.first,
                            q.second.c_str(), gotText.c_str(), drawn.c_str());
            }
            // Each option is scored by itself. With four options, A expected and B read gives two
            // wrong bubbles (A and B) and two right ones (C and D).
            for (int pos = 0; pos < options.options_per_choice; ++pos) {
                const bool ok = want.count(pos) == got.count(pos);
                byFamily["choice"].add(ok);
                all.add(ok);
                auto it = answers.choices.find(q.first);
                const bool drawn = (it != answers.choices.end() &&
                                    std::find(it->second.begin(), it->second.end(), pos) != it->second.end()) ||
                    answers.erasures.count({q.first, pos});
                byInk[drawn ? ink_name(ink_at(answers, q.first, pos)) : "blank"].add(ok);
            }
        }
        for (const auto& j : e.judges) {
            auto it = result.judge_answers.find(j.first);
            const int got = it == result.judge_answers.end() ? -1 : it->second;
            // Position 0 stands for the value 1 and position 1 for the value 0. If 1 is expected,
            // no answer (-1) gets one of the two bubbles wrong, while reading 0 gets both wrong.
            for (int pos = 0; pos < 2; ++pos) {
                const bool ok = (j.second == 1 - pos) == (got == 1 - pos);
                byFamily["judge"].add(ok);
                all.add(ok);
            }
        }
        for (size_t c = 0; c < e.exam_number.size(); ++c) {
            const char got = c < result.exam_number.size() ? result.exam_number[c] : ' ';
            // Ten bubbles per digit column: a 4 read as 7 costs two of them. A blank expected and
            // read as blank matches no digit on either side, so all ten count as right.
            for (int d = 0; d < 10; ++d) {
                const bool ok = (e.exam_number[c] == '0' + d) == (got == '0' + d);
                byFamily["exam number"].add(ok);
                all.add(ok);
            }
        }
        examNumbers.add(result.exam_number == e.exam_number);
        {
            const bool ok = result.absent == e.absent;
            byFamily["absent"].add(ok);
            all.add(ok);
        }
        for (const auto& o : e.optional) {
            auto it = result.optional_answers.find(o.first);
            // An entry counts as chosen from a mark of 65 upwards; 64 is scored like no entry at
            // all.
            const bool got = it != result.optional_answers.end() && it->second.mark >= 65;
            const bool ok = got == o.second;
            byFamily[options.grouped_optional ? "optional (grouped)" : "optional"].add(ok);
            all.add(ok);
        }
        // Sheets with no bar code expected are left out, so this total can be lower than the
        // number of papers.
        if (!e.bar_code.empty())
            barCodes.add(result.bar_code == e.bar_code);
    }

    // The resolutions and the JPEG range are fixed text here and must be changed together with the
    // scan options above.
    std::printf("papers read: %d (undistorted scans at 150/200/300 dpi, noise, blur, JPEG 50..95)\n", papers);
    std::printf("bubbles decided correctly: %ld of %ld = %.4f\n", all.correct, all.bubbles, all.share());
    for (const auto& f : byFamily)
        std::printf("  %-20s %6ld of %6ld = %.4f\n", f.first.c_str(), f.second.correct, f.second.bubbles,
                    f.second.share());
    // These groups split the choice family alone, so their bubble counts add up to its total.
    std::printf("choice bubbles by ink:\n");
    for (const auto& k : byInk)
        std::printf("  %-20s %6ld of %6ld = %.4f\n", k.first.c_str(), k.second.correct, k.second.bubbles,
                    k.second.share());
    std::printf("exam numbers read whole: %ld of %ld\n", examNumbers.correct, examNumbers.bubbles);
    std::printf("bar codes read: %ld of %ld\n", barCodes.correct, barCodes.bubbles);
    // The shares don't affect the exit code; the result of the run is the printed report.
    return 0;
}
