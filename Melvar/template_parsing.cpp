// Box parsing of one template page: location marks, bubble layouts, crop
// list and the feature regions from which the page's template features are
// computed.
#include "template_layout.h"

#include "engine_helpers.h"
#include "engine_log.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// A feature region around a cropped box reaches this far left and up of the
// box, and ends this far right of it; it is this tall when the page allows.
constexpr int BOX_REGION_LEFT = 100;
constexpr int BOX_REGION_UP = 200;
constexpr int BOX_REGION_RIGHT = 90;
constexpr int BOX_REGION_HEIGHT = 390;
// ... unless it would come within this distance of the page's bottom.
constexpr int BOX_REGION_REACH = 400;
// ... and keeps this far from the page's right and bottom edges otherwise.
constexpr int BOX_REGION_EDGE = 11;
// Fixed regions overlap the page halves and the box extents by this much.
constexpr int REGION_OVERLAP = 100;
// The upper right band stops one row short of the overlap below the middle.
constexpr int UPPER_BAND_REACH = REGION_OVERLAP - 1;
// The lower right corner region keeps this much more than the overlap from
// the right edge.
constexpr int CORNER_INSET = REGION_OVERLAP + 1;

relative_rect relative_of(const template_rect& r)
{
    return relative_rect{r.rel_left, r.rel_top, r.rel_width, r.rel_height};
}

bool is_choice(const std::string& type)
{
    return type == "xuanZheTi" || type == "mutipleXuanZheTi";
}

int32_t quadrant_of(const cv::Rect& r, int image_width, int image_height)
{
    const float cx = static_cast<float>(r.x + r.width / 2);
    const float cy = static_cast<float>(r.y + r.height / 2);
    const bool right = cx >= image_width / 2.0f;
    const bool lower = cy >= image_height / 2.0f;
    return (lower ? 2 : 0) + (right ? 1 : 0);
}

void append_region(std::vector<cv::Rect>& regions, std::vector<int32_t>& codes, cv::Rect r, int32_t code,
                   int image_width, int image_height)
{
    clamp_to_image(r, image_width, image_height);
    regions.push_back(r);
    codes.push_back(code);
}

// A band is appended as its four quarters, never whole.
void append_quarters(std::vector<cv::Rect>& regions, std::vector<int32_t>& codes, cv::Rect band, int32_t code,
                     int image_width, int image_height)
{
    clamp_to_image(band, image_width, image_height);
    const int hw = band.width / 2;
    const int hh = band.height / 2;
    const cv::Point corners[] = {
        {band.x, band.y}, {band.x, band.y + hh}, {band.x + hw, band.y}, {band.x + hw, band.y + hh}};
    for (const cv::Point& corner : corners) {
        regions.emplace_back(corner.x, corner.y, hw, hh);
        codes.push_back(code);
    }
}

cv::Rect box_feature_region(const template_rect& box, int image_width, int image_height)
{
    cv::Rect r;
    r.x = std::max(box.left - BOX_REGION_LEFT, 0);
    r.y = std::max(box.top - BOX_REGION_UP, 0);
    r.width = box.right + BOX_REGION_LEFT < image_width ? box.right - r.x + BOX_REGION_RIGHT
                                                        : image_width - r.x - BOX_REGION_EDGE;
    r.height = r.y + BOX_REGION_REACH < image_height ? BOX_REGION_HEIGHT : image_height - r.y - BOX_REGION_EDGE;
    return r;
}

// First column, from the left, that is unmarked after a marked one; 0 when
// there is none.
int first_gap(const std::vector<uint8_t>& column_mask)
{
    bool marked = false;
    for (size_t c = 0; c < column_mask.size(); ++c) {
        if (column_mask[c])
            marked = true;
        else if (marked)
            return static_cast<int>(c);
    }
    return 0;
}

}  // namespace

std::vector<relative_rect> option_layout(const template_box& box, int image_width, int image_height)
{
    std::vector<relative_rect> options;
    const int n = box.option_count;
    if (n <= 0)
        return options;
    const double w = image_width;
    const double h = image_height;
    const int left = box.rect.left;
    const int top = box.rect.top;
    const int bw = box.rect.width();
    const int bh = box.rect.height();
    if (n == 1) {
        options.push_back(relative_rect{left / w, top / h, bw / w, bh / h});
        return options;
    }
    options.reserve(static_cast<size_t>(n));
    if (box.horizontal) {
        const float gap = static_cast<float>(static_cast<double>(bw - box.option_width * n) / (n - 1));
        for (int i = 0; i < n; ++i) {
            const int x = left + static_cast<int>((box.option_width + gap) * static_cast<float>(i));
            options.push_back(relative_rect{x / w, top / h, box.option_width / w, box.option_height / h});
        }
    } else {
        const float gap = static_cast<float>(static_cast<double>(bh - box.option_height * n) / (n - 1));
        for (int i = 0; i < n; ++i) {
            const int y = top + static_cast<int>((box.option_height + gap) * static_cast<float>(i));
            options.push_back(relative_rect{left / w, y / h, box.option_width / w, box.option_height / h});
        }
    }
    return options;
}

