/*
 * Takes a batch of scanned images from template learning to one finished result per paper. Each
 * image has a slot, the common index of its aligned page, its queued save and its early
 * identification; a paper is the list of slots gathered for it. Folders and template must be ready
 * before images are identified, and a paper's images are released only when the next paper begins.
 * Two optional pools identify images and read papers early, but the calling thread takes their
 * results at each paper's turn, so results and log lines keep the paper order.
 */
#include "recognition_batch.h"

#include "engine_helpers.h"
#include "engine_log.h"
#include "page_buffers.h"
#include "page_identification.h"
#include "paper_reading.h"
#include "subject_check.h"
#include "template_feature_cache.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace {

// Drops one slash at most, so "a//" becomes "a/". Callers append their own "/" to the result.
std::string without_trailing_slash(std::string folder)
{
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Milliseconds since the system started, as the batch name carries them.
uint32_t system_tick_count()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits, so the count starts again from 0 after about 49.7 days of
    // uptime.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// The text of an exception for a log line.
std::string error_text(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

}  // namespace

// Accepts a name that stays one path component, so that folders and log files built from it do not
// land in another directory. An empty name passes this test.
bool is_plain_batch_name(const std::string& name)
{
    return name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// Taken from the steady clock, so a change of the system time does not bend a measured duration.
// Only the difference of two values has a meaning.
int64_t batch_tick_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string seconds_since_text(int64_t start_tick)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(batch_tick_ms() - start_tick) / 1000.0);
    return text;
}

recognition_batch::recognition_batch(void* context, const std::string& batch_id, const std::string& output_root,
                                     const std::vector<template_page>& vec_template,
                                     paper_result_callback result_callback)
    : context_(context), batch_id_(batch_id), output_root_(output_root), caller_pages_(vec_template),
      result_callback_(result_callback)
{}

namespace {

// The number of identification threads, set up on first use. hardware_concurrency may return 0
// when the count is unknown, hence the lower bound of 1.
std::atomic<int>& ahead_setting()
{
    static std::atomic<int> images{static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))};
    return images;
}

std::atomic<int>& reading_setting()
{
    // Half the hardware threads, since each paper being read also runs crop workers of its own: 8
    // give 4, while 1 or an unknown count gives 0 and is raised to 1.
    static std::atomic<int> papers{static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2))};
    return papers;
}

}  // namespace

void set_reading_ahead(int papers)
{
    // Negative values become 0, which leaves identification ahead running but keeps identify_ahead
    // from creating the reading pool.
    reading_setting().store(std::max(0, papers));
}

int reading_ahead()
{
    return reading_setting().load();
}

void set_identification_ahead(int images)
{
    // With 0, identify_ahead returns before it creates either pool, so this switches off reading
    // ahead as well.
    ahead_setting().store(std::max(0, images));
}

int identification_ahead()
{
    return ahead_setting().load();
}

recognition_batch::~recognition_batch()
{
    // Identifications ahead that have not started are not wanted any more
    // (the batch was stopped or failed); those running are waited for.
    stopping_.store(true);
    // The reading tasks block on identification futures, so they are joined while the
    // identification pool still exists. discard_reads_ahead comes after both, because it removes
    // the shared folder of compressed copies only when no reading pool is left.
    read_pool_.reset();
    ahead_pool_.reset();
    discard_reads_ahead();
    // The save tasks hold their own headers of the aligned images, so the
    // pool may be joined after the lists are gone; joining first keeps the
    // order of the call's own lifetime plain.
    save_pool_.reset();
    // What the batch's pages kept for the next page goes back to the
    // system; the next batch starts afresh.
    aligned_.clear();
    ahead_.clear();
    page_buffer_pool::instance().release_kept();
}

void recognition_batch::start(const char* version_line_format)
{
    dump_template_info(caller_pages_, get_exe_dir(), batch_id_);

    const std::string logs = engine_logs_folder();
    make_folder(logs);
    subject_log_ = logs + batch_id_ + ".log";

    append_log_line(subject_log_, "********************************* START BATCH_ID:%s ***************************!",
                    batch_id_.c_str());
    append_log_line(subject_log_, "batch_id : %s start processimg ...", batch_id_.c_str());
    write_batch_log(context_, version_line_format, MELVAR_API_VERSION);

    // pages_ is the working copy, in which the location points of a page also include its subject
    // points. The subject_points list itself stays as it is for the later subject check. Since the
    // copy is made afresh here, a second start does not append the points twice.
    pages_ = caller_pages_;
    for (template_page& page : pages_)
        page.location_points.insert(page.location_points.end(), page.subject_points.begin(), page.subject_points.end());
}

