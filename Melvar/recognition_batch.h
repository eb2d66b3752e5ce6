// The frame shared by the two batch calls: set-up, template learning, the
// identification of one image, and the finishing of one paper.
//
// One recognition_batch lives for one call of api_processing_images or
// api_scanner_images, on the caller's thread; it is never shared. Its save
// pool and the template pool it creates while learning are joined before it
// is destroyed, after the tasks already queued have run, on every return path
// of the call; its pools of papers read ahead and of identifications ahead
// are joined first, in that order, skipping the work not yet started, and
// what the papers never handed back wrote is removed. Only the template features outlive
// the call, kept for the next batch of the same template.
#pragma once

#include "batch_output.h"
#include "box_crops.h"
#include "engine_log.h"
#include "melvar_records.h"
#include "template_features.h"
#include "template_layout.h"
#include "thread_pool.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

// Version written to the batch log at the start of every batch.
constexpr const char* MELVAR_API_VERSION = "2.3.2";
// Threads of the pool that writes the compressed page copies.
constexpr int SAVE_POOL_THREADS = 5;
// JPEG quality of the compressed copy of each identified page.
constexpr int COMPRESS_JPEG_QUALITY = 30;
// Scale hint handed to the template-features tasks (they do not use it).
constexpr double TEMPLATE_SCALE_HINT = 0.25;

// Images of a finished image list identified ahead of the one in hand, on a
// pool of their own, while the caller's thread reads the papers before them.
// 0 identifies each image only when its turn comes. Process-wide; the
// default is one per core. Each identification starts its random generator
// from the same seed wherever it runs, so the readings are the same with
// any value.
void set_identification_ahead(int images);
int identification_ahead();

// Papers of a finished image list read ahead of their turn, at most this many
// at once, on a pool of their own, while the caller's thread goes on with the
// papers before them (their images are identified ahead to make this
// possible, so it works only with identification ahead on). A paper read
// ahead is handed back at its own turn exactly as if it were read then: its
// log lines, result callback and CSV line come in paper order, between the
// same status questions as before, and the status callback is asked before
// each image as before. Work done ahead for papers a stopped batch never
// reaches is thrown away with the files it wrote. 0 reads each paper only at
// its turn. Process-wide; the default is half the cores.
void set_reading_ahead(int papers);
int reading_ahead();

// True when a batch id can name log files and folders: one plain name.
bool is_plain_batch_name(const std::string& name);

// Milliseconds of a steady clock, for the durations the logs report.
int64_t batch_tick_ms();
// Seconds since a tick, as the "%f" text the logs carry.
std::string seconds_since_text(int64_t start_tick);

class recognition_batch {
public:
    recognition_batch(void* context, const std::string& batch_id, const std::string& output_root,
                      const std::vector<template_page>& vec_template, paper_result_callback result_callback);
    ~recognition_batch();

    recognition_batch(const recognition_batch&) = delete;
    recognition_batch& operator=(const recognition_batch&) = delete;

    // Template dump, logs folder, the start lines of both logs (the version
    // line in the form the call gives) and the page copy in which every
    // page's subject points also count as location points.
    void start(const char* version_line_format);

    int32_t page_count() const { return static_cast<int32_t>(pages_.size()); }
    const std::string& subject_log() const { return subject_log_; }
    void* context() const { return context_; }
    const std::string& batch_id() const { return batch_id_; }

    // Output root, batch folder with its sub-folders and the result CSV with
    // its header. 0, or -3 when a folder cannot be made.
    int32_t make_output();

    // Template pre-analysis, box parsing and features of every page, merged
    // into the batch's features; then the cross-page crop names. 0, or -3
    // after the failure's batch log line. `scanning` selects the log lines of
    // the scanning call.
    int32_t learn_template(bool scanning);

    // Readies the paper in hand as paper 1.
    void begin_papers();

    // From now on, the images of `paths` (the batch's list, slot = index) are
    // identified ahead of their turn, at most identification_ahead() at once
    // beyond the image in hand.
    void identify_ahead(const std::vector<std::string>& paths);

    // Identifies and aligns one image, queues its compressed copy and checks
    // its subject marks. The aligned image goes to `aligned_[slot]`, its save
    // result to `saves_[slot]`. Returns the 1-based page number, -1 when the
    // image was not identified; `subject_check` gets the check's result.
    int32_t identify_image(const std::string& path, size_t slot, bool scanning, int32_t& subject_check);

    // Adds an identified (or not) image to the paper in hand.
    void add_page(const std::string& path, int32_t page_number, size_t slot, int32_t image_index,
                  int32_t subject_check);

    // Status check, reading or copying, result callback and CSV line of the
    // paper in hand.
    void finish_paper();

