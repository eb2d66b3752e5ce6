// The frame of the two batch calls, driven with images that cannot be
// identified: result codes and their order, paper grouping, the copies of
// unread papers, the status and next-image callbacks, and the output tree,
// CSV and logs a batch leaves.
#include "batch_support.h"
#include "engine_log.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <ctime>
#include <stdexcept>

using namespace batch_support;

namespace {

// The log's name takes the local calendar date at the moment of this call. tm_year counts from
// 1900 and tm_mon from 0, so 5 March 2024 is held as 124, 2, 5 and passed on as 2024, 3, 5.
std::string today_batch_log(void* context)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return batch_log_path(context, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// What one call leaves for a test to check. The id and context are kept because the log paths are
// built from them: the subject log from the batch id, the batch log from the context.
struct processing_run {
    int32_t result = 0;
    std::string batch_id;
    void* context = nullptr;
    recorder record;
};

// Runs one batch under a fresh id and context, so its logs can be told from those of other runs.
// The status script is played back one answer per question; an empty script lets the batch go on,
// as the cases that pass none show.
processing_run run_processing(const std::string& output_root, const std::vector<template_page>& pages,
                              const std::vector<std::string>& images, std::vector<int32_t> status_script = {})
{
    processing_run run;
    run.batch_id = unique_batch_id();
    run.context = unique_context();
    run.record.status_script = std::move(status_script);
    // The callbacks are plain functions and find their recorder through current(), so it has to
    // point at this run's record before the call starts.
    current() = &run.record;
    run.result =
        api_processing_images(run.context, run.batch_id, output_root, pages, images, record_status, record_paper);
    // The record is part of a local object that is about to be returned. Clearing the pointer here
    // keeps a later callback from writing to an object that is gone.
    current() = nullptr;
    return run;
}

// The counterpart for the scanning call. No image list is handed over: play_next feeds the
// scripted steps one at a time, and there is no status callback, so a stop has to come as a step
// of the script.
processing_run run_scanning(const std::string& output_root, const std::vector<template_page>& pages,
                            std::vector<next_step> script)
{
    processing_run run;
    run.batch_id = unique_batch_id();
    run.context = unique_context();
    run.record.next_script = std::move(script);
    current() = &run.record;
    run.result = api_scanner_images(run.context, run.batch_id, output_root, pages, play_next, record_paper);
    current() = nullptr;
    return run;
}

class BatchFrame : public ::testing::Test {
protected:
    // Must stay declared before output_root, whose initializer calls scratch.str(); members are
    // initialised in the order of their declaration. The output root is only a path here and is
    // not created, which lets tests check that a refused batch leaves it missing.
    scratch_folder scratch{"batch"};
    std::string output_root = scratch.str() + "/out";

    // Writes the files and returns their paths in feeding order. The numbering starts at 1 on each
    // call, so images[0] is scaner_0000001.jpg, and a second call in the same test names the same
    // files again.
    std::vector<std::string> unreadable_images(int count)
    {
        std::vector<std::string> images;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "scaner_%07d.jpg", i + 1);
            images.push_back(write_unreadable_image(scratch.str(), name));
        }
        return images;
    }
};

