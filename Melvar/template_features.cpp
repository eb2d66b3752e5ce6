#include "template_features.h"

#include "area_shrink.h"
#include "brief_descriptor.h"
#include "engine_log.h"
#include "image_builders.h"
#include "opencv_util.h"
#include "thread_pool.h"

#include <opencv2/imgproc.hpp>

#include <condition_variable>
#include <mutex>

#include <algorithm>
#include <cstdio>
#include <future>
#include <list>
#include <stdexcept>

namespace {

constexpr int FAST_THRESHOLD = 35;
constexpr int BRIEF_BYTES = 32;

enum feature_mode { FEATURE_MODE_FAST = 0, FEATURE_MODE_SIFT = 1 };

// The images handed to the feature tasks (views or copies); a std::list
// keeps every element where it is while tasks still read it.
using image_copies = std::list<cv::Mat>;

void wait_all(std::vector<std::future<int>>& tasks)
{
    for (std::future<int>& task : tasks)
        task.wait();
    tasks.clear();
}

// The region of the image a feature task works on. FAST and BRIEF read no
// pixel outside it, so they take a view; SIFT's blurs would reach past its
// edges into the image around it, so SIFT takes a copy of its own.
cv::Mat task_region(const cv::Mat& image, const cv::Rect& region, int mode)
{
    return mode == FEATURE_MODE_SIFT ? image(region).clone() : image(region);
}

void enqueue_tiles(ThreadPool& pool, const cv::Mat& image, const std::vector<cv::Rect>& tiles,
                   cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, cv::Ptr<cv::Feature2D> sift, int mode,
                   std::vector<features_fast>& targets, image_copies& copies, std::vector<std::future<int>>& tasks)
{
    targets.assign(tiles.size(), features_fast());
    for (size_t i = 0; i < tiles.size(); ++i) {
        copies.push_back(task_region(image, tiles[i], mode));
        tasks.push_back(
            pool.enqueue(compute_features_task, copies.back(), fast, brief, sift, mode, std::ref(targets[i])));
    }
}

// SIFT builds a scale pyramid of about 130 to 240 bytes per pixel of its
// image, most of a gigabyte for a whole page, and the template's features
// and the identifications running side by side would build theirs all at
// once. Their images share a budget of pixels instead: one tile of a page at
// a time (a sixteenth of the page), a whole page alone once nothing else
// runs. The same features, with a bounded peak of memory (about 100 MB for a
// tile, beside the pages being read); only the rare page that needs these
// stages waits longer for them. A thread holds one turn at a time (never
// while waiting for another), so turns cannot wait on each other.
constexpr size_t SIFT_PIXEL_BUDGET = size_t(1) << 19;

class sift_budget {
public:
    void acquire(size_t pixels)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return used_ == 0 || used_ + pixels <= SIFT_PIXEL_BUDGET; });
        used_ += pixels;
    }
    void release(size_t pixels)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            used_ -= pixels;
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    size_t used_ = 0;
};

sift_budget& template_sift_budget()
{
    // Never destroyed: a batch's threads may still wait on it while the
    // process ends.
    static sift_budget* budget = new sift_budget;
    return *budget;
}

// Holds a share of the budget for one SIFT computation.
class sift_turn {
public:
    explicit sift_turn(size_t pixels) : pixels_(pixels) { template_sift_budget().acquire(pixels_); }
    ~sift_turn() { template_sift_budget().release(pixels_); }
    sift_turn(const sift_turn&) = delete;
    sift_turn& operator=(const sift_turn&) = delete;

private:
    size_t pixels_;
};

}  // namespace

cv::Ptr<cv::Feature2D> create_fast_detector()
{
    return cv::FastFeatureDetector::create(FAST_THRESHOLD, true, cv::FastFeatureDetector::TYPE_9_16);
}

cv::Ptr<cv::Feature2D> create_brief_extractor()
{
    return brief_descriptor_extractor::create(BRIEF_BYTES, false);
}

cv::Ptr<cv::Feature2D> create_sift_detector()
{
    return cv::SIFT::create(0, 3, 0.04, 10, 1.6);
}

void sift_detect_and_compute(const cv::Ptr<cv::Feature2D>& sift, const cv::Mat& image, features_fast& target)
{
    const sift_turn turn(image.total());
    sift->detectAndCompute(image, cv::noArray(), target.keypoints, target.descriptors, false);
}

