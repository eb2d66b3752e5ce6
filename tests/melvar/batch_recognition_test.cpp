// Both batch calls on generated answer sheets with known answers: complete
// papers are read as filled in, whatever way up they were fed; papers with a
// page missing or out of order, or a page of another subject, come back with
// the status that tells the caller what is wrong.
#include "batch_support.h"
#include "sheetgen.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>

using namespace batch_support;

namespace {

// Small pages keep the tests fast: the engine works at any resolution.
constexpr int kDpi = 150;

struct generated_subject {
    std::vector<sheetgen::template_sheet> sheets;
    std::vector<template_page> pages;
};

generated_subject make_subject(const std::string& folder, int page_count, const std::string& subject = "Mathematics")
{
    generated_subject s;
    int next_question = 1;
    for (int p = 1; p <= page_count; ++p) {
        sheetgen::sheet_options options;
        options.dpi = kDpi;
        options.page = p;
        options.subject = subject;
        options.first_question = next_question;
        options.choice_count = 12;
        options.multiple_answer = {3};
        options.essay = false;
        options.image_path = folder + "/" + subject + "_page" + std::to_string(p) + ".png";
        s.sheets.push_back(sheetgen::make_template(options));
        s.pages.push_back(s.sheets.back().page);
        next_question = s.sheets.back().questions.next_question;
    }
    return s;
}

struct scanned_page {
    std::string path;
    sheetgen::expected_reading expected;
};

scanned_page scan_page(const std::string& folder, const std::string& name, const sheetgen::template_sheet& sheet,
                       unsigned seed, sheetgen::scan_options scan = {})
{
    scan.dpi = kDpi;
    const sheetgen::sheet_answers answers = sheetgen::random_answers(sheet, seed);
    const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, answers, scan, seed);
    scanned_page page{folder + "/" + name, copy.expected};
    EXPECT_TRUE(sheetgen::write_scan(copy, page.path));
    return page;
}

// The reading of a paper against the answers filled in, field by field.
void expect_reading(const paper_result& paper, const std::vector<sheetgen::expected_reading>& pages)
{
    std::map<int, std::string> choices;
    for (const choice_answer& answer : paper.choice_answers)
        choices[answer.question] = answer.letters;
    for (const sheetgen::expected_reading& page : pages) {
        if (page.page_number == 1) {
            EXPECT_EQ(paper.exam_number, page.exam_number);
            EXPECT_EQ(paper.absent, page.absent);
            EXPECT_EQ(paper.bar_code, page.bar_code);
        }
        for (const auto& [question, letters] : page.choices)
            EXPECT_EQ(choices[question], letters) << "choice " << question;
        for (const auto& [question, value] : page.judges) {
            const auto read = paper.judge_answers.find(question);
            ASSERT_NE(read, paper.judge_answers.end()) << "judge " << question;
            EXPECT_EQ(read->second, value) << "judge " << question;
        }
    }
}

class BatchRecognition : public ::testing::Test {
protected:
    scratch_folder scratch{"recognition"};
    std::string output_root = scratch.str() + "/out";
    recorder record;

    // The batch context of the last call.
    void* context = nullptr;

    int32_t process(const std::vector<template_page>& pages, const std::vector<std::string>& images,
                    std::string* batch_id = nullptr)
    {
        const std::string id = unique_batch_id();
        if (batch_id)
            *batch_id = id;
        current() = &record;
        context = unique_context();
        const int32_t result =
            api_processing_images(context, id, output_root, pages, images, record_status, record_paper);
        current() = nullptr;
        return result;
    }

    // Two papers of a two-page subject: a1, a2 of the first student (seed
    // a), b1, b2 of the second (seed b).
    std::array<scanned_page, 4> scan_two_papers(const generated_subject& subject, int a, int b)
    {
        return {scan_page(scratch.str(), "a1.jpg", subject.sheets[0], a),
                scan_page(scratch.str(), "a2.jpg", subject.sheets[1], a),
                scan_page(scratch.str(), "b1.jpg", subject.sheets[0], b),
                scan_page(scratch.str(), "b2.jpg", subject.sheets[1], b)};
    }

    int32_t scan(const std::vector<template_page>& pages, std::vector<next_step> script)
    {
        record.next_script = std::move(script);
        current() = &record;
        const int32_t result =
            api_scanner_images(unique_context(), unique_batch_id(), output_root, pages, play_next, record_paper);
        current() = nullptr;
        return result;
    }
};

