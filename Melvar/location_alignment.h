// Alignment of an identified, upright scan by the printed location marks of
// its template page: location points (small solid squares) first, then
// location areas (larger printed areas matched by FAST+BRIEF), with the
// point pairs found so far still in play.
//
// Point lists run in step: entry k of the template side belongs to entry k
// of the scan side. Template points are in template pixels, scan points in
// pixels of D, the scan at template scale. Single-threaded, on the batch
// thread; the template data are only read.
#pragma once

#include "melvar_records.h"
#include "template_features.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vector>

// The scan is brought to template scale only when the widths differ by more
// than this many pixels.
constexpr int LOCATION_RESCALE_TOLERANCE = 100;
// A mark is searched this far around where the template puts it.
constexpr int LOCATION_SEARCH_MARGIN = 100;
// Binarisation of the search window (marks become white) and the level under
// which a pixel of a candidate counts as ink.
constexpr double LOCATION_BINARY_LEVEL = 160.0;
constexpr int LOCATION_INK_LEVEL = 180;
// A candidate's box must be more than this fraction ink.
constexpr double LOCATION_INK_FRACTION = 0.75;
// Size window of a candidate: between min(0.8 s, s - 6) and max(1.2 s, s + 6)
// for each side s of the template mark, bounds excluded.
constexpr double LOCATION_SIZE_LOW_FACTOR = 0.8;
constexpr double LOCATION_SIZE_HIGH_FACTOR = 1.2;
constexpr int LOCATION_SIZE_SLACK = 6;
// Marks (or found points) closer than this are ambiguous and dropped.
constexpr double LOCATION_CROWDED_DISTANCE = 200.0;
// An area counts with more inliers than max(LOCATION_AREA_MIN_INLIERS,
// LOCATION_AREA_INLIER_FRACTION x pairs).
constexpr int LOCATION_AREA_MIN_MATCHES = 3;
constexpr int LOCATION_AREA_MIN_INLIERS = 5;
constexpr double LOCATION_AREA_INLIER_FRACTION = 0.1;
// A mark transform needs point pairs, and inliers, in this many quadrants.
constexpr int LOCATION_MIN_COVERAGE = 3;
constexpr int LOCATION_MIN_INLIERS = 3;
// Reference points of the finish: the origin and two points this far inside
// the opposite edges.
constexpr float FINISH_REFERENCE_INSET = 100.0f;

// Whether a found component of cw x ch fits a template mark of w0 x h0.
bool location_size_fits(int cw, int ch, int w0, int h0);

// Number of quadrants of a w x h frame holding at least one of the points.
int point_coverage(const std::vector<cv::Point2f>& points, int w, int h);

// 0 when aligned by points or by areas (page number p of the record; the
// aligned image is written); else the area method's non-zero result or -1.
// G is the grey working copy of the upright scan I (same size).
int affine_by_location_area(const template_page& page, cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief,
                            const template_features& record, int p, const cv::Mat& G, const cv::Mat& I,
                            cv::Mat& aligned, void* log_handle);

// Finds the location points on D, drops ambiguous ones and fits the mark
// transform. The lists are replaced by the kept pairs. Result of
// fit_mark_transform, or -2 / -4 / -3 after an image-library /
// out-of-range / other exception.
int affine_by_location_point(std::vector<cv::Point2f>& template_points, std::vector<cv::Point2f>& scan_points,
                             const std::vector<cv::Rect>& location_points, const cv::Mat& D, cv::Mat& transform,
                             void* log_handle);

// Adds the inlier pairs of every location area that matches on D and fits
// the mark transform over all pairs. Result of fit_mark_transform, or
// -2 / -1 / -2 after an image-library / out-of-range / other exception.
int match_location_areas(std::vector<cv::Point2f>& template_points, std::vector<cv::Point2f>& scan_points,
                         cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, const cv::Mat& D,
                         const region_features& areas, cv::Mat& transform);

// Fits template -> scan over pairs covering at least three quadrants; 0
// accepted, -1 rejected (or out-of-range exception), -2 other exceptions.
// The transform is written whenever the fit ran.
int fit_mark_transform(const std::vector<cv::Point2f>& template_points, const std::vector<cv::Point2f>& scan_points,
                       int w, int h, cv::Mat& transform);