int sift_scaled_width(int template_width, bool essay)
{
    const int full = std::min(template_width, SIFT_MAX_WIDTH);
    const int reduced = essay ? full - SIFT_ESSAY_REDUCTION : full;
    // A narrow template with a composition box would otherwise get no SIFT
    // scaling at all and lose the whole batch.
    return reduced > 0 ? reduced : full;
}

int compute_features_task(const cv::Mat& image, cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief,
                          cv::Ptr<cv::Feature2D> sift, int mode, features_fast& target)
{
    try {
        if (mode == FEATURE_MODE_FAST) {
            fast->detect(image, target.keypoints);
            brief->compute(image, target.keypoints, target.descriptors);
        } else if (mode == FEATURE_MODE_SIFT) {
            sift_detect_and_compute(sift, image, target);
        }
        return 0;
    } catch (...) {
        std::printf("error %d %d %d\n", image.cols, image.rows, mode);
        return -2;
    }
}

lazy_sift_page::lazy_sift_page(cv::Mat template_image, cv::Size size)
    : template_image_(std::move(template_image)), size_(size)
{}

// A failure leaves the page empty (its features then empty too), as the
// candidates' own failures do; nothing may escape call_once.
const cv::Mat& lazy_sift_page::scaled() const
{
    std::call_once(once_, [this] {
        try {
            shrink_by_area(template_image_, scaled_, size_);
        } catch (...) {
            scaled_.release();
        }
    });
    return scaled_;
}

lazy_sift_candidate::lazy_sift_candidate(std::shared_ptr<const lazy_sift_page> page, bool turned,
                                         std::vector<cv::Rect> tiles)
    : sift_page_(std::move(page)), turned_(turned), tile_rects_(std::move(tiles))
{}

cv::Mat lazy_sift_candidate::oriented() const
{
    const cv::Mat& upright = sift_page_->scaled();
    if (!turned_)
        return upright;
    cv::Mat turned;
    cv::rotate(upright, turned, cv::ROTATE_180);
    return turned;
}

// A failure leaves the features empty, as a failed feature task always has:
// the stages skip a candidate without features. Nothing may escape call_once,
// or the next caller would build again and maybe differently.
const features_fast& lazy_sift_candidate::page() const
{
    std::call_once(page_once_, [this] {
        try {
            compute_features_task(oriented(), nullptr, nullptr, create_sift_detector(), FEATURE_MODE_SIFT, page_);
        } catch (...) {
            page_ = features_fast();
        }
        page_ready_.store(true);
    });
    return page_;
}

const std::vector<features_fast>& lazy_sift_candidate::tiles() const
{
    std::call_once(tiles_once_, [this] {
        try {
            const cv::Mat image = oriented();
            const cv::Ptr<cv::Feature2D> sift = create_sift_detector();
            image_copies copies;
            std::vector<std::future<int>> tasks;
            std::vector<features_fast> built;
            {
                ThreadPool pool(TEMPLATE_FEATURE_WORKERS);
                enqueue_tiles(pool, image, tile_rects_, nullptr, nullptr, sift, FEATURE_MODE_SIFT, built, copies,
                              tasks);
                wait_all(tasks);
            }
            tiles_ = std::move(built);
        } catch (...) {
            tiles_.assign(tile_rects_.size(), features_fast());
        }
        tiles_ready_.store(true);
    });
    return tiles_;
}

bool lazy_sift_candidate::page_built() const
{
    return page_ready_.load();
}

bool lazy_sift_candidate::tiles_built() const
{
    return tiles_ready_.load();
}