int32_t recognition_batch::make_output()
{
    // The tick count keeps apart the folders of runs that share a batch id. An empty string from
    // format_path means that the name did not fit.
    const std::string batch_name = format_path("%s_%u", batch_id_.c_str(), system_tick_count());
    if (batch_name.empty()) {
        write_batch_log(context_, "error : batch name too long! batch_id:%s", batch_id_.c_str());
        return -3;
    }
    if (make_batch_folders(context_, output_root_, batch_name, folders_) != 0)
        return -3;
    csv_path_ = engine_logs_folder() + batch_name + ".csv";
    write_result_csv_header(csv_path_);
    return 0;
}

// Builds layout_ and features_ in three stages: option analysis over the whole template, box
// parsing page by page, and feature learning for all pages together. Returns 0, or -3 at the first
// stage that fails, in which case the members may be partly filled and the batch must not go on.
// The scanning flag changes only what is logged.
int32_t recognition_batch::learn_template(bool scanning)
{
    save_pool_ = std::make_unique<ThreadPool>(SAVE_POOL_THREADS);
    saves_.clear();

    features_ = template_features();
    layout_ = template_layout();

    // The answer area goes into the analysis as a rectangle and is stored back before the return
    // code is looked at, so features_ carries whatever the analysis left in it.
    relative_rect area{features_.answer_area[0], features_.answer_area[1], features_.answer_area[2],
                       features_.answer_area[3]};
    const int32_t analysed = analysis_if_have_zxt(context_, pages_, area, layout_.option_groups);
    features_.answer_area = cv::Vec4d(area.x, area.y, area.width, area.height);
    if (analysed == -1) {
        write_batch_log(context_,
                        scanning ? "analysis_if_have_zxt catch some error!"
                                 : "error : analysis_if_have_zxt catch some error!");
        return -3;
    }
    if (analysed == -2) {
        write_batch_log(context_,
                        scanning ? "analysis_if_have_zxt vec_ids is empty!"
                                 : "error : analysis_if_have_zxt vec_ids is empty!");
        return -3;
    }
    if (scanning) {
        write_batch_log(context_, "xzt rotio.x: %f", area.x);
        std::string values;
        for (double v : {area.x, area.y, area.width, area.height}) {
            char text[64];
            std::snprintf(text, sizeof text, "%f ,", v);
            values += text;
        }
        write_batch_log(context_, "xzt rotio: %s", values.c_str());
    }

    const int64_t template_start = batch_tick_ms();
    // One box of type zuoWen on any page sets the essay flag in the inputs of all pages.
    const bool composition = std::any_of(pages_.begin(), pages_.end(), [](const template_page& page) {
        return std::any_of(page.boxes.begin(), page.boxes.end(),
                           [](const template_box& box) { return box.type == "zuoWen"; });
    });

    // Box parsing of every page, then the features: learnt here, or the
    // records an earlier batch of the same template learnt in this process.
    const size_t n = pages_.size();
    std::vector<template_page_inputs> inputs(n);
    for (size_t i = 0; i < n; ++i) {
        template_page& page = pages_[i];
        template_page_inputs& input = inputs[i];
        // Box parsing paints the bar-code areas white in the very image the
        // features are learnt from.
        input.image = cv::imread(page.image_path, cv::IMREAD_GRAYSCALE);
        if (input.image.empty()) {
            write_batch_log(context_, "error : path:%s img.empty()", page.image_path.c_str());
            return -3;
        }
        page.normalise(input.image.cols, input.image.rows);
        // Pages are parsed one after another on this thread because they all add to the same
        // layout_. The page has been normalised to the pixel size of its image by then.
        const int32_t parsed =
            analysis_mb_box(static_cast<int32_t>(i), page, input.image, input.feature_regions, input.region_codes,
                            input.location_points, input.location_areas, layout_, context_);
        if (parsed != 0) {
            write_batch_log(context_, "error : analysis_mb_box failed!");
            return -3;
        }
        input.answer_area = features_.answer_area;
        input.essay = composition;
    }

    const auto learn = [&](std::vector<template_features>& records) -> int32_t {
        // Every record starts as a copy of features_, answer area included. The vector gets its
        // full size before the first task starts, because the tasks hold references to its
        // elements; each task writes its own element, so they need no lock among themselves.
        records.assign(n, features_);
        // The results are declared before the pool so that the pool is
        // joined, on every return path, while its tasks' arguments live.
        std::vector<std::future<int32_t>> results;
        ThreadPool template_pool(n);
        for (size_t i = 0; i < n; ++i) {
            const template_page_inputs& input = inputs[i];
            results.push_back(template_pool.enqueue(
                template_features_task, std::ref(records[i]), std::cref(input.image), TEMPLATE_SCALE_HINT,
                std::cref(input.feature_regions), std::cref(input.region_codes), std::cref(input.location_points),
                std::cref(input.location_areas), input.essay, context_));
        }
        int32_t failed = 0;
        for (std::future<int32_t>& result : results) {
            // A task that throws counts as -2. All results are awaited even after a failure, and
            // the first non-zero code in page order wins: 0, -2, -1 gives -2.
            int32_t learnt = -2;
            try {
                learnt = result.get();
            } catch (...) {
                write_batch_log(context_, "error : template features: %s",
                                error_text(std::current_exception()).c_str());
            }
            if (learnt != 0 && failed == 0)
                failed = learnt;
        }
        return failed;
    };

    std::vector<template_features> page_features;
    bool reused = false;
    if (template_feature_cache::process_cache().find_or_learn(inputs, learn, page_features, reused) != 0) {
        write_batch_log(context_, "error : thread init failed!");
        return -3;
    }
    if (reused)
        write_batch_log(context_, "template features reused!");

    // Appended in page order, whichever learning task ended first, so the records in features_
    // follow the template pages.
    for (const template_features& page : page_features)
        append_template_features(features_, page);
    write_batch_log(context_, "init const time %s", seconds_since_text(template_start).c_str());

    cross_page_crops();
    return 0;
}

