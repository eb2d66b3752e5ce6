/*
 * Turns template boxes into crop items, cuts and writes them for each page, and later renames the
 * crops of optional questions. add_box_crop fills a page's list box by box, and crop_page_task
 * then cuts that list from the page image and hands the writing to save_image_task on a pool.
 * page_copy is a separate path that writes one encoded page image to several files.
 * rename_optional_crops works on files already on disk, so it has to run after the crops it
 * renames are written.
 */
#include "box_crops.h"

#include "engine_helpers.h"
#include "grey_encoding.h"
#include "opencv_util.h"
#include "thread_pool.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <future>

namespace {

// The match is exact and case-sensitive, and a type not listed here gets a crop. "xuanZuoTiTiantu"
// is listed but "xuanZuoTi" is not, so the latter is cropped.
bool is_read_box(const std::string& type)
{
    static const char* const kReadTypes[] = {"barCode",   "xueHao",           "panDuanTi",      "absent",
                                             "xuanZheTi", "mutipleXuanZheTi", "xuanZuoTiTiantu"};
    for (const char* read : kReadTypes) {
        if (type == read)
            return true;
    }
    return false;
}

}  // namespace

void add_box_crop(crop_list& list, const template_box& box)
{
    if (is_read_box(box.type))
        return;

    crop_rect part;
    part.part_index = box.part_index;
    part.rel_left = box.rect.rel_left;
    part.rel_top = box.rect.rel_top;
    part.rel_width = box.rect.rel_width;
    part.rel_height = box.rect.rel_height;
    // A box without ids falls back to 0, since front() must not be called on an empty list.
    const int32_t first_id = box.ids.empty() ? 0 : box.ids.front();

    if (box.type == "zuoWen") {
        // Essay parts are never merged: each part is a file of its own.
        crop_item item;
        // Id 7 with part 1 gives "7_1"; with part 0 it gives "7".
        item.name = box.part_index != 0 ? format_path("%d_%d", first_id, box.part_index) : format_path("%d", first_id);
        item.file_name = item.name + ".jpg";
        item.merge = false;
        item.non_essay = false;
        item.rects.push_back(part);
        list.items.push_back(std::move(item));
        return;
    }

    // The group tag keeps apart the areas of different groups that offer the same ids.
    // rename_optional_crops relies on the underscore when it takes such names to pieces.
    std::string name;
    if (box.type == "xuanZuoTi" && box.grouped)
        name = format_path("%s_%d", join_ids(box.ids).c_str(), box.group_tag);
    else
        name = std::to_string(first_id);

    // A merging box joins the item that already bears its name, and its part goes below the
    // earlier ones. The first box of a name finds none and falls through to make the item.
    if (box.merge_crops) {
        for (crop_item& item : list.items) {
            if (item.name == name) {
                item.rects.push_back(part);
                return;
            }
        }
    }
    crop_item item;
    item.name = name;
    item.file_name = name + ".jpg";
    item.merge = box.merge_crops;
    item.non_essay = true;
    item.rects.push_back(part);
    list.items.push_back(std::move(item));
}

// The path is taken by value, so a queued task owns it, but the image is only referenced and must
// stay alive and unchanged until the task has run.
int32_t save_image_task(std::string path, const cv::Mat& image, int quality)
{
    if (image.data && image.total() != 0 && image.dims > 0 && quality != 0 && !path.empty()) {
        try {
            write_image_file(path, image, {cv::IMWRITE_JPEG_QUALITY, quality});
        } catch (const cv::Exception&) {
            // The outcome of the write is not looked at.
        }
    }
    return 0;
}

// Moving a cv::Mat does not copy its pixels. If the caller keeps another Mat on the same data,
// changes to it before the encoding show up in the copy.
page_copy::page_copy(cv::Mat image, int quality) : image_(std::move(image)), quality_(quality) {}

