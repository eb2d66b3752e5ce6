#include "location_alignment.h"

#include "affine_warp.h"
#include "area_shrink.h"
#include "engine_log.h"
#include "feature_matching.h"
#include "image_builders.h"
#include "opencv_util.h"
#include "subject_check.h"
#include "transform_check.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>

namespace {

// A homography replaces the mark transform only when it moves a page corner
// by more than this many template pixels against it: on a sheet fed straight
// the two agree and the page is warped as before.
constexpr double KEYSTONE_MIN_SHIFT = 1.5;
// ... and by no more than this share of the page's larger side: a sheet
// pulled through a feeder at an angle shows a few per cent at most, more is
// a mark found in the wrong place.
constexpr double KEYSTONE_MAX_SHIFT_SHARE = 0.03;

// The perspective map template -> D over the pairs when they say the sheet
// is keystoned (fed at a slight angle, its foot wider or narrower than its
// head), so that regions far from where the affine map fits best are found
// where they are on the paper; empty otherwise. Needs pairs in all four
// quadrants, all of them within the fit's tolerance.
cv::Mat keystone_transform(const std::vector<cv::Point2f>& template_points, const std::vector<cv::Point2f>& scan_points,
                           const cv::Mat& M, int w, int h)
{
    const size_t n = std::min(template_points.size(), scan_points.size());
    if (n < 4 || M.empty())
        return cv::Mat();
    const std::vector<cv::Point2f> from(template_points.begin(), template_points.begin() + n);
    const std::vector<cv::Point2f> to(scan_points.begin(), scan_points.begin() + n);
    if (point_coverage(from, w, h) < 4)
        return cv::Mat();
    cv::Mat mask;
    cv::Mat H = cv::findHomography(from, to, cv::RANSAC, AFFINE_RANSAC_THRESHOLD, mask);
    if (H.empty() || cv::countNonZero(mask) < 4)
        return cv::Mat();
    std::vector<cv::Point2f> inliers;
    for (size_t k = 0; k < n; ++k)
        if (mask.at<uchar>(int(k)))
            inliers.push_back(from[k]);
    if (point_coverage(inliers, w, h) < 4)
        return cv::Mat();
    const double largest = largest_corner_shift(H, M, w, h);
    if (largest <= KEYSTONE_MIN_SHIFT || largest > KEYSTONE_MAX_SHIFT_SHARE * std::max(w, h))
        return cv::Mat();
    return H;
}

// Whether the place of a mark, (x, y) its centre in D, holds blank paper:
// less than SUBJECT_PLACE_BLANK_SHARE of the mark's rectangle dark.
bool mark_place_blank(const cv::Mat& D, cv::Point2f centre, const cv::Rect& mark)
{
    const cv::Rect place =
        cv::Rect(int(centre.x) - mark.width / 2, int(centre.y) - mark.height / 2, mark.width, mark.height) &
        cv::Rect(0, 0, D.cols, D.rows);
    if (place.area() < mark.area() / 2)
        return false;
    cv::Mat dark;
    cv::compare(D(place), MARK_DARK_LEVEL, dark, cv::CMP_LE);
    return cv::countNonZero(dark) < SUBJECT_PLACE_BLANK_SHARE * place.area();
}

// Whether every subject mark of the template, looked for around where the
// mark transform M (template -> D) puts it, is found only beside that place
// or not at all while its place is blank paper: another subject's marks on
// the same design. False when a mark is found in its place, or its place
// holds ink that no search window makes a mark of (a faint or smudged mark
// says nothing).
bool subject_marks_elsewhere(const std::vector<cv::Rect>& subject_rects, const cv::Mat& D, const cv::Mat& M)
{
    if (subject_rects.empty())
        return false;
    const cv::Rect frame(0, 0, D.cols, D.rows);
    for (const cv::Rect& rect : subject_rects) {
        const cv::Point2f place =
            map_point(M, cv::Point2f(float(rect.x + 0.5 * rect.width), float(rect.y + 0.5 * rect.height)));
        const cv::Rect window =
            cv::Rect(int(place.x) - rect.width / 2 - LOCATION_SEARCH_MARGIN,
                     int(place.y) - rect.height / 2 - LOCATION_SEARCH_MARGIN, rect.width + 2 * LOCATION_SEARCH_MARGIN,
                     rect.height + 2 * LOCATION_SEARCH_MARGIN) &
            frame;
        if (window.empty())
            return false;
        const std::vector<cv::Rect> found = find_location_marks(D(window), solid_location_mark(rect));
        if (found.empty()) {
            if (mark_place_blank(D, place, rect))
                continue;
            return false;
        }
        const double in_place = std::max(SUBJECT_MARK_IN_PLACE_PX, 0.25 * std::min(rect.width, rect.height));
        for (const cv::Rect& box : found) {
            const cv::Point2f centre(float(window.x + box.x + 0.5 * box.width),
                                     float(window.y + box.y + 0.5 * box.height));
            if (cv::norm(centre - place) <= in_place)
                return false;
        }
    }
    return true;
}

// Warps I onto the template frame at the scan's resolution by the mark
// transform M (template pixels -> pixels of D), or by the homography K of a
// keystoned sheet when there is one, and checks every mark of the page on it.
bool finish_alignment(const template_page& page, const cv::Mat& M, const cv::Mat& K, int g, int h, double kx, double ky,
                      double sx, const cv::Mat& D, const cv::Mat& I, cv::Mat& aligned, double threshold,
                      void* log_handle)
{
    const cv::Point2f S[3] = {cv::Point2f(0.0f, 0.0f), cv::Point2f(g - FINISH_REFERENCE_INSET, FINISH_REFERENCE_INSET),
                              cv::Point2f(FINISH_REFERENCE_INSET, h - FINISH_REFERENCE_INSET)};
    cv::Point2f source[3], destination[3];
    for (int i = 0; i < 3; ++i) {
        const cv::Point2f T = map_point(M, S[i]);
        source[i] = cv::Point2f(float(T.x / kx), float(T.y / ky));
        // The aligned image is g / sx by h / sx, so both coordinates go to
        // the scan's resolution by sx: the template's proportions are kept
        // even when the scan's own proportions differ a little.
        destination[i] = cv::Point2f(float(S[i].x / sx), float(S[i].y / sx));
    }
    const cv::Mat F = cv::getAffineTransform(source, destination);
    if (!analysis_jz_scale(F, D.cols, D.rows, false, true))
        return false;
    const cv::Size size(int(g / sx), int(h / sx));
    if (K.empty()) {
        warp_affine_linear(I, aligned, F, size, cv::INTER_AREA, 255);
    } else {
        // Aligned pixel -> template pixel (x sx) -> D (K) -> I (/ kx, / ky).
        const cv::Mat toTemplate = (cv::Mat_<double>(3, 3) << sx, 0, 0, 0, sx, 0, 0, 0, 1);
        const cv::Mat toScan = (cv::Mat_<double>(3, 3) << 1.0 / kx, 0, 0, 0, 1.0 / ky, 0, 0, 0, 1);
        const cv::Mat P = toScan * K * toTemplate;
        warp_perspective_linear(I, aligned, P, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, 255);
        write_batch_log(log_handle, "affine_by_location_area -- > keystoned sheet, aligned by its perspective");
    }
    return affine_check(page, aligned, threshold) == 0;
}

}  // namespace

