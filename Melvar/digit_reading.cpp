#include "digit_reading.h"

#include "bubble_grid.h"

#include <string>
#include <vector>

int read_digits(cv::Mat &crop, int a, int b, int k, int s, bool horizontal, std::string &text)
{
    if (crop.empty())
        return -1;
    const int W = crop.cols, H = crop.rows;
    // A stripe is a whole row (horizontal) or column of bubbles: the stripes
    // are spaced across the other direction, by the same rule as the bubbles.
    std::vector<cv::Rect> stripes;
    if (s == 1) {
        stripes.emplace_back(0, 0, W, H);
    } else if (s > 1) {
        if (horizontal) {
            const float gap = static_cast<float>(static_cast<double>(H - b * s) / (s - 1));
            for (int i = 0; i < s; ++i)
                stripes.emplace_back(0, static_cast<int>((static_cast<float>(b) + gap) * static_cast<float>(i)), W, b);
        } else {
            const float gap = static_cast<float>(static_cast<double>(W - a * s) / (s - 1));
            for (int i = 0; i < s; ++i)
                stripes.emplace_back(static_cast<int>((static_cast<float>(a) + gap) * static_cast<float>(i)), 0, a, H);
        }
    }
    const cv::Rect whole(0, 0, W, H);
    for (const cv::Rect &stripe : stripes) {
        // A stripe that reaches past the crop is read on its part inside it.
        const cv::Rect inside = stripe & whole;
        std::vector<uint8_t> fills;
        if (!inside.empty()) {
            cv::Mat part = crop(inside);
            grid_marks(part, a, b, k, horizontal, false, fills);
        }
        const std::vector<int> marked = marked_indexes(fills);
        if (marked.empty())
            text += " ";
        else
            text += std::to_string(marked.front());
    }
    return 0;
}
