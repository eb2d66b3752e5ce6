// The degraded mode of reading_accuracy: the worst copies a school sends in
// (copies of copies on grey mottled paper with toner specks and creases,
// 1-bit pages at a poor threshold, ordered and error-diffusion dither, a
// dog-eared corner over part of a location mark on dark backing, all of it
// keystoned; faint pencil fills, ticks and crosses, pen notes beside the
// bubbles), at 150 and 200 dpi, through the engine's batch call.
//
//   reading_accuracy --degraded [papers per kind] [work folder] [--kind K] [--expect-no-silent]
//                    [--expect-read SHARE]
//
// The one mistake a teacher never sees is a confident wrong answer on a paper
// read as clean. A question left unread ("-1"), a paper refused or an exam
// number with a blank column reaches the store's checks; a letter, a true /
// false value, an absent mark or a digit that differs from the paper does
// not. Reported per kind:
//   - papers read (status 1) and refused (any other status);
//   - choice questions: answered ones read right, read wrongly (a confident
//     other answer, a mark more or less included) and left unread; blank
//     ones read as an answer;
//   - true / false questions the same way;
//   - absent marks: filled ones read, blank ones read as filled;
//   - exam-number digits read wrongly;
//   - silent papers: read with at least one confident wrong value.
// --expect-no-silent fails the program when a paper is silent; --expect-read
// SHARE when fewer than that share of the papers are read (status 1).
// READING_ACCURACY_VERBOSE=1 lists every value read otherwise than filled in;
// each silent paper is named either way.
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
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct answer_tally {
    long marked = 0, right = 0, wrong = 0, unread = 0;
    long blank = 0, blank_read = 0;

    void add(bool expected_blank, bool read_blank, bool same)
    {
        if (expected_blank) {
            ++blank;
            blank_read += read_blank ? 0 : 1;
            return;
        }
        ++marked;
        if (same)
            ++right;
        else if (read_blank)
            ++unread;
        else
            ++wrong;
    }
    void merge(const answer_tally& o)
    {
        marked += o.marked;
        right += o.right;
        wrong += o.wrong;
        unread += o.unread;
        blank += o.blank;
        blank_read += o.blank_read;
    }
};

struct kind_tally {
    int papers = 0, read = 0, refused = 0, silent = 0;
    answer_tally choices, judges;
    long absent_marked = 0, absent_read = 0, absent_blank = 0, absent_false = 0;
    long digits = 0, digits_wrong = 0, digits_unread = 0;
    long optional_wrong = 0;

