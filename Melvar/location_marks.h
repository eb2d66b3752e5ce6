// Location points: what a template's printed mark looks like, and finding
// such a mark in a search window of a scan at template scale.
//
// Most templates print a solid square exactly where their rectangle says,
// and such a mark is found by the rectangle's size and a box more than
// LOCATION_INK_FRACTION ink. Some print other shapes, an L whose corner
// square alone is the recorded rectangle, or a frame: their marks are learnt
// from the template image once, so that the scan is searched for the shape
// the template shows. Learning and finding are pure functions of their
// inputs; the learnt marks are only read afterwards.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Binarisation of the search window (marks become white) and the level under
// which a pixel of a candidate counts as ink.
constexpr double LOCATION_BINARY_LEVEL = 160.0;
constexpr int LOCATION_INK_LEVEL = 180;
// A candidate's box must be more than this fraction ink (of the template
// mark's own ink fraction, for a mark that is not a solid square).
constexpr double LOCATION_INK_FRACTION = 0.75;
// Size window of a candidate: between min(0.8 s, s - 6) and max(1.2 s, s + 6)
// for each side s of the template mark, bounds excluded.
constexpr double LOCATION_SIZE_LOW_FACTOR = 0.8;
constexpr double LOCATION_SIZE_HIGH_FACTOR = 1.2;
constexpr int LOCATION_SIZE_SLACK = 6;
// A mark is searched this far around where the template puts it; the
// template's own mark is learnt within the same window.
constexpr int LOCATION_SEARCH_MARGIN = 100;
// Side of the box filter that evens out a dithered (1-bit) scan before its
// ink is measured: a dot pattern averages to the grey it stands for, while a
// solid mark stays solid.
constexpr int LOCATION_SMOOTHING_SIDE = 3;

// The printed mark of one location point, as the template shows it.
struct location_mark {
    // Size a found mark's box must fit (location_size_fits).
    cv::Size size;
    // A found box must be more than this fraction ink.
    double ink_fraction = LOCATION_INK_FRACTION;
    // From a found box's centre to the point the template names (the centre
    // of its rectangle), in template pixels.
    cv::Point2f centre_offset{0.0f, 0.0f};
    // Learnt from the template (not a solid square): a find that touches the
    // edge of its search window, cut off by the scan's edge, is not taken,
    // since its box centre would move by half the cut and the mark's size
    // window is wide enough to let such a piece through.
    bool shaped = false;
};

// Boxes of the 8-connected components of the set (non-zero) pixels of an
// 8-bit image: the boxes cv::connectedComponentsWithStats gives, in its
// order of labels, without its image of labels or its threads.
std::vector<cv::Rect> binary_component_boxes(const cv::Mat& binary);

// Whether a found component of cw x ch fits a template mark of w0 x h0.
bool location_size_fits(int cw, int ch, int w0, int h0);

// The mark a solid square fills: the rectangle itself.
location_mark solid_location_mark(const cv::Rect& point);

// The marks of a template page's location points, one per rectangle, from
// the 8-bit grey template image. A point whose rectangle holds a mark that
// the solid rule accepts on the template itself keeps that rule; otherwise
// the mark is the ink that touches the rectangle, when it stands alone
// within the search margin, with its own size and ink fraction. A point
// without such ink keeps the solid rule.
std::vector<location_mark> learn_location_marks(const cv::Mat& template_image, const std::vector<cv::Rect>& points);

// Boxes of the marks found in the grey search window C, in its pixels: the
// components of C binarised and cleaned by an opening and a closing, else
// those of C binarised alone, that fit the mark's size and ink. When neither
// gives one (a dithered or 1-bit scan breaks a mark into dots), the same on
// a lightly smoothed copy of C, whose ink then decides.
std::vector<cv::Rect> find_location_marks(const cv::Mat& C, const location_mark& mark);
