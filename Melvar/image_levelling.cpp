/*
 * Straightens or turns a page image and writes the result to another file. api_img_rotate loads
 * the source and, when asked, replaces the given angle with a detected one. Detection finds line
 * segments on a half-size grey copy, drops unsuitable ones, rounds the angles of the rest and
 * takes a majority vote. The sign conventions fit together: a line rising to the right gives a
 * positive angle, and a positive angle turns the image clockwise, which levels that line.
 */
#include "image_levelling.h"

#include "engine_helpers.h"
#include "lsd_opencv.h"
#include "melvar_api.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Detector settings for pages: no refinement, so ruled lines come out whole.
constexpr double kLsdScale = 0.8;
constexpr double kLsdSigmaScale = 0.6;
constexpr double kLsdQuant = 2.0;
constexpr double kLsdAngleTolerance = 22.5;
constexpr double kLsdLogEps = 0.0;
constexpr double kLsdDensity = 0.7;
constexpr int kLsdBins = 1024;
constexpr double kLsdGradientFloor = 50.0;  // acts on colour input only

// In half-size pixels: scanner edges and punch marks sit near the top and left.
constexpr int kEdgeMargin = 50;
// A segment must span at least this fraction of the half-size width.
constexpr int kMinSpanDivisor = 12;
// Far below the 0.1 degree step of the rounded angles, so it only absorbs float error and never
// merges neighbouring steps.
constexpr float kSameAngle = 0.005f;
constexpr int kWhite = 255;

}  // namespace

float level_segment_angle(const cv::Vec4i& s)
{
    // On equal x the first endpoint counts as the right one.
    int rx = s[0], ry = s[1], lx = s[2], ly = s[3];
    if (s[2] > s[0]) {
        rx = s[2];
        ry = s[3];
        lx = s[0];
        ly = s[1];
    }
    // dx is never negative after the swap, so the angle stays within -90 to 90 degrees whichever
    // way the segment was drawn. For (100, 200) to (300, 190), dx is 200 and dy is -10, which
    // gives about +2.86.
    const float dx = static_cast<float>(rx - lx);
    const float dy = static_cast<float>(ry - ly);
    const float radians = static_cast<float>(-std::atan2(dy, dx));
    return static_cast<float>(static_cast<double>(radians) * 180.0 / static_cast<double>(3.1415925f));
}

float round_level_angle(float angle)
{
    // The cast below truncates towards zero, so half a step is added away from zero first: -0.26
    // becomes -0.31, then -3 tenths, then -0.3.
    const double half = angle < 0.0f ? -0.05 : 0.05;
    const int tenths = static_cast<int>((angle + half) * 10.0);
    return static_cast<float>(tenths / 10.0);
}

bool detect_level_angle(const cv::Mat& colour, float& angle)
{
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    const int half_width = colour.cols / 2;
    // Keeps the page's proportions: 2480 x 3508 becomes 1240 x 1754. A page one pixel wide gives a
    // half width of 0 and is turned away before the resize.
    const int half_height = static_cast<int>(static_cast<long long>(colour.rows) * half_width / colour.cols);
    if (half_width <= 0 || half_height <= 0)
        return false;
    cv::Mat half;
    cv::resize(grey, half, cv::Size(half_width, half_height), 0, 0, cv::INTER_LINEAR);

    lsd::LineSegmentDetectorImpl detector(-1, kLsdScale, kLsdSigmaScale, kLsdQuant, kLsdAngleTolerance, kLsdLogEps,
                                          kLsdDensity, kLsdBins);
    std::vector<cv::Vec4i> segments;
    detector.detect_lines(half, segments, kLsdGradientFloor);

    std::vector<float> angles;
    for (const cv::Vec4i& s : segments)
        if (qualifies_for_levelling(s, half_width))
            angles.push_back(round_level_angle(level_segment_angle(s)));
    return vote_level_angle(angles, angle);
}

bool qualifies_for_levelling(const cv::Vec4i& s, int half_width)
{
    if (s[0] < kEdgeMargin || s[1] < kEdgeMargin || s[2] < kEdgeMargin || s[3] < kEdgeMargin)
        return false;
    // Only the horizontal span counts, which also drops near-vertical lines. At a half width of
    // 1240 the integer division asks for 103 pixels.
    return std::abs(s[0] - s[2]) >= half_width / kMinSpanDivisor;
}