    // Moves on to the next paper: counter, reset, release of the finished
    // paper's images and, with `make_folder`, the new paper's folder.
    void next_paper(bool make_folder = true);

    // Makes the paper folder of the paper in hand and stores it in the result.
    void make_paper_folder_now();

    // Papers started (the number of the paper in hand).
    int32_t paper_counter() const { return paper_counter_; }
    // Images of the paper in hand.
    const std::vector<size_t>& paper_slots() const { return paper_slots_; }

    // One more entry in the aligned-image and save lists (scanning call).
    size_t add_slot();
    // Sizes the aligned-image and save lists for a finished image list.
    void reserve_slots(size_t count);

    // Waits for every queued save task.
    void wait_saves();
    // Empties the compressed and analysis folders unless the debug switch
    // file lies beside the host program.
    void clean_work_folders();

private:
    // What the identification of one image gives: the page_splite_entry
    // result, the 1-based page number and the aligned image.
    // An identified page also carries its compressed copy, encoded once for
    // the batch's copies and for those a paper read ahead reads from.
    struct identification {
        int32_t found = -2;
        int32_t page_number = -1;
        cv::Mat aligned;
        std::shared_ptr<page_copy> compressed;
    };
    // Identifies one image. Safe on any thread: it reads only the batch's
    // page copy and features, and uses a detector and extractor of its own.
    identification identify(const std::string& path) const;
    // The identification of the image in `slot`: the one computed ahead, or
    // one computed now; queues the next images ahead.
    identification identification_of(const std::string& path, size_t slot);
    // The identification's result once a page number outside the template
    // or an empty image counts as not identified.
    int32_t accepted(const identification& done) const;
    // The subject check of an identified page; `error` gets the text of an
    // error it raised (the check then gives -1).
    int32_t subject_check_of(const cv::Mat& aligned, int32_t page_number, std::string& error) const;
    // The page image path of an image, empty when it was not identified.
    std::string page_image_of(const std::string& path, int32_t page_number) const;

    // A paper read ahead: the result as its turn would build it before the
    // reading, the result after it, and the log lines the reading wrote.
    struct paper_ahead {
        bool read = false;
        bool wrote_folder = false;
        paper_result before;
        paper_result after;
        std::vector<captured_log_line> lines;
    };
    // Queues the reading of the papers from the one holding `slot` on, as
    // far as reading_ahead() allows and their images are queued.
    void queue_reads_ahead(size_t slot);
    // Reads paper `index` (0-based) from its identifications. Safe on any
    // thread: it writes only into that paper's folder and the private folder
    // of compressed copies, and keeps its log lines.
    paper_ahead read_ahead(size_t index, const std::vector<std::shared_future<identification>>& ids) const;
    // Takes the reading ahead of the paper in hand when `wanted` and it was
    // made from what the paper holds now; false when the paper must be read
    // here. A reading not taken has its files removed.
    bool take_read_ahead(bool wanted);
    // Removes what readings ahead wrote for papers never handed back.
    void discard_reads_ahead();

    void cross_page_crops();
    void release_paper_images();
    void wait_paper_saves();
    // Waits for one save task; an error it raised is logged, never thrown.
    void wait_save(std::future<int32_t>& save);

    void* context_;
    std::string batch_id_;
    std::string output_root_;
    const std::vector<template_page>& caller_pages_;
    paper_result_callback result_callback_;

    std::vector<template_page> pages_;  // the batch's copy, normalised
    std::string subject_log_;
    std::string csv_path_;
    batch_folders folders_;

    std::unique_ptr<ThreadPool> save_pool_;
    std::vector<std::future<int32_t>> saves_;
    std::vector<cv::Mat> aligned_;

    template_features features_;
    template_layout layout_;

    paper_result result_;
    int32_t paper_counter_ = 1;
    std::vector<size_t> paper_slots_;

    // Identifications ahead (identify_ahead): the batch's image list, the
    // futures by slot and the next slot to queue. The pool is declared last
    // so that it is joined first, while everything its tasks read lives;
    // `stopping_` turns the tasks still queued at that time into no-ops.
    std::vector<std::string> ahead_paths_;
    std::vector<std::shared_future<identification>> ahead_;
    size_t ahead_next_ = 0;
    std::atomic<bool> stopping_{false};
    std::unique_ptr<ThreadPool> ahead_pool_;

    // Papers read ahead (queue_reads_ahead): futures by paper index, the next
    // paper to queue, the number at once, and the private folder of the
    // compressed copies they read from. Joined before the identifications,
    // which they wait for.
    std::vector<std::future<paper_ahead>> reads_;
    size_t reads_next_ = 0;
    size_t read_window_ = 0;
    std::string read_compressed_;
    std::unique_ptr<ThreadPool> read_pool_;
};
