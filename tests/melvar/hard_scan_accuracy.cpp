// The hard-scan mode of reading_accuracy: papers that are hard to read (grey
// copies of copies, blurred and dithered 150-dpi scans, exam-number columns
// printed on a grey band, 80-dpi scans) through the engine's batch call, and
// how often a question the student left blank comes back as an answer.
//
//   reading_accuracy --hard [papers per kind] [work folder] [--expect-clean] [--kind K]
//
// A blank read as an answer is the one mistake a teacher never sees: every
// other failure (a question or digit left unread, a paper refused) reaches the
// store's checks and becomes an exception. Reported per kind of scan: papers
// read (status 1) and refused, blank choice questions read as a letter, blank
// exam-number columns read as a digit, blank true-or-false questions read as
// a value, answers read wrongly and answers left unread. --expect-clean makes
// the program fail when a blank was read as an answer, or when a scan too
// coarse to read was not refused (the CI sample). READING_ACCURACY_VERBOSE=1
// lists every answer and digit read otherwise than filled in.
#include "melvar_api.h"
#include "sheet_check.h"
#include "sheetgen.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct scan_kind {
    const char* name;
    int digit_shading;  // template: grey band behind the exam-number columns
    int dpi;
    int paper_grey;
    int paper_mottle;
    double blur_sigma;
    bool dither;
    bool too_coarse;  // the scan cannot be read and must be refused
};

const scan_kind KINDS[] = {
    {"grey copy of a copy, 200 dpi", 255, 200, 200, 12, 0.4, false, false},
    {"grey copy of a copy, 150 dpi", 255, 150, 205, 10, 0.6, false, false},
    {"blurred, 150 dpi", 255, 150, 255, 0, 1.6, false, false},
    {"dithered 1-bit, 150 dpi", 255, 150, 255, 0, 0.5, true, false},
    {"shaded exam-number columns, 200 dpi", 200, 200, 255, 0, 0.3, false, false},
    {"shaded columns, grey copy, 150 dpi", 200, 150, 210, 8, 0.8, false, false},
    {"80 dpi", 255, 80, 255, 0, 0.3, false, true},
};

struct counts {
    int papers = 0, read = 0, refused = 0;
    long blank_choices = 0, blank_choice_read = 0;
    long marked_choices = 0, choice_wrong = 0, choice_unread = 0;
    long blank_columns = 0, blank_column_read = 0;
    long marked_columns = 0, column_wrong = 0, column_unread = 0;
    long blank_judges = 0, blank_judge_read = 0;
};

int32_t keep_going(void*, const std::string*)
{
    return 0;
}

struct batch_state {
    std::vector<paper_result> papers;
};

int32_t keep_paper(paper_result* result)
{
    static_cast<batch_state*>(result->context)->papers.push_back(*result);
    return 0;
}

// Random answers with many blanks: a third of the choice and true-or-false
// questions and three exam-number columns left empty, and a pen mark beside a
// full pencil fill on the multiple-answer questions.
sheetgen::sheet_answers blank_heavy_answers(const sheetgen::template_sheet& sheet, unsigned seed)
{
    sheetgen::sheet_answers answers = sheetgen::random_answers(sheet, seed);
    std::mt19937 rng(seed * 31u + 5u);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int id : sheet.questions.choices) {
        if (uniform(0, 2) == 0)
            answers.choices.erase(id);
    }
    for (int id : sheet.questions.judges) {
        if (uniform(0, 2) == 0)
            answers.judges.erase(id);
    }
    for (int k = 0; k < 3 && !answers.exam_number.empty(); ++k)
        answers.exam_number[static_cast<size_t>(uniform(0, static_cast<int>(answers.exam_number.size()) - 1))] = ' ';
    for (auto& [question, marked] : answers.choices) {
        if (sheet.options.multiple_answer.count(question) && marked.size() >= 2) {
            answers.inks[{question, marked[0]}] = sheetgen::ink::pen;
            answers.inks[{question, marked[1]}] = sheetgen::ink::light;
        }
    }
    return answers;
}

