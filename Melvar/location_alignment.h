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

#include "location_marks.h"
#include "melvar_records.h"
#include "template_features.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vector>

// The scan is brought to template scale only when the widths differ by more
// than this many pixels.
constexpr int LOCATION_RESCALE_TOLERANCE = 100;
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

// The mark check of an aligned page (marks_in_place), logging a forgiven
// hidden corner.
bool marks_checked(const template_page& page, const cv::Mat& aligned, double threshold, void* log_handle);

// Number of quadrants of a w x h frame holding at least one of the points.
int point_coverage(const std::vector<cv::Point2f>& points, int w, int h);

// A sheet whose location marks fit the template while each subject mark is
// found only farther than this (or a quarter of the mark's side) from where
// the template prints it, or not at all with blank paper in its place, is
// another subject's sheet of the same design.
constexpr double SUBJECT_MARK_IN_PLACE_PX = 8.0;
// A subject mark's place counts as blank paper (the other subject prints
// its mark farther away than the search reaches) below this share of dark.
constexpr double SUBJECT_PLACE_BLANK_SHARE = 0.1;
// Result of affine_by_location_area for such a sheet.
constexpr int LOCATION_OTHER_SUBJECT = -7;

// 0 when aligned by points or by areas (page number p of the record; the
// aligned image is written); LOCATION_OTHER_SUBJECT for another subject's
// sheet of this design (refused before the area method runs); else the area
// method's non-zero result or -1.
// G is the grey working copy of the upright scan I (same size).
int affine_by_location_area(const template_page& page, cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief,
                            const template_features& record, int p, const cv::Mat& G, const cv::Mat& I,
                            cv::Mat& aligned, void* log_handle);

// A page aligned by an affine map of page features (its marks lay beyond
// their search windows on the scan) refined by its location points: when
// they show the sheet keystoned, `refined` is A warped by their perspective
// and the result 0; when they lie farther than ALIGNMENT_RESIDUAL_TOLERANCE
// from their places, `refined` is A aligned again by them and the result 0
// once they lie in place on it; 1 when marks in all four quadrants agree
// with A as it is; -1 when they cannot tell (marks missing, or the refined
// page failing its mark check or leaving them out of place).
int refine_by_location_points(const template_page& page, const template_features& record, int p, const cv::Mat& A,
                              cv::Mat& refined, void* log_handle);

// The residual of a page's alignment: the median distance, in template
// pixels, between where the template puts its location marks and where
// they were found on the aligned page at template scale (the median, so
// that one smudge or patch of backing taken for a mark does not count).
double alignment_residual(const std::vector<cv::Point2f>& template_points, const std::vector<cv::Point2f>& scan_points);
// A page whose residual exceeds this is aligned again by its marks before it
// is read (the tolerance of the mark fit itself).
constexpr double ALIGNMENT_RESIDUAL_TOLERANCE = 3.0;

// Finds the location points on D, drops ambiguous ones and fits the mark
// transform. The lists are replaced by the kept pairs. Result of
// fit_mark_transform, or -2 / -4 / -3 after an image-library /
// out-of-range / other exception. `marks` holds the learnt mark of each
// point (learn_location_marks); without it, or for a point beyond it, the
// mark is the solid square of the point's rectangle.
int affine_by_location_point(std::vector<cv::Point2f>& template_points, std::vector<cv::Point2f>& scan_points,
                             const std::vector<cv::Rect>& location_points, const cv::Mat& D, cv::Mat& transform,
                             void* log_handle, const std::vector<location_mark>* marks = nullptr);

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