TEST_F(BatchFrame, ChecksComeInOrderBeforeAnythingIsMade)
{
    // One refused call. status_calls shows how far the checks got, since the status question sits
    // between the template check and the image checks; a null batch_log_line means that no such
    // line is looked for.
    struct check_case {
        const char* name;
        int pages;
        int images;
        std::vector<int32_t> status_script;
        int32_t expected;
        int status_calls;
        const char* batch_log_line;
    };
    // Each case breaks one check, or two to show which comes first. With neither template nor
    // images the result is -3, not -1, and no status question is asked. A stop gives -2 although
    // the two images would fit. Five images for two pages leave 5 % 2 = 1 and give -4. In the last
    // case the answer 1 is asked for once and the call goes on to the image check, giving -1.
    const std::vector<check_case> cases = {
        {"no template page and no image", 0, 0, {}, -3, 0, "error : vec_template.size==0 "},
        {"no template page", 0, 2, {}, -3, 0, "error : vec_template.size==0 "},
        {"stopped before the batch", 1, 2, {-1}, -2, 1, nullptr},
        {"no image", 1, 0, {}, -1, 1, "error : vec_process_imgs_path.size() == NULL"},
        {"five images for two pages",
         2,
         5,
         {},
         -4,
         1,
         "error : vec_process_imgs_path.size() % vec_template.size != 0 "},
        {"paused before the batch is not a pause", 1, 0, {1}, -1, 1, nullptr},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case keeps the check for a missing output root independent of the cases
        // before it.
        scratch_folder folder("check");
        const std::string root = folder.str() + "/out";
        const auto pages = plain_template(folder.str(), c.pages);
        std::vector<std::string> images;
        for (int i = 0; i < c.images; ++i)
            images.push_back(write_unreadable_image(folder.str(), "p" + std::to_string(i) + ".jpg"));

        const processing_run run = run_processing(root, pages, images, c.status_script);
        EXPECT_EQ(run.result, c.expected);
        EXPECT_EQ(run.record.status_calls, c.status_calls);
        EXPECT_TRUE(run.record.papers.empty());
        EXPECT_FALSE(std::filesystem::exists(root)) << "no output before the checks passed";

        const auto batch_log = read_log_messages(today_batch_log(run.context));
        EXPECT_EQ(count_messages(batch_log, " ====================== api version : 2.3.2 ===================== "), 1);
        if (c.batch_log_line) {
            EXPECT_EQ(count_messages(batch_log, c.batch_log_line), 1);
        }
        // A stop has no error line of its own in the table; it is logged with the batch id and the
        // answer -1.
        if (c.expected == -2) {
            EXPECT_EQ(count_messages(batch_log, run.batch_id + " status==-1"), 1);
        }
        // Both logs are expected even for a refused batch, so the subject log and the template
        // dump are written before the checks end the call. What must not exist yet is the output
        // root.
        const auto subject_log = read_log_messages(subject_log_path(run.batch_id));
        EXPECT_EQ(count_messages(subject_log, "batch_id : " + run.batch_id + " start processimg ..."), 1);
        EXPECT_TRUE(std::filesystem::exists(get_exe_dir() + "logs/template_" + run.batch_id + ".log"));
    }
}

TEST_F(BatchFrame, BatchIdThatIsNoPlainNameIsRefused)
{
    // The batch id names the subject log, the template dump and the batch
    // folder; it never leads out of the logs folder or the output root.
    const auto pages = plain_template(scratch.str(), 1);
    // Three ways to leave the folder: climbing out with a unique name, the bare parent folder, and
    // a separator that would point into a subfolder.
    for (const std::string& id : {"../" + unique_batch_id(), std::string(".."), std::string("12/34")}) {
        SCOPED_TRACE(id);
        recorder record;
        current() = &record;
        const int32_t result = api_processing_images(unique_context(), id, output_root, pages, unreadable_images(1),
                                                     record_status, record_paper);
        const int32_t scanning = api_scanner_images(unique_context(), id, output_root, pages, play_next, record_paper);
        current() = nullptr;
        // Both calls answer with the code also used for a missing template, and the zero status
        // calls below show that the refusal comes before the first question.
        EXPECT_EQ(result, -3);
        EXPECT_EQ(scanning, -3);
        EXPECT_EQ(record.status_calls, 0);
        EXPECT_FALSE(std::filesystem::exists(output_root));
        EXPECT_FALSE(std::filesystem::exists(get_exe_dir() + "logs/" + id + ".log"));
    }
}

TEST_F(BatchFrame, OutputRootThatCannotBeMadeFailsTheSetUp)
{
    const auto pages = plain_template(scratch.str(), 1);
    // A regular file stands where the output path needs a folder. No folder can be created below a
    // file, so the set-up fails whatever rights the test runs with.
    write_unreadable_image(scratch.str(), "file");
    const processing_run run = run_processing(scratch.str() + "/file/out", pages, unreadable_images(1));
    EXPECT_EQ(run.result, -3);
    EXPECT_TRUE(run.record.papers.empty());
}