// Handles question crops whose name occurs on several template pages. Each page gets a file of its
// own, and the file names are listed in merge_groups under the common name, from which
// combine_merged_crops later stacks one image. Needs the crop lists of all pages, so it runs after
// the last page was parsed.
void recognition_batch::cross_page_crops()
{
    std::vector<crop_list>& lists = layout_.crop_lists;
    for (crop_list& list : lists) {
        for (crop_item& item : list.items) {
            // The rectangles of a merged crop follow their part indexes and not the order in which
            // the boxes were met. Rectangles with equal indexes may end up either way round.
            if (item.merge)
                std::sort(item.rects.begin(), item.rects.end(),
                          [](const crop_rect& a, const crop_rect& b) { return a.part_index < b.part_index; });
        }
    }

    std::vector<std::string> duplicates;
    for (size_t p = 0; p < lists.size(); ++p) {
        // Each page is compared with later pages only, so a name repeated within one page does not
        // count as a duplicate by itself. A name on pages 0, 1 and 2 is collected three times, for
        // the pairs 0-1, 0-2 and 1-2.
        for (size_t q = p + 1; q < lists.size(); ++q) {
            for (const crop_item& a : lists[p].items) {
                for (const crop_item& b : lists[q].items) {
                    if (a.name == b.name)
                        duplicates.push_back(a.name);
                }
            }
        }
    }

    // A name found on more than two pages is collected more than once; by
    // its second turn its items carry their new names, and a second pass
    // would replace its file list by an empty one.
    std::set<std::string> done;
    for (const std::string& name : duplicates) {
        if (!done.insert(name).second)
            continue;
        std::vector<std::string> files;
        for (crop_list& list : lists) {
            for (crop_item& item : list.items) {
                if (item.name != name)
                    continue;
                // The suffix is the lowest part index on that page, with 100 as the ceiling and as
                // the value for an item without rectangles. A crop "12" with part 0 on one page
                // and part 1 on the next becomes 12_0.jpg and 12_1.jpg, and merge_groups["12"]
                // lists both in page order.
                int32_t lowest = 100;
                for (const crop_rect& part : item.rects)
                    lowest = std::min(lowest, part.part_index);
                item.name = format_path("%s_%d", name.c_str(), lowest);
                item.file_name = item.name + ".jpg";
                files.push_back(item.file_name);
            }
        }
        layout_.merge_groups[name] = files;
    }
}

