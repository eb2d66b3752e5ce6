#include "template_features.h"

#include "brief_descriptor.h"
#include "engine_log.h"
#include "image_builders.h"
#include "opencv_util.h"
#include "thread_pool.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <future>
#include <list>
#include <stdexcept>

namespace {

constexpr int kBuildWorkers = 10;
constexpr int kAreaGrowth = 50;        // location areas and the answer rectangle grow by this
constexpr float kCornerFraction = 0.25f;
constexpr double kScaledRounding = 0.55;

// The build's pending work: the image copies stay alive here until the
// tasks that read them have been waited for.
struct pending_tasks {
    explicit pending_tasks(ThreadPool& pool) : pool(pool) {}

    void enqueue(const cv::Mat& image, const cv::Ptr<cv::Feature2D>& fast, const cv::Ptr<cv::Feature2D>& brief,
                 const cv::Ptr<cv::Feature2D>& sift, int mode, features_fast& target)
    {
        images.push_back(image);
        const cv::Mat& kept = images.back();
        results.push_back(pool.enqueue([&kept, fast, brief, sift, mode, &target] {
            return compute_features_task(kept, fast, brief, sift, mode, target);
        }));
    }

    void wait()
    {
        for (std::future<int32_t>& r : results)
            r.wait();
        results.clear();
        images.clear();
    }

    ~pending_tasks() { wait(); }

