/*
 * Pins down the small helpers the engine builds paths, texts, crops and masks with, largely
 * through tables of inputs and expected results. The text and image tests run in memory, while the
 * folder tests each work inside their own test_folder and the last one asks where the program
 * itself lies. Several expectations fix edge behaviour that callers may lean on, such as appending
 * to a list, emptying a buffer on failure or leaving hidden files alone. SCOPED_TRACE names the
 * failing table row, since the loops share their EXPECT lines.
 */
#include "engine_helpers.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>

namespace {

TEST(PathHelpers, TakeNamesApartAtSlashesOnly)
{
    struct path_case {
        std::string path, name, stem, extension;
    };
    // The folder part goes first, so the dot in "/a.b/scan" makes no extension. A backslash is an
    // ordinary character here, and the last dot splits the name even when it is the first
    // character, which leaves ".hidden" with an empty stem.
    const std::vector<path_case> cases = {
        {"/a.b/scan", "scan", "scan", ""},
        {"/scans/0001.tif.jpg", "0001.tif.jpg", "0001.tif", ".jpg"},
        {"C:\\scans\\0001.jpg", "C:\\scans\\0001.jpg", "C:\\scans\\0001", ".jpg"},
        {"plain", "plain", "plain", ""},
        {"dir/", "", "", ""},
        {"dir/.hidden", ".hidden", "", ".hidden"},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.name, file_name_of(c.path));
        EXPECT_EQ(c.stem, file_stem_of(c.path));
        EXPECT_EQ(c.extension, file_extension_of(c.path));
    }
}

TEST(TextHelpers, SplitJoinAndContain)
{
    struct split_case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const std::vector<split_case> cases = {
        {"12_3_", {"12", "3"}}, {"__4", {"4"}}, {"", {}}, {"a", {"a"}}, {"1__2", {"1", "2"}}};
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.text);
        // The list starts with an entry so that a split_text that cleared it first would fail:
        // pieces are appended, and empty ones are dropped.
        std::vector<std::string> pieces{"kept"};
        split_text(c.text, '_', pieces);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(expected, pieces);
    }
    EXPECT_EQ("", join_ids({}));
    // Nothing is put between the numbers, so {12, 13} and {1213} join to the same text and the ids
    // cannot be read back from it.
    EXPECT_EQ("1213", join_ids({12, 13}));
    EXPECT_EQ("-10", join_ids({-1, 0}));
    EXPECT_TRUE(list_contains(13, {12, 13}));
    EXPECT_FALSE(list_contains(14, {12, 13}));
    EXPECT_FALSE(list_contains(0, {}));
}

TEST(FormatPath, RefusesNamesLongerThan259Characters)
{
    char buffer[MAX_PATH_CHARS];
    EXPECT_EQ(5, format_path(buffer, "%05d", 7));
    EXPECT_STREQ("00007", buffer);

    const std::string fits(259, 'a');
    EXPECT_EQ(259, format_path(buffer, "%s", fits.c_str()));
    EXPECT_EQ(fits, format_path("%s", fits.c_str()));

    // 255 letters, an underscore and five digits make 261 characters. The name is refused whole
    // rather than cut: the buffer form returns -1 and empties the buffer, the string form returns
    // an empty string.
    const std::string too_long(255, 'a');
    EXPECT_EQ(-1, format_path(buffer, "%s_%05d", too_long.c_str(), 1));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ("", format_path("%s_%05d", too_long.c_str(), 1));
}

TEST(ClampToImage, NonPositiveSizesReachTheEdgeAndNothingReachesTheLastColumn)
{
    struct clamp_case {
        const char* name;
        cv::Rect in;
        cv::Rect out;
    };
    // Image of 100 x 40.
    const std::vector<clamp_case> cases = {
        {"negative x, zero width", {-5, 10, 0, 50}, {0, 10, 99, 29}},
        {"inside stays", {10, 10, 20, 10}, {10, 10, 20, 10}},
        {"right edge cut before the last column", {90, 0, 10, 39}, {90, 0, 9, 39}},
        {"negative height means to the edge", {0, 5, 10, -3}, {0, 5, 10, 34}},
        {"start beyond the image comes out empty", {150, 60, 10, 10}, {99, 39, 0, 0}},
    };
    for (const clamp_case& c : cases) {
        SCOPED_TRACE(c.name);
        // clamp_to_image changes its argument. In the first case x moves from -5 to 0, the zero
        // width becomes 99 - 0 = 99, and the height of 50 is cut to 39 - 10 = 29.
        cv::Rect r = c.in;
        clamp_to_image(r, 100, 40);
        EXPECT_EQ(c.out, r);
    }
}