TEST_F(BatchRecognition, CompletePapersAreReadAsFilledInWhicheverWayUpTheyCame)
{
    const generated_subject subject = make_subject(scratch.str(), 1);
    sheetgen::scan_options skewed;
    skewed.rotation_degrees = -1.2;
    skewed.shift_x_mm = 2.5;
    skewed.noise_sigma = 4.0;
    sheetgen::scan_options turned;
    turned.upside_down = true;
    turned.jpeg_quality = 60;
    const std::vector<scanned_page> sheets = {
        scan_page(scratch.str(), "scaner_0000001.jpg", subject.sheets[0], 11, skewed),
        scan_page(scratch.str(), "scaner_0000002.jpg", subject.sheets[0], 12, turned),
    };

    std::string batch_id;
    ASSERT_EQ(process(subject.pages, {sheets[0].path, sheets[1].path}, &batch_id), 0);
    ASSERT_EQ(record.papers.size(), 2u);
    for (size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE(i);
        const paper_result& paper = record.papers[i];
        EXPECT_EQ(paper.status, PAPER_COMPLETE);
        EXPECT_EQ(paper.page_numbers, (std::vector<int32_t>{1}));
        expect_reading(paper, {sheets[i].expected});
        // The page image and the question crops lie in the paper's folder.
        ASSERT_EQ(paper.page_images.size(), 1u);
        EXPECT_EQ(paper.page_images[0].rfind(paper.paper_folder, 0), 0u) << paper.page_images[0];
        EXPECT_TRUE(std::filesystem::exists(paper.page_images[0]));
        EXPECT_FALSE(paper.fill_in_crops.empty());
        EXPECT_GT(count_files(paper.paper_folder), 1);
    }

    // The compressed copies are gone after the batch; the CSV names both
    // papers with what was read.
    const std::string batch_folder = only_batch_folder(output_root);
    EXPECT_EQ(count_files(batch_folder + "compress_imgs"), 0);
    const auto csv = read_log_messages(csv_path_of(batch_folder));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[1].rfind(sheets[0].path + ",N,", 0), 0u) << csv[1];
    EXPECT_NE(csv[1].find("," + record.papers[0].exam_number + ","), std::string::npos) << csv[1];
    const auto subject_log = read_log_messages(subject_log_path(batch_id));
    EXPECT_EQ(count_prefixed(subject_log, "file:" + sheets[1].path + " page_number:1 time: "), 1);
    EXPECT_EQ(count_prefixed(subject_log, "the 2 papers with files:scaner_0000002.jpg, status 1 ! const time: "), 1);
}

