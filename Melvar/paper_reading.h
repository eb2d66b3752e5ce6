// Reading of one paper: answers, exam number, bar code, absent mark, optional
// questions and question crops of all its pages.
#pragma once

#include "melvar_records.h"
#include "template_layout.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Reads one paper into `result`. `page_images` are the batch's aligned grey
// images; `page_order` names the paper's images among them in template page
// order. `compressed_folder` holds the compressed copy of every image of the
// paper (no trailing "/"). Runs on the batch thread with a worker pool of its
// own for the crops; every log line goes to the batch log of result.context.
// Always 0: what was read stands in `result`.
int32_t single_papers_ocr(const std::vector<cv::Mat>& page_images, const std::vector<int32_t>& page_order,
                          paper_result& result, std::vector<template_page> template_pages,
                          const template_layout& layout, std::string compressed_folder);

// The result summary that closes a paper's reading in the batch log.
std::string paper_result_summary(const paper_result& result);