void recognition_batch::begin_papers()
{
    result_ = paper_result();
    result_.context = context_;
    // Paper numbers count from 1, while reads_ is indexed from 0; take_read_ahead subtracts the
    // one.
    result_.paper_number = 1;
    paper_counter_ = 1;
    paper_slots_.clear();
}

void recognition_batch::reserve_slots(size_t count)
{
    aligned_.assign(count, cv::Mat());
    saves_.clear();
    // Futures cannot be copied, so the list is cleared and resized where aligned_ can be filled by
    // assign. Both lists must keep the same length, as one slot indexes both.
    saves_.resize(count);
}

size_t recognition_batch::add_slot()
{
    // Grows both lists together, for images whose number is not known beforehand; the returned
    // index is valid in each.
    aligned_.emplace_back();
    saves_.emplace_back();
    return aligned_.size() - 1;
}

void recognition_batch::make_paper_folder_now()
{
    ::make_paper_folder(context_, folders_.batch_folder, paper_counter_, result_.paper_folder);
}

// Identifies one image without changing the batch, so pool threads and the calling thread may run
// it at the same time. An exception does not leave it but becomes found = -2.
recognition_batch::identification recognition_batch::identify(const std::string& path) const
{
    identification done;
    // The aligned page goes into the memory of an earlier page.
    use_page_buffer(done.aligned);
    try {
        // FAST and BRIEF of its own: identifications may run side by side.
        done.found = page_splite_entry(pages_, create_fast_detector(), create_brief_extractor(), path, features_,
                                       done.page_number, done.aligned, context_);
        // Only an identified page gets a compressed copy. It is shared, so the batch's own save
        // and a reading ahead can both write the same bytes from it.
        if (done.found == 0 && !done.aligned.empty())
            done.compressed = std::make_shared<page_copy>(done.aligned, COMPRESS_JPEG_QUALITY);
    } catch (...) {
        write_batch_log(context_, "error : page_splite_entry: %s", error_text(std::current_exception()).c_str());
        done.found = -2;
    }
    return done;
}

// Prepares the two pools but queues nothing yet; identification_of does that as the slots are
// asked for. The output folders must exist and pages_ must hold at least one page, because its
// size divides the image count. Where a setting is 0 or there are too few images, the work is
// simply done at its turn.
void recognition_batch::identify_ahead(const std::vector<std::string>& paths)
{
    const int threads = identification_ahead();
    if (threads <= 0 || paths.size() < 2)
        return;
    ahead_paths_ = paths;
    ahead_.clear();
    ahead_.resize(paths.size());
    ahead_next_ = 0;
    ahead_pool_ = std::make_unique<ThreadPool>(static_cast<size_t>(threads));

    const int papers = reading_ahead();
    read_compressed_ = folders_.batch_folder + "reading_ahead";
    if (papers <= 0 || paths.size() / pages_.size() < 2 || !make_folder(read_compressed_ + "/"))
        return;
    reads_.clear();
    // Papers are taken as consecutive runs of as many images as the template has pages. With 2
    // pages, 9 images give 4 papers to read ahead, and the last image is left to the normal path.
    reads_.resize(paths.size() / pages_.size());
    reads_next_ = 0;
    read_window_ = static_cast<size_t>(papers);
    read_pool_ = std::make_unique<ThreadPool>(read_window_);
}

