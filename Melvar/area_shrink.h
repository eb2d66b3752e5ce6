// Shrinking a grey image by pixel area, the costly first step of page
// identification (the scaled copy of every scan, the thumbnails its hashes
// are taken from).
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <memory>

// The rows of an image that need not exist as one piece of memory (two
// regions of a page side by side, say): `fill(r, out)` writes row r, cols *
// the pixel size of `type` bytes, to out. `whole` is the image itself when it
// does exist as one.
struct image_rows {
    int cols = 0;
    int rows = 0;
    int type = CV_8UC1;
    std::function<void(int, uchar*)> fill;
    cv::Mat whole;
};

// The rows of an image that exists as one.
image_rows rows_of(const cv::Mat& image);

// The image the rows make, in memory of its own unless it exists already
// (then that image, not a copy). `into` receives it, so that a caller may
// choose where its memory comes from.
void make_image(const image_rows& rows, cv::Mat& into);

// Shrinks an 8-bit single-channel image to `size` by pixel area: the very
// values cv::resize with INTER_AREA gives, weight for weight, summed in the
// same order in single precision, so that nothing the engine decides from
// them changes. It differs in how the work is laid out: each target pixel's
// sum is kept in a register and several are formed side by side, and each
// source row is weighed once where cv::resize weighs a row shared by two
// target rows twice. Sizes that cv::resize handles otherwise (no shrinking
// along an axis, whole-number ratios on both, another pixel type) go to
// cv::resize itself. `dst` may not share memory with `src`.
void shrink_by_area(const cv::Mat& src, cv::Mat& dst, cv::Size size);

// The same shrink of the image the rows make, read row by row without the
// image being made (unless cv::resize must do the shrink).
void shrink_by_area(const image_rows& src, cv::Mat& dst, cv::Size size);

// The shrinks of one image to each of n sizes (into *dsts[i]), the image
// read once for all: the values shrink_by_area gives each alone.
void shrink_by_area_each(const image_rows& src, const cv::Size* sizes, cv::Mat* const* dsts, size_t n);

// shrink_by_area of an 8-bit grey image made while the image's rows are
// still being written (by a decoder, say, while they are in the cache):
// each target row is written as soon as the source rows it takes are in,
// with the very values shrink_by_area gives the whole image.
class area_shrink_by_rows {
public:
    // Readies the shrink of an image of `source` size to `size` into `dst`
    // (made here) when it can be made row by row.
    area_shrink_by_rows(cv::Size source, cv::Mat& dst, cv::Size size);
    ~area_shrink_by_rows();
    area_shrink_by_rows(const area_shrink_by_rows&) = delete;
    area_shrink_by_rows& operator=(const area_shrink_by_rows&) = delete;

    // False when the shrink needs the whole image (cv::resize makes it):
    // then nothing is made here, and shrink_by_area of the image is the way.
    bool by_rows() const;
    // The source's next rows (top first, `rows.cols` = the source's width);
    // rows past the source's last are left alone. Only when by_rows().
    void add(const cv::Mat& rows);
    // Whether every source row is in, and so every target row written.
    bool complete() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};