bool marks_checked(const template_page& page, const cv::Mat& aligned, double threshold, void* log_handle)
{
    int forgiven = -1;
    if (marks_in_place(page, aligned, threshold, &forgiven) != 0)
        return false;
    if (forgiven >= 0)
        write_batch_log(log_handle, "location point %d hidden (a folded or torn corner), every other mark in place",
                        forgiven);
    return true;
}

int point_coverage(const std::vector<cv::Point2f>& points, int w, int h)
{
    std::array<bool, 4> covered{{false, false, false, false}};
    for (const cv::Point2f& p : points)
        covered[point_quadrant(p, w, h)] = true;
    return int(std::count(covered.begin(), covered.end(), true));
}

int fit_mark_transform(const std::vector<cv::Point2f>& template_points, const std::vector<cv::Point2f>& scan_points,
                       int w, int h, cv::Mat& transform)
{
    try {
        if (template_points.empty() || scan_points.empty())
            return -1;
        const size_t n = std::min(template_points.size(), scan_points.size());
        const std::vector<cv::Point2f> leading(template_points.begin(), template_points.begin() + n);
        if (point_coverage(leading, w, h) < LOCATION_MIN_COVERAGE)
            return -1;
        cv::Mat mask;
        transform = cv::estimateAffine2D(template_points, scan_points, mask, cv::RANSAC, AFFINE_RANSAC_THRESHOLD,
                                         AFFINE_MAX_ITERS, AFFINE_CONFIDENCE, AFFINE_REFINE_ITERS);
        std::vector<cv::Point2f> inlier_scan_points;
        for (int j = 0; j < mask.rows; ++j) {
            if (mask.at<uchar>(j))
                inlier_scan_points.push_back(scan_points[j]);
        }
        if (int(inlier_scan_points.size()) < LOCATION_MIN_INLIERS)
            return -1;
        if (point_coverage(inlier_scan_points, w, h) < LOCATION_MIN_COVERAGE)
            return -1;
        return analysis_jz_scale(transform, w, h, true, true) ? 0 : -1;
    } catch (const cv::Exception&) {
        return -2;
    } catch (const std::out_of_range&) {
        return -1;
    } catch (...) {
        return -2;
    }
}

