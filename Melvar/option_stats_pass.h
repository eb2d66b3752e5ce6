// Measures every objective bubble of a paper into the three statistics tables
// and decides them, before any box is read.
#pragma once

#include "paper_reading_state.h"

#include <chrono>

// `pages` is the paper's page list in template page order. Ends with the log
// line of the elapsed time since `start`.
void option_statistics_pass(paper_reading_state& state, const std::vector<cv::Mat>& pages, int template_page_count,
                            std::chrono::steady_clock::time_point start);