int32_t page_copy::write(const std::string& path)
{
    if (!(image_.data && image_.total() != 0 && image_.dims > 0 && quality_ != 0 && !path.empty()))
        return 0;
    // The encoder is the one the file name picks, as when writing the file
    // directly.
    std::string extension = file_extension_of(path);
    // Lower case lets ".JPG" and ".jpg" share one encoding. The unsigned char parameter is needed
    // because std::tolower is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The lock is held through the file write as well, because a call with another extension would
    // swap bytes_ while they are being written. Writes of one copy therefore take turns.
    std::unique_lock<std::mutex> lock(mutex_);
    // Only the latest encoding is kept, so calls that alternate between two extensions encode each
    // time.
    if (!encoded_ || extension != extension_) {
        const std::vector<int> params = {cv::IMWRITE_JPEG_QUALITY, quality_};
        std::vector<uchar> bytes;
        encoded_jpeg jpeg;
        if (encode_grey_jpeg(extension, image_, params, jpeg)) {
            bytes.assign(jpeg.data, jpeg.data + jpeg.size);
        } else {
            try {
                cv::imencode(extension, image_, bytes, params);
            } catch (const cv::Exception&) {
                bytes.clear();
            }
        }
        bytes_.swap(bytes);
        extension_ = extension;
        // Set after a failed encoding too: bytes_ is then empty, and later calls with that
        // extension return without trying again.
        encoded_ = true;
    }
    if (bytes_.empty())
        return 0;
    write_private_file(path, bytes_.data(), bytes_.size());
    return 0;
}

cv::Rect crop_part_rect(const crop_rect& part, int image_width, int image_height)
{
    const cv::Rect rect(static_cast<int>(part.rel_left * image_width), static_cast<int>(part.rel_top * image_height),
                        static_cast<int>(part.rel_width * image_width),
                        static_cast<int>(part.rel_height * image_height));
    // On an image 1000 wide, rel_left 0.75 and rel_width 0.5 give x 750 and width 500, cut here to
    // 250. A part wholly outside becomes an empty rectangle, which crop_page_task skips.
    return rect & cv::Rect(0, 0, image_width, image_height);
}

int32_t crop_page_task(mozjpeg_crop& job, const cv::Mat& page_image)
{
    if (page_image.empty())
        return 0;

    const std::vector<crop_item>& items = job.crop_list.items;
    // Slots outlive the pool (declared first, destroyed last), so every
    // queued write still sees its image.
    std::vector<cv::Mat> slots(items.size());
    std::vector<std::future<int32_t>> results;
    {
        // No more workers than crops: the pool is started for every page.
        ThreadPool pool(std::max<size_t>(1, std::min<size_t>(CROP_POOL_THREADS, items.size())));
        // Cutting and stacking happen on the calling thread; only encoding and writing are queued.
        // Each item has its own slot in a vector that is never resized, so the references held by
        // queued tasks stay valid.
        for (size_t m = 0; m < items.size(); ++m) {
            const crop_item& item = items[m];
            try {
                const std::string path = job.folder + "/" + item.file_name;
                std::vector<cv::Mat> parts;
                for (const crop_rect& part : item.rects) {
                    const cv::Rect rect = crop_part_rect(part, page_image.cols, page_image.rows);
                    if (!rect.empty())
                        parts.push_back(page_image(rect));
                }
                if (parts.empty())
                    continue;
                // A single part is saved from the page itself (nothing writes
                // into a page once its boxes are read, and the page outlives
                // this task); several are stacked into an image of their own.
                slots[m] = stackVertically(parts);
                results.push_back(pool.enqueue(save_image_task, path, std::cref(slots[m]), CROP_JPEG_QUALITY));
            } catch (const std::exception&) {
                // An item that cannot be cut is passed over; the others go on.
            }
        }
        // Waits for every write before the slots go away. get() rethrows what a task threw, and
        // swallowing it here keeps the remaining results from being left unwaited.
        for (std::future<int32_t>& result : results) {
            try {
                result.get();
            } catch (...) {
            }
        }
    }
    return 0;
}

// With image_width 1000, x 21 and width 50, x2 is 16, w1 is 55 and w2 is 48. As 16 + 48 + 8 is
// below 999, w2 grows to 56, and the result spans 16 to 72 around the wanted 21 to 71.
cv::Rect align_crop_rect(int image_width, int x, int y, int width, int height, int image_height)
{
    // The start moves back to a multiple of 8. A negative x ends at 0, and w1 then loses the part
    // left of the image.
    const int x2 = std::max(x - x % 8, 0);
    const int y2 = std::max(y - y % 8, 0);
    const int w1 = width + (x - x2);
    int w2 = w1 - w1 % 8;
    // The extra block is added even when w1 is already a multiple of 8. Without room for it the
    // width stays rounded down, so up to 7 pixels at the far edge are dropped.
    if (x2 + w2 + 8 < image_width - 1)
        w2 += 8;
    const int h1 = height + (y - y2);
    int h2 = h1 - h1 % 8;
    if (y2 + h2 + 8 < image_height - 1)
        h2 += 8;
    return cv::Rect(x2, y2, w2, h2);
}

