// The template features a process has learnt, kept for the next batch of the
// same template.
//
// The scan pipeline calls the engine once per batch of a subject, all day,
// with the same template. Learning a template's features costs far more than
// reading a small batch, so the page records learnt for one batch are kept
// and handed to the next batch whose template is the same: the same page
// images (after box parsing) with the same boxes, regions, marks, answer area
// and composition flag. Anything less than all of these being equal learns
// again, so a reused record is exactly the record a fresh learning gives.
// The SIFT features inside the records are built on first use and shared, so
// a later batch also finds those a former batch needed.
//
// The cache holds a few templates, the most recently used; the records of a
// template it drops live on in the batches still using them. Two batches may
// ask at once: for the same template one learns and the other waits for its
// result; different templates are learnt side by side.
#pragma once

#include "template_features.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

// Everything a template page's features are learnt from.
struct template_page_inputs {
    cv::Mat image;  // the grey page after box parsing
    std::vector<cv::Rect> feature_regions;
    std::vector<int32_t> region_codes;
    std::vector<cv::Rect> location_points;
    std::vector<cv::Rect> location_areas;
    cv::Vec4d answer_area;
    bool essay = false;
};

// Templates a process keeps by default.
constexpr size_t TEMPLATE_CACHE_CAPACITY = 4;

class template_feature_cache {
public:
    using learner = std::function<int32_t(std::vector<template_features>& page_records)>;

    // The process's cache, shared by every batch.
    static template_feature_cache& process_cache();

    explicit template_feature_cache(size_t capacity = TEMPLATE_CACHE_CAPACITY) : capacity_(capacity) {}

    // Fills `page_records` (one per page, in page order) with the records of
    // a template whose pages are `pages`: copies of the kept records, or what
    // `learn` fills in (learn is called with `page_records` and returns 0 or
    // its failure). Returns 0 or learn's failure; a failure is not kept.
    // `reused` tells which of the two happened.
    int32_t find_or_learn(const std::vector<template_page_inputs>& pages, const learner& learn,
                          std::vector<template_features>& page_records, bool& reused);

    // 0 keeps nothing: every call learns.
    void set_capacity(size_t capacity);
    size_t size() const;
    void clear();

private:
    struct entry {
        uint64_t key = 0;
        std::vector<template_page_inputs> pages;
        std::shared_future<int32_t> learnt;
        std::vector<template_features> records;  // set before `learnt` is ready
    };

    void drop(const std::shared_ptr<entry>& gone);

    mutable std::mutex mutex_;
    size_t capacity_;
    std::list<std::shared_ptr<entry>> entries_;  // most recently used first
};
