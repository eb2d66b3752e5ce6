#include "page_identification.h"

#include "affine_warp.h"
#include "area_shrink.h"
#include "engine_helpers.h"
#include "engine_log.h"
#include "feature_matching.h"
#include "grey_decoding.h"
#include "identification_cascade.h"
#include "image_builders.h"
#include "image_file_check.h"
#include "location_alignment.h"
#include "page_buffers.h"
#include "page_check.h"
#include "small_box_comparison.h"
#include "subject_check.h"
#include "transform_check.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <set>
#include <stdexcept>

namespace {

// Inside identification only: the candidate's location marks fit and the
// sheet's subject marks lie beside the template's.
constexpr int PAGE_OTHER_SUBJECT = -7;

// Matched feature pairs a perspective fit needs, as inliers.
constexpr int KEYSTONE_FEATURE_MIN_INLIERS = 40;
// Shift of a page corner, in pixels of the scaled template, against the
// affine map above which the sheet counts as keystoned, and the share of
// the page beyond which the fit is not trusted.
constexpr double KEYSTONE_FEATURE_MIN_SHIFT = 1.0;
constexpr double KEYSTONE_FEATURE_MAX_SHIFT_SHARE = 0.03;

// A scan's file bytes kept by its thread for the next file at most (a
// colour A3 page at 300 dpi and good quality stays below).
constexpr size_t KEPT_FILE_BYTES_MAX = size_t(16) << 20;

std::array<int, 4> quadrant_counts(const std::vector<cv::KeyPoint>& points, int w, int h)
{
    std::array<int, 4> counts{{0, 0, 0, 0}};
    for (const cv::KeyPoint& k : points)
        ++counts[point_quadrant(k.pt, w, h)];
    return counts;
}

int nonzero_count(const std::array<int, 4>& counts)
{
    int n = 0;
    for (int c : counts)
        n += c != 0;
    return n;
}

std::vector<cv::Point2f> points_of(const std::vector<cv::KeyPoint>& keypoints)
{
    std::vector<cv::Point2f> points;
    cv::KeyPoint::convert(keypoints, points);
    return points;
}

// Whole-page comparison: appends the inlier pairs of every page region of
// the scaled template page p matched on the scaled scan Sc. M receives the
// transform of the last region that got as far as a fit.
void total_comparison(const region_features& regions, const cv::Mat& Sc, cv::Ptr<cv::Feature2D> fast,
                      cv::Ptr<cv::Feature2D> brief, std::vector<cv::KeyPoint>& template_side,
                      std::vector<cv::KeyPoint>& scan_side, cv::Mat& M)
{
    for (size_t i = 0; i < regions.rects.size() && i < regions.features.size(); ++i) {
        const cv::Rect& R = regions.rects[i];
        const features_fast& F = regions.features[i];
        const cv::Rect clipped = clip_region_to_image(R, Sc.cols, Sc.rows);
        region_match match;
        if (!match_region(fast, brief, Sc(clipped), F, TOTAL_MIN_GOOD_MATCHES, match))
            continue;
        M = match.transform;
        if (!analysis_jz_scale(M, R.width, R.height, false, false))
            continue;
        match.each_inlier(F, [&](cv::KeyPoint t, cv::KeyPoint s) {
            s.pt += cv::Point2f(float(clipped.x), float(clipped.y));
            t.pt += cv::Point2f(float(R.x), float(R.y));
            scan_side.push_back(s);
            template_side.push_back(t);
        });
    }
}

// The perspective map scaled template -> scaled scan over the matched
// feature pairs, when it says the sheet is keystoned: inliers in all four
// quadrants, a page corner moved by more than KEYSTONE_FEATURE_MIN_SHIFT
// and by no more than KEYSTONE_FEATURE_MAX_SHIFT_SHARE of the page against
// the affine map M. Empty otherwise.
cv::Mat feature_keystone(const std::vector<cv::KeyPoint>& template_side, const std::vector<cv::KeyPoint>& scan_side,
                         const cv::Mat& M, int w, int h)
{
    if (M.empty() || template_side.size() < size_t(KEYSTONE_FEATURE_MIN_INLIERS) ||
        template_side.size() != scan_side.size())
        return cv::Mat();
    const std::vector<cv::Point2f> from = points_of(template_side), to = points_of(scan_side);
    cv::Mat mask;
    const cv::Mat H = cv::findHomography(from, to, cv::RANSAC, AFFINE_RANSAC_THRESHOLD, mask);
    if (H.empty() || cv::countNonZero(mask) < KEYSTONE_FEATURE_MIN_INLIERS)
        return cv::Mat();
    std::array<int, 4> quadrants{{0, 0, 0, 0}};
    for (int k = 0; k < mask.rows; ++k)
        if (mask.at<uchar>(k))
            ++quadrants[point_quadrant(from[size_t(k)], w, h)];
    for (int n : quadrants)
        if (n < TOTAL_QUADRANT_MIN_PAIRS)
            return cv::Mat();
    const double largest = largest_corner_shift(H, M, w, h);
    if (largest <= KEYSTONE_FEATURE_MIN_SHIFT || largest > KEYSTONE_FEATURE_MAX_SHIFT_SHARE * std::max(w, h))
        return cv::Mat();
    return H;
}

// The smallest bubble of the template that the reading judges, as the side
// of a square of its area, in pixels of a scan `scan_width` pixels wide; 0
// when the template has none.
double smallest_bubble(const std::vector<template_page>& pages, const template_features& record, int scan_width)
{
    double smallest = 0.0;
    for (size_t j = 0; j < pages.size() && j < record.page_sizes.size(); ++j) {
        const double k = double(scan_width) / record.page_sizes[j].width;
        for (const template_box& box : pages[j].boxes) {
            if (!is_bubble_kind(box.type) || box.option_width <= 0 || box.option_height <= 0)
                continue;
            const double side = std::sqrt(double(box.option_width) * box.option_height) * k;
            if (smallest == 0.0 || side < smallest)
                smallest = side;
        }
    }
    return smallest;
}

// The scan as read, upright by a quarter turn, with its scaled copy.
struct scan_images {
    cv::Mat I;   // 8-bit grey
    cv::Mat G;   // working copy, read only (shares I's pixels)
    cv::Mat Sc;  // G at the first page's scaled width
    double s = 1.0;
};

// Aligns the scan onto candidate c (page c / 2, turned when c is odd): by the
// location marks, else by feature matching, then the final warp and checks.
int align_to_candidate(const std::vector<template_page>& pages, cv::Ptr<cv::Feature2D> fast,
                       cv::Ptr<cv::Feature2D> brief, const std::string& image_path, const template_features& record,
                       const scan_images& scan, int c, cv::Mat& aligned, void* log_handle)
{
    const int p = c / 2;
    const bool turned = c % 2 == 1;
    // Turned copies of their own (never written over the upright images,
    // which serve a later candidate).
    cv::Mat I, G, Sc;
    if (turned) {
        use_page_buffer(I);
        cv::rotate(scan.I, I, cv::ROTATE_180);
        G = I;  // the working copy holds the same pixels and is only read
    } else {
        I = scan.I;
        G = scan.G;
    }
    const double s = scan.s;
    const int W0 = record.scaled_sizes.at(0).width;
    write_batch_log(log_handle, "page_splite_fun resout: page_%d idx: %d", c, p);
    write_batch_log(log_handle, "use location points / erea!");

    const template_page& page = pages.at(p);
    const int by_marks = affine_by_location_area(page, fast, brief, record, p, G, I, aligned, log_handle);
    if (by_marks == 0)
        return PAGE_IDENTIFIED;
    if (by_marks == LOCATION_OTHER_SUBJECT)
        return PAGE_OTHER_SUBJECT;

    if (turned)
        cv::rotate(scan.Sc, Sc, cv::ROTATE_180);
    else
        Sc = scan.Sc;

    std::vector<cv::KeyPoint> template_side, scan_side;
    cv::Mat M;
    total_comparison(record.page_regions.at(p), Sc, fast, brief, template_side, scan_side, M);
    write_batch_log(log_handle, "resize img total compair over with match_size : %d ", int(template_side.size()));

    const int mbW = record.scaled_sizes.at(p).width;
    const int mbH = record.scaled_sizes.at(p).height;
    std::array<int, 4> counters = quadrant_counts(template_side, Sc.cols, Sc.rows);
    for (int& n : counters) {
        if (n < TOTAL_QUADRANT_MIN_PAIRS)
            n = 0;
    }
    const int coverage = nonzero_count(counters);
    if (coverage < TOTAL_MIN_COVERAGE) {
        write_batch_log(log_handle, "xs_number: %d  %s start use small box compair", coverage, image_path.c_str());
        double s2 = s;
        const int page_width = record.page_sizes.at(p).width;
        if (std::abs(page_width - G.cols) > SMALL_BOX_RESCALE_TOLERANCE) {
            const int height = int(double(int64_t(page_width) * G.rows) / G.cols);
            cv::Mat resized;
            shrink_by_area(G, resized, cv::Size(page_width, height));
            G = resized;
            s2 = double(W0) / G.cols;
        }
        std::vector<cv::KeyPoint> box_template, box_scan;
        normal_affine_suck_puppy(fast, brief, record.feature_region_sets.at(p), G, counters, float(record.scale),
                                 float(s2), box_template, box_scan, record, 2 * p, log_handle);
        write_batch_log(log_handle, " small box compair over with match_number %d", int(box_scan.size()));
        if (box_scan.empty())
            return PAGE_NOT_IDENTIFIED;
        template_side.insert(template_side.end(), box_template.begin(), box_template.end());
        scan_side.insert(scan_side.end(), box_scan.begin(), box_scan.end());
        if (template_side.empty())
            return PAGE_NOT_IDENTIFIED;
        if (nonzero_count(quadrant_counts(template_side, Sc.cols, Sc.rows)) < SMALL_BOX_MIN_COVERAGE)
            return PAGE_NOT_IDENTIFIED;
        cv::Mat mask, M2;
        const int n = estimate_affine_counted(points_of(template_side), points_of(scan_side), mask, M2,
                                              SMALL_BOX_RANSAC_THRESHOLD);
        if (n < std::max(SMALL_BOX_MERGED_MIN_INLIERS, int(SMALL_BOX_MERGED_INLIER_FRACTION * template_side.size())))
            return PAGE_NOT_IDENTIFIED;
        if (!analysis_jz_scale(M2, mbW, mbH, false, false))
            return PAGE_NOT_IDENTIFIED;
        M = M2;
    }

    const cv::Point2f S[3] = {cv::Point2f(0.0f, 0.0f), cv::Point2f(float(mbW - 100), 100.0f),
                              cv::Point2f(100.0f, float(mbH - 100))};
    cv::Point2f source[3], destination[3];
    for (int i = 0; i < 3; ++i) {
        const cv::Point2f T = map_point(M, S[i]);
        destination[i] = cv::Point2f(float(S[i].x / s + 0.55), float(S[i].y / s + 0.55));
        source[i] = cv::Point2f(float(T.x / s + 0.55), float(T.y / s + 0.55));
    }
    const cv::Mat F = cv::getAffineTransform(source, destination);
    if (!analysis_jz_scale(F, G.cols, G.rows, false, true)) {
        write_batch_log(log_handle, "analysis_jz_scale false!");
        return PAGE_NOT_IDENTIFIED;
    }
    warp_affine_linear(I, aligned, F, cv::Size(int(mbW / s + 0.55), int(mbH / s + 0.55)), cv::INTER_AREA, 255);
    // Now that the marks lie near where the template puts them, a keystoned
    // sheet (whose marks the affine map misses at one corner or two) is
    // brought into place by their perspective, its marks checked there, and
    // a page the loose feature fit left with its marks out of their places
    // is aligned again by them when they then lie in place.
    // Without marks in all four quadrants, the perspective of the matched
    // features serves instead.
    cv::Mat refined;
    const int refinement = refine_by_location_points(page, record, p, aligned, refined, log_handle);
    if (refinement == 0) {
        aligned = refined;
    } else {
        const cv::Mat K = refinement < 0 ? feature_keystone(template_side, scan_side, M, mbW, mbH) : cv::Mat();
        if (!K.empty()) {
            // Aligned pixel -> scaled template (x s) -> scaled scan (K) -> scan (/ s).
            const cv::Mat up = (cv::Mat_<double>(3, 3) << s, 0, 0, 0, s, 0, 0, 0, 1);
            const cv::Mat down = (cv::Mat_<double>(3, 3) << 1.0 / s, 0, 0, 0, 1.0 / s, 0, 0, 0, 1);
            cv::warpPerspective(I, refined, down * K * up, aligned.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                                cv::BORDER_CONSTANT, cv::Scalar(255));
            if (affine_check(page, refined, AFFINE_CHECK_IDENTIFICATION) == 0) {
                write_batch_log(log_handle, "keystoned sheet, aligned by the perspective of its features");
                aligned = refined;
            }
        }
        // The last check forgives one hidden corner mark (a dog-ear, a torn
        // corner) where every other mark lies in place: the earlier, stricter
        // checks have all refused the page by then.
        if (!marks_checked(page, aligned, AFFINE_CHECK_IDENTIFICATION, log_handle)) {
            write_batch_log(log_handle, "affine_check false!");
            return PAGE_NOT_IDENTIFIED;
        }
    }
    write_batch_log(log_handle, "%s FUN OUT!", image_path.c_str());
    return PAGE_IDENTIFIED;
}

// What the attempts at one image share, so that a second attempt after a
// refused hash answer runs only what the first did not: the scan as read
// and the candidates already aligned.
struct identification_attempts {
    bool read = false;
    // A candidate's location marks fit while the sheet's subject marks lay
    // beside every page's: another subject's sheet, whichever page it shows.
    bool other_subject = false;
    scan_images scan;
    std::set<int> aligned;
};

// Whether every page of the template prints its subject marks in the same
// places: then a sheet whose marks lie beside one page's lie beside all.
bool subject_marks_shared(const std::vector<template_page>& pages)
{
    for (const template_page& page : pages) {
        if (page.subject_points.size() != pages.front().subject_points.size())
            return false;
        for (size_t k = 0; k < page.subject_points.size(); ++k) {
            const template_rect& a = page.subject_points[k];
            const template_rect& b = pages.front().subject_points[k];
            if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
                return false;
        }
    }
    return true;
}

// Aligns to candidate c unless an earlier attempt at the image did: its
// failure on the same images stands.
int align_once(const std::vector<template_page>& pages, cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief,
               const std::string& image_path, const template_features& record, identification_attempts& attempts, int c,
               cv::Mat& aligned, void* log_handle)
{
    if (!attempts.aligned.insert(c).second) {
        write_batch_log(log_handle, "candidate %d failed alignment before, not aligned again!", c);
        return PAGE_NOT_IDENTIFIED;
    }
    const int result =
        align_to_candidate(pages, fast, brief, image_path, record, attempts.scan, c, aligned, log_handle);
    if (result != PAGE_OTHER_SUBJECT)
        return result;
    attempts.other_subject = subject_marks_shared(pages);
    return PAGE_NOT_IDENTIFIED;
}

// Reads the image into attempts.scan: grey, upright by a quarter turn, with
// its scaled copy. PAGE_IDENTIFIED when it can be identified.
int read_scan(const std::vector<template_page>& pages, const std::string& image_path, const template_features& record,
              scan_images& scan, void* log_handle)
{
    if (!file_can_open(image_path))
        return PAGE_NOT_IDENTIFIED;
    write_batch_log(log_handle, "page_splite_fun fun in!");

    // A file cut short still decodes, its missing part grey, and would be
    // read as a page. The file's bytes go into memory this thread read its
    // last file into: fresh memory for every file costs more than the read.
    thread_local std::vector<uint8_t> bytes;
    if (!read_image_file(image_path, bytes) || !image_data_complete(bytes)) {
        write_batch_log(log_handle, "error : image file damaged! %s", image_path.c_str());
        return PAGE_NOT_IDENTIFIED;
    }
    const cv::Size declared = image_header_size(bytes);
    if (double(declared.width) * double(declared.height) > MAX_SCAN_PIXELS) {
        write_batch_log(log_handle, "error : image too large to be a scanned sheet! %s is %dx%d pixels",
                        image_path.c_str(), declared.width, declared.height);
        return PAGE_NOT_IDENTIFIED;
    }
    cv::Mat& I = scan.I;
    use_page_buffer(I);
    // The scaled copy: the first page's scaled width, the height in its
    // proportion.
    const cv::Size first_scaled = record.scaled_sizes.at(0);
    const int W0 = first_scaled.width;
    const auto scaled_size = [W0](cv::Size page) {
        return cv::Size(W0, int(page.height * (double(W0) / page.width) + 0.55));
    };
    const cv::Size first_page = record.page_sizes.at(0);
    const bool template_landscape = first_page.width > first_page.height;
    // Made while the rows are decoded, still in the cache, unless the scan
    // is to be turned first.
    use_page_buffer(scan.Sc);
    const bool scaled = decode_grey_scaled(bytes, I, scan.Sc, [&](cv::Size page) {
        return (page.width > page.height) == template_landscape ? scaled_size(page) : cv::Size();
    });
    // An unusually large file is not kept for the rest of the thread's life.
    if (bytes.capacity() > KEPT_FILE_BYTES_MAX)
        std::vector<uint8_t>().swap(bytes);
    if (I.empty())
        return PAGE_NOT_IDENTIFIED;

    const float ratio = float(double(std::max(I.cols, I.rows)) / std::min(I.cols, I.rows));
    if (std::fabs(ratio - record.aspect_ratio) > PAGE_ASPECT_TOLERANCE)
        return PAGE_NOT_IDENTIFIED;

    const bool scan_landscape = I.cols > I.rows;
    const bool turned = template_landscape != scan_landscape;
    if (turned)
        cv::rotate(I, I, cv::ROTATE_90_COUNTERCLOCKWISE);

    // Marks in bubbles smaller than this cannot be told from the print around
    // them: such a scan is refused rather than read.
    const double bubble = smallest_bubble(pages, record, I.cols);
    if (bubble > 0.0 && bubble < MIN_READABLE_BUBBLE_PX) {
        write_batch_log(log_handle, "error : scan too coarse to read! %s is %dx%d pixels, bubbles of %.1f pixels",
                        image_path.c_str(), I.cols, I.rows, bubble);
        return PAGE_NOT_IDENTIFIED;
    }

    // Nothing writes into the scan: the working copy shares its pixels
    // (a whole page copied, and turned again for a turned candidate, costs
    // more than the hashes of the page).
    scan.G = I;
    scan.s = double(W0) / scan.G.cols;
    const int h0 = scaled_size(scan.G.size()).height;
    if (!scaled || turned)
        shrink_by_area(scan.G, scan.Sc, cv::Size(W0, h0));
    write_batch_log(log_handle, "tmp_w:%d,tmp_h:%d, mb_w:%d,mb_h:%d", W0, h0, first_scaled.width, first_scaled.height);
    return PAGE_IDENTIFIED;
}

int identify_and_align(const std::vector<template_page>& pages, cv::Ptr<cv::Feature2D> fast,
                       cv::Ptr<cv::Feature2D> brief, const std::string& image_path, const template_features& record,
                       int& page_number, bool& retry_flag, cv::Mat& aligned, void* log_handle,
                       identification_attempts& attempts)
{
    int c = -1;
    if (!attempts.read) {
        const int r = read_scan(pages, image_path, record, attempts.scan, log_handle);
        if (r != PAGE_IDENTIFIED)
            return r;
        attempts.read = true;
        c = identify_template_page(fast, brief, attempts.scan.Sc, attempts.scan.G, record, retry_flag, log_handle);
    } else {
        // The hashes were taken and their answer failed: the feature stages,
        // as the cascade runs them once the hashes are passed over.
        retry_flag = false;
        write_batch_log(log_handle, "first failed! second start ");
        c = identify_by_features(fast, brief, attempts.scan.Sc, attempts.scan.G, record, log_handle);
    }
    if (c == -1)
        return PAGE_NOT_IDENTIFIED;
    int result = align_once(pages, fast, brief, image_path, record, attempts, c, aligned, log_handle);
    if (result != PAGE_IDENTIFIED)
        return result;

    // The pages of a template share their marks, so the page named may align
    // although the scan shows another; the page's own print decides.
    int p = c / 2;
    const int q = best_fitting_page(record, aligned, p, log_handle);
    if (q != p) {
        result = align_once(pages, fast, brief, image_path, record, attempts, 2 * q + c % 2, aligned, log_handle);
        if (result != PAGE_IDENTIFIED || best_fitting_page(record, aligned, q, log_handle) != q) {
            write_batch_log(log_handle, "page check failed! %s", image_path.c_str());
            return PAGE_NOT_IDENTIFIED;
        }
        p = q;
    }
    page_number = p + 1;
    return PAGE_IDENTIFIED;
}

}  // namespace

