// Perceptual hashes of grey images: the cheap first stage of page
// identification compares them between a scanned sheet and every template
// page. Every function takes an 8-bit single-channel image.
#pragma once

#include "area_shrink.h"
#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <vector>

struct image_hashes {
    std::vector<int> wavelet_bits;  // 64 entries of 0/1, empty for an empty image
    std::vector<int> difference_bits;
    std::vector<int> dct_bits;
    // Set on a scanned sheet's record by compare_image_hashes; a template's
    // own record keeps 0.
    float wavelet_similarity = 0.0f;
    float difference_similarity = 0.0f;
    float dct_similarity = 0.0f;
};

// DCT hash (factor 4, n 8), difference hash (n 8) and wavelet hash (n 32).
image_hashes compute_image_hashes(cv::Mat image);
// The same hashes of the image the rows make, without its being made.
image_hashes compute_image_hashes(const image_rows& image);

std::vector<int> dct_hash(const cv::Mat& image, int factor, int n);
std::vector<int> difference_hash(const cv::Mat& image, int n);
std::vector<int> wavelet_hash(const cv::Mat& image, int n);
std::vector<int> haar_wavelet_bits(const cv::Mat& image);

// Lists of unequal length differ by the larger length.
int hamming_distance(const std::vector<int>& a, const std::vector<int>& b);

// Writes 1 - distance / template length for each kind into scanned. An empty
// template list gives a value that is not finite, which the evidence fusion
// treats as no evidence.
void compare_image_hashes(const image_hashes& templ, image_hashes& scanned);