    ThreadPool& pool;
    std::list<cv::Mat> images;
    std::vector<std::future<int32_t>> results;
};

relative_rect relative_of(const cv::Rect& r, int W, int H)
{
    relative_rect rel;
    rel.x = static_cast<double>(r.x) / W;
    rel.y = static_cast<double>(r.y) / H;
    rel.width = static_cast<double>(r.width) / W;
    rel.height = static_cast<double>(r.height) / H;
    return rel;
}

// Tiles of a grid over an image, clipped so that none covers the last row
// or column.
std::vector<cv::Rect> grid_tiles(const cv::Mat& image, int grid, double tw, double th, int width, int height)
{
    std::vector<cv::Rect> tiles;
    for (int r = 0; r < grid; ++r)
        for (int c = 0; c < grid; ++c) {
            cv::Rect tile(static_cast<int>(c * tw), static_cast<int>(r * th), width, height);
            clampRectToImage(image, tile);
            tiles.push_back(tile);
        }
    return tiles;
}

void enqueue_tiles(pending_tasks& tasks, const cv::Mat& image, const std::vector<cv::Rect>& tiles,
                   const cv::Ptr<cv::Feature2D>& fast, const cv::Ptr<cv::Feature2D>& brief,
                   const cv::Ptr<cv::Feature2D>& sift, int mode, std::vector<features_fast>& targets)
{
    targets.assign(tiles.size(), features_fast());
    for (size_t i = 0; i < tiles.size(); ++i)
        tasks.enqueue(image(tiles[i]).clone(), fast, brief, sift, mode, targets[i]);
}

// The SIFT width of a page: at most 2048, less 512 for a page with an essay
// box, but never down to nothing on a narrow page.
int sift_width_of(int W, bool essay)
{
    int width = std::min(W, TEMPLATE_SIFT_MAX_WIDTH);
    if (essay && width > TEMPLATE_SIFT_ESSAY_REDUCTION)
        width -= TEMPLATE_SIFT_ESSAY_REDUCTION;
    return width;
}

void hash_rects(const relative_rect& area, int W, int H, cv::Rect& answer, cv::Rect& span)
{
    int x = static_cast<int>(area.x * W) - kAreaGrowth;
    int y = static_cast<int>(area.y * H) - kAreaGrowth;
    if (x <= 0)
        x = 0;
    if (y <= 0)
        y = 0;
    int width = static_cast<int>(area.width * W) + 2 * kAreaGrowth;
    if (x + width >= W)
        width = W - x - 1;
    int height = static_cast<int>(area.height * H) + 2 * kAreaGrowth;
    if (y + height >= H)
        height = H - y - 1;
    answer = cv::Rect(x, y, width, height);
    span = cv::Rect(0, 0, x + width - 1, y + height - 1);
}

struct page_view_hashes {
    image_hashes span, corner, answer, page;
};

struct build_targets {
    region_features R1, R2;
    features_fast A, B, N, N2;
    std::vector<features_fast> upright_sift, turned_sift, upright_fast, turned_fast;
};

page_view_hashes view_hashes(const cv::Mat& page, const cv::Mat& mosaic, const cv::Rect& answer,
                             const cv::Rect& span)
{
    page_view_hashes h;
    h.span = compute_image_hashes(pair_image(page, span));
    h.corner = compute_image_hashes(mosaic);
    h.answer = compute_image_hashes(pair_image(page, answer));
    h.page = compute_image_hashes(page);
    return h;
}

int32_t build(const cv::Ptr<cv::Feature2D>& fast, const cv::Ptr<cv::Feature2D>& brief, template_features& page,
              const cv::Mat& image, const std::vector<cv::Rect>& feature_regions,
              const std::vector<int32_t>& region_codes, const std::vector<cv::Rect>& location_points,
              const std::vector<cv::Rect>& location_areas, bool essay, void* log)
{
    int W = image.cols;
    int H = image.rows;
    cv::Mat T = image.clone();
    const cv::Ptr<cv::Feature2D> sift = create_sift_detector();
    // Declared before the pool and the pending tasks so that, should the
    // build fail half-way, the tasks are waited for before their targets go.
    build_targets t;
    ThreadPool pool(kBuildWorkers);
    pending_tasks tasks(pool);
    region_features& R1 = t.R1;
    region_features& R2 = t.R2;
    features_fast& A = t.A;
    features_fast& B = t.B;
    features_fast& N = t.N;
    features_fast& N2 = t.N2;

    page.page_sizes.push_back(cv::Size(W, H));
    page.sift_grid = TEMPLATE_SIFT_GRID;
    page.fast_grid = TEMPLATE_FAST_GRID;

    // Feature regions of the unscaled page.
    R1.rects = feature_regions;
    R1.codes = region_codes;
    R1.features.assign(feature_regions.size(), features_fast());
    write_batch_log(log, "template fast features start! %d w:%d h:%d", static_cast<int>(feature_regions.size()), W,
                    H);
    for (size_t i = 0; i < feature_regions.size(); ++i) {
        R1.relative_rects.push_back(relative_of(feature_regions[i], W, H));
        tasks.enqueue(T(feature_regions[i]).clone(), fast, brief, sift, 0, R1.features[i]);
    }

    // SIFT of the whole page and of its 4 x 4 tiles, upright and turned.
    write_batch_log(log, "init template get sift features start 1");
    const int sift_w = sift_width_of(W, essay);
    const int sift_h = std::max(1, static_cast<int>(static_cast<long long>(sift_w) * H / W));
    page.sift_width = sift_w;
    page.sift_height = sift_h;
    cv::Mat S;
    cv::resize(T, S, cv::Size(sift_w, sift_h), 0, 0, cv::INTER_AREA);
    tasks.enqueue(S, fast, brief, sift, 1, A);

    write_batch_log(log, "init template get sift features start 2");
    const int g = TEMPLATE_SIFT_GRID;
    const double tw = static_cast<double>(S.cols) / g;
    const double th = static_cast<double>(S.rows) / g;
    const std::vector<cv::Rect> upright_tiles =
        grid_tiles(S, g, tw, th, static_cast<int>(tw), static_cast<int>(th));
    enqueue_tiles(tasks, S, upright_tiles, fast, brief, sift, 1, t.upright_sift);

    write_batch_log(log, "init template get sift features start 180");
    cv::Mat S2;
    cv::rotate(S, S2, cv::ROTATE_180);
    tasks.enqueue(S2, fast, brief, sift, 1, B);
    const std::vector<cv::Rect> turned_tiles =
        grid_tiles(S2, g, S2.cols / g, S2.rows / g, static_cast<int>(tw), static_cast<int>(th));
    enqueue_tiles(tasks, S2, turned_tiles, fast, brief, sift, 1, t.turned_sift);

    write_batch_log(log, "init template get sift features start 180 3");
    tasks.wait();
    page.feature_region_sets.push_back(R1);
    page.sift_page_features.push_back(A);
    page.sift_tile_features.push_back(t.upright_sift);
    page.sift_tile_rects.push_back(upright_tiles);
    page.sift_page_features.push_back(B);
    page.sift_tile_features.push_back(t.turned_sift);
    page.sift_tile_rects.push_back(turned_tiles);
    write_batch_log(log, "template fast features over!");
    page.location_point_sets.push_back(location_points);

    // Location areas, grown by 50 pixels, on the unscaled page.
    R2.features.assign(location_areas.size(), features_fast());
    for (size_t i = 0; i < location_areas.size(); ++i) {
        const cv::Rect& a = location_areas[i];
        const int x0 = std::max(a.x - kAreaGrowth, 0);
        const int y0 = std::max(a.y - kAreaGrowth, 0);
        const int w = std::min(W - 1, a.x + a.width + kAreaGrowth) - x0;
        const int h = std::min(H - 1, a.y + a.height + kAreaGrowth) - y0;
        const cv::Rect grown(x0, y0, w, h);
        R2.relative_rects.push_back(relative_of(grown, W, H));
        R2.rects.push_back(grown);
        tasks.enqueue(T(grown).clone(), fast, brief, sift, 0, R2.features[i]);
    }
    tasks.wait();
    page.location_area_sets.push_back(R2);

    // From here on the page is 1024 pixels wide.
    page.scale = static_cast<double>(TEMPLATE_SCALED_WIDTH) / W;
    const int scaled_h = static_cast<int>(static_cast<double>(H) * TEMPLATE_SCALED_WIDTH / W + kScaledRounding);
    cv::resize(T, T, cv::Size(TEMPLATE_SCALED_WIDTH, scaled_h), 0, 0, cv::INTER_AREA);
    page.scaled_sizes.push_back(T.size());
    W = T.cols;
    H = T.rows;

    write_batch_log(log, "hash start!");
    hash_rects(page.answer_area, W, H, page.answer_rect, page.span_rect);

    const cv::Mat M = corner_mosaic(T, kCornerFraction);
    const page_view_hashes upright = view_hashes(T, M, page.answer_rect, page.span_rect);

    tasks.enqueue(T, fast, brief, sift, 0, N);
    const std::vector<cv::Rect> fast_tiles = grid_tiles(T, TEMPLATE_FAST_GRID, W / TEMPLATE_FAST_GRID,
                                                        H / TEMPLATE_FAST_GRID, W / TEMPLATE_FAST_GRID,
                                                        H / TEMPLATE_FAST_GRID);
    enqueue_tiles(tasks, T, fast_tiles, fast, brief, sift, 0, t.upright_fast);

    cv::Mat T2, M2;
    cv::rotate(T, T2, cv::ROTATE_180);
    if (!M.empty())
        cv::rotate(M, M2, cv::ROTATE_180);
    const page_view_hashes turned = view_hashes(T2, M2, page.answer_rect, page.span_rect);
    tasks.enqueue(T2, fast, brief, sift, 0, N2);
    const std::vector<cv::Rect> turned_fast_tiles = grid_tiles(T2, TEMPLATE_FAST_GRID, W / TEMPLATE_FAST_GRID,
                                                               H / TEMPLATE_FAST_GRID, W / TEMPLATE_FAST_GRID,
                                                               H / TEMPLATE_FAST_GRID);
    enqueue_tiles(tasks, T2, turned_fast_tiles, fast, brief, sift, 0, t.turned_fast);

    tasks.wait();
    page.fast_page_features.push_back(N);
    page.fast_tile_features.push_back(t.upright_fast);
    page.fast_tile_rects.push_back(fast_tiles);
    page.fast_page_features.push_back(N2);
    page.fast_tile_features.push_back(t.turned_fast);
    page.fast_tile_rects.push_back(turned_fast_tiles);
    page.corner_hashes.push_back(upright.corner);
    page.corner_hashes.push_back(turned.corner);
    page.span_hashes.push_back(upright.span);
    page.span_hashes.push_back(turned.span);
    page.answer_hashes.push_back(upright.answer);
    page.answer_hashes.push_back(turned.answer);
    page.page_hashes.push_back(upright.page);
    page.page_hashes.push_back(turned.page);

    page.aspect_ratio = static_cast<float>(static_cast<double>(std::max(W, H)) / std::min(W, H));

    write_batch_log(log, "src img feature start!");
    region_features R3;
    R3.rects.push_back(cv::Rect(0, 0, W, H));
    relative_rect whole;
    whole.width = 1.0;
    whole.height = 1.0;
    R3.relative_rects.push_back(whole);
    features_fast whole_page;
    fast->detect(T, whole_page.keypoints);
    brief->compute(T, whole_page.keypoints, whole_page.descriptors);
    R3.features.push_back(whole_page);
    page.page_regions.push_back(R3);
    write_batch_log(log, "src img feature over!");
    return 0;
}

template <class T>
void append_list(std::vector<T>& to, const std::vector<T>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

template_features::template_features()
{
    answer_area.x = 0.0;
    answer_area.y = 0.0;
    answer_area.width = 1.0;
    answer_area.height = 1.0;
}

cv::Ptr<cv::Feature2D> create_fast_detector()
{
    return cv::FastFeatureDetector::create(TEMPLATE_FAST_THRESHOLD, true, cv::FastFeatureDetector::TYPE_9_16);
}

cv::Ptr<cv::Feature2D> create_brief_extractor()
{
    return brief_descriptor_extractor::create(32, false);
}

cv::Ptr<cv::Feature2D> create_sift_detector()
{
    return cv::SIFT::create(0, 3, 0.04, 10, 1.6);
}

int32_t compute_features_task(const cv::Mat& image, const cv::Ptr<cv::Feature2D>& fast,
                              const cv::Ptr<cv::Feature2D>& brief, const cv::Ptr<cv::Feature2D>& sift, int32_t mode,
                              features_fast& target)
{
    try {
        if (mode == 0) {
            fast->detect(image, target.keypoints);
            brief->compute(image, target.keypoints, target.descriptors);
        } else if (mode == 1) {
            sift->detectAndCompute(image, cv::noArray(), target.keypoints, target.descriptors, false);
        }
        return 0;
    } catch (...) {
        std::printf("error %d %d %d\n", image.cols, image.rows, mode);
        return -2;
    }
}

int32_t build_template_features(const cv::Ptr<cv::Feature2D>& fast, const cv::Ptr<cv::Feature2D>& brief,
                                template_features& page, const cv::Mat& image,
                                const std::vector<cv::Rect>& feature_regions, const std::vector<int32_t>& region_codes,
                                const std::vector<cv::Rect>& location_points,
                                const std::vector<cv::Rect>& location_areas, bool essay, void* log_handle)
{
    try {
        return build(fast, brief, page, image, feature_regions, region_codes, location_points, location_areas, essay,
                     log_handle);
    } catch (const cv::Exception& e) {
        write_batch_log(log_handle, "error :  %s", e.what());
    } catch (const std::out_of_range&) {
        write_batch_log(log_handle, "error : out_of_range!");
    } catch (...) {
        write_batch_log(log_handle, "error : some unknow errors!");
    }
    return -2;
}

int32_t template_features_task(template_features& page, const cv::Mat& image, double /*scale_hint*/,
                               const std::vector<cv::Rect>& feature_regions, const std::vector<int32_t>& region_codes,
                               const std::vector<cv::Rect>& location_points,
                               const std::vector<cv::Rect>& location_areas, bool essay, void* log_handle)
{
    try {
        const cv::Ptr<cv::Feature2D> fast = create_fast_detector();
        const cv::Ptr<cv::Feature2D> brief = create_brief_extractor();
        return build_template_features(fast, brief, page, image, feature_regions, region_codes, location_points,
                                       location_areas, essay, log_handle);
    } catch (...) {
        return -2;
    }
}

void append_template_features(template_features& combined, const template_features& page)
{
    append_list(combined.span_hashes, page.span_hashes);
    append_list(combined.corner_hashes, page.corner_hashes);
    append_list(combined.answer_hashes, page.answer_hashes);
    append_list(combined.page_hashes, page.page_hashes);
    append_list(combined.page_sizes, page.page_sizes);
    append_list(combined.scaled_sizes, page.scaled_sizes);
    append_list(combined.page_regions, page.page_regions);
    append_list(combined.feature_region_sets, page.feature_region_sets);
    append_list(combined.sift_page_features, page.sift_page_features);
    append_list(combined.sift_tile_features, page.sift_tile_features);
    append_list(combined.sift_tile_rects, page.sift_tile_rects);
    append_list(combined.fast_page_features, page.fast_page_features);
    append_list(combined.fast_tile_features, page.fast_tile_features);
    append_list(combined.fast_tile_rects, page.fast_tile_rects);
    append_list(combined.location_point_sets, page.location_point_sets);
    append_list(combined.location_area_sets, page.location_area_sets);
    combined.aspect_ratio = page.aspect_ratio;
    combined.scale = page.scale;
    combined.answer_area = page.answer_area;
    combined.answer_rect = page.answer_rect;
    combined.span_rect = page.span_rect;
    combined.sift_width = page.sift_width;
    combined.sift_height = page.sift_height;
    combined.sift_grid = page.sift_grid;
    combined.fast_grid = page.fast_grid;
}