int32_t find_option_group(const std::vector<std::vector<int32_t>>& groups, int32_t id)
{
    for (size_t i = 0; i < groups.size(); ++i) {
        if (list_contains(id, groups[i]))
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t analysis_mb_box(int32_t page_index, const template_page& page, cv::Mat& image,
                        std::vector<cv::Rect>& feature_regions, std::vector<int32_t>& region_codes,
                        std::vector<cv::Rect>& location_points, std::vector<cv::Rect>& location_areas,
                        template_layout& layout, void* log_handle)
{
    const int W = image.cols;
    const int H = image.rows;
    std::vector<uint8_t> column_mask(static_cast<size_t>(std::max(W, 0)), 0);

    for (const template_rect& r : page.location_points) {
        location_points.emplace_back(r.left, r.top, r.width(), r.height());
        write_batch_log(log_handle, "template info: location_point --> %d,%d,%d,%d", r.left, r.top, r.width(),
                        r.height());
    }
    for (const template_rect& r : page.location_areas) {
        location_areas.emplace_back(r.left, r.top, r.width(), r.height());
        write_batch_log(log_handle, "template info: location_area --> %d,%d,%d,%d", r.left, r.top, r.width(),
                        r.height());
    }

    int min_x = W / 3;
    int min_y = H / 3;
    int max_x = 2 * W / 3;
    int max_y = 2 * H / 3;
    bool essay = false;
    crop_list crops;

    for (const template_box& box : page.boxes) {
        const template_rect& r = box.rect;
        write_batch_log(log_handle, "template info: %s --> %d,%d,%d,%d,mutiple:%d", box.type.c_str(), r.left, r.top,
                        r.width(), r.height(), box.mutiple);

        // Columns outside the image are not part of the mask.
        for (int c = std::max(r.left, 0); c <= std::min(r.right, W - 1); ++c)
            column_mask[static_cast<size_t>(c)] = 1;

        min_x = std::min(min_x, r.left);
        min_y = std::min(min_y, r.top);
        max_x = std::max(max_x, r.right);
        max_y = std::max(max_y, r.bottom);

        if (box.type == "zuoWen")
            essay = true;

        if (is_choice(box.type)) {
            if (box.ids.empty()) {
                write_batch_log(log_handle, "template info: %s vec_box_ids is empty!", box.type.c_str());
                return -3;
            }
            layout.choice_multi.push_back(box.mutiple != 0);
            layout.choice_boxes.push_back(relative_of(r));
            layout.choice_options.emplace_back(box.ids.front(), option_layout(box, W, H));
            layout.horizontal = box.horizontal;
            layout.choice_pages.push_back(page_index);
        } else if (box.type == "xuanZuoTiTiantu" && box.grouped) {
            const group_key key{{box.ids, box.group_tag}};
            layout.grouped_options.insert({key, option_layout(box, W, H)});
            layout.grouped_sequence.insert({key, layout.grouped_count});
            layout.grouped_count += 1;
            layout.grouped_pages.push_back(page_index);
        } else if (box.type == "xuanZuoTiTiantu") {
            if (box.ids.empty()) {
                write_batch_log(log_handle, "template info: fltt vec_box_ids is empty!");
                return -3;
            }
            const int32_t id = box.ids.front();
            layout.optional_boxes.insert({id, relative_of(r)});
            layout.optional_pages.push_back(page_index);
            const int32_t group = find_option_group(layout.option_groups, id);
            if (group < 0) {
                write_batch_log(log_handle, "template info: fltt %d can not found total boxes", id);
                return -3;
            }
            const std::vector<int32_t>& ids = layout.option_groups[static_cast<size_t>(group)];
            if (std::find(layout.used_groups.begin(), layout.used_groups.end(), ids) == layout.used_groups.end())
                layout.used_groups.push_back(ids);
        } else if (box.type == "xueHao" || box.type == "panDuanTi" || box.type == "absent") {
            // read from the bubbles; nothing to record here
        } else if (box.type == "barCode") {
            // The bar code differs on every sheet: keep it out of the features.
            if (!image.empty())
                cv::rectangle(image, cv::Rect(r.left, r.top, r.width(), r.height()), cv::Scalar(255), cv::FILLED,
                              cv::LINE_8);
        } else {
            add_box_crop(crops, box);
            cv::Rect region = box_feature_region(r, W, H);
            clamp_to_image(region, W, H);
            feature_regions.push_back(region);
            region_codes.push_back(quadrant_of(region, W, H));
        }
    }

    layout.crop_lists.push_back(std::move(crops));

    // Fixed regions: the page's edges and corners, shaped by the extents of
    // its boxes and by the first column gap between them.
    const int hx = W / 2;
    const int hy = H / 2;
    const int m = std::min(first_gap(column_mask), hx);
    const int w0 = (4 * m) / 3;
    auto add = [&](int x, int y, int width, int height, int32_t code) {
        append_region(feature_regions, region_codes, cv::Rect(x, y, width, height), code, W, H);
        return feature_regions.back();
    };
    const int edge_w = hx + REGION_OVERLAP < W ? hx + REGION_OVERLAP : W - 1;
    const int top_h = min_y + REGION_OVERLAP < H ? min_y + REGION_OVERLAP : H - 1;
    const int side_w = min_x + REGION_OVERLAP < W ? min_x + REGION_OVERLAP : W - 1;

    const cv::Rect r1 = add(0, 0, edge_w, top_h, QUADRANT_UPPER_LEFT);
    const int T = r1.height;
    {
        const int x = std::max(hx - REGION_OVERLAP, 0);
        add(x, 0, W - x - 1, top_h, QUADRANT_UPPER_RIGHT);
    }
    cv::Rect r3;
    {
        const int x = std::max(max_x - REGION_OVERLAP, 0);
        r3 = add(x, T, W - x - 1, hy + UPPER_BAND_REACH < H ? hy - T + UPPER_BAND_REACH : H - T - 1,
                 QUADRANT_UPPER_RIGHT);
    }
    {
        const int x = std::max(max_x - REGION_OVERLAP, 0);
        const int y = std::max(hy - REGION_OVERLAP, 0);
        add(x, y, W - x - 1, H - y - 1, QUADRANT_LOWER_RIGHT);
    }
    cv::Rect r5;
    {
        const int x = std::max(hx - REGION_OVERLAP, 0);
        const int y = std::max(max_y - REGION_OVERLAP, 0);
        r5 = add(x, y, r3.x - x, H - y - 1, QUADRANT_LOWER_RIGHT);
    }
    {
        const int y = std::max(max_y - REGION_OVERLAP, 0);
        add(0, y, edge_w, H - y - 1, QUADRANT_LOWER_LEFT);
    }
    cv::Rect r7;
    {
        const int y = std::max(hy - REGION_OVERLAP, 0);
        r7 = add(0, y, side_w, r5.y - y, QUADRANT_LOWER_LEFT);
    }
    // Left edge below the top band: counted with the upper right quadrant.
    add(0, T, side_w, hy + REGION_OVERLAP < H ? hy - T + REGION_OVERLAP : H - T - 1, QUADRANT_UPPER_RIGHT);
    const int E = r7.x + r7.width;
    const cv::Rect r9 =
        add(E, T, E + w0 < W - 1 ? w0 : W - E - 1, T + H / 3 < H - 1 ? H / 3 : H - T - 1, QUADRANT_UPPER_LEFT);
    cv::Rect r10;
    {
        const int x = std::max(W - w0 - CORNER_INSET, 0);
        const int y = 2 * H / 3;
        r10 = add(x, y, r3.x - x, r5.y - y, QUADRANT_LOWER_RIGHT);
    }
    if (W < H) {
        const int width = r10.x + REGION_OVERLAP <= E ? W - 1 - E : std::min(r10.x + REGION_OVERLAP, W - 1) - E;
        add(E, 2 * H / 3, width, r10.height, QUADRANT_LOWER_LEFT);
    }

    if (essay) {
        // Band A fills the left column between R9 and R10; band B stands
        // above R10, from the bottom of R1 to the top of R10.
        const int ay = r9.y + r9.height;
        int ah = (r10.y + r10.height) - ay;
        if (ah <= 0)
            ah = H - ay - 1;
        append_quarters(feature_regions, region_codes, cv::Rect(E, ay, r9.width, ah), QUADRANT_LOWER_LEFT, W, H);
        append_quarters(feature_regions, region_codes, cv::Rect(r10.x, T, r10.width, r10.y - T), QUADRANT_UPPER_RIGHT,
                        W, H);
    }
    return 0;
}
