// What the batch-call tests share: a scratch folder, a drawn template page,
// recording callbacks and the readers of the engine's log and CSV files.
//
// The callbacks of the batch calls carry no user data besides the opaque
// batch context, so the recorder of the running batch is reached through one
// pointer that a test sets for the length of its call (tests of one program
// run one after another).
#pragma once

#include "engine_helpers.h"
#include "melvar_api.h"
#include "melvar_records.h"
#include "test_folder.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <random>

namespace batch_support {

namespace fs = std::filesystem;

// One step of a next-image script: the callback's result and, for 1, the
// path it copies into the buffer.
struct next_step {
    int32_t result = 1;
    std::string path;
};

struct recorder {
    std::vector<paper_result> papers;
    // Results of the status callback by call; once used up it answers 0.
    std::vector<int32_t> status_script;
    int status_calls = 0;
    std::vector<next_step> next_script;
    int next_calls = 0;
    // Buffer sizes and texts the next-image callback was handed, per call.
    std::vector<int32_t> buffer_sizes;
    void* context = nullptr;
    // Run at every status question, before it is answered: lets a test
    // change the world between the images of a batch.
    std::function<void()> before_status;
};

// A fresh folder under the system's temporary folder, removed with the object.
class scratch_folder {
public:
    explicit scratch_folder(const std::string& tag);
    ~scratch_folder();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The recorder that the callbacks fill.
inline recorder*& current()
{
    static recorder* active = nullptr;
    return active;
}

inline int32_t record_status(void* context, const std::string* batch_id)
{
    recorder* r = current();
    if (!r)
        return 0;
    r->context = context;
    if (r->before_status)
        r->before_status();
    const int call = r->status_calls++;
    return call < static_cast<int>(r->status_script.size()) ? r->status_script[call] : 0;
}

inline int32_t record_paper(paper_result* result)
{
    if (current())
        current()->papers.push_back(*result);
    return 0;
}

// Plays next_script; after its end it answers -1 (stop).
inline int32_t play_next(void* context, char* buffer, int32_t size)
{
    recorder* r = current();
    if (!r)
        return -1;
    r->buffer_sizes.push_back(size);
    const int call = r->next_calls++;
    if (call >= static_cast<int>(r->next_script.size()))
        return -1;
    const next_step& step = r->next_script[call];
    if (step.result == 1) {
        const size_t n = std::min(step.path.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, step.path.data(), n);
        buffer[n] = '\0';
    }
    return step.result;
}

inline scratch_folder::scratch_folder(const std::string& tag)
{
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
        ("melvar_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

inline scratch_folder::~scratch_folder()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// A batch id and a batch context of their own for each call of a test
// program, so that programs running side by side never share a log file.
inline std::string unique_batch_id()
{
    static int counter = 0;
    return std::to_string(this_run_number()) + std::to_string(100 + counter++);
}

inline void* unique_context()
{
    static uintptr_t counter = 0;
    return reinterpret_cast<void*>((static_cast<uintptr_t>(this_run_number()) << 12) + ++counter);
}

// A printed page with corner marks and text-like blocks (seeded: the same
// seed draws the same page).
inline cv::Mat draw_template_image(int width, int height, int seed)
{
    cv::Mat page(height, width, CV_8UC1, cv::Scalar(255));
    std::mt19937 rng(static_cast<uint32_t>(seed));
    const int mark = std::max(12, width / 40);
    for (const cv::Point corner : {cv::Point(mark, mark), cv::Point(width - 2 * mark, mark),
                                   cv::Point(mark, height - 2 * mark), cv::Point(width - 2 * mark, height - 2 * mark)})
        cv::rectangle(page, cv::Rect(corner.x, corner.y, mark, mark), cv::Scalar(0), cv::FILLED);
    // Lines of "words": short dark blocks of random length, as printed text
    // looks to a corner detector.
    std::uniform_int_distribution<int> word(6, 40);
    for (int y = 4 * mark; y < height - 4 * mark; y += 22) {
        int x = 3 * mark;
        while (x < width - 3 * mark) {
            const int w = word(rng);
            if (x + w >= width - 3 * mark)
                break;
            cv::rectangle(page, cv::Rect(x, y, w, 9), cv::Scalar(rng() % 60), cv::FILLED);
            x += w + 8;
        }
    }
    cv::rectangle(page, cv::Rect(2 * mark, 3 * mark, width - 4 * mark, height - 6 * mark), cv::Scalar(0), 2);
    return page;
}

// A template of `pages` drawn pages written into `folder` (no boxes).
inline std::vector<template_page> plain_template(const std::string& folder, int pages, int width = 620,
                                                 int height = 880)
{
    std::vector<template_page> result;
    for (int i = 0; i < pages; ++i) {
        template_page page;
        page.image_path = folder + "/template_" + std::to_string(i + 1) + ".jpg";
        cv::imwrite(page.image_path, draw_template_image(width, height, 7 + i));
        result.push_back(page);
    }
    return result;
}

// A file with a ".jpg" name that no image reader accepts.
inline std::string write_unreadable_image(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    std::ofstream(path) << "not an image " << name << "\n";
    return path;
}

inline std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Lines of a log file with the time prefix "[hh:mm:ss.mmm]:" taken off.
inline std::vector<std::string> read_log_messages(const std::string& path)
{
    std::vector<std::string> messages;
    for (const std::string& line : read_lines(path)) {
        const size_t end = line.find("]:");
        messages.push_back(line.size() > 2 && line[0] == '[' && end != std::string::npos ? line.substr(end + 2) : line);
    }
    return messages;
}

inline int count_messages(const std::vector<std::string>& messages, const std::string& text)
{
    int n = 0;
    for (const std::string& m : messages)
        n += m == text ? 1 : 0;
    return n;
}

// How many messages of the file begin with the text.
inline int count_prefixed(const std::vector<std::string>& messages, const std::string& prefix)
{
    int n = 0;
    for (const std::string& m : messages)
        n += m.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

inline std::string subject_log_path(const std::string& batch_id)
{
    return get_exe_dir() + "logs/" + batch_id + ".log";
}

// The single batch folder made under an output root ("" when none or many).
inline std::string only_batch_folder(const std::string& output_root)
{
    std::string found;
    std::error_code ec;
    int n = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(output_root, ec)) {
        if (entry.is_directory()) {
            found = entry.path().string() + "/";
            ++n;
        }
    }
    return n == 1 ? found : std::string();
}

// The result CSV of a batch folder: logs/<batch name>.csv beside the program.
inline std::string csv_path_of(const std::string& batch_folder)
{
    std::string name = batch_folder;
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    return get_exe_dir() + "logs/" + fs::path(name).filename().string() + ".csv";
}

inline int count_files(const std::string& folder)
{
    int n = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}

}  // namespace batch_support