TEST_F(BatchFrame, UnreadImagesMakeUnreadPapersWithCopiesOfTheirFiles)
{
    const auto pages = plain_template(scratch.str(), 2);
    const auto images = unreadable_images(4);
    const processing_run run = run_processing(output_root, pages, images);
    // These two are assertions that end the test, because the code below indexes into the papers.
    ASSERT_EQ(run.result, 0);
    ASSERT_EQ(run.record.papers.size(), 2u);

    const std::string batch_folder = only_batch_folder(output_root);
    ASSERT_FALSE(batch_folder.empty());
    // The batch folder path ends in a slash, so parent_path() only drops that slash and filename()
    // then gives the folder's own name. rfind with position 0 tests for a prefix.
    EXPECT_EQ(std::filesystem::path(batch_folder).parent_path().filename().string().rfind(run.batch_id + "_", 0), 0u)
        << "batch folder is named <batch id>_<tick>";

    // Four images over two template pages make two papers: p = 0 holds images 0 and 1 in folder
    // 00001/, p = 1 holds images 2 and 3 in folder 00002/.
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const paper_result& paper = run.record.papers[p];
        char folder_name[16];
        std::snprintf(folder_name, sizeof folder_name, "%05d/", p + 1);
        EXPECT_EQ(paper.context, run.context);
        EXPECT_EQ(paper.paper_number, p + 1);
        EXPECT_EQ(paper.status, PAPER_PAGES_WRONG);
        EXPECT_EQ(paper.paper_folder, batch_folder + folder_name);
        EXPECT_EQ(paper.page_count, 2);
        // An unidentified page keeps its place in the paper with page number -1, so page numbers,
        // indexes, source files and copies stay parallel lists.
        EXPECT_EQ(paper.page_numbers, (std::vector<int32_t>{-1, -1}));
        // In this call the indexes count through the whole image list, so the second paper has 2
        // and 3. The scanning call restarts them with each feeding run.
        EXPECT_EQ(paper.image_indexes, (std::vector<int32_t>{2 * p, 2 * p + 1}));
        ASSERT_EQ(paper.source_files, (std::vector<std::string>{images[2 * p], images[2 * p + 1]}));
        for (int j = 0; j < 2; ++j) {
            const std::string copy = paper.paper_folder + file_stem_of(images[2 * p + j]) + ".jpg";
            EXPECT_EQ(paper.page_images[j], copy);
            EXPECT_TRUE(std::filesystem::exists(copy));
        }
        EXPECT_TRUE(paper.choice_answers.empty());
        EXPECT_TRUE(paper.exam_number.empty());
    }

    // The output tree and the CSV: a header, then one line per paper.
    for (const char* sub : {"analysis", "error_imgs", "compress_imgs"})
        EXPECT_TRUE(std::filesystem::is_directory(batch_folder + sub)) << sub;
    // The folder is made with the rest of the tree but stays empty when no page was identified.
    EXPECT_EQ(count_files(batch_folder + "compress_imgs"), 0);
    const auto csv = read_log_messages(csv_path_of(batch_folder));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[0], "files,absent,barCode,examNumber,judegQ,choiceQ,xuanZuoTi,,,,,,,,,,,");
    // A paper's first field joins the full paths of its source files with an underscore, in page
    // order.
    EXPECT_EQ(csv[1], images[0] + "_" + images[1] + ",N,,,,xuanZuoTi,,");
    EXPECT_EQ(csv[2], images[2] + "_" + images[3] + ",N,,,,xuanZuoTi,,");
    // The raw lines are read here because read_log_messages gives the text without the time
    // prefix, as the comparisons above show.
    for (const std::string& line : read_lines(csv_path_of(batch_folder)))
        EXPECT_EQ(line.rfind("[", 0), 0u) << "every CSV line carries the time prefix";

    const auto subject_log = read_log_messages(subject_log_path(run.batch_id));
    EXPECT_EQ(count_messages(subject_log,
                             "********************************* START BATCH_ID:" + run.batch_id +
                                 " ***************************!"),
              1);
    EXPECT_EQ(count_messages(subject_log, "template init over!"), 1);
    // Lines that end in a measured time are compared by their beginning, since the rest differs
    // from run to run.
    EXPECT_EQ(count_prefixed(subject_log, "file:" + images[2] + " page_number:-1 time: "), 1);
    EXPECT_EQ(count_messages(subject_log, images[2] + " start process ..."), 1);
    EXPECT_EQ(count_prefixed(subject_log, "batch_id:" + run.batch_id + " files number: 4 process over const time : "),
              1);
    EXPECT_EQ(count_messages(subject_log, "********************************* RETURN 0 ***************************!"),
              1);
    const auto batch_log = read_log_messages(today_batch_log(run.context));
    EXPECT_EQ(count_messages(batch_log, "start process files!"), 1);
    EXPECT_EQ(count_messages(batch_log, "step4: over !"), 1);
    EXPECT_EQ(count_messages(batch_log, "******************************* RETURN 0 ***************************** !"), 1);

    // The template dump: as handed in, framed by its start and end lines.
    const auto dump = read_log_messages(get_exe_dir() + "logs/template_" + run.batch_id + ".log");
    // Guards the fixed positions below: the start line, the 2 for this two-page template, some
    // content and the closing line.
    ASSERT_GE(dump.size(), 4u);
    EXPECT_EQ(dump.front(), "**************** Template Info Start ****************");
    EXPECT_EQ(dump[1], "2");
    EXPECT_EQ(dump.back(), "**************** Template Info Over  ****************");
}