int affine_by_location_point(std::vector<cv::Point2f>& template_points, std::vector<cv::Point2f>& scan_points,
                             const std::vector<cv::Rect>& location_points, const cv::Mat& D, cv::Mat& transform,
                             void* log_handle, const std::vector<location_mark>* marks)
{
    try {
        const int W = D.cols;
        const int H = D.rows;
        std::vector<cv::Point2f> found_template, found_scan;
        for (size_t i = 0; i < location_points.size(); ++i) {
            const cv::Rect& mark = location_points[i];
            const location_mark shape = marks && i < marks->size() ? (*marks)[i] : solid_location_mark(mark);
            const int x0 = std::max(mark.x - LOCATION_SEARCH_MARGIN, 0);
            const int y0 = std::max(mark.y - LOCATION_SEARCH_MARGIN, 0);
            const int x1 = std::min(mark.x + mark.width + LOCATION_SEARCH_MARGIN, W - 1);
            const int y1 = std::min(mark.y + mark.height + LOCATION_SEARCH_MARGIN, H - 1);
            const cv::Mat C = D(cv::Rect(x0, y0, x1 - x0, y1 - y0));
            for (const cv::Rect& box : find_location_marks(C, shape)) {
                found_template.emplace_back(float(mark.x + 0.5 * mark.width), float(mark.y + 0.5 * mark.height));
                found_scan.emplace_back(float(x0 + box.x + 0.5 * box.width) + shape.centre_offset.x,
                                        float(y0 + box.y + 0.5 * box.height) + shape.centre_offset.y);
            }
        }

        // Marks close together, or several finds close together, cannot be
        // told apart reliably; all of them are dropped.
        std::set<size_t> crowded_marks;
        for (size_t a = 0; a < location_points.size(); ++a) {
            for (size_t b = a + 1; b < location_points.size(); ++b) {
                const double d = point_distance(location_points[a].tl(), location_points[b].tl());
                if (int(d) < LOCATION_CROWDED_DISTANCE) {
                    crowded_marks.insert(a);
                    crowded_marks.insert(b);
                }
            }
        }
        std::set<size_t> crowded_finds;
        for (size_t a = 0; a < found_scan.size(); ++a) {
            for (size_t b = a + 1; b < found_scan.size(); ++b) {
                if (point_distance(found_scan[a], found_scan[b]) < LOCATION_CROWDED_DISTANCE) {
                    crowded_finds.insert(a);
                    crowded_finds.insert(b);
                }
            }
        }
        std::vector<cv::Point2f> kept_template, kept_scan;
        for (size_t k = 0; k < found_template.size(); ++k) {
            bool dropped = false;
            for (size_t m : crowded_marks) {
                if (point_distance(found_template[k], location_points[m].tl()) < LOCATION_CROWDED_DISTANCE)
                    dropped = true;
            }
            for (size_t f : crowded_finds) {
                if (point_distance(found_scan[k], found_scan[f]) < LOCATION_CROWDED_DISTANCE)
                    dropped = true;
            }
            if (!dropped) {
                kept_template.push_back(found_template[k]);
                kept_scan.push_back(found_scan[k]);
            }
        }
        write_batch_log(log_handle, "affine_by_location_point -- > vec_pt_mb.size == %d %d img.size(%d,%d)",
                        int(kept_template.size()), int(kept_scan.size()), W, H);
        const int r = fit_mark_transform(kept_template, kept_scan, W, H, transform);
        template_points = kept_template;
        scan_points = kept_scan;
        return r;
    } catch (const cv::Exception&) {
        return -2;
    } catch (const std::out_of_range&) {
        return -4;
    } catch (...) {
        return -3;
    }
}

