// The batch mode of reading_accuracy: the reading after page identification
// and alignment, through the engine's exported batch call, exactly as the scan
// pipeline runs it.
//
//   reading_accuracy --batch [papers] [work folder] [--two-page] [--chunk N] [--expect SHARE]
//
// Each paper gets random answers with every kind of mark (normal, light,
// heavy, partial, double marks on single-answer questions, erasures) and its
// own scanner settings (150/200/300 dpi, JPEG quality 30..95, shift up to
// 3 mm, skew up to 3 degrees, one sheet in ten upside down, scale +-3 %,
// noise, blur). The papers are written as stored batches of --chunk papers
// (default 50, so that memory and disk stay bounded) and recognised with
// api_processing_images. Seeds are fixed: the same arguments give the same
// papers.
//
// Reported: bubbles decided correctly (marked or not, as drawn) per family
// and per kind of mark, whole fields read as filled in, exam numbers and bar
// codes read exactly, papers not identified, and every wrongly decided
// bubble put down to its likely cause. --expect SHARE makes the program fail
// when fewer fields than that share were read as filled in (the smoke test).
// READING_ACCURACY_VERBOSE=1 lists every wrong field.
#include "melvar_api.h"
#include "sheet_check.h"
#include "sheetgen.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Where the report goes. It starts as standard output and is moved to a saved copy of the console
// once standard output is redirected, so report text must be printed through this and not with
// printf.
FILE* report = stdout;

struct tally {
    long total = 0;
    long correct = 0;
    void add(bool ok)
    {
        ++total;
        correct += ok ? 1 : 0;
    }
    // With nothing counted the share is 1.0, which avoids a division by zero and keeps an empty
    // tally from failing --expect.
    double share() const { return total ? static_cast<double>(correct) / total : 1.0; }
};

void print_tally(const char* name, const tally& t)
{
    std::fprintf(report, "  %-34s %7ld of %7ld = %.4f\n", name, t.correct, t.total, t.share());
}

// One paper as drawn: the answers of each page and the reading they give.
struct drawn_paper {
    // Pages are appended in sheet order, together with `scans`, so the same index in both means
    // the same page.
    std::vector<sheetgen::sheet_answers> answers;  // per page
    std::vector<sheetgen::scan_options> scans;     // per page
    sheetgen::expected_reading expected;           // pages merged
    // Filled by vary_marks. A question belongs here as a whole, so its blank bubbles are also
    // judged as part of a double mark.
    std::set<int> double_marked;                   // single-answer questions with two marks
    std::set<int> multiple;                        // multiple-answer questions
};

// Marks of every kind on the choice questions of one page.
void vary_marks(sheetgen::sheet_answers& answers, const std::set<int>& multiple, int options_per_choice,
                std::mt19937& rng, std::set<int>& double_marked)
{
    // Each draw advances the generator shared by the whole paper, so adding, removing or
    // reordering a draw changes the marks that follow it, on later pages too.
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const sheetgen::ink inks[] = {sheetgen::ink::normal, sheetgen::ink::light, sheetgen::ink::heavy,
                                  sheetgen::ink::partial};
    for (auto& [question, marked] : answers.choices) {
        for (int pos : marked)
            answers.inks[{question, pos}] = inks[uniform(0, 3)];
        // One question in eight draws a position, and nothing is rubbed out if that position is
        // already marked. An erasure therefore never falls on a bubble that is meant to count.
        if (uniform(0, 7) == 0) {  // a rubbed-out second thought on an unmarked bubble
            const int pos = uniform(0, options_per_choice - 1);
            if (std::find(marked.begin(), marked.end(), pos) == marked.end())
                answers.erasures.insert({question, pos});
        }
        // One in twelve of the single-answer questions with exactly one mark. The draw comes last
        // in the condition, so other questions do not consume a random number here.
        if (!multiple.count(question) && marked.size() == 1 && uniform(0, 11) == 0) {  // a double mark
            const int extra = uniform(0, options_per_choice - 1);
            // A position that is already marked or rubbed out is dropped rather than drawn again,
            // so fewer than one in twelve end up doubled.
            if (extra != marked.front() && !answers.erasures.count({question, extra})) {
                // Overrides the ink chosen above, so that the first mark is clearly the darker of
                // the two; miss_cause takes it that this one should be read alone.
                answers.inks[{question, marked.front()}] = sheetgen::ink::heavy;
                answers.inks[{question, extra}] = sheetgen::ink::light;
                marked.push_back(extra);
                double_marked.insert(question);
            }
        }
    }
}