int build_template_features(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, template_features& page_record,
                            const cv::Mat& template_image, const std::vector<cv::Rect>& feature_regions,
                            const std::vector<int32_t>& region_codes, const std::vector<cv::Rect>& location_points,
                            const std::vector<cv::Rect>& location_areas, bool essay, void* log_handle)
{
    try {
        // The SIFT stages build their features themselves (lazy_sift_candidate).
        const cv::Ptr<cv::Feature2D> sift;
        // Read only: regions take views of it, the scaled pages are made
        // from it into memory of their own.
        const cv::Mat& original = template_image;
        int W = original.cols;
        int H = original.rows;

        // Everything the tasks write or read lives above the pool, so the
        // pool (which runs what is queued before it goes) is destroyed first.
        image_copies copies;
        region_features R1;
        region_features R2;
        features_fast N, N_turned;
        std::vector<features_fast> fast_up_tiles, fast_turned_tiles;
        std::vector<std::future<int>> tasks;
        ThreadPool pool(TEMPLATE_FEATURE_WORKERS);

        page_record.page_sizes.emplace_back(W, H);
        page_record.sift_grid = SIFT_GRID;
        page_record.fast_grid = FAST_GRID;

        // Feature regions, on the unscaled template.
        R1.rects = feature_regions;
        R1.codes = region_codes;
        R1.features.assign(feature_regions.size(), features_fast());
        write_batch_log(log_handle, "template fast features start! %d w:%d h:%d",
                        static_cast<int>(feature_regions.size()), W, H);
        for (size_t i = 0; i < feature_regions.size(); ++i) {
            const cv::Rect& r = feature_regions[i];
            R1.relative_rects.emplace_back(double(r.x) / W, double(r.y) / H, double(r.width) / W, double(r.height) / H);
            copies.push_back(task_region(original, r, FEATURE_MODE_FAST));
            tasks.push_back(pool.enqueue(compute_features_task, copies.back(), fast, brief, sift,
                                         int(FEATURE_MODE_FAST), std::ref(R1.features[i])));
        }

        // SIFT of the whole page and of its tiles, upright and turned: only
        // the scaled page and the tile rectangles now, the features when a
        // stage first asks for them.
        write_batch_log(log_handle, "init template get sift features start 1");
        page_record.sift_width = sift_scaled_width(W, essay);
        page_record.sift_height = static_cast<int>(int64_t(page_record.sift_width) * H / W);
        const auto sift_page = std::make_shared<const lazy_sift_page>(
            template_image, cv::Size(page_record.sift_width, page_record.sift_height));
        // The tiles follow from the scaled page's size alone, which this
        // corner of the template has (the SIFT scaling never enlarges).
        const cv::Mat S = original(cv::Rect(cv::Point(0, 0), sift_page->size()));

        write_batch_log(log_handle, "init template get sift features start 2");
        const double tw = S.cols / double(SIFT_GRID);
        const double th = S.rows / double(SIFT_GRID);
        const std::vector<cv::Rect> sift_up_rects = grid_tiles(S, SIFT_GRID, tw, th, int(tw), int(th));

        write_batch_log(log_handle, "init template get sift features start 180");
        // The turned page has the upright page's size, so its tiles follow
        // from that size alone.
        const std::vector<cv::Rect> sift_turned_rects =
            grid_tiles(S, SIFT_GRID, S.cols / SIFT_GRID, S.rows / SIFT_GRID, int(tw), int(th));

        write_batch_log(log_handle, "init template get sift features start 180 3");
        wait_all(tasks);
        page_record.feature_region_sets.push_back(R1);
        const auto upright = std::make_shared<const lazy_sift_candidate>(sift_page, false, sift_up_rects);
        const auto turned = std::make_shared<const lazy_sift_candidate>(sift_page, true, sift_turned_rects);
        page_record.sift_page_features.push_back(upright);
        page_record.sift_tile_features.push_back(upright);
        page_record.sift_tile_rects.push_back(sift_up_rects);
        page_record.sift_page_features.push_back(turned);
        page_record.sift_tile_features.push_back(turned);
        page_record.sift_tile_rects.push_back(sift_turned_rects);
        write_batch_log(log_handle, "template fast features over!");
        page_record.location_point_sets.push_back(location_points);
        page_record.location_mark_sets.push_back(learn_location_marks(original, location_points));
        copies.clear();

        // Location areas with their surroundings, on the unscaled template.
        R2.features.assign(location_areas.size(), features_fast());
        for (size_t i = 0; i < location_areas.size(); ++i) {
            const cv::Rect& a = location_areas[i];
            const int x0 = std::max(a.x - LOCATION_AREA_MARGIN, 0);
            const int y0 = std::max(a.y - LOCATION_AREA_MARGIN, 0);
            const int width = std::min(W - 1, a.x + a.width + LOCATION_AREA_MARGIN) - x0;
            const int height = std::min(H - 1, a.y + a.height + LOCATION_AREA_MARGIN) - y0;
            R2.relative_rects.emplace_back(double(x0) / W, double(y0) / H, double(width) / W, double(height) / H);
            R2.rects.emplace_back(x0, y0, width, height);
            copies.push_back(task_region(original, R2.rects.back(), FEATURE_MODE_FAST));
            tasks.push_back(pool.enqueue(compute_features_task, copies.back(), fast, brief, sift,
                                         int(FEATURE_MODE_FAST), std::ref(R2.features[i])));
        }
        wait_all(tasks);
        page_record.location_area_sets.push_back(R2);
        copies.clear();

        // The scaled page, 1024 pixels wide.
        page_record.scale = double(TEMPLATE_SCALED_WIDTH) / W;
        const int scaled_height = static_cast<int>(double(H) * TEMPLATE_SCALED_WIDTH / W + 0.55);
        cv::Mat T;
        shrink_by_area(original, T, cv::Size(TEMPLATE_SCALED_WIDTH, scaled_height));
        page_record.scaled_sizes.emplace_back(T.cols, T.rows);
        cv::Mat print;
        cv::GaussianBlur(T, print, cv::Size(0, 0), PAGE_PRINT_BLUR);
        page_record.page_prints.push_back(print);
        W = T.cols;
        H = T.rows;

        write_batch_log(log_handle, "hash start!");
        const cv::Vec4d& area = page_record.answer_area;
        int x = static_cast<int>(area[0] * W) - ANSWER_RECT_MARGIN;
        int y = static_cast<int>(area[1] * H) - ANSWER_RECT_MARGIN;
        if (x <= 0)
            x = 0;
        if (y <= 0)
            y = 0;
        int width = static_cast<int>(area[2] * W) + 2 * ANSWER_RECT_MARGIN;
        if (x + width >= W)
            width = W - x - 1;
        int height = static_cast<int>(area[3] * H) + 2 * ANSWER_RECT_MARGIN;
        if (y + height >= H)
            height = H - y - 1;
        page_record.answer_rect = cv::Rect(x, y, width, height);
        page_record.span_rect = cv::Rect(0, 0, x + width - 1, y + height - 1);

        const cv::Mat M = corner_mosaic(T, CORNER_MOSAIC_FRACTION);
        const cv::Mat K = pair_image(T, page_record.answer_rect);
        const cv::Mat P = pair_image(T, page_record.span_rect);
        const image_hashes span_up = compute_image_hashes(P);
        const image_hashes corner_up = compute_image_hashes(M);
        const image_hashes answer_up = compute_image_hashes(K);
        const image_hashes page_up = compute_image_hashes(T);

        // Kept apart from the other tasks: the whole-page comparison takes
        // these features of the upright page as they are.
        std::future<int> upright_page =
            pool.enqueue(compute_features_task, T, fast, brief, sift, int(FEATURE_MODE_FAST), std::ref(N));
        const std::vector<cv::Rect> fast_up_rects =
            grid_tiles(T, FAST_GRID, W / FAST_GRID, H / FAST_GRID, W / FAST_GRID, H / FAST_GRID);
        enqueue_tiles(pool, T, fast_up_rects, fast, brief, sift, FEATURE_MODE_FAST, fast_up_tiles, copies, tasks);

        cv::Mat T_turned, M_turned;
        cv::rotate(T, T_turned, cv::ROTATE_180);
        cv::rotate(M, M_turned, cv::ROTATE_180);
        const cv::Mat K_turned = pair_image(T_turned, page_record.answer_rect);
        const cv::Mat P_turned = pair_image(T_turned, page_record.span_rect);
        const image_hashes span_turned = compute_image_hashes(P_turned);
        const image_hashes corner_turned = compute_image_hashes(M_turned);
        const image_hashes answer_turned = compute_image_hashes(K_turned);
        const image_hashes page_turned = compute_image_hashes(T_turned);
        tasks.push_back(pool.enqueue(compute_features_task, T_turned, fast, brief, sift, int(FEATURE_MODE_FAST),
                                     std::ref(N_turned)));
        const std::vector<cv::Rect> fast_turned_rects =
            grid_tiles(T_turned, FAST_GRID, T_turned.cols / FAST_GRID, T_turned.rows / FAST_GRID,
                       T_turned.cols / FAST_GRID, T_turned.rows / FAST_GRID);
        enqueue_tiles(pool, T_turned, fast_turned_rects, fast, brief, sift, FEATURE_MODE_FAST, fast_turned_tiles,
                      copies, tasks);

        wait_all(tasks);
        const bool upright_page_built = upright_page.get() == 0;
        page_record.fast_page_features.push_back(N);
        page_record.fast_tile_features.push_back(fast_up_tiles);
        page_record.fast_tile_rects.push_back(fast_up_rects);
        page_record.fast_page_features.push_back(N_turned);
        page_record.fast_tile_features.push_back(fast_turned_tiles);
        page_record.fast_tile_rects.push_back(fast_turned_rects);
        page_record.corner_hashes.push_back(corner_up);
        page_record.corner_hashes.push_back(corner_turned);
        page_record.span_hashes.push_back(span_up);
        page_record.span_hashes.push_back(span_turned);
        page_record.answer_hashes.push_back(answer_up);
        page_record.answer_hashes.push_back(answer_turned);
        page_record.page_hashes.push_back(page_up);
        page_record.page_hashes.push_back(page_turned);

        page_record.aspect_ratio = static_cast<float>(double(std::max(W, H)) / std::min(W, H));

        write_batch_log(log_handle, "src img feature start!");
        region_features R3;
        R3.rects.emplace_back(0, 0, W, H);
        R3.relative_rects.emplace_back(0.0, 0.0, 1.0, 1.0);
        R3.features.resize(1);
        if (upright_page_built) {
            R3.features[0].keypoints = N.keypoints;
            R3.features[0].descriptors = N.descriptors.clone();
        } else {
            fast->detect(T, R3.features[0].keypoints);
            brief->compute(T, R3.features[0].keypoints, R3.features[0].descriptors);
        }
        page_record.page_regions.push_back(R3);
        write_batch_log(log_handle, "src img feature over!");
        return 0;
    } catch (const cv::Exception& e) {
        write_batch_log(log_handle, "error :  %s", e.what());
    } catch (const std::out_of_range&) {
        write_batch_log(log_handle, "error : out_of_range!");
    } catch (...) {
        write_batch_log(log_handle, "error : some unknow errors!");
    }
    return -2;
}

