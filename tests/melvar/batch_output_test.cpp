/*
 * Checks what a batch leaves on disk: the result CSV, the dump of its template and its tree of
 * output folders. Each test builds its input by hand, calls the writer and compares the text or
 * folders with literal expectations, so a change of output format must be made here too. The CSV
 * and template tests read their files back through one helper that drops the time prefixes. Files
 * written to the engine's own logs folder outlive a test unless it removes them, so the tests
 * delete them before comparing.
 */
#include "batch_output.h"

#include "engine_helpers.h"
#include "engine_log.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The lines of a log file without their time prefixes.
std::vector<std::string> messages_of(const std::string& path)
{
    std::vector<std::string> messages;
    const std::string text = read_text(path);
    size_t start = 0;
    // Only text ended by \r\n counts as a line, so an unterminated tail is dropped.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        const size_t colon = line.find("]:");
        // The cut is at the first "]:", and a line without one is kept whole.
        messages.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    }
    return messages;
}

TEST(ResultCsv, LinesFollowTheColumnOrder)
{
    struct csv_case {
        const char* name;
        paper_result result;
        std::string line;
    };
    paper_result full;
    full.source_files = {"P1", "P2"};
    full.bar_code = "123";
    full.judge_answers = {{3, 1}};
    // The comma inside "A,C" would split the column, so it is written as A_C. That entry is also
    // followed by a * column, while the single answer gets no placeholder: 1,A,2,A_C,*.
    full.choice_answers = {{1, 0, "A"}, {2, 1, "A,C"}};
    full.optional_answers = {{7, {65, "7"}}};

    paper_result unread;
    unread.source_files = {"P1"};
    unread.status = PAPER_PAGES_WRONG;

    paper_result mixed;
    mixed.source_files = {"a.jpg"};
    mixed.absent = true;
    mixed.exam_number = "0012 45";
    // Entered as 9 then 4 but expected as 4,0,9,-1, which pins the order by question id.
    mixed.judge_answers = {{9, -1}, {4, 0}};
    mixed.choice_answers = {{5, 0, "-1"}};
    // Question 12, with 0 and no text, is left out of the line; question 11 is kept although its
    // first value is -1.
    mixed.optional_answers = {{12, {0, ""}}, {11, {-1, "11"}}};

    const std::vector<csv_case> cases = {
        {"read paper", full, "P1_P2,N,123,,3,1,,1,A,2,A_C,*,xuanZuoTi,7,,"},
        {"unread paper", unread, "P1,N,,,,xuanZuoTi,,"},
        {"absent, judges by id, unchosen optional left out", mixed, "a.jpg,Y,,0012 45,4,0,9,-1,,5,-1,xuanZuoTi,11,,"},
    };
    for (const csv_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line, result_csv_line(c.result));
    }
}

TEST(ResultCsv, HeaderAndLinesGoThroughTheSubjectLogWriter)
{
    const std::string path = engine_logs_folder() + "batch_output_test.csv";
    // The header and the line are added to the same file in turn, so a leftover from an aborted
    // run would raise the line count.
    std::filesystem::remove(path);
    write_result_csv_header(path);
    paper_result result;
    result.source_files = {"/scans/100%d.jpg"};  // never taken as a format
    write_result_csv_line(result, path);
    const std::vector<std::string> lines = messages_of(path);
    std::filesystem::remove(path);
    // Stops the test here if lines are missing, because the checks below index into the vector.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("files,absent,barCode,examNumber,judegQ,choiceQ,xuanZuoTi,,,,,,,,,,,", lines[0]);
    EXPECT_EQ("/scans/100%d.jpg,N,,,,xuanZuoTi,,", lines[1]);
}