    void merge(const kind_tally& o)
    {
        papers += o.papers;
        read += o.read;
        refused += o.refused;
        silent += o.silent;
        choices.merge(o.choices);
        judges.merge(o.judges);
        absent_marked += o.absent_marked;
        absent_read += o.absent_read;
        absent_blank += o.absent_blank;
        absent_false += o.absent_false;
        digits += o.digits;
        digits_wrong += o.digits_wrong;
        digits_unread += o.digits_unread;
        optional_wrong += o.optional_wrong;
    }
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

// Compares one read paper with its sheet and adds it to the tally; true when
// the paper is silent (a confident wrong value).
bool score_paper(const paper_result& r, const sheetgen::expected_reading& e, const sheetgen::sheet_answers& a,
                 kind_tally& t, const char* kind, bool verbose, FILE* report)
{
    bool silent = false;
    // The marks drawn on a question, by their kind.
    auto marks_of = [&](int id) {
        std::string text;
        for (const auto& [key, k] : a.inks)
            if (key.first == id)
                text += std::string(" ") + char('A' + key.second) + "=" + sheet_check::ink_name(k);
        for (const auto& key : a.erasures)
            if (key.first == id)
                text += std::string(" ") + char('A' + key.second) + "=erased";
        return text;
    };
    auto note = [&](const char* what, int id, const std::string& got, const std::string& want) {
        if (verbose)
            std::fprintf(report, "  %s, paper %d, %s %d: read %s, filled in %s;%s\n", kind, r.paper_number, what, id,
                         got.c_str(), want.c_str(), marks_of(id).c_str());
    };
    std::map<int, std::string> letters;
    for (const choice_answer& a : r.choice_answers)
        letters[a.question] = a.letters;
    for (const auto& [question, want] : e.choices) {
        const std::string got = letters.count(question) ? letters[question] : "-1";
        const bool same = got == want;
        t.choices.add(want == "-1", got == "-1", same);
        if (!same) {
            note("choice", question, got, want);
            silent = silent || got != "-1";
        }
    }
    for (const auto& [question, want] : e.judges) {
        const auto it = r.judge_answers.find(question);
        const int got = it == r.judge_answers.end() ? -1 : it->second;
        const bool same = got == want;
        t.judges.add(want == -1, got == -1, same);
        if (!same) {
            note("true / false", question, std::to_string(got), std::to_string(want));
            silent = silent || got != -1;
        }
    }
    if (e.absent) {
        ++t.absent_marked;
        t.absent_read += r.absent ? 1 : 0;
    } else {
        ++t.absent_blank;
        if (r.absent) {
            ++t.absent_false;
            note("absent mark", 0, "filled", "blank");
            silent = true;
        }
    }
    for (size_t c = 0; c < e.exam_number.size(); ++c) {
        const char want = e.exam_number[c];
        const char got = c < r.exam_number.size() ? r.exam_number[c] : ' ';
        if (want == ' ')
            continue;
        ++t.digits;
        if (got == want)
            continue;
        note("exam-number column", int(c), std::string(1, got), std::string(1, want));
        if (got == ' ') {
            ++t.digits_unread;
        } else {
            ++t.digits_wrong;
            silent = true;
        }
    }
    // A question of the pair taken as chosen without a mark (-1) flags the
    // pair: nothing was found marked.
    bool pair_flagged = false;
    for (const auto& [question, chosen] : e.optional) {
        const auto it = r.optional_answers.find(question);
        pair_flagged = pair_flagged || (it != r.optional_answers.end() && it->second.mark == -1);
    }
    for (const auto& [question, chosen] : e.optional) {
        const auto it = r.optional_answers.find(question);
        const bool taken = it != r.optional_answers.end() && it->second.mark > 0;
        if (taken != chosen && !pair_flagged) {
            ++t.optional_wrong;
            note("optional", question, taken ? "chosen" : "not chosen", chosen ? "chosen" : "not chosen");
            silent = true;
        }
    }
    return silent;
}

void print_answers(FILE* out, const char* what, const answer_tally& a)
{
    const double share = a.marked ? 100.0 * double(a.right) / double(a.marked) : 100.0;
    std::fprintf(out,
                 "    %-14s %5ld answered: %5ld right (%6.2f %%), %3ld wrong, %3ld unread; %4ld blank, %3ld read\n",
                 what, a.marked, a.right, share, a.wrong, a.unread, a.blank, a.blank_read);
}

void print_kind(FILE* out, const char* name, const kind_tally& t)
{
    std::fprintf(out, "%s: %d papers, read %d, refused %d, silent %d\n", name, t.papers, t.read, t.refused, t.silent);
    print_answers(out, "choices", t.choices);
    print_answers(out, "true / false", t.judges);
    std::fprintf(out, "    %-14s %5ld filled: %5ld read; %4ld blank, %3ld read as filled\n", "absent marks",
                 t.absent_marked, t.absent_read, t.absent_blank, t.absent_false);
    std::fprintf(out, "    %-14s %5ld written: %3ld wrong, %3ld unread; optional choices wrong: %ld\n", "exam digits",
                 t.digits, t.digits_wrong, t.digits_unread, t.optional_wrong);
}

}  // namespace

