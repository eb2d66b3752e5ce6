#include "location_marks.h"

#include "opencv_util.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Ink pixels of a grey image: value below LOCATION_INK_LEVEL.
int ink_count(const cv::Mat& grey)
{
    cv::Mat ink;
    cv::compare(grey, LOCATION_INK_LEVEL, ink, cv::CMP_LT);
    return cv::countNonZero(ink);
}

// Accepted components of a binarised search window; `window` is the grey
// image whose ink decides.
std::vector<cv::Rect> accepted_marks(const cv::Mat& binary, const cv::Mat& window, const location_mark& mark)
{
    std::vector<cv::Rect> accepted;
    for (const cv::Rect& box : componentBoxes(binary, 0)) {
        if (!location_size_fits(box.width, box.height, mark.size.width, mark.size.height))
            continue;
        if (mark.shaped && (box.x == 0 || box.y == 0 || box.br().x == binary.cols || box.br().y == binary.rows))
            continue;
        if (ink_count(window(box)) > mark.ink_fraction * box.width * box.height)
            accepted.push_back(box);
    }
    return accepted;
}

// The components of C binarised, cleaned by an opening and a closing, else
// of C binarised alone, that fit the mark.
std::vector<cv::Rect> marks_of_window(const cv::Mat& C, const location_mark& mark)
{
    // Never destroyed: a batch's threads may still use it while the process ends.
    static const cv::Mat& element = *new cv::Mat(cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    cv::Mat B;
    cv::threshold(C, B, LOCATION_BINARY_LEVEL, 255, cv::THRESH_BINARY_INV);
    const cv::Mat B0 = B.clone();
    cv::morphologyEx(B, B, cv::MORPH_OPEN, element);
    cv::morphologyEx(B, B, cv::MORPH_CLOSE, element);
    std::vector<cv::Rect> accepted = accepted_marks(B, C, mark);
    if (accepted.empty())
        accepted = accepted_marks(B0, C, mark);
    return accepted;
}

}  // namespace

bool location_size_fits(int cw, int ch, int w0, int h0)
{
    const auto fits = [](int c, int s) {
        const double low = std::min(LOCATION_SIZE_LOW_FACTOR * s, double(s - LOCATION_SIZE_SLACK));
        const double high = std::max(LOCATION_SIZE_HIGH_FACTOR * s, double(s + LOCATION_SIZE_SLACK));
        return low < c && c < high;
    };
    return fits(cw, w0) && fits(ch, h0);
}

location_mark solid_location_mark(const cv::Rect& point)
{
    location_mark mark;
    mark.size = point.size();
    return mark;
}

std::vector<location_mark> learn_location_marks(const cv::Mat& template_image, const std::vector<cv::Rect>& points)
{
    std::vector<location_mark> marks;
    const cv::Rect page(0, 0, template_image.cols, template_image.rows);
    for (const cv::Rect& point : points) {
        location_mark mark = solid_location_mark(point);
        const cv::Rect window =
            cv::Rect(point.x - LOCATION_SEARCH_MARGIN, point.y - LOCATION_SEARCH_MARGIN,
                     point.width + 2 * LOCATION_SEARCH_MARGIN, point.height + 2 * LOCATION_SEARCH_MARGIN) &
            page;
        const cv::Rect inside = (point & page) - window.tl();
        if (window.empty() || inside.empty()) {
            marks.push_back(mark);
            continue;
        }
        const cv::Mat W = template_image(window);
        cv::Mat binary, labels, stats, centroids;
        cv::threshold(W, binary, LOCATION_BINARY_LEVEL, 255, cv::THRESH_BINARY_INV);
        const int n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
        cv::Rect printed;
        for (int i = 1; i < n; ++i) {
            const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                               stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
            if (!(box & inside).empty())
                printed = printed.empty() ? box : (printed | box);
        }
        // Ink that runs on to the edge of the window is part of something
        // larger (a frame line, a printed block): no mark of its own.
        const bool cut_left = printed.x == 0 && window.x > 0;
        const bool cut_top = printed.y == 0 && window.y > 0;
        const bool cut_right = printed.br().x == W.cols && window.br().x < page.br().x;
        const bool cut_bottom = printed.br().y == W.rows && window.br().y < page.br().y;
        if (printed.empty() || cut_left || cut_top || cut_right || cut_bottom) {
            marks.push_back(mark);
            continue;
        }
        const double ink = double(ink_count(W(printed))) / printed.area();
        const bool solid_rule_holds =
            location_size_fits(printed.width, printed.height, point.width, point.height) && ink > LOCATION_INK_FRACTION;
        if (!solid_rule_holds) {
            mark.shaped = true;
            mark.size = printed.size();
            mark.ink_fraction = LOCATION_INK_FRACTION * ink;
            mark.centre_offset =
                cv::Point2f(float((point.x + 0.5 * point.width) - (window.x + printed.x + 0.5 * printed.width)),
                            float((point.y + 0.5 * point.height) - (window.y + printed.y + 0.5 * printed.height)));
        }
        marks.push_back(mark);
    }
    return marks;
}

std::vector<cv::Rect> find_location_marks(const cv::Mat& C, const location_mark& mark)
{
    std::vector<cv::Rect> accepted = marks_of_window(C, mark);
    if (accepted.empty()) {
        cv::Mat smoothed;
        cv::blur(C, smoothed, cv::Size(LOCATION_SMOOTHING_SIDE, LOCATION_SMOOTHING_SIDE), cv::Point(-1, -1),
                 cv::BORDER_REPLICATE);
        accepted = marks_of_window(smoothed, mark);
    }
    return accepted;
}
