// orvo-demo: the suite's main job on local defaults, without a scanner or a
// server. It draws an answer-sheet template and a small batch of filled,
// scanned sheets with known answers, recognises the batch through the
// engine's exported batch call exactly as the scan pipeline does, prints what
// was read per paper and where its files are, and ends with a summary of the
// readings against the sheets' known answers.
//
// Usage: orvo-demo [work folder]   (default: "demo_run" beside the program)
#include "engine_helpers.h"
#include "melvar_api.h"
#include "platform/system.h"
#include "sheet_check.h"
#include "sheetgen.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The demo's own report. The engine prints its trace lines to standard
// output; during a run they go to a file in the work folder instead.
FILE* out = stdout;

// A work folder is emptied before a run only when an earlier run made it.
constexpr const char* RUN_MARKER = ".orvo-demo";

struct demo_sheet {
    const char* description;
    sheetgen::scan_options scan;
    bool absent = false;
    bool light_marks = false;
};

std::vector<demo_sheet> demo_sheets()
{
    std::vector<demo_sheet> sheets(6);
    sheets[0].description = "clean scan";
    sheets[1].description = "skewed 1.5 degrees, shifted";
    sheets[1].scan.rotation_degrees = 1.5;
    sheets[1].scan.shift_x_mm = 3.0;
    sheets[1].scan.shift_y_mm = -2.0;
    sheets[2].description = "fed upside down";
    sheets[2].scan.upside_down = true;
    sheets[3].description = "noisy, blurred, JPEG quality 60";
    sheets[3].scan.noise_sigma = 6.0;
    sheets[3].scan.blur_sigma = 0.8;
    sheets[3].scan.jpeg_quality = 60;
    sheets[4].description = "light pencil marks, feed 1% long";
    sheets[4].light_marks = true;
    sheets[4].scan.scale = 1.01;
    sheets[5].description = "student absent";
    sheets[5].absent = true;
    return sheets;
}

// What the result callback saw, in paper order.
struct demo_state {
    std::vector<paper_result> papers;
};

int32_t keep_going(void*, const std::string*)
{
    return 0;
}

int32_t print_paper(paper_result* result)
{
    auto* state = static_cast<demo_state*>(result->context);
    state->papers.push_back(*result);

    std::fprintf(out, "\npaper %d  status %d%s  exam number \"%s\"%s%s%s\n", result->paper_number, result->status,
                 result->status == 1 ? " (read)" : " (not read)", result->exam_number.c_str(),
                 result->absent ? "  ABSENT" : "", result->bar_code.empty() ? "" : "  bar code ",
                 result->bar_code.c_str());
    std::string line = "  choices:";
    int n = 0;
    for (const choice_answer& answer : result->choice_answers) {
        line += " " + std::to_string(answer.question) + ":" + answer.letters;
        if (++n % 10 == 0) {
            std::fprintf(out, "%s\n", line.c_str());
            line = "          ";
        }
    }
    if (n % 10 != 0 || n == 0)
        std::fprintf(out, "%s\n", line.c_str());
    line = "  true/false:";
    for (const auto& [question, value] : result->judge_answers)
        line += " " + std::to_string(question) + ":" + (value == 1 ? "T" : value == 0 ? "F" : "-");
    std::fprintf(out, "%s\n", line.c_str());
    line = "  optional chosen:";
    for (const auto& [question, answer] : result->optional_answers) {
        if (!answer.text.empty())
            line += " " + answer.text;
    }
    std::fprintf(out, "%s\n", line.c_str());
    std::fprintf(out, "  crops: %zu fill-in, %zu other   folder: %s\n", result->fill_in_crops.size(),
                 result->other_crops.size(), result->paper_folder.c_str());
    return 0;
}

