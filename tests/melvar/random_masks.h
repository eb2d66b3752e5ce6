// Random ink masks, for tests that set a mask operation of the engine
// against the image library's own.
#pragma once

#include <opencv2/core.hpp>

struct mask_case {
    int rows;
    int cols;
    double ink;  // share of ink pixels
};

// A mask of the case's size, each pixel ink (255) with the case's share.
inline cv::Mat random_mask(const mask_case& c, cv::RNG& rng)
{
    cv::Mat noise(c.rows, c.cols, CV_32F);
    rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
    return noise < c.ink;
}
