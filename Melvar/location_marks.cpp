/*
 * Finds printed location marks in a grey search window and learns from the template page what each
 * mark looks like. A window is binarised with ink as the set pixels, its connected components are
 * boxed, and a box counts as a mark when its size and its share of ink fit. The search goes from
 * the cleaned binary image to the raw one and then to a blurred copy, stopping at the first that
 * yields a mark. Learning uses the same level and size rule, so a mark the solid rule already
 * accepts stays solid. Boxes are relative to the window passed in, and the caller adds the
 * window's origin.
 */
#include "location_marks.h"

#include "opencv_util.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Ink pixels of a grey image: value below LOCATION_INK_LEVEL.
int ink_count(const cv::Mat& grey)
{
    int count = 0;
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* row = grey.ptr<uchar>(y);
        for (int x = 0; x < grey.cols; ++x)
            count += row[x] < LOCATION_INK_LEVEL;
    }
    return count;
}

// Accepted components of a binarised search window; `window` is the grey
// image whose ink decides.
std::vector<cv::Rect> accepted_marks(const cv::Mat& binary, const cv::Mat& window, const location_mark& mark)
{
    std::vector<cv::Rect> accepted;
    for (const cv::Rect& box : binary_component_boxes(binary)) {
        if (box.width > COMPONENT_MAX_SIDE || box.height > COMPONENT_MAX_SIDE)
            continue;
        if (!location_size_fits(box.width, box.height, mark.size.width, mark.size.height))
            continue;
        // A shaped mark touching the window's edge may be cut off there, which would falsify its
        // box and the centre taken from it. Solid marks are still accepted at the edge.
        if (mark.shaped && (box.x == 0 || box.y == 0 || box.br().x == binary.cols || box.br().y == binary.rows))
            continue;
        // Ink is counted on the grey values, not on the binary image, so pixels filled in by the
        // closing add nothing.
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
    cv::Mat B0, B;
    cv::threshold(C, B0, LOCATION_BINARY_LEVEL, 255, cv::THRESH_BINARY_INV);
    // The opening removes whatever holds no full 3 x 3 square, which can erase a thin-lined mark
    // altogether; the raw B0 is kept for that case.
    cv::morphologyEx(B0, B, cv::MORPH_OPEN, element);
    cv::morphologyEx(B, B, cv::MORPH_CLOSE, element);
    std::vector<cv::Rect> accepted = accepted_marks(B, C, mark);
    if (accepted.empty())
        accepted = accepted_marks(B0, C, mark);
    return accepted;
}

}  // namespace