TEST_F(BatchRecognition, PapersWithPagesMissingOrOutOfOrderComeBackUnreadWithTheirCopies)
{
    const generated_subject subject = make_subject(scratch.str(), 2);
    const auto [a1, a2, b1, b2] = scan_two_papers(subject, 21, 22);

    // Finished batch: the second paper's pages were fed the wrong way round.
    ASSERT_EQ(process(subject.pages, {a1.path, a2.path, b2.path, b1.path}), 0);
    ASSERT_EQ(record.papers.size(), 2u);
    EXPECT_EQ(record.papers[0].status, PAPER_COMPLETE);
    expect_reading(record.papers[0], {a1.expected, a2.expected});
    const paper_result& swapped = record.papers[1];
    EXPECT_EQ(swapped.status, PAPER_PAGES_WRONG);
    EXPECT_EQ(swapped.page_numbers, (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(swapped.choice_answers.empty()) << "an unread paper carries no answers";
    EXPECT_EQ(swapped.page_images,
              (std::vector<std::string>{swapped.paper_folder + "b2.jpg", swapped.paper_folder + "b1.jpg"}));
    for (const std::string& copy : swapped.page_images)
        EXPECT_TRUE(std::filesystem::exists(copy)) << copy;

    // Scanning: a feeding run whose last sheet lost its second page.
    record = recorder();
    ASSERT_EQ(scan(subject.pages, {{1, a1.path}, {1, a2.path}, {1, b1.path}, {2, ""}, {-1, ""}}), 0);
    ASSERT_EQ(record.papers.size(), 2u);
    EXPECT_EQ(record.papers[0].status, PAPER_COMPLETE);
    expect_reading(record.papers[0], {a1.expected, a2.expected});
    const paper_result& alone = record.papers[1];
    EXPECT_EQ(alone.status, PAPER_FIRST_PAGE_ONLY);
    EXPECT_EQ(alone.paper_number, 2);
    EXPECT_EQ(alone.page_images, (std::vector<std::string>{alone.paper_folder + "b1.jpg"}));
    EXPECT_TRUE(std::filesystem::exists(alone.page_images[0]));
}

TEST_F(BatchRecognition, SubjectMarksDecideBetweenFlaggedAndUnidentifiedPages)
{
    const generated_subject maths = make_subject(scratch.str(), 1, "Mathematics");
    // Subject marks sit where the subject's name puts them; find a subject
    // whose marks lie elsewhere on the same layout.
    std::string other_name;
    for (const char* name : {"Physics", "Chemistry", "Biology", "History", "Geography"}) {
        const generated_subject other = make_subject(scratch.str(), 1, name);
        if (other.pages[0].subject_points[0].left != maths.pages[0].subject_points[0].left) {
            other_name = name;
            break;
        }
    }
    ASSERT_FALSE(other_name.empty());
    const generated_subject other = make_subject(scratch.str(), 1, other_name);
    const scanned_page own = scan_page(scratch.str(), "own.jpg", maths.sheets[0], 31);
    const scanned_page foreign = scan_page(scratch.str(), "foreign.jpg", other.sheets[0], 32);

    // A faint subject mark: dark enough for the alignment's mark check,
    // too light for the subject check.
    const scanned_page faint = scan_page(scratch.str(), "faint.jpg", maths.sheets[0], 33);
    cv::Mat image = cv::imread(faint.path, cv::IMREAD_GRAYSCALE);
    const template_rect& mark = maths.pages[0].subject_points[0];
    const int dark_rows = std::max(1, mark.height() * 15 / 100);
    cv::rectangle(image, cv::Rect(mark.left - 2, mark.top + dark_rows, mark.width() + 4, mark.height() - dark_rows + 2),
                  cv::Scalar(255), cv::FILLED);
    ASSERT_TRUE(cv::imwrite(faint.path, image));

    ASSERT_EQ(process(maths.pages, {own.path, foreign.path, faint.path}), 0);
    ASSERT_EQ(record.papers.size(), 3u);
    EXPECT_EQ(record.papers[0].status, PAPER_COMPLETE);
    // The subject marks also count as location marks, so a sheet of
    // another subject does not even align to the template.
    EXPECT_EQ(record.papers[1].status, PAPER_PAGES_WRONG);
    EXPECT_EQ(record.papers[1].page_numbers, (std::vector<int32_t>{-1}));
    EXPECT_EQ(record.papers[2].status, PAPER_SUBJECT_WRONG);
    EXPECT_NE(record.papers[2].subject_checks[0], 0);
    expect_reading(record.papers[2], {faint.expected});
}

TEST_F(BatchRecognition, PaperWhoseFolderCannotBeMadeIsNotWrittenAnywhereElse)
{
    const generated_subject maths = make_subject(scratch.str(), 1);
    const scanned_page page = scan_page(scratch.str(), "page.jpg", maths.sheets[0], 41);
    // Once the batch folder exists, a file takes the first paper folder's name.
    record.before_status = [&] {
        const std::string batch_folder = only_batch_folder(output_root);
        if (!batch_folder.empty() && !std::filesystem::exists(batch_folder + "00001"))
            std::ofstream(batch_folder + "00001") << "in the way";
    };
    // Anything written relative to the working folder would land here.
    const std::filesystem::path working = scratch.path() / "working";
    std::filesystem::create_directories(working);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(working);
    const int32_t result = process(maths.pages, {page.path});
    std::filesystem::current_path(before);

    ASSERT_EQ(result, 0);
    ASSERT_EQ(record.papers.size(), 1u);
    const paper_result& paper = record.papers[0];
    EXPECT_EQ(paper.status, PAPER_PAGES_WRONG);
    EXPECT_EQ(paper.page_images, (std::vector<std::string>{page.path}));
    EXPECT_TRUE(paper.choice_answers.empty());
    EXPECT_TRUE(std::filesystem::is_empty(working));
    EXPECT_TRUE(std::filesystem::is_regular_file(only_batch_folder(output_root) + "00001"));
}

}  // namespace

// Everything a batch writes holds a student's pages or answers: the folders
// it makes and the files it writes are its user's alone, its logs included,
// for a paper that is read (page images, crops) and one that is not (copies
// of its scans).
TEST_F(BatchRecognition, EverythingABatchWritesIsTheUsersAlone)
{
    const generated_subject subject = make_subject(scratch.str(), 2);
    const auto [a1, a2, b1, b2] = scan_two_papers(subject, 31, 32);
    std::string id;
    const mode_t umask_before = ::umask(022);
    const int32_t result = process(subject.pages, {a1.path, a2.path, b2.path, b1.path}, &id);
    ::umask(umask_before);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(record.papers.size(), 2u);
    ASSERT_EQ(record.papers[0].status, PAPER_COMPLETE);
    ASSERT_FALSE(record.papers[0].fill_in_crops.empty());
    ASSERT_EQ(record.papers[1].status, PAPER_PAGES_WRONG);

    const auto mode_of = [](const fs::path& path) { return fs::status(path).permissions(); };
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    std::vector<fs::path> written = {output_root};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(output_root))
        written.push_back(entry.path());
    const std::string batch_folder = only_batch_folder(output_root);
    written.push_back(subject_log_path(id));
    written.push_back(csv_path_of(batch_folder));
    written.push_back(get_exe_dir() + "logs/template_" + id + ".log");
    const std::string context_suffix = "-" +
        std::to_string(static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)))) + ".log";
    int batch_logs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(get_exe_dir() + "logs")) {
        const std::string name = entry.path().filename().string();
        if (name.size() > context_suffix.size() &&
            name.compare(name.size() - context_suffix.size(), context_suffix.size(), context_suffix) == 0) {
            written.push_back(entry.path());
            ++batch_logs;
        }
    }
    EXPECT_GE(batch_logs, 1);
    int files = 0;
    for (const fs::path& path : written) {
        SCOPED_TRACE(path.string());
        ASSERT_TRUE(fs::exists(path));
        files += fs::is_regular_file(path) ? 1 : 0;
        EXPECT_EQ(mode_of(path) & others, fs::perms::none);
    }
    EXPECT_GT(files, 8);
}