TEST_F(BatchFrame, StatusCallbackPausesAndStopsTheBatch)
{
    struct status_case {
        const char* name;
        std::vector<int32_t> script;  // before the batch, then before each image
        int32_t expected;
        int papers;
        const char* stopped_line;    // progress in the "stopped" line, or null
        const char* shut_down_line;  // progress in the "shut down" line, or null
    };
    // The first answer belongs to the question before the batch, so the fifth is the first one for
    // image 4. In the first case 1, 1, 1 holds the batch there and 0 releases it, giving all 6 / 2
    // = 3 papers. In the second, images 1 to 3 were taken: the first two make a paper, the third
    // is alone and is not reported. In the third the pause and the stop both happen at image 1, so
    // both lines are expected.
    const std::vector<status_case> cases = {
        {"paused three times before image 4", {0, 0, 0, 0, 1, 1, 1, 0}, 0, 3, "4 of 6", nullptr},
        {"stopped before image 4", {0, 0, 0, 0, -1}, -2, 1, nullptr, "4 of 6"},
        {"stopped while paused before image 1", {0, 1, -1}, -2, 0, "1 of 6", "1 of 6"},
    };
    // The cases share the images and the output root; each run adds a batch folder under its own
    // id, which is why no case asks for the single batch folder.
    const auto pages = plain_template(scratch.str(), 2);
    const auto images = unreadable_images(6);
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.name);
        const processing_run run = run_processing(output_root, pages, images, c.script);
        EXPECT_EQ(run.result, c.expected);
        ASSERT_EQ(static_cast<int>(run.record.papers.size()), c.papers);
        if (c.papers > 0) {
            EXPECT_EQ(run.record.papers[0].source_files, (std::vector<std::string>{images[0], images[1]}));
        }

        const auto log = read_log_messages(subject_log_path(run.batch_id));
        const std::string prefix = "batch_id:" + run.batch_id;
        // One line is expected per pause, not per answer: three paused answers in the first case
        // still give a count of 1. The null progress is replaced by empty text because a null
        // pointer must not be appended to a std::string.
        EXPECT_EQ(
            count_messages(
                log, prefix + " stopped when Speed of progress is : " + (c.stopped_line ? c.stopped_line : "") + "  "),
            c.stopped_line ? 1 : 0);
        EXPECT_EQ(count_messages(log,
                                 prefix + " shut down when Speed of progress is : " +
                                     (c.shut_down_line ? c.shut_down_line : "") + "  "),
                  c.shut_down_line ? 1 : 0);
        // The closing line is written for a batch that ran to its end and is missing after a stop.
        EXPECT_EQ(count_messages(log, "********************************* RETURN 0 ***************************!"),
                  c.expected == 0 ? 1 : 0);
    }
}