bool is_bubble_kind(const std::string& type)
{
    return type == "xuanZheTi" || type == "mutipleXuanZheTi" || type == "panDuanTi" || type == "absent" ||
        type == "xueHao" || type == "xuanZuoTiTiantu";
}

namespace {

// One attempt with the attempts' shared state; every exception becomes
// PAGE_EXCEPTION after its log line.
int attempt_identification(const std::vector<template_page>& pages, cv::Ptr<cv::Feature2D> fast,
                           cv::Ptr<cv::Feature2D> brief, const std::string& image_path, const template_features& record,
                           int& page_number, bool& retry_flag, cv::Mat& aligned, void* log_handle,
                           identification_attempts& attempts)
{
    try {
        cv::theRNG().state = IDENTIFICATION_RNG_SEED;
        return identify_and_align(pages, fast, brief, image_path, record, page_number, retry_flag, aligned, log_handle,
                                  attempts);
    } catch (const cv::Exception& e) {
        write_batch_log(log_handle, "error : Exception! %s", e.what());
    } catch (const std::out_of_range&) {
        write_batch_log(log_handle, "error : out of range!");
    } catch (...) {
        write_batch_log(log_handle, "error : got some error!");
    }
    return PAGE_EXCEPTION;
}

}  // namespace

int page_splite_fun(const std::vector<template_page>& pages, cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief,
                    const std::string& image_path, const template_features& record, int& page_number, bool& retry_flag,
                    cv::Mat& aligned, void* log_handle)
{
    identification_attempts attempts;
    return attempt_identification(pages, fast, brief, image_path, record, page_number, retry_flag, aligned, log_handle,
                                  attempts);
}

int page_splite_entry(const std::vector<template_page>& pages, cv::Ptr<cv::Feature2D> fast,
                      cv::Ptr<cv::Feature2D> brief, const std::string& image_path, const template_features& record,
                      int& page_number, cv::Mat& aligned, void* log_handle)
{
    bool retry_flag = false;
    identification_attempts attempts;
    int result = attempt_identification(pages, fast, brief, image_path, record, page_number, retry_flag, aligned,
                                        log_handle, attempts);
    // Another subject's sheet stays refused: the retry would only look for
    // another page of this template in it, at the cost of the feature stages.
    if (result != PAGE_IDENTIFIED && retry_flag && !attempts.other_subject)
        result = attempt_identification(pages, fast, brief, image_path, record, page_number, retry_flag, aligned,
                                        log_handle, attempts);
    return result;
}