int template_features_task(template_features& page_record, const cv::Mat& template_image, double /*scale_hint*/,
                           const std::vector<cv::Rect>& feature_regions, const std::vector<int32_t>& region_codes,
                           const std::vector<cv::Rect>& location_points, const std::vector<cv::Rect>& location_areas,
                           bool essay, void* log_handle)
{
    cv::Ptr<cv::Feature2D> fast;
    cv::Ptr<cv::Feature2D> brief;
    try {
        fast = create_fast_detector();
        brief = create_brief_extractor();
    } catch (...) {
        write_batch_log(log_handle, "error : some unknow errors!");
        return -2;
    }
    return build_template_features(fast, brief, page_record, template_image, feature_regions, region_codes,
                                   location_points, location_areas, essay, log_handle);
}

namespace {
template <class T>
void append_list(std::vector<T>& to, const std::vector<T>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}
}  // namespace

void append_template_features(template_features& combined, const template_features& page_record)
{
    append_list(combined.span_hashes, page_record.span_hashes);
    append_list(combined.corner_hashes, page_record.corner_hashes);
    append_list(combined.answer_hashes, page_record.answer_hashes);
    append_list(combined.page_hashes, page_record.page_hashes);
    append_list(combined.page_sizes, page_record.page_sizes);
    append_list(combined.scaled_sizes, page_record.scaled_sizes);
    combined.aspect_ratio = page_record.aspect_ratio;
    combined.scale = page_record.scale;
    combined.answer_area = page_record.answer_area;
    combined.answer_rect = page_record.answer_rect;
    combined.span_rect = page_record.span_rect;
    append_list(combined.page_regions, page_record.page_regions);
    append_list(combined.feature_region_sets, page_record.feature_region_sets);
    combined.sift_page_features.append(page_record.sift_page_features);
    combined.sift_width = page_record.sift_width;
    combined.sift_height = page_record.sift_height;
    combined.sift_tile_features.append(page_record.sift_tile_features);
    append_list(combined.sift_tile_rects, page_record.sift_tile_rects);
    combined.sift_grid = page_record.sift_grid;
    append_list(combined.fast_page_features, page_record.fast_page_features);
    append_list(combined.fast_tile_features, page_record.fast_tile_features);
    append_list(combined.fast_tile_rects, page_record.fast_tile_rects);
    combined.fast_grid = page_record.fast_grid;
    append_list(combined.location_point_sets, page_record.location_point_sets);
    append_list(combined.location_mark_sets, page_record.location_mark_sets);
    append_list(combined.location_area_sets, page_record.location_area_sets);
    append_list(combined.page_prints, page_record.page_prints);
}