int match_location_areas(std::vector<cv::Point2f>& template_points, std::vector<cv::Point2f>& scan_points,
                         cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, const cv::Mat& D,
                         const region_features& areas, cv::Mat& transform)
{
    try {
        for (size_t i = 0; i < areas.rects.size() && i < areas.features.size(); ++i) {
            cv::Rect R = areas.rects[i];
            const features_fast& Fi = areas.features[i];
            clampRectToImage(D, R);
            region_match match;
            if (!match_region(fast, brief, D(R), Fi, LOCATION_AREA_MIN_MATCHES, match))
                continue;
            if (!(match.inliers >
                  std::max(double(LOCATION_AREA_MIN_INLIERS), LOCATION_AREA_INLIER_FRACTION * match.matches.size())))
                continue;
            const cv::Point2f origin(float(R.x), float(R.y));
            match.each_inlier(Fi, [&](const cv::KeyPoint& t, const cv::KeyPoint& s) {
                template_points.push_back(t.pt + origin);
                scan_points.push_back(s.pt + origin);
            });
        }
        return fit_mark_transform(template_points, scan_points, D.cols, D.rows, transform);
    } catch (const cv::Exception&) {
        return -2;
    } catch (const std::out_of_range&) {
        return -1;
    } catch (...) {
        return -2;
    }
}

namespace {

// The location marks found on an aligned page A: D is A at template scale,
// the lists the kept pairs, M their transform (template -> D).
struct marks_on_page {
    cv::Mat D, M;
    double kx = 1.0, ky = 1.0, sx = 1.0;
    std::vector<cv::Point2f> template_points, scan_points;
};

// Finds the marks of page p on A; false unless they fit in all four
// quadrants (a mark cut off by the scan's edge, say, leaves one out).
bool find_marks_on_page(const template_features& record, int p, const cv::Mat& A, marks_on_page& found,
                        void* log_handle)
{
    const int g = record.page_sizes.at(p).width;
    const int h = record.page_sizes.at(p).height;
    found.D = A;
    if (std::abs(g - A.cols) > LOCATION_RESCALE_TOLERANCE) {
        shrink_by_area(A, found.D, cv::Size(g, int(double(int64_t(A.rows) * g) / A.cols)));
        found.kx = double(g) / A.cols;
        found.ky = double(found.D.rows) / A.rows;
    }
    found.sx = double(g) / A.cols;
    const std::vector<location_mark>* marks =
        p < int(record.location_mark_sets.size()) ? &record.location_mark_sets[p] : nullptr;
    if (affine_by_location_point(found.template_points, found.scan_points, record.location_point_sets.at(p), found.D,
                                 found.M, log_handle, marks) != 0 ||
        found.M.empty())
        return false;
    return point_coverage(found.template_points, g, h) == 4;
}

}  // namespace

double alignment_residual(const std::vector<cv::Point2f>& template_points, const std::vector<cv::Point2f>& scan_points)
{
    std::vector<double> distances;
    for (size_t k = 0; k < template_points.size() && k < scan_points.size(); ++k)
        distances.push_back(point_distance(template_points[k], scan_points[k]));
    if (distances.empty())
        return 0.0;
    const size_t mid = distances.size() / 2;
    std::nth_element(distances.begin(), distances.begin() + long(mid), distances.end());
    return distances[mid];
}

int refine_by_location_points(const template_page& page, const template_features& record, int p, const cv::Mat& A,
                              cv::Mat& refined, void* log_handle)
{
    try {
        const int g = record.page_sizes.at(p).width;
        const int h = record.page_sizes.at(p).height;
        marks_on_page found;
        if (!find_marks_on_page(record, p, A, found, log_handle))
            return -1;
        const double threshold = p == 0 ? AFFINE_CHECK_POINTS_FIRST_PAGE : AFFINE_CHECK_POINTS_OTHER_PAGE;
        const cv::Mat K = keystone_transform(found.template_points, found.scan_points, found.M, g, h);
        if (!K.empty())
            return finish_alignment(page, found.M, K, g, h, found.kx, found.ky, found.sx, found.D, A, refined,
                                    threshold, log_handle)
                ? 0
                : -1;
        const double residual = alignment_residual(found.template_points, found.scan_points);
        if (residual <= ALIGNMENT_RESIDUAL_TOLERANCE)
            return 1;  // the marks agree with the page as aligned
        // The page transform left the marks out of their places (features
        // matched loosely at the scaled size): the marks align the page
        // again, taken only when they then lie in place. Marks that do not
        // (a patch of dark backing taken for one) tell nothing, and the page
        // goes on to its last mark check as aligned.
        write_batch_log(log_handle, "marks %.1f pixels from their places on the aligned page, aligned again by them",
                        residual);
        if (!finish_alignment(page, found.M, cv::Mat(), g, h, found.kx, found.ky, found.sx, found.D, A, refined,
                              AFFINE_CHECK_IDENTIFICATION, log_handle))
            return -1;
        marks_on_page again;
        if (!find_marks_on_page(record, p, refined, again, log_handle) ||
            alignment_residual(again.template_points, again.scan_points) > ALIGNMENT_RESIDUAL_TOLERANCE)
            return -1;
        return 0;
    } catch (...) {
        return -1;
    }
}

