/*
 * Records which question crops a paper should have while its boxes are read, then works on the
 * crop files once they exist. The boxes fill the result's crop lists and the part indexes in the
 * shared state. Joining reads its parts from the paper folder, so the crop jobs must have ended
 * first.
 */
#include "box_readers.h"

#include "engine_helpers.h"
#include "engine_log.h"
#include "opencv_util.h"

#include <opencv2/imgcodecs.hpp>

void record_question_crop(paper_reading_state& state, const template_box& box)
{
    if (box.ids.empty())
        return;
    const int32_t id = box.ids.front();
    if (box.type == "tianKongTi")
        state.result.fill_in_crops.emplace(id, std::to_string(id));
    else if (box.type != "xuanZuoTi")
        state.result.other_crops.emplace(id, std::to_string(id));
    if (box.merge_crops)
        state.part_crops[box.ids].insert(box.part_index);
}

void combine_merged_crops(paper_reading_state& state)
{
    const std::string& folder = state.result.paper_folder;
    for (const auto& group : state.layout.merge_groups) {
        std::vector<cv::Mat> parts;
        for (const std::string& name : group.second) {
            const std::string path = folder + name;
            if (!file_can_open(path))
                continue;
            cv::Mat part = cv::imread(path, cv::IMREAD_GRAYSCALE);
            if (part.data && part.total() > 0) {
                parts.push_back(part);
                std::error_code ec;
                // A part file goes only after it was decoded; one that cannot be decoded stays on
                // disk.
                std::filesystem::remove(to_wide_path(path), ec);
            }
        }
        if (!parts.empty())
            write_image_file(folder + group.first + ".jpg", stackVertically(parts));
    }
}

void record_part_counts(paper_reading_state& state)
{
    for (const auto& entry : state.part_crops) {
        if (entry.first.empty())
            continue;
        // Boxes with ids {7, 8} and part indexes 0 and 1 give 7 -> 2; emplace keeps an earlier
        // entry for 7.
        state.result.crop_part_counts.emplace(entry.first.front(), static_cast<int32_t>(entry.second.size()));
    }
    write_batch_log(state.context(), "single_papers_ocr: normal boxes handle over");
}
