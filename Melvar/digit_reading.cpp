#include "digit_reading.h"

#include "bubble_grid.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A stripe is read only when its fullest bubble is ahead of the next by this
// share of a bubble. Printed digit glyphs, a shaded band, blur or dithering
// put some ink into every bubble of a column; a real mark stands out of them.
constexpr float kDigitMargin = 0.2f;

// The digit of a stripe from its bubbles' fill flags and ink shares; -1 when
// no bubble is filled or none stands out.
int stripe_digit(const std::vector<uint8_t>& fills, const std::vector<float>& ratios)
{
    const std::vector<int> marked = marked_indexes(fills);
    if (marked.empty() || ratios.size() != fills.size())
        return -1;
    const int best = marked.front();
    float runner_up = 0.0f;
    for (size_t i = 0; i < ratios.size(); ++i) {
        if (static_cast<int>(i) != best)
            runner_up = std::max(runner_up, ratios[i]);
    }
    return ratios[static_cast<size_t>(best)] - runner_up >= kDigitMargin ? best : -1;
}

}  // namespace

int read_digits(cv::Mat& crop, int a, int b, int k, int s, bool horizontal, std::string& text)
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
    for (const cv::Rect& stripe : stripes) {
        // A stripe that reaches past the crop is read on its part inside it.
        const cv::Rect inside = stripe & whole;
        std::vector<uint8_t> fills;
        std::vector<float> ratios;
        if (!inside.empty()) {
            cv::Mat part = crop(inside);
            grid_marks(part, a, b, k, horizontal, false, fills, &ratios);
        }
        const int digit = stripe_digit(fills, ratios);
        text += digit < 0 ? std::string(" ") : std::to_string(digit);
    }
    return 0;
}
