/*
 * Checks the way from template boxes to crop files on disk. Boxes are gathered into named crop
 * items, whose page fractions become pixel rectangles that are cut from the page, stacked where an
 * item has several parts, and written as JPEG. Whole-page copies are compared byte for byte with
 * what the save task writes. The last step settles which optional question a group answered and
 * renames that group's crops, so it relies on the names given in the first step.
 */
#include "box_crops.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>

namespace {

// Builds a box whose left edge moves with its part, so parts of one question differ: part 0 starts
// at 0.1 of the page width, part 2 at 0.3. By default the box is unsplit, unmerged and ungrouped.
template_box crop_box(const std::string& type, std::vector<int32_t> ids, int part = 0, bool merge = false,
                      bool grouped = false, int group_tag = 0)
{
    template_box box;
    box.type = type;
    box.ids = std::move(ids);
    box.part_index = part;
    box.merge_crops = merge;
    box.grouped = grouped;
    box.group_tag = group_tag;
    box.rect.rel_left = 0.1 * (part + 1);
    box.rect.rel_top = 0.2;
    box.rect.rel_width = 0.3;
    box.rect.rel_height = 0.1;
    return box;
}

TEST(CropListBuilder, NamesAndMergesItems)
{
    // The fields of a crop item that matter here, with the number of parts in place of the
    // rectangles. The comparison operator lets whole lists be compared, so a wrong order or an
    // extra item fails too.
    struct item_view {
        std::string name;
        bool merge;
        bool non_essay;
        size_t parts;
        bool operator==(const item_view& o) const
        {
            return name == o.name && merge == o.merge && non_essay == o.non_essay && parts == o.parts;
        }
    };
    struct builder_case {
        const char* name;
        std::vector<template_box> boxes;
        std::vector<item_view> items;
    };
    // A grouped area is named by its ids run together and its tag: 12, 13 and tag 1 give 1213_1.
    // Merging puts both parts into one item; without it there are two items with the same name. An
    // essay takes its id and part, 7_1 and 7_2, or just 8 for part 0, and its merge flag is
    // dropped. In the split question, part 2 joins item 30 although item 31 was added in between.
    const std::vector<builder_case> cases = {
        {"grouped optional area, merged parts",
         {crop_box("xuanZuoTi", {12, 13}, 1, true, true, 1), crop_box("xuanZuoTi", {12, 13}, 2, true, true, 1)},
         {{"1213_1", true, true, 2}}},
        {"the same without merging: two files of one name",
         {crop_box("xuanZuoTi", {12, 13}, 1, false, true, 1), crop_box("xuanZuoTi", {12, 13}, 2, false, true, 1)},
         {{"1213_1", false, true, 1}, {"1213_1", false, true, 1}}},
        {"essay parts are files of their own, even when merged",
         {crop_box("zuoWen", {7}, 1, true), crop_box("zuoWen", {7}, 2, true), crop_box("zuoWen", {8}, 0)},
         {{"7_1", false, false, 1}, {"7_2", false, false, 1}, {"8", false, false, 1}}},
        {"ungrouped optional area and other kinds use the first id",
         {crop_box("xuanZuoTi", {21, 22}), crop_box("zhuGuanti", {30}), crop_box("tianKongTi", {28}),
          crop_box("solve", {40})},
         {{"21", false, true, 1}, {"30", false, true, 1}, {"28", false, true, 1}, {"40", false, true, 1}}},
        {"a split subjective question",
         {crop_box("zhuGuanti", {30}, 1, true), crop_box("tianKongTi", {31}), crop_box("zhuGuanti", {30}, 2, true)},
         {{"30", true, true, 2}, {"31", false, true, 1}}},
        {"read boxes give no crop",
         {crop_box("barCode", {}), crop_box("xueHao", {}), crop_box("panDuanTi", {1}), crop_box("absent", {}),
          crop_box("xuanZheTi", {2}), crop_box("mutipleXuanZheTi", {3}), crop_box("xuanZuoTiTiantu", {4})},
         {}},
    };
    for (const builder_case& c : cases) {
        SCOPED_TRACE(c.name);
        crop_list list;
        // The boxes go into one list in order, because a merged part has to find the item that an
        // earlier box started.
        for (const template_box& box : c.boxes)
            add_box_crop(list, box);
        std::vector<item_view> items;
        for (const crop_item& item : list.items) {
            items.push_back({item.name, item.merge, item.non_essay, item.rects.size()});
            EXPECT_EQ(item.name + ".jpg", item.file_name);
        }
        EXPECT_EQ(c.items, items);
        EXPECT_TRUE(list.label.empty() && list.values.empty());
    }
}

TEST(AlignCropRect, WidensToWholeBlocks)
{
    struct align_case {
        cv::Rect in;
        cv::Rect out;
    };
    // Worked for blocks of 8: x = 13 moves back by 5 to 8, the width grows to 20 + 5 = 25 and is
    // filled up to 32. A width that is already whole gains a block, 16 to 24. At 90 the filled
    // width of 16 would end at 104, beyond 100, so it is cut to 8. For x = -3 the remainder is -3,
    // which gives x = 0 and a width of 10 - 3 = 7, filled up to 8.
    const std::vector<align_case> cases = {
        {{13, 5, 20, 10}, {8, 0, 32, 16}},
        {{16, 16, 16, 16}, {16, 16, 24, 24}},
        {{90, 90, 8, 8}, {88, 88, 8, 8}},  // no extra block at the far edge
        {{-3, 0, 10, 10}, {0, 0, 8, 16}},  // the remainder keeps the sign
    };
    for (const align_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(c.out, align_crop_rect(100, c.in.x, c.in.y, c.in.width, c.in.height, 100));
    }
}

// Position and size are fractions of the page, not pixels, so the same part fits a scan of any
// resolution.
crop_rect part_at(double x, double y, double w, double h, int part = 0)
{
    crop_rect r;
    r.part_index = part;
    r.rel_left = x;
    r.rel_top = y;
    r.rel_width = w;
    r.rel_height = h;
    return r;
}

TEST(CropTask, WritesEveryItemClampedToThePage)
{
    test_folder dir;
    // cv::Mat takes rows first: the page is 400 wide and 200 high. Its upper half is painted
    // black, so the grey value of a crop tells which half it came from.
    cv::Mat page(200, 400, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(0, 0, 400, 100)).setTo(0);

    mozjpeg_crop job;
    job.folder = dir.path();
    auto item = [](const std::string& name, std::vector<crop_rect> rects) {
        crop_item i;
        i.name = name;
        i.file_name = name + ".jpg";
        i.rects = std::move(rects);
        return i;
    };
    // In pixels, inside is 200 x 100. The stacked parts are 200 x 20 and 100 x 40, so their canvas
    // is as wide as the wider one and 20 + 40 = 60 high. The third item starts at 360, 180 and
    // keeps the 40 x 20 left on the page. The fourth starts at 600, 300, off the page, and gives
    // no file.
    job.crop_list.items = {
        item("inside", {part_at(0.25, 0.25, 0.5, 0.5)}),
        item("stacked", {part_at(0.0, 0.0, 0.5, 0.1, 1), part_at(0.0, 0.5, 0.25, 0.2, 2)}),
        item("over_the_edge", {part_at(0.9, 0.9, 0.5, 0.5)}),
        item("outside", {part_at(1.5, 1.5, 0.1, 0.1)}),
        item("no_parts", {}),
    };
    EXPECT_EQ(0, crop_page_task(job, page));

    struct file_case {
        const char* name;
        cv::Size size;  // empty: no file
    };
    const std::vector<file_case> files = {
        {"inside", {200, 100}}, {"stacked", {200, 60}}, {"over_the_edge", {40, 20}}, {"outside", {}}, {"no_parts", {}}};
    for (const file_case& f : files) {
        SCOPED_TRACE(f.name);
        // imread returns an empty matrix for a file that is not there, and its size equals the
        // empty size in the table. One comparison therefore covers both written and missing files.
        const cv::Mat written = cv::imread(dir / (std::string(f.name) + ".jpg"), cv::IMREAD_GRAYSCALE);
        EXPECT_EQ(f.size, written.size());
    }
    // The stacked parts: black top part, white second part.
    const cv::Mat stacked = cv::imread(dir / "stacked.jpg", cv::IMREAD_GRAYSCALE);
    // JPEG is lossy, so the means are held against limits near 0 and 255 instead of the exact
    // values.
    EXPECT_LT(cv::mean(stacked(cv::Rect(0, 0, 200, 20)))[0], 20);
    EXPECT_GT(cv::mean(stacked(cv::Rect(0, 20, 100, 40)))[0], 235);
    EXPECT_GT(cv::mean(stacked(cv::Rect(100, 20, 100, 40)))[0], 235);  // canvas right of the narrow part
}

TEST(CropTask, AnEmptyPageWritesNothing)
{
    test_folder dir;
    mozjpeg_crop job;
    job.folder = dir.path();
    crop_item i;
    i.name = "1";
    i.file_name = "1.jpg";
    // The item itself is valid and would give a file on a real page, so the empty page is the sole
    // reason that nothing is written.
    i.rects = {part_at(0, 0, 0.5, 0.5)};
    job.crop_list.items = {i};
    EXPECT_EQ(0, crop_page_task(job, cv::Mat()));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SaveImageTask, WritesOnlyWithPixelsQualityAndPath)
{
    test_folder dir;
    const cv::Mat image(10, 10, CV_8UC1, cv::Scalar(128));
    // The result is 0 in all five calls, including the one into a folder that does not exist. A
    // caller learns from the file, not from the result, whether an image was written.
    EXPECT_EQ(0, save_image_task(dir / "a.jpg", image, 30));
    EXPECT_EQ(0, save_image_task(dir / "b.jpg", image, 0));
    EXPECT_EQ(0, save_image_task(dir / "c.jpg", cv::Mat(), 30));
    EXPECT_EQ(0, save_image_task("", image, 30));
    EXPECT_EQ(0, save_image_task(dir / "missing/d.jpg", image, 30));
    EXPECT_TRUE(std::filesystem::exists(dir / "a.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.jpg"));
}

TEST(PageCopy, EveryFileHoldsTheBytesTheSaveTaskWritesForItsName)
{
    test_folder dir;
    cv::Mat page(700, 500, CV_8UC1);
    // A fixed seed gives the same noise on each run. Noise compresses badly, so a different
    // quality or encoder would show up in the bytes.
    cv::theRNG().state = 11;
    cv::randu(page, 0, 256);
    page_copy copy(page, 30);
    // Named after a JPEG scan twice (the batch's copy and the copy a paper
    // read ahead reads), after a PNG scan (stored as PNG, lossless, as the
    // save task stores it), in upper case, then JPEG again.
    for (const char* name : {"a.jpg", "b.jpg", "c.png", "d.PNG", "e.jpg"}) {
        SCOPED_TRACE(name);
        // One page_copy serves all five names, switching from JPEG to PNG and back, so data kept
        // from one format must not end up in a file of the other.
        EXPECT_EQ(0, copy.write(dir / (std::string("copy_") + name)));
        EXPECT_EQ(0, save_image_task(dir / (std::string("task_") + name), page, 30));
        const std::string written = read_text(dir / (std::string("copy_") + name));
        // Two empty texts would also compare equal, so the copy has to hold something first.
        EXPECT_FALSE(written.empty());
        EXPECT_EQ(written, read_text(dir / (std::string("task_") + name)));
    }

    // Nothing to write: no pixels, quality 0, no name, no encoder for it.
    page_copy empty(cv::Mat(), 30), unwanted(page, 0);
    // Having nothing to write is not an error: these four calls also return 0.
    EXPECT_EQ(0, empty.write(dir / "f.jpg"));
    EXPECT_EQ(0, unwanted.write(dir / "g.jpg"));
    EXPECT_EQ(0, copy.write(""));
    EXPECT_EQ(0, copy.write(dir / "h.unknown"));
    for (const char* name : {"f.jpg", "g.jpg", "h.unknown"})
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
}

// A group is identified by its ids together with its tag, so 21, 22, 23 with tag 1 and with tag 2
// are two separate entries.
group_key key(std::vector<int32_t> ids, int32_t tag)
{
    return group_key{{std::move(ids), tag}};
}

TEST(RenameOptionalCrops, SettlesChoicesAndRenamesTheirCrops)
{
    test_folder dir;
    const std::string paper = dir.path() + "/";
    // The contents are labels: after a rename they show which of the files ended up under the new
    // name.
    dir.write("1213_1.jpg", "stacked");
    dir.write("1213_1_1.jpg", "part1");
    dir.write("1213_1_2.jpg", "part2");
    dir.write("1415_1.jpg", "single");

    // Choices map a group to the chosen question, or to -1 if none was marked. Crops list a
    // group's files by part, with 0 for an unsplit one. An answer pairs the mark with the question
    // number as text.
    struct choice_case {
        const char* name;
        std::map<group_key, int32_t> choices;
        std::map<group_key, std::map<int32_t, std::string>> crops;
        std::map<int32_t, std::pair<int32_t, std::string>> answers;
        std::map<int32_t, int32_t> part_counts;
        std::vector<std::string> renamed;  // files expected in the paper folder afterwards
    };
    // The mark is the letter of the question's place in its group: 15 is second in 14, 15, so 65 +
    // 1 = 66, a B. An unmarked group takes the smallest free question and keeps the mark -1. When
    // two groups name 21, the later one is treated as unmarked and falls to 22. With 31 as the
    // sole candidate and already taken, the second group gets no answer.
    const std::vector<choice_case> cases = {
        {"nothing to settle", {}, {}, {}, {}, {}},
        {"the second bubble of a group",
         {{key({14, 15}, 1), 15}},
         {{key({14, 15}, 1), {{0, paper + "1415_1.jpg"}}}},
         {{15, {66, "15"}}},
         {},
         {"15.jpg"}},
        {"an unmarked group takes its smallest question",
         {{key({12, 13}, 1), -1}},
         {{key({12, 13}, 1), {{1, paper + "1213_1_1.jpg"}, {2, paper + "1213_1_2.jpg"}}}},
         {{12, {-1, "12"}}},
         {{12, 2}},
         {"12.jpg"}},
        {"two groups naming one question: the first keeps it",
         {{key({21, 22, 23}, 1), 21}, {key({21, 22, 23}, 2), 21}},
         {},
         {{21, {65, "21"}}, {22, {-1, "22"}}},
         {},
         {}},
        {"no candidate left for an unmarked group",
         {{key({31}, 1), 31}, {key({31}, 2), -1}},
         {},
         {{31, {65, "31"}}},
         {},
         {}},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(c.name);
        paper_result result;
        result.paper_folder = paper;
        // The call gets its own copy of the choices, so the constant table stays as written
        // whatever the call does with them.
        std::map<group_key, int32_t> choices = c.choices;
        rename_optional_crops(choices, c.crops, result);
        std::map<int32_t, std::pair<int32_t, std::string>> answers;
        for (const auto& a : result.optional_answers)
            answers[a.first] = {a.second.mark, a.second.text};
        EXPECT_EQ(c.answers, answers);
        EXPECT_EQ(c.part_counts, result.crop_part_counts);
        for (const std::string& file : c.renamed)
            EXPECT_TRUE(std::filesystem::exists(paper + file)) << file;
    }
    // Read after the loop because the cases share one folder and the renamed files stay there.
    EXPECT_EQ("single", read_text(dir / "15.jpg"));
    EXPECT_EQ("stacked", read_text(dir / "12.jpg"));  // the combined crop, not a part
}

}  // namespace