// Returns the identification for a slot, from the work done ahead where there is any, and
// otherwise by doing it on this thread. Each call also tops up both queues, so the pools advance
// with the slots the caller asks for.
recognition_batch::identification recognition_batch::identification_of(const std::string& path, size_t slot)
{
    // The path must be the one announced for this slot; otherwise the early result would belong to
    // another image.
    if (!ahead_pool_ || slot >= ahead_.size() || ahead_paths_[slot] != path)
        return identify(path);
    // Keep the pool busy with the images after this one: its threads work
    // while this thread reads the papers in hand.
    // Papers read ahead need all their images identified: the window spans
    // the papers being read and the one after them.
    const size_t window = std::max(static_cast<size_t>(identification_ahead()), (read_window_ + 1) * pages_.size());
    while (ahead_next_ < ahead_.size() && ahead_next_ <= slot + window) {
        const size_t next = ahead_next_++;
        if (ahead_[next].valid())
            continue;
        ahead_[next] = ahead_pool_->enqueue([this, next] {
            if (stopping_.load())
                return identification();
            return identify(ahead_paths_[next]);
        });
    }
    // Comes after the loop above, because a paper can be queued for reading only once all its
    // images are.
    queue_reads_ahead(slot);
    if (!ahead_[slot].valid())
        return identify(path);
    try {
        // Reading a shared future leaves the result in place for a reading task that holds the
        // same future. The returned copy shares its pixels with that result, so the aligned image
        // must not be painted on.
        return ahead_[slot].get();
    } catch (...) {
        write_batch_log(context_, "error : page_splite_entry: %s", error_text(std::current_exception()).c_str());
        return identification();
    }
}

// Turns a reported match into -1 when its page number lies outside the template or its image is
// empty; with a 2-page template, page 3 counts as no match. Other codes pass unchanged.
int32_t recognition_batch::accepted(const identification& done) const
{
    if (done.found == 0 && (done.page_number < 1 || done.page_number > page_count() || done.aligned.empty()))
        return -1;
    return done.found;
}

// page_number must lie in 1 to page_count, which callers establish with accepted. The error text
// is handed back instead of logged, so that read_ahead can drop it and the calling thread logs it
// once, at the image's turn.
int32_t recognition_batch::subject_check_of(const cv::Mat& aligned, int32_t page_number, std::string& error) const
{
    try {
        return check_subject_lcpt(aligned, pages_[page_number - 1].subject_points, SUBJECT_CHECK_THRESHOLD);
    } catch (...) {
        // A page whose subject could not be checked is not taken as proven.
        error = error_text(std::current_exception());
        return -1;
    }
}

// Page 2 of a scan with the stem "scan7" gives "scan7_02.jpg" in the analysis folder; an
// unidentified page gives an empty string. Both the normal path and read_ahead build the name
// here, so the two papers can be compared as equal.
std::string recognition_batch::page_image_of(const std::string& path, int32_t page_number) const
{
    if (page_number <= 0)
        return std::string();
    return format_path("%s/%s_%02d.jpg", without_trailing_slash(folders_.analysis).c_str(), file_stem_of(path).c_str(),
                       page_number);
}

// Settles one image: stores its aligned page in the slot, queues its compressed copy and checks
// its subject. Returns the page number, or -1 when the image was not accepted, in which case
// subject_check stays 0. Either way the slot ends up with a save to wait for.
int32_t recognition_batch::identify_image(const std::string& path, size_t slot, bool scanning, int32_t& subject_check)
{
    identification done = identification_of(path, slot);
    // A page number outside the template counts as not identified.
    const int32_t found = accepted(done);
    const int32_t page_number = done.page_number;
    // Moved only after accepted has looked at done.aligned, since a moved-from image would appear
    // empty and be refused.
    aligned_[slot] = std::move(done.aligned);

    subject_check = 0;
    if (found == 0) {
        std::shared_ptr<page_copy> copy = done.compressed;
        if (!copy)
            copy = std::make_shared<page_copy>(aligned_[slot], COMPRESS_JPEG_QUALITY);
        // The task holds its own reference to the compressed page, so the copy outlives this call
        // until the file is written.
        saves_[slot] = save_pool_->enqueue([copy](const std::string& target) { return copy->write(target); },
                                           folders_.compress_imgs + file_name_of(path));
        std::string error;
        subject_check = subject_check_of(aligned_[slot], page_number, error);
        if (!error.empty())
            write_batch_log(context_, "error : check_subject_lcpt: %s", error.c_str());
        write_batch_log(context_, "check_subject_lcpt : %d", subject_check);
        return page_number;
    }

    if (found == -2) {
        append_log_line(subject_log_, scanning ? "catch some error!" : "error : catch some error!");
        write_batch_log(context_, scanning ? "catch_error !! " : "error : catch_error ! ");
    } else if (found == -1) {
        append_log_line(subject_log_, scanning ? "page splite failed !" : "warning : page splite failed !");
        write_batch_log(context_,
                        scanning ? "page splite not match any one" : "warning : page splite not match any one");
    }
    // Every image has one save result at its own position; this one writes
    // nothing.
    saves_[slot] = save_pool_->enqueue(save_image_task, std::string(), cv::Mat(), 0);
    return -1;
}