int affine_by_location_area(const template_page& page, cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief,
                            const template_features& record, int p, const cv::Mat& G, const cv::Mat& I,
                            cv::Mat& aligned, void* log_handle)
{
    const int g = record.page_sizes.at(p).width;
    const int h = record.page_sizes.at(p).height;
    const int e = G.cols;
    const int f = G.rows;
    cv::Mat D = G;
    double kx = 1.0, ky = 1.0;
    if (std::abs(g - e) > LOCATION_RESCALE_TOLERANCE) {
        shrink_by_area(G, D, cv::Size(g, int(double(int64_t(f) * g) / e)));
        kx = double(g) / e;
        ky = double(D.rows) / f;
    }
    const double sx = double(g) / e;

    std::vector<cv::Point2f> template_points, scan_points;
    cv::Mat M;
    write_batch_log(log_handle, "affine_by_location_area -- > loation point start!");
    const std::vector<location_mark>* marks =
        p < int(record.location_mark_sets.size()) ? &record.location_mark_sets[p] : nullptr;
    int r = affine_by_location_point(template_points, scan_points, record.location_point_sets.at(p), D, M, log_handle,
                                     marks);
    if (!M.empty() && r == 0) {
        const double threshold = p == 0 ? AFFINE_CHECK_POINTS_FIRST_PAGE : AFFINE_CHECK_POINTS_OTHER_PAGE;
        const cv::Mat K = keystone_transform(template_points, scan_points, M, g, h);
        if (finish_alignment(page, M, K, g, h, kx, ky, sx, D, I, aligned, threshold, log_handle)) {
            write_batch_log(log_handle, "affine_by_location_area -- > loation area Succ!");
            return 0;
        }
        r = -1;
    } else if (M.empty()) {
        r = -1;
    }

    // The sheet's own location marks fit while each of its subject marks
    // shows beside the place this template prints it: a sheet of this design
    // for another subject, which is no page of this template. It is refused
    // here, without the feature stages that would try hard to align it.
    const size_t subjects = page.subject_points.size();
    const std::vector<cv::Rect>& all_points = record.location_point_sets.at(p);
    if (r != 0 && subjects > 0 && all_points.size() > subjects) {
        const std::vector<cv::Rect> own(all_points.begin(), all_points.end() - long(subjects));
        const std::vector<cv::Rect> subject_rects(all_points.end() - long(subjects), all_points.end());
        std::vector<location_mark> own_marks;
        if (marks)
            own_marks.assign(marks->begin(), marks->begin() + long(std::min(own.size(), marks->size())));
        std::vector<cv::Point2f> own_template, own_scan;
        cv::Mat own_M;
        if (affine_by_location_point(own_template, own_scan, own, D, own_M, log_handle, marks ? &own_marks : nullptr) ==
                0 &&
            !own_M.empty() && point_coverage(own_template, g, h) == 4 &&
            subject_marks_elsewhere(subject_rects, D, own_M)) {
            write_batch_log(log_handle,
                            "affine_by_location_area -- > location marks fit, subject marks beside their "
                            "places: another subject's sheet");
            return LOCATION_OTHER_SUBJECT;
        }
    }

    write_batch_log(log_handle, "affine_by_location_area -- > loation point failed! %d", r);
    int r2 = match_location_areas(template_points, scan_points, fast, brief, D, record.location_area_sets.at(p), M);
    if (!M.empty() && r2 == 0) {
        const double threshold = p == 0 ? AFFINE_CHECK_AREAS_FIRST_PAGE : AFFINE_CHECK_AREAS_OTHER_PAGE;
        const cv::Mat K = keystone_transform(template_points, scan_points, M, g, h);
        if (finish_alignment(page, M, K, g, h, kx, ky, sx, D, I, aligned, threshold, log_handle)) {
            write_batch_log(log_handle, "affine_by_location_area -- > loation area Succ!");
            return 0;
        }
        r2 = -1;
    } else if (M.empty()) {
        r2 = -1;
    }
    write_batch_log(log_handle, "affine_by_location_area -- > loation area failed!");
    return r2;
}