// Settles the choices first and touches files last. With candidates 12, 13, 14 and two groups that
// both chose 13, the first keeps 13 with mark 66, while the second is reset to -1 and takes 12
// with mark -1.
void rename_optional_crops(std::map<group_key, int32_t>& choices,
                           const std::map<group_key, std::map<int32_t, std::string>>& crop_names, paper_result& result)
{
    if (choices.empty())
        return;

    std::vector<int32_t> candidates;  // L0, in the group's own order
    for (const auto& choice : choices) {
        if (!choice.first.empty() && !choice.first.begin()->first.empty()) {
            candidates = choice.first.begin()->first;
            break;
        }
    }
    std::vector<int32_t> left = candidates;  // L
    std::map<int32_t, int> claims;
    for (int32_t id : candidates)
        claims[id] = 0;

    for (const auto& choice : choices) {
        if (choice.second == -1)
            continue;
        // A second group with the same choice finds nothing left to erase, so a doubled choice
        // uses up one candidate only.
        auto it = std::find(left.begin(), left.end(), choice.second);
        if (it != left.end())
            left.erase(it);
    }
    // Sorted only now, as `candidates` must keep the group's own order for the marks below.
    std::sort(left.begin(), left.end());

    // A question named by two groups belongs to the first in key order.
    for (auto& choice : choices) {
        if (choice.second == -1)
            continue;
        auto claim = claims.find(choice.second);
        if (claim == claims.end())
            continue;
        if (claim->second == 0)
            claim->second = 1;
        else
            choice.second = -1;
    }

    size_t next_left = 0;
    for (auto& choice : choices) {
        int32_t mark = 0;
        if (choice.second == -1) {
            // Unmarked groups take the smallest candidates left over; once
            // none is left the group stays unchosen and is settled later.
            if (next_left >= left.size())
                continue;
            choice.second = left[next_left++];
            mark = -1;
        } else {
            const auto pos = std::find(candidates.begin(), candidates.end(), choice.second);
            // The mark is 65 plus the position in the unsorted candidates, so the second candidate
            // gets 66.
            mark = 65 + static_cast<int32_t>(pos - candidates.begin());
        }
        optional_answer answer;
        answer.mark = mark;
        answer.text = std::to_string(choice.second);
        result.optional_answers.insert({choice.second, answer});
    }

    // A pass of its own, because the file names need the final choices. The group keys have not
    // changed, so they still find their entries in crop_names.
    for (const auto& choice : choices) {
        const auto names = crop_names.find(choice.first);
        if (names == crop_names.end() || choice.second == -1)
            continue;
        const std::map<int32_t, std::string>& files = names->second;
        std::string source;
        if (files.size() > 1) {
            result.crop_part_counts.insert({choice.second, static_cast<int32_t>(files.size())});
            // The parts were stacked into the group's combined crop, named
            // after the first two pieces of a part's name.
            for (const auto& file : files) {
                const size_t slash = file.second.rfind('/');
                const std::string folder = slash == std::string::npos ? std::string() : file.second.substr(0, slash);
                std::vector<std::string> pieces;
                split_text(file_name_of(file.second), '_', pieces);
                if (pieces.size() < 2)
                    continue;
                // A part "out/1213_1_2.jpg" leads to the combined crop "out/1213_1.jpg". The first
                // name with at least two pieces decides, as the parts of a group share that
                // beginning.
                source = format_path("%s/%s_%s.jpg", folder.c_str(), pieces[0].c_str(), pieces[1].c_str());
                break;
            }
        } else if (!files.empty()) {
            source = files.begin()->second;
        }
        if (source.empty())
            continue;
        // paper_folder already ends in "/", so no separator is added. The outcome of the rename is
        // not looked at, and the answers recorded above stand even if the file could not be
        // renamed.
        const std::string target = format_path("%s%d.jpg", result.paper_folder.c_str(), choice.second);
        if (!target.empty())
            std::rename(source.c_str(), target.c_str());
    }
}