int degraded_main(int argc, char** argv)
{
    int per_kind = 20;
    int only_kind = 0;  // 1-based; 0: every kind
    bool expect_no_silent = false;
    double expect_read = 0.0;
    std::string work = (fs::temp_directory_path() / "reading_accuracy_degraded").string();
    bool count_given = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--expect-no-silent")
            expect_no_silent = true;
        else if (arg == "--expect-read" && i + 1 < argc)
            expect_read = std::atof(argv[++i]);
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

    const sheetgen::degradation kinds[] = {sheetgen::degradation::copied,    sheetgen::degradation::threshold,
                                           sheetgen::degradation::ordered,   sheetgen::degradation::diffused,
                                           sheetgen::degradation::dog_eared, sheetgen::degradation::mixed};
    const int kind_count = int(sizeof kinds / sizeof kinds[0]);
    kind_tally all;
    bool failed = false;
    for (int k = 0; k < kind_count; ++k) {
        if (only_kind > 0 && k + 1 != only_kind)
            continue;
        const char* name = sheetgen::degradation_name(kinds[k]);
        const std::string folder = work + "/kind_" + std::to_string(k + 1);
        fs::remove_all(folder, ec);
        fs::create_directories(folder, ec);
        const std::vector<sheetgen::template_sheet> sheets =
            sheetgen::make_templates(sheetgen::degraded_template(k), 1, folder);

        std::vector<std::string> images;
        std::vector<sheetgen::expected_reading> expected;
        std::vector<sheetgen::sheet_answers> filled;
        for (int p = 0; p < per_kind; ++p) {
            const unsigned seed = 70000u + unsigned(k) * 1000u + unsigned(p);
            const sheetgen::scan_options scan = sheetgen::degraded_scan(kinds[k], seed);
            filled.push_back(sheetgen::degraded_answers(sheets[0], seed));
            const sheetgen::scan_copy copy = sheetgen::make_scan(sheets[0], filled.back(), scan, seed);
            char file[32];
            std::snprintf(file, sizeof file, "scaner_%07d.%s", p + 1, scan.lossless ? "png" : "jpg");
            if (!sheetgen::write_scan(copy, folder + "/" + file))
                return 2;
            images.push_back(folder + "/" + file);
            expected.push_back(copy.expected);
        }

        batch_state state;
        const int32_t rc = api_processing_images(&state, "degraded" + std::to_string(k + 1), folder + "/output",
                                                 sheetgen::pages_of(sheets), images, keep_going, keep_paper);
        kind_tally t;
        for (const paper_result& r : state.papers) {
            const size_t index = size_t(r.paper_number - 1);
            if (index >= expected.size())
                continue;
            ++t.papers;
            if (r.status != PAPER_COMPLETE) {
                ++t.refused;
                if (verbose)
                    std::fprintf(report, "  %s, paper %d (%s): refused, status %d\n", name, r.paper_number,
                                 images[index].c_str(), r.status);
                continue;
            }
            ++t.read;
            // A silent paper is named whether or not the values are listed.
            if (score_paper(r, expected[index], filled[index], t, name, verbose, report)) {
                ++t.silent;
                std::fprintf(report, "  %s, paper %d (%s): SILENT\n", name, r.paper_number, images[index].c_str());
            }
        }
        if (rc != 0 || t.papers != per_kind)
            failed = true;
        print_kind(report, name, t);
        std::fflush(report);
        all.merge(t);
        if (!verbose)
            fs::remove_all(folder, ec);
    }
    if (only_kind == 0)
        print_kind(report, "all degraded kinds", all);
    if (failed)
        std::fprintf(report, "a batch call failed or lost papers\n");
    if (expect_no_silent && all.silent > 0)
        std::fprintf(report, "%d silent papers\n", all.silent);
    const bool read_enough = all.papers > 0 && double(all.read) >= expect_read * double(all.papers);
    if (!read_enough)
        std::fprintf(report, "read %d of %d papers, fewer than %.0f %%\n", all.read, all.papers, 100.0 * expect_read);
    std::fflush(report);
    return failed || (expect_no_silent && all.silent > 0) || !read_enough ? 1 : 0;
}
