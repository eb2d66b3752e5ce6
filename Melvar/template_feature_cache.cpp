/*
 * Keeps learnt template records in a list ordered by last use and lets callers that ask for the
 * same template at once share a single learning. A hash of the inputs narrows the search, and a
 * full comparison decides whether an entry matches. A new entry enters the list before its
 * learning starts, so a second caller finds it and waits on its future. The mutex guards the list
 * and the capacity, and is not held while learning or waiting.
 */
#include "template_feature_cache.h"

#include <cstring>
#include <future>
#include <string_view>

namespace {

// Order-dependent mix of 64-bit values (the boost hash_combine step widened).
void mix(uint64_t& seed, uint64_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
}

// The standard promises equal std::hash values only within one run of a program, which is enough
// for keys that stay in memory.
void mix_bytes(uint64_t& seed, const void* data, size_t size)
{
    mix(seed, std::hash<std::string_view>()(std::string_view(static_cast<const char*>(data), size)));
    mix(seed, size);
}

// Reads the elements as raw bytes, so T must hold no padding and no pointers; otherwise equal
// lists could give different keys and a kept template would be missed.
template <class T>
void mix_list(uint64_t& seed, const std::vector<T>& list)
{
    mix_bytes(seed, list.data(), list.size() * sizeof(T));
}

void mix_image(uint64_t& seed, const cv::Mat& image)
{
    mix(seed, static_cast<uint64_t>(image.cols));
    mix(seed, static_cast<uint64_t>(image.rows));
    mix(seed, static_cast<uint64_t>(image.type()));
    // Goes row by row because a cv::Mat may be a view whose rows lie further apart than their own
    // width; bytes between rows must not reach the key.
    for (int r = 0; r < image.rows; ++r)
        mix_bytes(seed, image.ptr(r), image.cols * image.elemSize());
}

// Covers the same fields as same_page. A new input field belongs in both: left out here it only
// makes keys collide more often, but left out of same_page it would let a different template's
// records be reused.
uint64_t key_of(const std::vector<template_page_inputs>& pages)
{
    uint64_t seed = pages.size();
    for (const template_page_inputs& page : pages) {
        mix_image(seed, page.image);
        mix_list(seed, page.feature_regions);
        mix_list(seed, page.region_codes);
        mix_list(seed, page.location_points);
        mix_list(seed, page.location_areas);
        mix_bytes(seed, page.answer_area.val, sizeof page.answer_area.val);
        mix(seed, page.essay ? 1u : 0u);
    }
    return seed;
}

bool same_image(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    for (int r = 0; r < a.rows; ++r) {
        if (std::memcmp(a.ptr(r), b.ptr(r), a.cols * a.elemSize()) != 0)
            return false;
    }
    return true;
}

bool same_page(const template_page_inputs& a, const template_page_inputs& b)
{
    // The cheap lists are compared before the pixels. The answer area is compared by its bytes, as
    // the key hashes it, so 0.0 and -0.0 count as different and merely cause a fresh learning.
    return a.feature_regions == b.feature_regions && a.region_codes == b.region_codes &&
        a.location_points == b.location_points && a.location_areas == b.location_areas &&
        std::memcmp(a.answer_area.val, b.answer_area.val, sizeof a.answer_area.val) == 0 && a.essay == b.essay &&
        same_image(a.image, b.image);
}

bool same_pages(const std::vector<template_page_inputs>& a, const std::vector<template_page_inputs>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!same_page(a[i], b[i]))
            return false;
    }
    return true;
}

// The kept inputs own their pixels: the caller's images may change later.
std::vector<template_page_inputs> own_copy(const std::vector<template_page_inputs>& pages)
{
    std::vector<template_page_inputs> copy = pages;
    for (template_page_inputs& page : copy)
        page.image = page.image.clone();
    return copy;
}

}  // namespace

template_feature_cache& template_feature_cache::process_cache()
{
    // Never destroyed: a batch's threads may still use it while the process ends.
    static template_feature_cache* cache = new template_feature_cache;
    return *cache;
}

void template_feature_cache::set_capacity(size_t capacity)
{
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = capacity;
    // Entries leave from the back, least recently used first. One that is still being learnt may
    // go too, since its learner and its waiters hold it by shared_ptr.
    while (entries_.size() > capacity_)
        entries_.pop_back();
}

size_t template_feature_cache::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

void template_feature_cache::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

void template_feature_cache::drop(const std::shared_ptr<entry>& gone)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Removes by pointer identity, so nothing happens when the entry has already been pushed out
    // or cleared.
    entries_.remove(gone);
}

int32_t template_feature_cache::find_or_learn(const std::vector<template_page_inputs>& pages, const learner& learn,
                                              std::vector<template_features>& page_records, bool& reused)
{
    reused = false;
    const uint64_t key = key_of(pages);
    std::shared_ptr<entry> theirs;
    std::shared_ptr<entry> mine;
    std::promise<int32_t> learning;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (capacity_ > 0) {
            for (auto it = entries_.begin(); it != entries_.end(); ++it) {
                if ((*it)->key == key && same_pages((*it)->pages, pages)) {
                    theirs = *it;
                    // Splicing relinks the node at the front without copying the entry.
                    entries_.splice(entries_.begin(), entries_, it);
                    break;
                }
            }
            if (!theirs) {
                mine = std::make_shared<entry>();
                mine->key = key;
                mine->pages = own_copy(pages);
                // The future is shared because several batches may wait for the same result.
                mine->learnt = learning.get_future().share();
                entries_.push_front(mine);
                // The new entry sits at the front and the capacity is at least 1 here, so it
                // cannot push itself out: at capacity 4 a fifth entry removes the oldest.
                while (entries_.size() > capacity_)
                    entries_.pop_back();
            }
        }
    }

    if (theirs) {
        // Another batch learns (or has learnt) this very template.
        if (theirs->learnt.get() == 0) {
            page_records = theirs->records;
            reused = true;
            return 0;
        }
        // Its learning failed and was not kept; this batch tries for itself.
        return learn(page_records);
    }
    // Neither entry is set when the capacity is 0, so the call learns without keeping anything.
    if (!mine)
        return learn(page_records);

    int32_t result = -2;
    try {
        result = learn(page_records);
    } catch (...) {
        // The entry leaves the list before the waiters wake, so later callers do not find the
        // failure. Without a value set, the promise's destruction would make the waiters' get()
        // throw; with -2 they learn for themselves.
        drop(mine);
        learning.set_value(-2);
        throw;
    }
    if (result == 0)
        mine->records = page_records;
    else
        drop(mine);
    // Comes after the records are stored, because setting the value is what lets the waiters read
    // them without the lock.
    learning.set_value(result);
    return result;
}