// Answers "paused" from the first image on until the pause has lasted its
// time, counting the questions.
struct timed_pause {
    std::chrono::milliseconds length{600};
    std::chrono::steady_clock::time_point until;
    int asked_while_paused = 0;
    int questions = 0;
};
// pause_for_a_while dereferences this without a check, so a test has to set it before the call and
// clear it afterwards.
timed_pause* active_pause = nullptr;

int32_t pause_for_a_while(void*, const std::string*)
{
    timed_pause& pause = *active_pause;
    if (++pause.questions == 1)  // the question before the batch
        return 0;
    // The clock starts at the first question for an image, so time spent setting up the batch does
    // not shorten the pause. The steady clock is immune to changes of the system time.
    if (pause.questions == 2)
        pause.until = std::chrono::steady_clock::now() + pause.length;
    if (std::chrono::steady_clock::now() < pause.until) {
        ++pause.asked_while_paused;
        return 1;
    }
    return 0;
}

TEST_F(BatchFrame, PausedBatchWaitsBetweenQuestionsInsteadOfSpinning)
{
    const auto pages = plain_template(scratch.str(), 1);
    timed_pause pause;
    active_pause = &pause;
    const int32_t result = api_processing_images(unique_context(), unique_batch_id(), output_root, pages,
                                                 unreadable_images(1), pause_for_a_while, record_paper);
    active_pause = nullptr;
    EXPECT_EQ(result, 0);
    // At least one paused answer proves that the pause took place. At most 10 within 600 ms means
    // about 60 ms or more between questions on average, while a loop without a wait would ask far
    // more often.
    EXPECT_GE(pause.asked_while_paused, 1);
    EXPECT_LE(pause.asked_while_paused, 10) << "a pause is polled a few times a second, not in a busy loop";
}