bool vote_level_angle(const std::vector<float>& angles, float& winner)
{
    std::vector<float> distinct;
    for (float a : angles) {
        bool seen = false;
        for (float d : distinct)
            if (std::fabs(d - a) < kSameAngle)
                seen = true;
        if (!seen)
            distinct.push_back(a);
    }
    if (distinct.empty())
        return false;

    // Majority vote; on a tie the angle that appeared first wins.
    std::vector<bool> counted(angles.size(), false);
    // Starting at -1 lets the first angle take the lead, and the strict comparison below keeps it
    // on a tie: 0.3, 0.5, 0.5, 0.3 gives 0.3.
    int best_count = -1;
    float best = 0.0f;
    for (float d : distinct) {
        int count = 0;
        for (size_t i = 0; i < angles.size(); ++i)
            if (!counted[i] && std::fabs(angles[i] - d) < kSameAngle) {
                counted[i] = true;
                ++count;
            }
        if (count > best_count) {
            best_count = count;
            best = d;
        }
    }
    winner = best;
    return true;
}

int rotate_image_by_angle(const cv::Mat& src, cv::Mat& dst, int border_value, float angle)
{
    // OpenCV's rotation matrix takes positive angles as counter-clockwise, hence the negation.
    const double a = -static_cast<double>(angle);
    const double r = a * 3.141592653589793 / 180.0;
    const double c = std::fabs(std::cos(r));
    const double s = std::fabs(std::sin(r));
    const int W = static_cast<int>(src.cols * c + src.rows * s + 0.5);
    const int H = static_cast<int>(src.rows * c + src.cols * s + 0.5);
    // W and H bound the turned page. A 100 x 200 image at 30 degrees needs 187 x 223, so 43
    // columns are added on either side and 11 rows above and below. The max keeps the border from
    // going negative when the turned page is smaller in one direction.
    const int side = static_cast<int>(std::max(0, W - src.cols) * 0.5);
    const int topbottom = static_cast<int>(std::max(0, H - src.rows) * 0.5);

    const cv::Scalar white = src.channels() == 3 ? cv::Scalar(kWhite, kWhite, kWhite) : cv::Scalar(kWhite);
    cv::Mat padded;
    cv::copyMakeBorder(src, padded, topbottom, topbottom, side, side, cv::BORDER_CONSTANT, white);

    const cv::Point2f centre(static_cast<float>(padded.cols / 2), static_cast<float>(padded.rows / 2));
    const cv::Mat M = cv::getRotationMatrix2D(centre, a, 1.0);
    const cv::Scalar border =
        src.channels() == 3 ? cv::Scalar(border_value, border_value, border_value) : cv::Scalar(border_value);
    cv::Mat turned;
    cv::warpAffine(padded, turned, M, padded.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, border);
    // dst is assigned only after src has been read for the last time, so both may be the same Mat.
    dst = turned;
    return 0;
}

extern "C" MELVAR_API unsigned char api_img_rotate(const std::string& src_path, const std::string& dst_path,
                                                   bool auto_detect, float angle)
{
    // Exceptions are turned into a result code here so that none crosses the C interface.
    try {
        const cv::Mat image = cv::imread(src_path, cv::IMREAD_COLOR);
        if (!has_pixels(image))
            return IMG_ROTATE_UNREADABLE;

        if (auto_detect && !detect_level_angle(image, angle))
            return IMG_ROTATE_NO_LINES;

        const int whole = static_cast<int>(angle);
        cv::Mat result;
        // The cast has dropped the fraction, so 0.7 gives 0 and takes the free rotation, while
        // 90.7 gives 90 and takes the exact turn.
        if (whole == 0 || whole % 90 != 0) {
            rotate_image_by_angle(image, result, kWhite, angle);
        } else {
            const int q = whole / 90;
            // Maps quarter turns to OpenCV's codes, 0 for 90 degrees clockwise, 1 for 180 and 2
            // for 90 counter-clockwise: 270 gives q = 3 and code 2, and -90 gives q = -1 and also
            // code 2.
            const int code = q > 0 ? q - 1 : q + 3;
            // Quarter turns are exact; a whole turn or more leaves the page as it is.
            if (code >= 0 && code <= 2)
                cv::rotate(image, result, code);
        }

        // result stays empty when 360 degrees or more was asked for in quarter turns, and the
        // source image is then written unturned.
        const bool written = cv::imwrite(dst_path, has_pixels(result) ? result : image);
        return written ? IMG_ROTATE_WRITTEN : IMG_ROTATE_NOT_WRITTEN;
    } catch (...) {
        // Unwritable destination or a format without a writer.
        return IMG_ROTATE_NOT_WRITTEN;
    }
}
