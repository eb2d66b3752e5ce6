#include "page_buffers.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The large pages of x86-64 and of most other machines.
constexpr uintptr_t LARGE_PAGE_BYTES = uintptr_t(2) << 20;

// The whole pages of [memory, memory + bytes) that one page size holds,
// as the start and end of their range (equal when there is none).
std::pair<uintptr_t, uintptr_t> whole_pages(const uchar* memory, size_t bytes, uintptr_t page)
{
    const uintptr_t first = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(page - 1);
    return {first, std::max(first, end)};
}

// Fresh memory is given its pages in one call: page by page, each first
// touch costs the system a fault of its own, several times the cost of
// clearing the page. Where the system has them, the buffer's inside is
// asked for in large pages (fewer to set up and to map); its two ends stay
// in small ones, so the memory taken is the buffer's own and no more.
void populate(uchar* memory, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const auto large = whole_pages(memory, bytes, LARGE_PAGE_BYTES);
    if (large.second > large.first)
        madvise(reinterpret_cast<void*>(large.first), large.second - large.first, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    const auto small = whole_pages(memory, bytes, static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)));
    if (small.second > small.first)
        madvise(reinterpret_cast<void*>(small.first), small.second - small.first, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace

page_buffer_pool& page_buffer_pool::instance()
{
    // Never destroyed: images released while the process ends still find it.
    static page_buffer_pool* const pool = new page_buffer_pool();
    return *pool;
}

cv::UMatData* page_buffer_pool::allocate(int dims, const int* sizes, int type, void* data, size_t* step,
                                         cv::AccessFlag flags, cv::UMatUsageFlags usage) const
{
    size_t total = CV_ELEM_SIZE(type);
    for (int i = 0; i < dims; ++i)
        total *= static_cast<size_t>(sizes[i]);
    // Images over memory of their caller's, and small ones, are none of the
    // pool's business.
    if (data != nullptr || total < PAGE_BUFFER_MIN_BYTES)
        return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);

    uchar* memory = nullptr;
    size_t capacity = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The smallest kept buffer that holds the image, and not much more,
        // so that a small image does not take a page's memory.
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->first >= total && it->first <= total + total / 4 &&
                (best == kept_.end() || it->first < best->first))
                best = it;
        }
        if (best != kept_.end()) {
            capacity = best->first;
            memory = best->second;
            kept_.erase(best);
        }
    }
    if (memory == nullptr) {
        memory = static_cast<uchar*>(cv::fastMalloc(total));
        capacity = total;
        populate(memory, total);
    }

    // Continuous rows, as OpenCV's own allocator lays them out.
    if (step != nullptr) {
        size_t row = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            step[i] = row;
            row *= static_cast<size_t>(sizes[i]);
        }
    }
    cv::UMatData* u = new cv::UMatData(this);
    u->data = u->origdata = memory;
    u->size = capacity;
    return u;
}

bool page_buffer_pool::allocate(cv::UMatData* data, cv::AccessFlag, cv::UMatUsageFlags) const
{
    return data != nullptr;
}

void page_buffer_pool::deallocate(cv::UMatData* u) const
{
    if (u == nullptr)
        return;
    uchar* memory = u->origdata;
    const size_t capacity = u->size;
    const bool own = !(u->flags & cv::UMatData::USER_ALLOCATED);
    delete u;
    if (!own || memory == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted by size: the scaled copies that every identification
        // releases, a sixth of a page each, must not take the places of the
        // whole pages (which would then go back to the system and come again
        // as fresh memory).
        const size_t alike = static_cast<size_t>(std::count_if(kept_.begin(), kept_.end(), [capacity](const auto& b) {
            return b.first <= capacity + capacity / 4 && capacity <= b.first + b.first / 4;
        }));
        if (alike < PAGE_BUFFERS_KEPT && kept_.size() < PAGE_BUFFERS_KEPT_ALL) {
            kept_.emplace_back(capacity, memory);
            return;
        }
    }
    cv::fastFree(memory);
}

void page_buffer_pool::release_kept()
{
    std::vector<std::pair<size_t, uchar*>> kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kept.swap(kept_);
    }
    for (const auto& buffer : kept)
        cv::fastFree(buffer.second);
}

size_t page_buffer_pool::kept() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
}

void use_page_buffer(cv::Mat& image)
{
    image.release();
    image.allocator = &page_buffer_pool::instance();
}
