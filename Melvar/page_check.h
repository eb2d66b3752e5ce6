// The page check after alignment: which template page an aligned scan shows.
//
// The pages of one template often share their location marks, subject marks
// and most of their print, so a scan of page 2 aligns onto page 1 as well as
// onto page 2, and the image hashes that named the page may have named the
// wrong one. The check compares the aligned scan with the template pages
// where they differ from each other (their questions, their numbers, their
// headings) and names the page whose print is there.
#pragma once

#include "template_features.h"

#include <opencv2/core.hpp>

// Grey levels by which two softened page prints must differ for a pixel to
// tell the pages apart, and the fewest such pixels that do.
constexpr int PAGE_CHECK_DIFFERENCE = 24;
constexpr int PAGE_CHECK_MIN_PIXELS = 40;
// Another page is taken only when it fits the scan where the two pages
// differ with less than this share of the misfit of the page aligned to.
constexpr double PAGE_CHECK_MARGIN = 0.8;

// Index of the template page that the scan, aligned onto page p, shows: p
// unless another page of the same size fits it clearly better. Pages that
// cannot be told apart count as fitting equally. Logs its verdict when it
// names another page.
int best_fitting_page(const template_features& record, const cv::Mat& aligned, int p, void* log_handle);
