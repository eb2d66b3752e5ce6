// Pre-analysis of the whole template, once per batch before any page is
// parsed: the option groups of every page and the answer area.
#include "template_layout.h"

#include "engine_log.h"
#include "image_file_check.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>

namespace {

// Working extents start outside any page.
constexpr int EXTENT_START = 10000;
// Exam-number and choice boxes spanning no more than this many pixels
// horizontally give no usable area.
constexpr int ANSWER_AREA_MIN_SPAN = 100;
// The area used when there is none: the upper-left quarter of the page.
constexpr relative_rect DEFAULT_ANSWER_AREA{0.0, 0.0, 0.5, 0.5};

// A template page's width and height as the decoder would give them: from
// the header of a whole PNG (which carries no turn the decoder would apply),
// by decoding anything else. Empty when the file cannot be read. The page
// itself is decoded later, for its parsing; here only its size counts.
cv::Size template_image_size(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!read_image_file(path, bytes))
        return cv::Size();
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() > sizeof png && std::equal(png, png + sizeof png, bytes.begin()) && image_data_complete(bytes)) {
        const cv::Size size = image_header_size(bytes);
        if (!size.empty())
            return size;
    }
    return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE).size();
}

}  // namespace

int32_t analysis_if_have_zxt(void* log_handle, const std::vector<template_page>& pages, relative_rect& answer_area,
                             std::vector<std::vector<int32_t>>& option_groups)
{
    try {
        int min_x = EXTENT_START;
        int min_y = EXTENT_START;
        int max_x = 0;
        int max_y = 0;
        int W = 0;
        int H = 0;
        for (const template_page& page : pages) {
            for (const auto& group : page.option_groups)
                option_groups.push_back(group.first);

            const cv::Size size = template_image_size(page.image_path);
            if (size.empty()) {
                write_batch_log(log_handle, "error : analysis_if_have_zxt  failed! path:%s img.empty()=true",
                                page.image_path.c_str());
                return -2;
            }
            W = size.width;
            H = size.height;
            for (const template_box& box : page.boxes) {
                if (box.type != "xueHao" && box.type != "xuanZheTi")
                    continue;
                min_x = std::min(min_x, box.rect.left);
                min_y = std::min(min_y, box.rect.top);
                max_x = std::max(max_x, box.rect.right);
                max_y = std::max(max_y, box.rect.bottom);
            }
        }
        if (max_x - min_x > ANSWER_AREA_MIN_SPAN) {
            const double w = W;
            const double h = H;
            answer_area = relative_rect{min_x / w, min_y / h, (max_x - min_x) / w, (max_y - min_y) / h};
        } else {
            answer_area = DEFAULT_ANSWER_AREA;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}