// The kind of mark drawn in a choice bubble.
std::string mark_kind(const drawn_paper& paper, int question, int pos)
{
    for (const sheetgen::sheet_answers& a : paper.answers) {
        // Asked before the marks: a rubbed-out bubble is not among the marked positions and would
        // otherwise be called blank.
        if (a.erasures.count({question, pos}))
            return "erased";
        const auto q = a.choices.find(question);
        // The question is on another page; the first page that holds it decides.
        if (q == a.choices.end())
            continue;
        if (std::find(q->second.begin(), q->second.end(), pos) == q->second.end())
            return "blank";
        const auto ink = a.inks.find({question, pos});
        const std::string name = ink_name(ink == a.inks.end() ? a.default_ink : ink->second);
        // Gives names such as "double mark, light", which keeps these bubbles apart from single
        // light marks in the table by kind.
        if (paper.double_marked.count(question))
            return "double mark, " + name;
        return name;
    }
    return "blank";
}

// Why a bubble was decided wrongly, on an identified paper.
std::string miss_cause(const std::string& kind, bool expected_marked, bool double_marked, bool beside_read_mark)
{
    // The first match wins, so the order carries meaning. The causes that concern the whole
    // question come before those of the single bubble: a blank bubble read on a double-marked
    // question counts against the double-mark rule, not as stray ink. The first two cannot both
    // apply, since one needs a multiple-answer question and the other a single-answer one.
    if (beside_read_mark)
        return "multiple-answer question: " + kind + " mark dropped beside a darker one read";
    if (double_marked)
        return "double-mark rule (darker mark not taken alone)";
    if (kind == "erased")
        return "erasure counted as ink";
    if (kind == "blank")
        return "blank bubble read as ink";
    if (expected_marked && kind == "light")
        return "light mark below threshold";
    if (expected_marked && kind == "partial")
        return "partial mark below threshold";
    // Also takes in the missed marks of the judge, exam number, absent and optional bubbles, whose
    // kind is "normal".
    if (expected_marked)
        return "full mark missed";
    return "other";
}

int32_t keep_going(void*, const std::string*)
{
    return 0;
}

struct batch_state {
    std::vector<paper_result> papers;
};

int32_t keep_paper(paper_result* result)
{
    // Relies on `context` being the address of the batch_state handed to api_processing_images.
    // The result is copied, so it can be scored after the call has returned. There is no lock, so
    // two calls must not overlap.
    static_cast<batch_state*>(result->context)->papers.push_back(*result);
    return 0;
}

}  // namespace

