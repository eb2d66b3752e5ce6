// Memory for whole-page images, used again from one page of a batch to the
// next: the pages of a batch share their size, so the decoded scan, its
// scaled copy and the aligned page of each image take the memory that an
// earlier image of the same size let go, instead of fresh memory from the
// system (which the system must clear, page by page, every time).
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

// An image allocator that keeps the memory of released page-sized images (at
// least PAGE_BUFFER_MIN_BYTES) for the next image that fits it, at most
// PAGE_BUFFERS_KEPT of one size (within a quarter of each other) and
// PAGE_BUFFERS_KEPT_ALL in all at a time; smaller images and any surplus go to
// and come from OpenCV's own allocator. Safe on any thread: an image may be
// released on another thread than the one that made it. The process keeps
// one, never destroyed, so that no image outlives its allocator.
class page_buffer_pool : public cv::MatAllocator {
public:
    static page_buffer_pool& instance();

    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override;
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override;
    void deallocate(cv::UMatData* data) const override;

    // Gives the kept memory back to the system (the end of a batch).
    void release_kept();
    // Buffers kept now.
    size_t kept() const;

private:
    page_buffer_pool() = default;

    mutable std::mutex mutex_;
    mutable std::vector<std::pair<size_t, uchar*>> kept_;  // capacity in bytes, memory
};

// Memory below this size comes and goes through OpenCV's own allocator.
constexpr size_t PAGE_BUFFER_MIN_BYTES = size_t(1) << 20;
// Released page buffers of one size kept at most: enough for the images
// identified side by side on a machine of eight cores, few enough to leave
// the peak alone.
constexpr size_t PAGE_BUFFERS_KEPT = 8;
// ... and of all sizes together (a page, its scaled copy, a pair of its
// regions: a batch's pages share their size, so a few sizes in all).
constexpr size_t PAGE_BUFFERS_KEPT_ALL = 3 * PAGE_BUFFERS_KEPT;

// Makes `image` empty, to be made next (by a decoder, a resize, a warp) in
// the memory of the page buffer pool.
void use_page_buffer(cv::Mat& image);