void recognition_batch::add_page(const std::string& path, int32_t page_number, size_t slot, int32_t image_index,
                                 int32_t subject_check)
{
    // The pages of result_ and the entries of paper_slots_ grow together, so position j means the
    // same page in both. read_ahead uses the slot as the image index; a paper read ahead is taken
    // over only if the caller's image_index agrees.
    result_.add_page(path, page_image_of(path, page_number), page_number, image_index, subject_check);
    paper_slots_.push_back(slot);
}

// Taking the result makes the future invalid, so a second wait on the same save returns at once.
// That lets wait_saves go over slots whose paper was already waited for.
void recognition_batch::wait_save(std::future<int32_t>& save)
{
    if (!save.valid())
        return;
    try {
        save.get();
    } catch (...) {
        write_batch_log(context_, "error : save image: %s", error_text(std::current_exception()).c_str());
    }
}

void recognition_batch::wait_paper_saves()
{
    for (size_t slot : paper_slots_)
        wait_save(saves_[slot]);
}

// Closes the current paper. A complete paper, or one with only its subject wrong, is read here or
// takes over its early reading; any other paper gets copies of its scanned files as page images.
// In both cases the callback and then the CSV line follow.
void recognition_batch::finish_paper()
{
    int32_t status = result_.check_status(pages_);
    if (result_.paper_folder.empty() && (status == PAPER_COMPLETE || status == PAPER_SUBJECT_WRONG)) {
        // Its page images and crops would land outside the output root: the
        // paper comes back unread, with its scanned files as its images, so
        // that it is not lost and shows up as an image exception.
        write_batch_log(context_, "error : paper folder missing! paper %d not read", result_.paper_number);
        status = result_.status = PAPER_PAGES_WRONG;
    }
    if (status == PAPER_COMPLETE || status == PAPER_SUBJECT_WRONG) {
        const int64_t start = batch_tick_ms();
        // Awaited either way: a queued save holds its page image until its
        // result is taken.
        wait_paper_saves();
        if (!take_read_ahead(true)) {
            // aligned_ spans the whole batch, so the order lists the slots of this paper; with 2
            // pages per paper and no gaps, the third paper has 4 and 5.
            std::vector<int32_t> order(paper_slots_.begin(), paper_slots_.end());
            try {
                single_papers_ocr(aligned_, order, result_, pages_, layout_,
                                  without_trailing_slash(folders_.compress_imgs));
            } catch (...) {
                // What was read before the error stands in the result.
                write_batch_log(context_, "error : single_papers_ocr: %s",
                                error_text(std::current_exception()).c_str());
            }
        }
        std::string files;
        for (const std::string& file : result_.source_files)
            files += file_name_of(file) + ",";
        append_log_line(subject_log_, "the %d papers with files:%s status %d ! const time: %d", result_.paper_number,
                        files.c_str(), status, static_cast<int>(batch_tick_ms() - start));
    } else {
        // An early reading is discarded before the scans are copied, because discarding clears the
        // paper folder and would take the copies with it.
        take_read_ahead(false);
        for (size_t j = 0; j < result_.source_files.size(); ++j) {
            const std::string& source = result_.source_files[j];
            const std::string copy = result_.paper_folder + file_stem_of(source) + ".jpg";
            if (!result_.paper_folder.empty() && copy_file_over(source, copy)) {
                result_.page_images[j] = copy;
            } else {
                // The result never names a file that is not there: the
                // scanned file itself is the only image of the page.
                write_batch_log(context_, "error : copy file failed! %s", source.c_str());
                result_.page_images[j] = source;
            }
        }
    }

    if (result_callback_) {
        try {
            // The callback gets the batch's own result, which next_paper resets, so a receiver
            // must copy what it wants to keep. If it throws, the CSV line is still written.
            result_callback_(&result_);
        } catch (...) {
            write_batch_log(context_, "error : result callback: %s", error_text(std::current_exception()).c_str());
        }
    }
    write_result_csv_line(result_, csv_path_);
}