TEST(TemplateDump, WritesThePagesAsHandedInAndReplacesAnOldDump)
{
    template_page page;
    page.image_path = "/t/page1.png";
    template_box box;
    box.rect = {10, 20, 30, 40};
    box.type = "xuanZuoTi";
    box.reserved1 = 5;
    box.group_tag = 1;
    box.ids = {12, 13};
    box.merge_crops = true;
    box.part_index = 2;
    box.option_width = 6;
    box.option_height = 7;
    box.option_count = 1;
    box.horizontal = true;
    box.grouped = true;
    page.boxes.push_back(box);
    page.location_points.push_back({1, 2, 3, 4});
    page.location_areas.push_back({5, 6, 7, 8});
    page.subject_points.push_back({9, 10, 11, 12});
    // Dumped as the key's length, its ids and then the value: 2, 12, 13, 1.
    page.option_groups[{12, 13}] = 1;

    const std::string batch_id = "dumptest";
    const std::string path = get_exe_dir() + "logs/template_" + batch_id + ".log";
    dump_template_info({page}, get_exe_dir(), batch_id);
    dump_template_info({page}, get_exe_dir(), batch_id);  // the second replaces the first
    const std::vector<std::string> lines = messages_of(path);
    std::filesystem::remove(path);

    // Counts come before the items they cover: one page, one box, two ids. The box's flags and
    // sizes share one line, 1,2,6,7,1,1,1,0, and 1,1,1,1 gives the sizes of the four lists after
    // the boxes.
    const std::vector<std::string> expected = {
        "**************** Template Info Start ****************",
        "1",
        "/t/page1.png",
        "1",
        "10,20,30,40",
        "xuanZuoTi",
        "5",
        "1",
        "2",
        "12",
        "13",
        "1,2,6,7,1,1,1,0",
        "1,1,1,1",
        "1,2,3,4",
        "5,6,7,8",
        "2",
        "12",
        "13",
        "1",
        "9,10,11,12",
        "**************** Template Info Over  ****************",
    };
    EXPECT_EQ(expected, lines);
}

TEST(BatchFolders, MadeUnderTheOutputRoot)
{
    test_folder dir;
    batch_folders folders;
    // The root is passed without a trailing slash, yet the folders come back with one, so file
    // names can be appended directly.
    ASSERT_EQ(0, make_batch_folders(nullptr, dir / "out", "7_123", folders));
    EXPECT_EQ(dir / "out/", folders.output_root);
    EXPECT_EQ(dir / "out/7_123/", folders.batch_folder);
    for (const std::string& f : {folders.analysis, folders.error_imgs, folders.compress_imgs})
        EXPECT_TRUE(std::filesystem::is_directory(f)) << f;
    EXPECT_EQ(dir / "out/7_123/compress_imgs/", folders.compress_imgs);

    std::string paper;
    ASSERT_TRUE(make_paper_folder(nullptr, folders.batch_folder, 2, paper));
    // The paper number is padded to five digits, so 2 becomes 00002.
    EXPECT_EQ(dir / "out/7_123/00002/", paper);
    EXPECT_TRUE(std::filesystem::is_directory(paper));
}

TEST(BatchFolders, AFolderThatCannotBeMadeFailsTheStep)
{
    test_folder dir;
    dir.write("blocked");  // a file where a folder should go
    // The log is looked up by this context below, so all failing calls must use the same value.
    void* context = reinterpret_cast<void*>(uintptr_t(0x5eed01));
    batch_folders folders;
    EXPECT_EQ(-3, make_batch_folders(context, dir / "blocked", "7_1", folders));
    // Fails because the parent "missing" does not exist; "out" works below since only its last
    // level is new.
    EXPECT_EQ(-3, make_batch_folders(context, dir / "missing/deeper", "7_1", folders));

    ASSERT_EQ(0, make_batch_folders(context, dir / "out", "7_1", folders));
    std::filesystem::remove_all(folders.batch_folder);
    // Filled beforehand to prove that a failed call clears the path instead of leaving the old
    // one.
    std::string paper = "stale";
    EXPECT_FALSE(make_paper_folder(context, folders.batch_folder, 1, paper));
    EXPECT_TRUE(paper.empty());

    const std::string log = todays_batch_log(context);
    const std::string text = read_text(log);
    std::filesystem::remove(log);
    EXPECT_NE(std::string::npos, text.find("error : create folder failed! path:" + dir / "blocked/"));
    EXPECT_NE(std::string::npos, text.find("error : create folder failed! path:" + folders.batch_folder + "00001/"));
}

}  // namespace