TEST(Morphology, KernelSidesFollowTheThreeStepRule)
{
    // Only sides 3, 9 and 15 come out: requests up to 5, zero and negative ones included, give 3,
    // while 6 and 10 both give 9 and 12 gives 15.
    const std::vector<std::pair<int, int>> cases = {{10, 9}, {12, 15}, {2, 3}, {5, 3}, {3, 3},
                                                    {6, 9},  {9, 9},   {0, 3}, {-4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.second, morph_kernel_side(c.first));
    }
}

TEST(Morphology, OpenRemovesWhatTheKernelCannotHoldAndCloseFillsGaps)
{
    cv::Mat src = cv::Mat::zeros(60, 60, CV_8UC1);
    cv::rectangle(src, cv::Rect(10, 10, 8, 8), 255, cv::FILLED);    // smaller than 9 x 9
    cv::rectangle(src, cv::Rect(30, 30, 12, 12), 255, cv::FILLED);  // holds a 9 x 9
    cv::Mat opened;
    morph_open(src, opened, 10, 10);  // 9 x 9 kernel
    EXPECT_EQ(0, cv::countNonZero(opened(cv::Rect(10, 10, 8, 8))));
    EXPECT_EQ(144, cv::countNonZero(opened(cv::Rect(30, 30, 12, 12))));

    cv::Mat gap = cv::Mat::zeros(20, 40, CV_8UC1);
    cv::rectangle(gap, cv::Rect(5, 5, 10, 10), 255, cv::FILLED);
    // The squares cover columns 5 to 14 and 17 to 26, so columns 15 and 16 over ten rows are the
    // 20 pixels that must be filled.
    cv::rectangle(gap, cv::Rect(17, 5, 10, 10), 255, cv::FILLED);  // 2-pixel gap
    cv::Mat closed;
    morph_close(gap, closed, 2, 2);  // 3 x 3 kernel bridges it
    EXPECT_EQ(20, cv::countNonZero(closed(cv::Rect(15, 5, 2, 10))));
}

TEST(FolderHelpers, ListImageFilesAndClearFolder)
{
    test_folder dir;
    for (const char* name : {"a.JPG", "b.png", "c.txt", ".hidden.jpg", "d.Tif", "e.jpeg", "noext"})
        dir.write(name);
    // A folder with an image extension is listed like a file, because the listing goes by name.
    // The hidden image is left out, and letter case in the extension does not matter.
    std::filesystem::create_directory(dir / "sub.jpg");

    std::vector<std::string> files;
    list_image_files(dir.path(), files);
    const std::vector<std::string> expected = {dir / "a.JPG", dir / "b.png", dir / "d.Tif", dir / "e.jpeg",
                                               dir / "sub.jpg"};
    EXPECT_EQ(expected, files);

    // Extensions play no part in clearing: "noext" goes as well as "a.JPG". Hidden files,
    // subfolders and the folder itself stay.
    clear_folder(dir.path() + "/");
    EXPECT_TRUE(std::filesystem::exists(dir / ".hidden.jpg"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.JPG"));
    EXPECT_FALSE(std::filesystem::exists(dir / "noext"));
    EXPECT_TRUE(std::filesystem::exists(dir.path()));
}

TEST(FolderHelpers, MakeFolderReportsWhatItCouldNotMake)
{
    test_folder dir;
    EXPECT_TRUE(make_folder(dir / "new"));
    EXPECT_TRUE(make_folder(dir / "new"));  // existing is fine
    dir.write("file");
    EXPECT_FALSE(make_folder(dir / "file"));
    EXPECT_FALSE(make_folder(dir / "missing/child"));  // one level only

    EXPECT_TRUE(file_can_open(dir / "file"));
    EXPECT_FALSE(file_can_open(dir / "absent"));
    EXPECT_TRUE(copy_file_over(dir / "file", dir / "copy"));
    EXPECT_TRUE(copy_file_over(dir / "file", dir / "copy"));  // replaces
    EXPECT_FALSE(copy_file_over(dir / "absent", dir / "copy2"));
}

TEST(ExeDir, IsTheFolderOfTheRunningProgram)
{
    const std::string& dir = get_exe_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ('/', dir.back());
    EXPECT_TRUE(std::filesystem::exists(dir + "melvar_tests"));
    // The same address twice shows that one stored string is handed out by reference, not a new
    // one for each call.
    EXPECT_EQ(&dir, &get_exe_dir());
}

}  // namespace