TEST_F(BatchFrame, ScanningCallGroupsEachFeedingRunIntoPapers)
{
    const auto pages = plain_template(scratch.str(), 2);
    const auto images = unreadable_images(6);
    // A longer path first, then shorter ones into the same buffer: only the
    // text up to each terminator counts.
    const std::string long_name = write_unreadable_image(scratch.str(), "a_much_longer_scan_name_0001.jpg");
    // The number of each step tells the call what happened: 0 nothing new yet, 1 a path is in the
    // buffer, 2 the feeding run has ended, -1 stop. Run 1 has three pages for a two-page template
    // and is split into 2 + 1, run 2 fills one paper, and the lone signal makes none, so three
    // papers are reported.
    const std::vector<next_step> script = {
        {0, ""},        {1, long_name}, {1, images[0]}, {1, images[1]}, {2, ""},  // run 1: three pages
        {1, images[2]}, {1, images[3]}, {2, ""},                                  // run 2: two pages
        {2, ""},                                                                  // a signal with nothing in hand
        {1, images[4]},                                                           // dropped by the stop
        {-1, ""},
    };
    const processing_run run = run_scanning(output_root, pages, script);
    ASSERT_EQ(run.result, 0);
    // The call asks once per step, through the -1 and not beyond it. The stop is a normal end
    // here, with result 0, although image 4 was still in hand.
    EXPECT_EQ(run.record.next_calls, static_cast<int>(script.size()));
    for (int32_t size : run.record.buffer_sizes)
        EXPECT_EQ(size, 260);

    const auto& papers = run.record.papers;
    ASSERT_EQ(papers.size(), 3u);
    EXPECT_EQ(papers[0].source_files, (std::vector<std::string>{long_name, images[0]}));
    EXPECT_EQ(papers[0].image_indexes, (std::vector<int32_t>{0, 1}));
    // The end of a run closes a paper that is still short; its page is not carried over into the
    // next run.
    EXPECT_EQ(papers[1].source_files, (std::vector<std::string>{images[1]}));
    EXPECT_EQ(papers[1].image_indexes, (std::vector<int32_t>{2}));
    EXPECT_EQ(papers[2].source_files, (std::vector<std::string>{images[2], images[3]}));
    EXPECT_EQ(papers[2].image_indexes, (std::vector<int32_t>{0, 1})) << "indexes restart with each run";
    // Unlike the image indexes, paper numbers go on across runs: 1, 2, 3.
    for (size_t p = 0; p < papers.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(papers[p].paper_number, static_cast<int32_t>(p + 1));
        EXPECT_EQ(papers[p].status, PAPER_PAGES_WRONG);
        for (const std::string& copy : papers[p].page_images)
            EXPECT_TRUE(std::filesystem::exists(copy)) << copy;
    }

    const std::string batch_folder = only_batch_folder(output_root);
    const auto csv = read_log_messages(csv_path_of(batch_folder));
    EXPECT_EQ(csv.size(), 4u) << "header and one line per reported paper";
    const auto batch_log = read_log_messages(today_batch_log(run.context));
    EXPECT_EQ(count_messages(batch_log, " ====================== api version : 2.3.2 ====================="), 1);
    EXPECT_EQ(count_messages(batch_log, " vec_template.size==2 "), 1);
    // The signal that found nothing in hand is logged as well, so there are three lines for two
    // runs with pages.
    EXPECT_EQ(count_messages(batch_log, "last page msg come in !"), 3);
    const auto subject_log = read_log_messages(subject_log_path(run.batch_id));
    EXPECT_EQ(count_messages(subject_log, "********************************* RETURN 0 ***************************!"),
              1);
    EXPECT_EQ(count_files(batch_folder + "compress_imgs"), 0);
}

// Throws instead of recording, to show that the engine lets no exception of its caller's callback
// through.
int32_t throwing_paper_callback(paper_result*)
{
    throw std::runtime_error("caller failed");
}

TEST_F(BatchFrame, ErrorOfTheResultCallbackStaysInsideTheCall)
{
    const auto pages = plain_template(scratch.str(), 1);
    const std::vector<std::string> images = unreadable_images(2);
    // A start value that differs from the expected 0, so the check below proves that the call
    // returned a result of its own.
    int32_t result = -100;
    EXPECT_NO_THROW(result = api_processing_images(unique_context(), unique_batch_id(), output_root, pages, images,
                                                   record_status, throwing_paper_callback));
    EXPECT_EQ(result, 0);
    // Both papers still get their CSV lines.
    EXPECT_EQ(read_log_messages(csv_path_of(only_batch_folder(output_root))).size(), 3u);
}

TEST_F(BatchFrame, ScanningCallFailsLikeTheBatchCallWithoutTemplate)
{
    // The script holds an image, yet next_calls stays 0: the template is checked before the first
    // image is asked for.
    const processing_run run = run_scanning(output_root, {}, {{1, "x.jpg"}});
    EXPECT_EQ(run.result, -3);
    EXPECT_EQ(run.record.next_calls, 0);
}

TEST(MelvarExports, AreFoundByTheirPlainNames)
{
    // The logic library binds the engine's calls by name.
    void* library = dlopen((get_exe_dir() + "libMelvar.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    // Ends the test on failure, because glibc takes a null handle in dlsym as the default search
    // scope and could find the names elsewhere. RTLD_NOW makes an unresolved symbol of the library
    // fail already at loading.
    ASSERT_NE(library, nullptr) << dlerror();
    // dlsym compares the exact symbol name, so a function exported under a C++ mangled name would
    // not be found.
    for (const char* name : {"api_processing_images", "api_scanner_images", "api_img_rotate", "api_test_fun"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

}  // namespace