bool prepare_work_folder(const fs::path& work)
{
    std::error_code ec;
    if (fs::exists(work, ec)) {
        if (!fs::exists(work / RUN_MARKER, ec) && !fs::is_empty(work, ec)) {
            std::fprintf(stderr, "orvo-demo: %s exists and was not made by orvo-demo; choose another folder\n",
                         work.c_str());
            return false;
        }
        fs::remove_all(work, ec);
    }
    fs::create_directories(work / "sheets", ec);
    std::ofstream(work / RUN_MARKER) << "made by orvo-demo\n";
    return !ec;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::tuneAllocatorForScans();
    const auto started = std::chrono::steady_clock::now();
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::path(get_exe_dir()) / "demo_run";
    if (!prepare_work_folder(work))
        return 2;
    std::fflush(stdout);
    const int report = dup(STDOUT_FILENO);
    const std::string console = (work / "engine_console.txt").string();
    const int trace = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (report >= 0 && trace >= 0) {
        out = fdopen(report, "w");
        dup2(trace, STDOUT_FILENO);
        close(trace);
    }

    // One subject with a one-page answer sheet at 200 dpi: 20 choice
    // questions (two of them multiple-answer), five true/false questions, an
    // optional pair, fill-in, subjective and essay areas.
    sheetgen::sheet_options options;
    options.dpi = 200;
    options.multiple_answer = {4, 17};
    options.image_path = (work / "template_page1.png").string();
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    std::fprintf(out, "Template: %s (%d x %d), %zu boxes\n", options.image_path.c_str(), sheet.image.cols,
                 sheet.image.rows, sheet.page.boxes.size());

    std::vector<std::string> images;
    std::vector<sheetgen::expected_reading> expected;
    const std::vector<demo_sheet> sheets = demo_sheets();
    for (size_t i = 0; i < sheets.size(); ++i) {
        sheetgen::sheet_answers answers = sheetgen::random_answers(sheet, static_cast<unsigned>(101 + i));
        answers.absent = sheets[i].absent;
        if (sheets[i].light_marks)
            answers.default_ink = sheetgen::ink::light;
        const sheetgen::scan_copy copy =
            sheetgen::make_scan(sheet, answers, sheets[i].scan, static_cast<unsigned>(7 + i));
        char name[32];
        std::snprintf(name, sizeof name, "scaner_%07zu.jpg", i + 1);
        const std::string path = (work / "sheets" / name).string();
        if (!sheetgen::write_scan(copy, path)) {
            std::fprintf(stderr, "orvo-demo: cannot write %s\n", path.c_str());
            return 2;
        }
        images.push_back(path);
        expected.push_back(copy.expected);
        std::fprintf(out, "Sheet %zu: %s -> %s\n", i + 1, sheets[i].description, path.c_str());
    }

    demo_state state;
    const std::string output_root = (work / "output").string();
    const std::vector<template_page> pages{sheet.page};
    std::fprintf(out, "\nRecognising %zu sheets with api_processing_images ...\n", images.size());
    const int32_t result = api_processing_images(&state, "1001", output_root, pages, images, keep_going, print_paper);

    std::fprintf(out, "\n==== Summary ====\n");
    std::fprintf(out, "api_processing_images returned %d; %zu papers reported\n", result, state.papers.size());
    int fields = 0;
    int correct = 0;
    int read = 0;
    for (const paper_result& paper : state.papers) {
        if (paper.status == 1)
            ++read;
        const size_t index = static_cast<size_t>(paper.paper_number - 1);
        if (index >= expected.size())
            continue;
        const sheet_check::paper_score score = sheet_check::score_paper(paper, expected[index]);
        fields += score.fields;
        correct += score.correct;
        std::fprintf(out, "paper %d (%s): %d of %d fields as filled in\n", paper.paper_number,
                     sheets[index].description, score.correct, score.fields);
        for (const std::string& miss : score.misses)
            std::fprintf(out, "    %s\n", miss.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(out, "Papers read: %d of %zu; fields correct: %d of %d (%.1f%%)\n", read, sheets.size(), correct,
                 fields, fields ? 100.0 * correct / fields : 0.0);
    std::fprintf(out, "Output folder: %s\n", output_root.c_str());
    std::fprintf(out, "Engine logs and result CSV: %slogs/\n", get_exe_dir().c_str());
    std::fprintf(out, "Engine trace: %s\n", console.c_str());
    std::fprintf(out, "Done in %.1f s\n", seconds);
    return result == 0 ? 0 : 1;
}