void recognition_batch::release_paper_images()
{
    for (size_t slot : paper_slots_) {
        aligned_[slot].release();
        // Dropping the future lets go of this side's share of the identified page. A reading task
        // keeps its own copies of the futures, so its images stay alive. Slots added one by one
        // may lie beyond the ahead list.
        if (slot < ahead_.size())
            ahead_[slot] = std::shared_future<identification>();
    }
}

// Queues papers up to the reading window, counted from the paper that holds this slot. With 2
// pages and a window of 3, slot 4 belongs to paper index 2, so the indexes up to 4 may be queued.
void recognition_batch::queue_reads_ahead(size_t slot)
{
    if (!read_pool_)
        return;
    const size_t n = pages_.size();
    const size_t limit = slot / n + read_window_;
    // The last condition demands that all images of the paper were already handed to the
    // identification pool. Without it a reading could be set up on futures that do not exist yet.
    while (reads_next_ < reads_.size() && reads_next_ < limit && (reads_next_ + 1) * n <= ahead_next_) {
        const size_t paper = reads_next_++;
        const auto first = ahead_.begin() + static_cast<std::ptrdiff_t>(paper * n);
        const std::vector<std::shared_future<identification>> ids(first, first + static_cast<std::ptrdiff_t>(n));
        // A slot that was already released has no valid future. Its paper is skipped for good,
        // since reads_next_ has moved on, and is read at its turn.
        if (!std::all_of(ids.begin(), ids.end(), [](const auto& id) { return id.valid(); }))
            continue;
        reads_[paper] = read_pool_->enqueue([this, paper, ids] { return read_ahead(paper, ids); });
    }
}

// Reads one paper on a pool thread without touching the batch's current result. It first rebuilds
// the paper as the calling thread would and keeps that as "before", then reads into "after". The
// caller compares "before" with its own paper to decide whether the reading may be used.
recognition_batch::paper_ahead
recognition_batch::read_ahead(size_t index, const std::vector<std::shared_future<identification>>& ids) const
{
    paper_ahead out;
    if (stopping_.load())
        return out;
    paper_result& paper = out.before;
    paper.context = context_;
    paper.paper_number = static_cast<int32_t>(index + 1);
    // Paper 3 gets the folder "00003/". The string takes part in the later comparison, so it must
    // match what make_paper_folder gives for the same number, or the paper is read a second time.
    const std::string name = format_path("%05d/", paper.paper_number);
    if (!name.empty())
        paper.paper_folder = folders_.batch_folder + name;

    std::vector<cv::Mat> images(ids.size());
    std::vector<std::shared_ptr<page_copy>> copies(ids.size());
    std::vector<int32_t> order;
    for (size_t j = 0; j < ids.size(); ++j) {
        // For paper index 2 with 3 pages, the slots are 6, 7 and 8.
        const size_t slot = index * ids.size() + j;
        identification done;
        try {
            done = ids[j].get();
        } catch (...) {
        }
        // An unaccepted page gets number -1 and subject check 0, the same values identify_image
        // produces, so that the comparison can succeed for it as well.
        const int32_t page_number = accepted(done) == 0 ? done.page_number : -1;
        std::string error;
        const int32_t check = page_number > 0 ? subject_check_of(done.aligned, page_number, error) : 0;
        paper.add_page(ahead_paths_[slot], page_image_of(ahead_paths_[slot], page_number), page_number,
                       static_cast<int32_t>(slot), check);
        images[j] = done.aligned;
        copies[j] = done.compressed;
        // The images here belong to this paper alone, so the order counts from 0 and does not use
        // batch slots.
        order.push_back(static_cast<int32_t>(j));
    }
    // check_status works on "before" itself, so its outcome is part of the comparison. A paper
    // that is not to be read returns here with read and wrote_folder still unset, and nothing has
    // to be cleared up.
    const int32_t status = paper.check_status(pages_);
    if (paper.paper_folder.empty() || (status != PAPER_COMPLETE && status != PAPER_SUBJECT_WRONG) || stopping_.load())
        return out;

    // The compressed copies the reading takes its page images from: the same
    // bytes as the batch's own copies, which may not be written yet.
    for (size_t j = 0; j < images.size(); ++j) {
        const std::string copy = read_compressed_ + "/" + file_name_of(paper.source_files[j]);
        if (copies[j])
            copies[j]->write(copy);
        else
            save_image_task(copy, images[j], COMPRESS_JPEG_QUALITY);
    }
    out.wrote_folder = make_folder(paper.paper_folder);
    if (!out.wrote_folder)
        return out;
    // The reading changes only this copy; "before" must keep the state the reading started from.
    out.after = paper;
    // The reading's lines are written at the paper's turn, where they belong.
    log_capture_scope capture(out.lines);
    try {
        single_papers_ocr(images, order, out.after, pages_, layout_, read_compressed_);
    } catch (...) {
        write_batch_log(context_, "error : single_papers_ocr: %s", error_text(std::current_exception()).c_str());
    }
    // Set even after an exception, because what was read up to then stands, just as it does for a
    // paper read at its turn.
    out.read = true;
    return out;
}