// Draws, writes, recognises and scores the papers one batch at a time, then prints the totals.
// Returns 0 on success, 1 when a batch call failed or the field share is below --expect, and 2
// when the work folder or a scan cannot be written.
int batch_accuracy_main(int argc, char** argv)
{
    int papers = 300;
    int chunk = 50;
    int page_count = 1;
    double expect = -1.0;
    std::string work = (fs::temp_directory_path() / "reading_accuracy_batch").string();
    bool papers_given = false;
    // Starts at 2 because argv[1] is the --batch switch itself.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--two-page")
            page_count = 2;
        else if (arg == "--chunk" && i + 1 < argc)
            chunk = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--expect" && i + 1 < argc)
            expect = std::atof(argv[++i]);
        else if (!papers_given && !arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0]))) {
            // Only the first argument that starts with a digit is the paper count; a later one,
            // such as "3runs" after "200", names the work folder. A count of 0 is raised to 1.
            papers = std::max(1, std::atoi(arg.c_str()));
            papers_given = true;
        } else
            work = arg;
    }
    const bool verbose = std::getenv("READING_ACCURACY_VERBOSE") != nullptr;
    const auto started = std::chrono::steady_clock::now();

    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) {
        std::fprintf(stderr, "reading_accuracy: cannot make %s\n", work.c_str());
        return 2;
    }
    // The engine traces to standard output; that goes to a file, the report stays on the console.
    std::fflush(stdout);
    // Must be taken before dup2 replaces the descriptor, or the console would be lost. The flush
    // above it sends text still buffered to the console rather than into the trace.
    const int console = dup(STDOUT_FILENO);
    const std::string trace_path = work + "/engine_console.txt";
    const int trace = open(trace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If either descriptor could not be had, nothing is redirected and the report shares standard
    // output with the engine.
    if (console >= 0 && trace >= 0) {
        report = fdopen(console, "w");
        dup2(trace, STDOUT_FILENO);
        // The file stays open through the standard output descriptor; only the spare one is
        // closed.
        close(trace);
    }

    sheetgen::sheet_options options;
    options.multiple_answer = {3, 8, 14};
    const std::vector<sheetgen::template_sheet> sheets = sheetgen::make_templates(options, page_count, work);
    const std::vector<template_page> pages = sheetgen::pages_of(sheets);

    std::map<std::string, tally> by_family, by_kind;
    std::map<std::string, long> causes;
    std::map<int, int> statuses;
    tally bubbles, fields, exam_numbers, bar_codes, identified;
    int batch_errors = 0;

    for (int first = 0; first < papers; first += chunk) {
        // The last batch takes what is left: 120 papers in chunks of 50 run as 50, 50 and 20.
        const int count = std::min(chunk, papers - first);
        const std::string folder = work + "/batch_" + std::to_string(first / chunk + 1);
        const std::string output = work + "/output";
        // A run that stopped early may have left files under the same names, so both folders are
        // cleared before use.
        fs::remove_all(folder, ec);
        fs::remove_all(output, ec);
        fs::create_directories(folder, ec);

        std::vector<drawn_paper> drawn(static_cast<size_t>(count));
        // Pages of one paper lie next to each other, in paper order. The scoring depends on it, as
        // it looks up paper p of the batch under number p + 1.
        std::vector<std::string> images;
        for (int p = 0; p < count; ++p) {
            // Built from the paper's place in the whole run, not in its batch, so --chunk does not
            // change the papers. Paper 0 of the second batch of 50 gets 5000 + 50 * 31 = 6550.
            const unsigned seed = 5000u + static_cast<unsigned>(first + p) * 31u;
            std::mt19937 rng(seed);
            drawn_paper& paper = drawn[static_cast<size_t>(p)];
            paper.multiple = options.multiple_answer;
            std::vector<sheetgen::expected_reading> page_readings;
            for (size_t s = 0; s < sheets.size(); ++s) {
                sheetgen::sheet_answers answers = sheetgen::random_answers(sheets[s], seed + static_cast<unsigned>(s));
                vary_marks(answers, paper.multiple, sheets[s].options.options_per_choice, rng, paper.double_marked);
                // Drawn for the first page only. The page test comes first, so later pages take no
                // number from the generator here.
                if (s == 0 && std::uniform_int_distribution<int>(0, 9)(rng) == 0)
                    answers.absent = true;
                const sheetgen::scan_options scan = sheetgen::random_scan(seed + 7u + static_cast<unsigned>(s));
                // Marks and absence must be settled by now, because the copy's `expected` becomes
                // what the paper is scored against.
                const sheetgen::scan_copy copy = sheetgen::make_scan(sheets[s], answers, scan, seed + 11u);
                // A size_t has at most 20 digits, and 7 + 20 + 4 characters with the closing zero
                // are exactly 32.
                char name[32];
                std::snprintf(name, sizeof name, "scaner_%07zu.jpg", images.size() + 1);
                const std::string path = folder + "/" + name;
                if (!sheetgen::write_scan(copy, path)) {
                    std::fprintf(stderr, "reading_accuracy: cannot write %s\n", path.c_str());
                    return 2;
                }
                images.push_back(path);
                page_readings.push_back(copy.expected);
                paper.answers.push_back(answers);
                paper.scans.push_back(scan);
            }
            paper.expected = sheet_check::merge_pages(page_readings);
        }

        batch_state state;
        const int32_t rc = api_processing_images(&state, "acc" + std::to_string(first / chunk + 1), output, pages,
                                                 images, keep_going, keep_paper);
        if (rc != 0) {
            // The run goes on, and whatever papers did arrive are still scored; the failure
            // decides the exit code at the end.
            ++batch_errors;
            std::fprintf(report, "batch %d: api_processing_images returned %d\n", first / chunk + 1, rc);
        }
        // Points into `state.papers`, which no longer grows after the call, so the addresses hold.
        // If a number was reported twice, the later result is used.
        std::map<int, const paper_result*> by_number;
        for (const paper_result& r : state.papers)
            by_number[r.paper_number] = &r;

        for (int p = 0; p < count; ++p) {
            const drawn_paper& paper = drawn[static_cast<size_t>(p)];
            const sheetgen::expected_reading& e = paper.expected;
            const auto found = by_number.find(p + 1);
            // Stands in for a paper that was not reported, so it passes through the same scoring
            // and its missed marks count as wrong instead of dropping out of the totals.
            const paper_result empty;
            const paper_result& r = found == by_number.end() ? empty : *found->second;
            const bool ok_paper = found != by_number.end() && r.status == PAPER_COMPLETE;
            statuses[found == by_number.end() ? 0 : r.status]++;
            identified.add(ok_paper);

            // Whole fields, with the demo's comparison.
            const sheet_check::paper_score score = sheet_check::score_paper(r, e);
            fields.total += score.fields;
            fields.correct += score.correct;
            exam_numbers.add(r.exam_number == e.exam_number);
            // A sheet without a bar code is left out of this tally, whereas the exam number is
            // compared on each paper.
            if (!e.bar_code.empty())
                bar_codes.add(r.bar_code == e.bar_code);
            if (verbose && !score.misses.empty()) {
                const sheetgen::scan_options& s = paper.scans.front();
                std::fprintf(report, "paper %d (status %d, %d dpi, q%d, rot %.2f, scale %.3f%s):\n", first + p + 1,
                             r.status, s.dpi, s.jpeg_quality, s.rotation_degrees, s.scale,
                             s.upside_down ? ", upside down" : "");
                for (const std::string& miss : score.misses)
                    std::fprintf(report, "    %s\n", miss.c_str());
            }

            // Bubble by bubble; a paper read as complete but with most of its
            // bubbles wrong was placed on the template wrongly.
            struct decision {
                std::string family, kind;
                bool expected_marked, ok, double_marked;
                // Kept last and given a default, so the braced lists below can leave it out; only
                // choice bubbles set it.
                bool beside_read_mark = false;  // a marked bubble missed where another of its question was read
            };
            std::vector<decision> decisions;
            std::map<int, std::string> read_choices;
            for (const choice_answer& c : r.choice_answers)
                read_choices[c.question] = c.letters;
            const int per_choice = options.options_per_choice;
            for (const auto& [question, letters] : e.choices) {
                const std::set<int> want = positions_of(letters);
                const auto got_it = read_choices.find(question);
                const std::set<int> got = positions_of(got_it == read_choices.end() ? "-1" : got_it->second);
                for (int pos = 0; pos < per_choice; ++pos) {
                    const bool marked = want.count(pos) > 0;
                    // Judged bubble by bubble, so one wrong letter costs two: with the first drawn
                    // and the second read, the first counts as missed and the second as falsely
                    // read.
                    decisions.push_back({"choice", mark_kind(paper, question, pos), marked,
                                         marked == (got.count(pos) > 0), paper.double_marked.count(question) > 0});
                    // Needs another bubble of the same multiple-answer question to have been read:
                    // with the first and third drawn and only the first read, the third is
                    // flagged. If none was read, it is an ordinary miss.
                    decisions.back().beside_read_mark =
                        marked && !got.count(pos) && !got.empty() && paper.multiple.count(question) > 0;
                }
            }
            for (const auto& [question, value] : e.judges) {
                const auto it = r.judge_answers.find(question);
                // -1 for a question without a result matches neither bubble, since 1 - pos is only
                // ever 1 or 0.
                const int got = it == r.judge_answers.end() ? -1 : it->second;
                for (int pos = 0; pos < 2; ++pos) {
                    // The first bubble means the value 1 and the second the value 0.
                    const bool marked = value == 1 - pos;
                    decisions.push_back(
                        {"judge", marked ? "normal" : "blank", marked, marked == (got == 1 - pos), false});
                }
            }
            for (size_t c = 0; c < e.exam_number.size(); ++c) {
                // A reading that is too short is padded with a space, which equals no digit, so
                // the drawn digit of that column counts as missed. Surplus digits are not looked
                // at here, but they do fail the comparison of the whole number above.
                const char got = c < r.exam_number.size() ? r.exam_number[c] : ' ';
                for (int d = 0; d < 10; ++d) {
                    const bool marked = e.exam_number[c] == '0' + d;
                    decisions.push_back(
                        {"exam number", marked ? "normal" : "blank", marked, marked == (got == '0' + d), false});
                }
            }
            decisions.push_back({"absent", e.absent ? "normal" : "blank", e.absent, r.absent == e.absent, false});
            for (const auto& [question, chosen] : e.optional) {
                const auto it = r.optional_answers.find(question);
                // An entry with empty text counts as not chosen.
                const bool got = it != r.optional_answers.end() && !it->second.text.empty();
                decisions.push_back({"optional", chosen ? "normal" : "blank", chosen, got == chosen, false});
            }

            long wrong = 0;
            for (const decision& d : decisions)
                wrong += d.ok ? 0 : 1;
            // More than a fifth wrong is enough: of 100 decisions, 21 make the paper misplaced and
            // 20 do not. Multiplying keeps this in whole numbers.
            const bool misplaced = ok_paper && wrong * 5 > static_cast<long>(decisions.size());
            for (const decision& d : decisions) {
                bubbles.add(d.ok);
                by_family[d.family].add(d.ok);
                // Only choice bubbles are drawn with varied marks, so the table by kind leaves the
                // other families out.
                if (d.family == "choice")
                    by_kind[d.kind].add(d.ok);
                if (d.ok)
                    continue;
                // A paper that was not identified or was misplaced puts all its errors down to
                // that, so the causes of single bubbles come only from papers that were placed
                // well enough.
                if (!ok_paper)
                    causes["paper not identified (status " + std::to_string(r.status) + ")"]++;
                else if (misplaced)
                    causes["paper misaligned (read as complete)"]++;
                else
                    causes[d.family + ": " +
                           miss_cause(d.kind, d.expected_marked, d.double_marked, d.beside_read_mark)]++;
            }
        }
        fs::remove_all(folder, ec);
        fs::remove_all(output, ec);
        std::fprintf(report, "batch %d: %d papers done\n", first / chunk + 1, count);
        std::fflush(report);
    }

    // Covers the whole run, with drawing, writing and scoring, not the recognition alone.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(report, "\n%d papers of %d page(s) through api_processing_images in batches of %d, %.1f s\n", papers,
                 page_count, chunk, seconds);
    std::fprintf(report,
                 "scans: 150/200/300 dpi, JPEG 30..95, shift +-3 mm, skew +-3 deg, 1 in 10 upside down, "
                 "scale +-3 %%, noise, blur\n");
    std::fprintf(report, "bubbles decided correctly:\n");
    print_tally("all", bubbles);
    for (const auto& [name, t] : by_family)
        print_tally(name.c_str(), t);
    std::fprintf(report, "choice bubbles by kind of mark:\n");
    for (const auto& [name, t] : by_kind)
        print_tally(name.c_str(), t);
    std::fprintf(report, "whole fields read as filled in:\n");
    print_tally("fields", fields);
    print_tally("exam numbers read exactly", exam_numbers);
    print_tally("bar codes read exactly", bar_codes);
    print_tally("papers identified (status 1)", identified);
    std::fprintf(report, "paper status counts (0: not reported):");
    for (const auto& [status, n] : statuses)
        std::fprintf(report, "  %d: %d", status, n);
    std::fprintf(report, "\nwrong bubbles by cause:\n");
    std::vector<std::pair<long, std::string>> sorted;
    for (const auto& [cause, n] : causes)
        sorted.push_back({n, cause});
    // Sorting through reverse iterators puts the largest count first; equal counts come in reverse
    // alphabetical order of the cause.
    std::sort(sorted.rbegin(), sorted.rend());
    for (const auto& [n, cause] : sorted)
        std::fprintf(report, "  %7ld  %s\n", n, cause.c_str());
    if (sorted.empty())
        std::fprintf(report, "  none\n");
    std::fprintf(report, "engine trace: %s\n", trace_path.c_str());
    std::fflush(report);

    if (batch_errors > 0)
        return 1;
    // The default of -1 turns this check off. A share equal to the expected one passes.
    if (expect >= 0.0 && fields.share() < expect) {
        std::fprintf(report, "fields read %.4f, below the expected %.4f\n", fields.share(), expect);
        return 1;
    }
    return 0;
}
