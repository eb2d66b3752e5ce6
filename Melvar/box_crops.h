// Question crops: the per-page crop lists built from the template, the crop
// job that cuts and writes a page's crops, the JPEG writer of the worker
// pools, the 8-pixel block widening of optional-question crops and the
// renaming of optional-question crops after the chosen questions.
#pragma once

#include "melvar_records.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One part of a crop: the box's part number and its rectangle as fractions
// of the template image.
struct crop_rect {
    int32_t part_index = 0;
    double rel_left = 0.0;
    double rel_top = 0.0;
    double rel_width = 0.0;
    double rel_height = 0.0;
};

// One output file of a page's crops.
struct crop_item {
    std::string name;              // crop name, e.g. "7", "7_1", "1213_1"
    std::string file_name;         // name + ".jpg"
    bool merge = false;            // the box's merge_crops; false for essay items
    bool non_essay = false;        // false for items built from "zuoWen" boxes
    std::vector<crop_rect> rects;  // parts, in the order their boxes were met
};

// The crops of one template page. The builder fills `items` only.
struct crop_list {
    std::string label;
    std::vector<crop_item> items;
    std::vector<int32_t> values;
};

// One crop job of paper reading: the page's crops are cut from `crop_list`
// and written into `folder`. `page_items` and `page_copy_path` belong to
// paper reading; the crop task does not read them.
struct mozjpeg_crop {
    std::vector<crop_item> page_items;
    ::crop_list crop_list;
    std::string page_copy_path;
    std::string folder;  // the paper's output folder
};

// A group key: a one-entry map from a box's ids to its group_tag.
typedef std::map<std::vector<int32_t>, int32_t> group_key;

// JPEG quality of question crops.
constexpr int CROP_JPEG_QUALITY = 30;
// Worker threads of one crop job.
constexpr int CROP_POOL_THREADS = 10;

// Appends or extends the crop item of a box on its page's list; bubble and
// bar-code boxes add nothing.
void add_box_crop(crop_list& list, const template_box& box);

// Worker-pool task: writes the image as JPEG of the given quality when the
// image has pixels, the quality is not 0 and the path is not empty. The
// outcome of the write is ignored; always 0.
int32_t save_image_task(std::string path, const cv::Mat& image, int quality);

// The compressed copy of one page image, encoded once however many files it
// is written to: each file gets the bytes save_image_task would write there
// (JPEG of the given quality, or the format its extension names, as for a
// copy named after a PNG scan). Safe to share between threads.
class page_copy {
public:
    page_copy(cv::Mat image, int quality);
    page_copy(const page_copy&) = delete;
    page_copy& operator=(const page_copy&) = delete;

    // Writes the copy to `path` (nothing when the image has no pixels or
    // cannot be encoded for that name); the outcome of the write is ignored.
    // Always 0.
    int32_t write(const std::string& path);

private:
    const cv::Mat image_;
    const int quality_;
    std::mutex mutex_;
    std::string extension_;  // of the bytes encoded, lower case
    bool encoded_ = false;
    std::vector<uchar> bytes_;
};

// Pixel rectangle of a crop part on an image of W x H: the relative rectangle
// scaled and truncated, then cut to the image (never read outside it).
cv::Rect crop_part_rect(const crop_rect& part, int image_width, int image_height);

// Crop task: cuts every item of the job's crop_list out of the page image,
// stacks the parts of an item top to bottom and writes each item as
// folder + "/" + file_name at quality 30 on a pool of its own. An item whose
// parts all fall outside the image is passed over. Always 0. The job and the
// image must outlive the task.
int32_t crop_page_task(mozjpeg_crop& job, const cv::Mat& page_image);

// Widens (x, y, width, height) to whole 8 x 8 blocks within an image of
// W x H.
cv::Rect align_crop_rect(int image_width, int x, int y, int width, int height, int image_height);

// Renames the crops of an optional-question group after the chosen questions
// and records the choices in result.optional_answers (and the part counts of
// multi-part crops in result.crop_part_counts). `choices` maps a group key to
// the chosen question id (-1 when none was read); `crop_names` maps a group
// key to the crop files of its boxes.
void rename_optional_crops(std::map<group_key, int32_t>& choices,
                           const std::map<group_key, std::map<int32_t, std::string>>& crop_names, paper_result& result);