std::vector<cv::Rect> binary_component_boxes(const cv::Mat& binary)
{
    CV_Assert(binary.type() == CV_8UC1 && binary.dims == 2);
    // Runs of set pixels, row by row, joined (union-find) with the runs of
    // the row above that touch them, diagonals included. Each set keeps its
    // box and its first 2 x 2 block in raster order of blocks, the order in
    // which a block-based labelling numbers its components.
    struct part {
        // Index into parts, not a pointer, because the vector grows while runs are read. A set's
        // root is its own parent, and only the root's box and first block are up to date.
        int parent;
        int left, top, right, bottom;  // inclusive
        int64_t first_block;
    };
    struct run {
        int left, right, part;
    };
    std::vector<part> parts;
    std::vector<run> above, here;
    const auto root = [&parts](int k) {
        while (parts[size_t(k)].parent != k) {
            // Halves the path on the way up, so later lookups stay short.
            parts[size_t(k)].parent = parts[size_t(parts[size_t(k)].parent)].parent;
            k = parts[size_t(k)].parent;
        }
        return k;
    };
    const int64_t blocks_per_row = (binary.cols + 1) / 2;
    for (int y = 0; y < binary.rows; ++y) {
        const uchar* row = binary.ptr<uchar>(y);
        here.clear();
        // Runs in both rows go from left to right, so this index only moves forward within a row.
        size_t touching = 0;
        for (int x = 0; x < binary.cols;) {
            // Blank paper eight bytes at a time.
            uint64_t word;
            // The copy avoids an unaligned read, and the bound keeps it inside the row; the last
            // few bytes are left to the next loop.
            while (x + 8 <= binary.cols && (std::memcpy(&word, row + x, 8), word == 0))
                x += 8;
            while (x < binary.cols && row[x] == 0)
                ++x;
            if (x == binary.cols)
                break;
            const int left = x;
            while (x < binary.cols && row[x] != 0)
                ++x;
            const int right = x - 1;
            int k = int(parts.size());
            // With 10 columns there are 5 blocks per row, so a run starting at x = 5 in row 3 gets
            // block 1 * 5 + 2 = 7.
            parts.push_back(part{k, left, y, right, y, (y / 2) * blocks_per_row + left / 2});
            // A run from 10 to 14 touches runs above that end at 9 or later and start at 15 or
            // earlier. The index stops at the first such run, since a wide run above may touch
            // several below.
            while (touching < above.size() && above[touching].right < left - 1)
                ++touching;
            for (size_t a = touching; a < above.size() && above[a].left <= right + 1; ++a) {
                const int r = root(above[a].part);
                k = root(k);
                if (r == k)
                    continue;
                // The lower index stays the root, so parent links never form a cycle.
                part& kept = parts[size_t(std::min(r, k))];
                part& joined = parts[size_t(std::max(r, k))];
                joined.parent = std::min(r, k);
                kept.left = std::min(kept.left, joined.left);
                kept.top = std::min(kept.top, joined.top);
                kept.right = std::max(kept.right, joined.right);
                kept.bottom = std::max(kept.bottom, joined.bottom);
                kept.first_block = std::min(kept.first_block, joined.first_block);
            }
            here.push_back(run{left, right, int(parts.size()) - 1});
        }
        std::swap(above, here);
    }
    std::vector<const part*> components;
    for (size_t k = 0; k < parts.size(); ++k)
        if (parts[k].parent == int(k))
            components.push_back(&parts[k]);
    // No two components tie: pixels sharing a 2 x 2 block touch each other and so belong to one
    // component.
    std::sort(components.begin(), components.end(),
              [](const part* a, const part* b) { return a->first_block < b->first_block; });
    std::vector<cv::Rect> boxes;
    boxes.reserve(components.size());
    for (const part* c : components)
        boxes.emplace_back(c->left, c->top, c->right - c->left + 1, c->bottom - c->top + 1);
    return boxes;
}

bool location_size_fits(int cw, int ch, int w0, int h0)
{
    const auto fits = [](int c, int s) {
        // The wider of the proportional and the fixed tolerance applies, and both limits are
        // exclusive.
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
            // Every point gets an entry, learnt or not, because callers look marks up by the
            // point's index.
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
            // A mark printed in several pieces becomes one box: pieces at x 30 and 45, each 10
            // wide, give x 30 and width 25. Ink that misses the point's rectangle is ignored.
            if (!(box & inside).empty())
                printed = printed.empty() ? box : (printed | box);
        }
        // Ink that runs on to the edge of the window is part of something
        // larger (a frame line, a printed block): no mark of its own.
        const bool cut_left = printed.x == 0 && window.x > 0;
        // Where the window ends at the page's own edge, ink reaching it is not counted as cut.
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
            // The limit scales with the template's own print: an outline with 0.4 of its box inked
            // needs only 0.4 of the usual fraction.
            mark.ink_fraction = LOCATION_INK_FRACTION * ink;
            // Leads from the print's centre to the point's centre. A point centred at 110 with
            // print centred at 108 gives +2, which affine_by_location_point adds to the centre of
            // each find.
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
        // Blurring can join a broken or dotted mark into one component. It writes to a new image,
        // as C may be a view into the caller's page.
        cv::blur(C, smoothed, cv::Size(LOCATION_SMOOTHING_SIDE, LOCATION_SMOOTHING_SIDE), cv::Point(-1, -1),
                 cv::BORDER_REPLICATE);
        accepted = marks_of_window(smoothed, mark);
    }
    return accepted;
}