namespace {

// The parts of a paper that its reading starts from.
bool same_paper_before_reading(const paper_result& a, const paper_result& b)
{
    return a.context == b.context && a.paper_folder == b.paper_folder && a.paper_number == b.paper_number &&
        a.page_count == b.page_count && a.status == b.status && a.source_files == b.source_files &&
        a.page_images == b.page_images && a.page_numbers == b.page_numbers && a.image_indexes == b.image_indexes &&
        a.subject_checks == b.subject_checks;
}

}  // namespace

// Waits for the early reading of the current paper, if one was queued, and moves it into result_
// when it is wanted and started from the same paper. False means that result_ is unchanged and the
// caller has to deal with the paper itself; a folder written by the rejected reading has been
// cleared by then.
bool recognition_batch::take_read_ahead(bool wanted)
{
    const size_t index = static_cast<size_t>(result_.paper_number - 1);
    if (index >= reads_.size() || !reads_[index].valid())
        return false;
    paper_ahead done;
    try {
        done = reads_[index].get();
    } catch (...) {
        write_batch_log(context_, "error : reading ahead: %s", error_text(std::current_exception()).c_str());
        return false;
    }
    if (wanted && done.read && same_paper_before_reading(done.before, result_)) {
        write_captured_lines(done.lines);
        result_ = std::move(done.after);
        return true;
    }
    // Read from something else than the paper holds now: what it wrote goes,
    // and the paper is read here.
    if (done.wrote_folder)
        clear_folder(done.before.paper_folder);
    return false;
}

// Clears up after early readings that no paper took. A future that was already taken is no longer
// valid and is passed over. Removal errors go into ec and are ignored, as this runs inside the
// destructor.
void recognition_batch::discard_reads_ahead()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (size_t index = 0; index < reads_.size(); ++index) {
        if (!reads_[index].valid())
            continue;
        paper_ahead done;
        try {
            done = reads_[index].get();
        } catch (...) {
            continue;
        }
        if (!done.wrote_folder)
            continue;
        // The folder of a paper the batch reached stays, empty, as it would
        // have; one it never reached goes.
        if (static_cast<int32_t>(index + 1) <= paper_counter_)
            clear_folder(done.before.paper_folder);
        else
            fs::remove_all(to_wide_path(done.before.paper_folder), ec);
    }
    reads_.clear();
    if (!read_compressed_.empty() && read_pool_ == nullptr)
        fs::remove_all(to_wide_path(read_compressed_), ec);
}

// The order matters: the counter rises first because the folder is named after it, the reset
// precedes the folder creation because that stores its path in result_, and the images are
// released while paper_slots_ still names them.
void recognition_batch::next_paper(bool make_folder)
{
    ++paper_counter_;
    result_.reset();
    release_paper_images();
    paper_slots_.clear();
    if (make_folder)
        make_paper_folder_now();
    result_.paper_number = paper_counter_;
}

void recognition_batch::wait_saves()
{
    for (std::future<int32_t>& save : saves_)
        wait_save(save);
}

// A readable debug.txt beside the executable keeps the work folders for inspection. Queued saves
// write into the compressed folder, so wait_saves belongs before this call.
void recognition_batch::clean_work_folders()
{
    if (file_can_open(get_exe_dir() + "debug.txt"))
        return;
    clear_folder(folders_.compress_imgs);
    clear_folder(folders_.analysis);
}