void print_share(FILE* out, const char* what, long n, long of)
{
    std::fprintf(out, "    %-44s %5ld of %5ld\n", what, n, of);
}

}  // namespace

int hard_scan_main(int argc, char** argv)
{
    int per_kind = 20;
    int only_kind = 0;  // 1-based; 0: every kind
    bool expect_clean = false;
    std::string work = (fs::temp_directory_path() / "reading_accuracy_hard").string();
    bool count_given = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--expect-clean")
            expect_clean = true;
        else if (arg == "--kind" && i + 1 < argc)
            only_kind = std::atoi(argv[++i]);
        else if (!count_given && !arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0]))) {
            per_kind = std::max(1, std::atoi(arg.c_str()));
            count_given = true;
        } else
            work = arg;
    }
    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) {
        std::fprintf(stderr, "reading_accuracy: cannot make %s\n", work.c_str());
        return 2;
    }
    // The engine traces to standard output; that goes to a file.
    std::fflush(stdout);
    FILE* report = stdout;
    const int console = dup(STDOUT_FILENO);
    const int trace = open((work + "/engine_console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (console >= 0 && trace >= 0) {
        report = fdopen(console, "w");
        dup2(trace, STDOUT_FILENO);
        close(trace);
    }

    const bool verbose = std::getenv("READING_ACCURACY_VERBOSE") != nullptr;
    const int kind_count = static_cast<int>(sizeof KINDS / sizeof KINDS[0]);
    std::vector<counts> tallies(static_cast<size_t>(kind_count));
    std::vector<int32_t> batch_results(static_cast<size_t>(kind_count), 0);
    // One batch per template (the kinds that share its shading), so that the
    // template is learnt once for all their papers.
    for (const int shading : {255, 200}) {
        const std::string folder = work + "/shading_" + std::to_string(shading);
        fs::remove_all(folder, ec);
        fs::create_directories(folder, ec);
        sheetgen::sheet_options options;
        options.multiple_answer = {3, 8, 14};
        options.digit_shading = shading;
        const std::vector<sheetgen::template_sheet> sheets = sheetgen::make_templates(options, 1, folder);

        std::vector<std::string> images;
        std::vector<sheetgen::expected_reading> expected;
        std::vector<int> kind_of;  // per paper
        for (int k = 0; k < kind_count; ++k) {
            const scan_kind& kind = KINDS[k];
            if (kind.digit_shading != shading || (only_kind > 0 && k + 1 != only_kind))
                continue;
            for (int p = 0; p < per_kind; ++p) {
                const unsigned seed = 9000u + static_cast<unsigned>((k + 1) * 1000 + p);
                sheetgen::scan_options scan = sheetgen::random_scan(seed, true);
                scan.dpi = kind.dpi;
                scan.paper_grey = kind.paper_grey;
                scan.paper_mottle = kind.paper_mottle;
                scan.blur_sigma = kind.blur_sigma;
                scan.dither = kind.dither;
                scan.noise_sigma = std::min(scan.noise_sigma, 4.0);
                scan.jpeg_quality = std::max(scan.jpeg_quality, 60);
                const sheetgen::scan_copy copy =
                    sheetgen::make_scan(sheets[0], blank_heavy_answers(sheets[0], seed), scan, seed);
                char name[32];
                std::snprintf(name, sizeof name, "scaner_%07zu.jpg", images.size() + 1);
                if (!sheetgen::write_scan(copy, folder + "/" + name))
                    return 2;
                images.push_back(folder + "/" + name);
                expected.push_back(copy.expected);
                kind_of.push_back(k);
            }
        }
        if (images.empty())
            continue;

        batch_state state;
        const int32_t rc = api_processing_images(&state, "hard" + std::to_string(shading), folder + "/output",
                                                 sheetgen::pages_of(sheets), images, keep_going, keep_paper);
        for (int k : kind_of)
            batch_results[static_cast<size_t>(k)] = rc;
        for (const paper_result& r : state.papers) {
            const size_t index = static_cast<size_t>(r.paper_number - 1);
            if (index >= expected.size())
                continue;
            const sheetgen::expected_reading& e = expected[index];
            counts& c = tallies[static_cast<size_t>(kind_of[index])];
            ++c.papers;
            if (r.status != PAPER_COMPLETE) {
                ++c.refused;
                continue;
            }
            ++c.read;
            std::map<int, std::string> read;
            for (const choice_answer& a : r.choice_answers)
                read[a.question] = a.letters;
            for (const auto& [question, letters] : e.choices) {
                const std::string got = read.count(question) ? read[question] : "-1";
                if (verbose && got != letters)
                    std::fprintf(report, "  %s, paper %d choice %d: read %s, expected %s\n", KINDS[kind_of[index]].name,
                                 r.paper_number, question, got.c_str(), letters.c_str());
                if (letters == "-1") {
                    ++c.blank_choices;
                    c.blank_choice_read += got != "-1";
                } else {
                    ++c.marked_choices;
                    if (got == "-1")
                        ++c.choice_unread;
                    else if (got != letters)
                        ++c.choice_wrong;
                }
            }
            for (size_t col = 0; col < e.exam_number.size(); ++col) {
                const char want = e.exam_number[col];
                const char got = col < r.exam_number.size() ? r.exam_number[col] : ' ';
                if (verbose && got != want)
                    std::fprintf(report, "  %s, paper %d exam-number column %zu: read '%c', expected '%c'\n",
                                 KINDS[kind_of[index]].name, r.paper_number, col, got, want);
                if (want == ' ') {
                    ++c.blank_columns;
                    c.blank_column_read += got != ' ';
                } else {
                    ++c.marked_columns;
                    if (got == ' ')
                        ++c.column_unread;
                    else if (got != want)
                        ++c.column_wrong;
                }
            }
            for (const auto& [question, value] : e.judges) {
                if (value != -1)
                    continue;
                ++c.blank_judges;
                const auto it = r.judge_answers.find(question);
                c.blank_judge_read += it != r.judge_answers.end() && it->second != -1;
            }
        }
        fs::remove_all(folder, ec);
    }

    bool clean = true;
    for (int k = 0; k < kind_count; ++k) {
        if (only_kind > 0 && k + 1 != only_kind)
            continue;
        const scan_kind& kind = KINDS[k];
        const counts& c = tallies[static_cast<size_t>(k)];
        std::fprintf(report, "%s: %d papers, batch call %d, read %d, refused %d\n", kind.name, c.papers,
                     batch_results[static_cast<size_t>(k)], c.read, c.refused);
        print_share(report, "blank choice questions read as a letter", c.blank_choice_read, c.blank_choices);
        print_share(report, "blank exam-number columns read as a digit", c.blank_column_read, c.blank_columns);
        print_share(report, "blank true-or-false questions read", c.blank_judge_read, c.blank_judges);
        print_share(report, "answered choice questions read wrongly", c.choice_wrong, c.marked_choices);
        print_share(report, "answered choice questions left unread", c.choice_unread, c.marked_choices);
        print_share(report, "written digits read wrongly", c.column_wrong, c.marked_columns);
        print_share(report, "written digits left unread", c.column_unread, c.marked_columns);
        if (c.blank_choice_read || c.blank_column_read || c.blank_judge_read || c.papers != per_kind)
            clean = false;
        if (kind.too_coarse && c.refused != c.papers)
            clean = false;
    }
    std::fflush(report);
    if (expect_clean && !clean) {
        std::fprintf(report, "a blank was read as an answer, or a coarse scan was read\n");
        return 1;
    }
    return 0;
}
