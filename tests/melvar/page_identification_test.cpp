// Page identification on generated answer sheets: every page of a
// three-page template found the right way up under scanner distortions and
// aligned onto its template; sheets of another subject, blank and foreign
// images refused.
#include "ident_fixture.h"

#include "identification_cascade.h"
#include "location_alignment.h"
#include "page_identification.h"
#include "subject_check.h"
#include "test_folder.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <map>
#include <memory>

using ident_fixture::learned_template;
using ident_fixture::scratch_folder;

namespace {

constexpr double MAX_MARK_ERROR_PX = 2.0;

// Whether the batch log of a context holds a line containing `text`.
bool logged(void* context, const std::string& text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ifstream log(batch_log_path(context, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
    std::string line;
    while (std::getline(log, line))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void* log_context(int n)
{
    return reinterpret_cast<void*>(uintptr_t(this_run_number()) * 1000u + uintptr_t(n));
}

struct distortion {
    const char* name;
    int page;  // 1-based
    bool upside_down;
    double shift_x_mm, shift_y_mm, rotation, scale, noise;
    int jpeg_quality;
};

}  // namespace

class PageIdentification : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<scratch_folder>("melvar_ident");
        sheets_ = ident_fixture::make_template_sheets(*folder_, 3, "Mathematics");
        std::vector<template_page> pages;
        for (const sheetgen::template_sheet& sheet : sheets_)
            pages.push_back(sheet.page);
        learned_ = std::make_unique<learned_template>();
        ASSERT_EQ(ident_fixture::learn_template(pages, *learned_), 0);
    }
    static void TearDownTestSuite()
    {
        learned_.reset();
        sheets_.clear();
        folder_.reset();
    }

    // Writes a scan of the given page and runs identification on it.
    static int identify(const sheetgen::template_sheet& sheet, const sheetgen::scan_options& scan, unsigned seed,
                        int& page_number, cv::Mat& aligned)
    {
        const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, sheetgen::random_answers(sheet, seed), scan, seed);
        const std::string path = folder_->file("scan_" + std::to_string(seed) + ".jpg");
        EXPECT_TRUE(sheetgen::write_scan(copy, path));
        return page_splite_entry(learned_->pages, learned_->fast, learned_->brief, path, learned_->record, page_number,
                                 aligned, nullptr);
    }

    static std::unique_ptr<scratch_folder> folder_;
    static std::vector<sheetgen::template_sheet> sheets_;
    static std::unique_ptr<learned_template> learned_;
};

std::unique_ptr<scratch_folder> PageIdentification::folder_;
std::vector<sheetgen::template_sheet> PageIdentification::sheets_;
std::unique_ptr<learned_template> PageIdentification::learned_;

TEST_F(PageIdentification, LearntRecordHasPairedAndPerPageEntries)
{
    const template_features& r = learned_->record;
    EXPECT_EQ(r.page_sizes.size(), 3u);
    EXPECT_EQ(r.scaled_sizes.size(), 3u);
    for (size_t n : {r.span_hashes.size(), r.corner_hashes.size(), r.answer_hashes.size(), r.page_hashes.size(),
                     r.sift_page_features.size(), r.sift_tile_features.size(), r.fast_page_features.size(),
                     r.fast_tile_features.size()})
        EXPECT_EQ(n, 6u);
    EXPECT_EQ(r.scaled_sizes[0].width, TEMPLATE_SCALED_WIDTH);
    EXPECT_EQ(r.sift_tile_features[0].size(), 16u);
    EXPECT_EQ(r.fast_tile_features[5].size(), 4u);
    EXPECT_FALSE(r.page_regions[2].features[0].keypoints.empty());
    EXPECT_FALSE(r.location_area_sets[1].features.empty());
}

TEST_F(PageIdentification, EveryPageEitherWayUpUnderScannerDistortions)
{
    const std::vector<distortion> cases = {
        {"page 1 clean", 1, false, 0, 0, 0, 1.0, 0, 90},
        {"page 1 turned", 1, true, 0, 0, 0, 1.0, 0, 90},
        {"page 2 shifted, turned", 2, true, 4.0, -3.0, 0, 1.0, 0, 90},
        {"page 3 rotated +3", 3, false, 1.0, 1.0, 3.0, 1.0, 0, 85},
        {"page 2 rotated -3, turned", 2, true, -1.0, 2.0, -3.0, 1.0, 0, 85},
        {"page 3 scale 0.97, turned", 3, true, 0, 0, 1.0, 0.97, 0, 80},
        {"page 1 scale 1.03", 1, false, -2.0, 0, -1.0, 1.03, 0, 80},
        {"page 2 noise, JPEG 30", 2, false, 2.0, 2.0, 1.5, 1.0, 8.0, 30},
        {"page 3 everything, turned", 3, true, -3.0, 3.0, -2.5, 1.02, 6.0, 30},
    };
    unsigned seed = 100;
    for (const distortion& c : cases) {
        SCOPED_TRACE(c.name);
        sheetgen::scan_options scan;
        scan.upside_down = c.upside_down;
        scan.shift_x_mm = c.shift_x_mm;
        scan.shift_y_mm = c.shift_y_mm;
        scan.rotation_degrees = c.rotation;
        scan.scale = c.scale;
        scan.noise_sigma = c.noise;
        scan.jpeg_quality = c.jpeg_quality;
        int page_number = -7;
        cv::Mat aligned;
        ASSERT_EQ(identify(sheets_[c.page - 1], scan, ++seed, page_number, aligned), PAGE_IDENTIFIED);
        EXPECT_EQ(page_number, c.page);
        const template_page& page = learned_->pages[c.page - 1];
        // Marks the scanner cut off the sheet are not measured.
        int measured = 0;
        const cv::Size size = sheets_[c.page - 1].image.size();
        EXPECT_LE(ident_fixture::mark_alignment_error(
                      aligned, page, size, ident_fixture::scan_geometry(sheets_[c.page - 1], scan), size, &measured),
                  MAX_MARK_ERROR_PX);
        EXPECT_GE(measured, 4);
        EXPECT_EQ(check_subject_lcpt(aligned, page.subject_points, SUBJECT_CHECK_THRESHOLD), 0);
    }
}

// Largest offset, in template pixels, between where the template prints
// each bubble box of the page and where the aligned page shows it: each box,
// grown by a margin of print around it, is searched for in the aligned page
// (brought to template size) within MAX_SEARCH pixels of its place.
double largest_box_offset(const cv::Mat& aligned, const sheetgen::template_sheet& sheet, std::string& worst_box)
{
    constexpr int MARGIN = 24;
    constexpr int MAX_SEARCH = 30;
    cv::Mat page;
    cv::resize(aligned, page, sheet.image.size(), 0, 0, cv::INTER_AREA);
    double worst = 0.0;
    for (const template_box& box : sheet.page.boxes) {
        if (!is_bubble_kind(box.type))
            continue;
        const cv::Rect frame(0, 0, page.cols, page.rows);
        const cv::Rect patch = cv::Rect(box.rect.left - MARGIN, box.rect.top - MARGIN, box.rect.width() + 2 * MARGIN,
                                        box.rect.height() + 2 * MARGIN) &
            frame;
        const cv::Rect search = cv::Rect(patch.x - MAX_SEARCH, patch.y - MAX_SEARCH, patch.width + 2 * MAX_SEARCH,
                                         patch.height + 2 * MAX_SEARCH) &
            frame;
        cv::Mat score;
        cv::matchTemplate(page(search), sheet.image(patch), score, cv::TM_CCOEFF_NORMED);
        cv::Point best;
        cv::minMaxLoc(score, nullptr, nullptr, nullptr, &best);
        const double offset = cv::norm(cv::Point(search.x + best.x - patch.x, search.y + best.y - patch.y));
        if (offset > worst) {
            worst = offset;
            worst_box = box.type + " at y " + std::to_string(box.rect.top);
        }
    }
    return worst;
}

TEST_F(PageIdentification, KeystonedSheetLiesOnItsTemplateToTheFoot)
{
    // A sheet pulled through the feeder at an angle is a perspective image
    // of the page: every bubble box, the true / false row near the foot too,
    // is found within 2 template pixels of its place.
    struct Case {
        const char* name;
        int dpi;
        double keystone, rotation;
        bool upside_down;
    };
    const std::vector<Case> cases = {
        {"foot 1.5 % wider, 300 dpi", 300, 0.015, 0.0, false},
        {"foot 1.5 % narrower, turned 2 degrees", 200, -0.015, 2.0, false},
        {"foot 1 % wider, upside down", 200, 0.01, -1.0, true},
        {"foot 1.5 % wider, 150 dpi", 150, 0.015, 0.5, false},
    };
    unsigned seed = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheetgen::scan_options scan;
        scan.dpi = c.dpi;
        scan.keystone = c.keystone;
        scan.rotation_degrees = c.rotation;
        scan.upside_down = c.upside_down;
        scan.noise_sigma = 2.0;
        scan.jpeg_quality = 85;
        // A blank sheet: its print alone is compared with the template's.
        sheetgen::sheet_answers blank;
        blank.handwriting = false;
        const sheetgen::scan_copy copy = sheetgen::make_scan(sheets_[0], blank, scan, ++seed);
        const std::string path = folder_->file("keystoned_" + std::to_string(seed) + ".jpg");
        ASSERT_TRUE(sheetgen::write_scan(copy, path));
        int page_number = 0;
        cv::Mat aligned;
        ASSERT_EQ(page_splite_entry(learned_->pages, learned_->fast, learned_->brief, path, learned_->record,
                                    page_number, aligned, nullptr),
                  PAGE_IDENTIFIED);
        EXPECT_EQ(page_number, 1);
        std::string where;
        EXPECT_LE(largest_box_offset(aligned, sheets_[0], where), 2.0) << where;
    }
}

TEST_F(PageIdentification, PageLeftOffItsMarksIsAlignedAgainByThemBeforeItIsRead)
{
    // A page the feature fit aligned loosely: its marks lie beside their
    // places by the given shift and turn. Within the tolerance the page
    // stays as it is; beyond it the marks align it again and lie in place.
    struct Case {
        const char* name;
        double dx, dy, degrees;
        int result;
    };
    const std::vector<Case> cases = {
        {"a pixel off", 1.0, 0.0, 0.0, 1},
        {"7 pixels right, 5 up", 7.0, -5.0, 0.0, 0},
        {"turned 0.3 degrees", 0.0, 0.0, 0.3, 0},
    };
    const cv::Mat page = cv::imread(sheets_[0].options.image_path, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(page.empty());
    const cv::Size size(page.cols, page.rows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat move = cv::getRotationMatrix2D(cv::Point2f(size.width / 2.0f, size.height / 2.0f), c.degrees, 1.0);
        move.at<double>(0, 2) += c.dx;
        move.at<double>(1, 2) += c.dy;
        cv::Mat off;
        cv::warpAffine(page, off, move, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
        ASSERT_GT(ident_fixture::mark_alignment_error(off, learned_->pages[0], size), 0.9);
        cv::Mat refined;
        ASSERT_EQ(refine_by_location_points(learned_->pages[0], learned_->record, 0, off, refined, nullptr), c.result);
        if (c.result == 0) {
            EXPECT_LE(ident_fixture::mark_alignment_error(refined, learned_->pages[0], size), MAX_MARK_ERROR_PX);
        }
    }
}

TEST_F(PageIdentification, SameImageSameResultWhateverRanBefore)
{
    sheetgen::scan_options scan;
    scan.rotation_degrees = 2.0;
    scan.upside_down = true;
    int first_page = 0, second_page = 0;
    cv::Mat first, second;
    ASSERT_EQ(identify(sheets_[1], scan, 7, first_page, first), PAGE_IDENTIFIED);
    // Disturb the random generator the way other work on the thread would.
    cv::randu(cv::Mat(10, 10, CV_8UC1), 0, 255);
    ASSERT_EQ(identify(sheets_[1], scan, 7, second_page, second), PAGE_IDENTIFIED);
    EXPECT_EQ(first_page, second_page);
    EXPECT_EQ(cv::norm(first, second, cv::NORM_INF), 0.0);
}

TEST_F(PageIdentification, HashAnswerRefusedOnRetry)
{
    // Clean scans of every page: where the hashes answered, a second
    // question (the retry) refuses their answer, the feature stages answer
    // the same page, and the flag is cleared. The hashes answer at least one
    // of them, so the retry runs.
    int hash_answers = 0;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const sheetgen::template_sheet& sheet = sheets_[size_t(page - 1)];
        const sheetgen::scan_copy copy =
            sheetgen::make_scan(sheet, sheetgen::random_answers(sheet, 3), sheetgen::scan_options(), 3);
        cv::Mat scaled;
        const int w = learned_->record.scaled_sizes[0].width;
        cv::resize(copy.image, scaled, cv::Size(w, int(copy.image.rows * double(w) / copy.image.cols + 0.55)), 0, 0,
                   cv::INTER_AREA);
        bool retry = false;
        identify_template_page(learned_->fast, learned_->brief, scaled, copy.image, learned_->record, retry, nullptr);
        if (!retry)
            continue;
        ++hash_answers;
        EXPECT_EQ(identify_template_page(learned_->fast, learned_->brief, scaled, copy.image, learned_->record, retry,
                                         nullptr),
                  2 * (page - 1));
        EXPECT_FALSE(retry);
    }
    EXPECT_GE(hash_answers, 1);
}

TEST_F(PageIdentification, OtherSubjectIsNotTakenForThisOne)
{
    const std::vector<sheetgen::template_sheet> physics = ident_fixture::make_template_sheets(*folder_, 1, "Physics");
    ASSERT_NE(physics[0].page.subject_points[0].left, sheets_[0].page.subject_points[0].left);

    // On an aligned page of this subject, the other subject's marks are blank.
    int page_number = 0;
    cv::Mat aligned;
    ASSERT_EQ(identify(sheets_[0], sheetgen::scan_options(), 11, page_number, aligned), PAGE_IDENTIFIED);
    template_page physics_page = physics[0].page;
    physics_page.normalise(physics[0].image.cols, physics[0].image.rows);
    EXPECT_EQ(check_subject_lcpt(aligned, physics_page.subject_points, SUBJECT_CHECK_THRESHOLD), -1);

    // A scanned sheet of the other subject: its subject marks are not where
    // this template's are, so it is either refused by the mark check of the
    // alignment (the batch's location points carry the subject points) or
    // fails the subject check.
    const sheetgen::scan_copy copy =
        sheetgen::make_scan(physics[0], sheetgen::random_answers(physics[0], 12), sheetgen::scan_options(), 12);
    const std::string path = folder_->file("physics.jpg");
    ASSERT_TRUE(sheetgen::write_scan(copy, path));
    page_number = -7;
    const int r = page_splite_entry(learned_->pages, learned_->fast, learned_->brief, path, learned_->record,
                                    page_number, aligned, nullptr);
    if (r == PAGE_IDENTIFIED)
        EXPECT_EQ(check_subject_lcpt(aligned, learned_->pages[page_number - 1].subject_points, SUBJECT_CHECK_THRESHOLD),
                  -1);
    else
        EXPECT_EQ(r, PAGE_NOT_IDENTIFIED);
}

TEST_F(PageIdentification, RetryAfterAFailedHashAnswerRunsNoStageTwice)
{
    // A sheet whose foot was cut off (both lower location marks gone) looks
    // like this template to the hashes, but fails the alignment's mark
    // check: the second attempt goes on with the feature stages only,
    // neither reading the image nor taking its hashes again, and does not
    // align a candidate the first attempt aligned.
    sheetgen::scan_copy copy =
        sheetgen::make_scan(sheets_[0], sheetgen::random_answers(sheets_[0], 12), sheetgen::scan_options(), 12);
    const int foot = copy.image.rows * 88 / 100;
    copy.image(cv::Rect(0, foot, copy.image.cols, copy.image.rows - foot)).setTo(cv::Scalar::all(255));
    const std::string path = folder_->file("cut_foot_retry.png");
    ASSERT_TRUE(cv::imwrite(path, copy.image));
    void* context = log_context(900);
    int page_number = -7;
    cv::Mat aligned;
    page_splite_entry(learned_->pages, learned_->fast, learned_->brief, path, learned_->record, page_number, aligned,
                      context);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ifstream log(batch_log_path(context, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
    std::map<std::string, int> seen;
    std::string line;
    while (std::getline(log, line)) {
        for (const char* step : {"page_splite_fun fun in!", "zheng ju lun:", "first failed! second start",
                                 "page_splite_fun resout: page_0 ", "page_splite_fun resout: page_1 "}) {
            if (line.find(step) != std::string::npos)
                ++seen[step];
        }
    }
    ASSERT_EQ(seen["first failed! second start"], 1) << "the hashes answered and the retry ran";
    EXPECT_EQ(seen["page_splite_fun fun in!"], 1);
    EXPECT_EQ(seen["zheng ju lun:"], 1);
    EXPECT_LE(seen["page_splite_fun resout: page_0 "], 1);
    EXPECT_LE(seen["page_splite_fun resout: page_1 "], 1);
}

TEST_F(PageIdentification, SheetOfAnotherSubjectOnTheSameDesignIsRefusedAtTheMarks)
{
    // Another subject's sheet whose subject marks lie a little beside this
    // template's: its location marks fit, its subject marks are found beside
    // their places, and it is refused there, without a second attempt
    // through the feature stages.
    const template_rect& own = learned_->pages[0].subject_points[0];
    std::string other;
    for (const char* name : {"Physics", "Chemistry", "Biology", "History", "Geography", "Music", "Art", "Latin"}) {
        const int offset =
            std::abs(ident_fixture::make_template_sheets(*folder_, 1, name)[0].page.subject_points[0].left - own.left);
        if (offset >= own.width() / 2 && offset <= 80) {
            other = name;
            break;
        }
    }
    ASSERT_FALSE(other.empty());
    const std::vector<sheetgen::template_sheet> sheets = ident_fixture::make_template_sheets(*folder_, 1, other);
    void* context = log_context(901);
    for (const bool upside_down : {false, true}) {
        SCOPED_TRACE(upside_down);
        sheetgen::scan_options scan;
        scan.rotation_degrees = 1.0;
        scan.upside_down = upside_down;
        const sheetgen::scan_copy copy =
            sheetgen::make_scan(sheets[0], sheetgen::random_answers(sheets[0], 13), scan, 13);
        const std::string path = folder_->file("other_subject_" + std::to_string(upside_down) + ".jpg");
        ASSERT_TRUE(sheetgen::write_scan(copy, path));
        int page_number = -7;
        cv::Mat aligned;
        EXPECT_EQ(page_splite_entry(learned_->pages, learned_->fast, learned_->brief, path, learned_->record,
                                    page_number, aligned, context),
                  PAGE_NOT_IDENTIFIED);
    }
    EXPECT_TRUE(logged(context, "another subject's sheet"));
    EXPECT_FALSE(logged(context, "first failed! second start"));
}

TEST_F(PageIdentification, BlankForeignAndMissingImagesAreRefused)
{
    const cv::Size size = sheets_[0].image.size();
    cv::Mat blank(size, CV_8UC1, cv::Scalar(255));
    cv::Mat foreign(size, CV_8UC1, cv::Scalar(235));
    cv::RNG rng(5);
    for (int i = 0; i < 60; ++i) {
        const cv::Point a(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const cv::Point b(rng.uniform(0, size.width), rng.uniform(0, size.height));
        cv::line(foreign, a, b, cv::Scalar(rng.uniform(0, 120)), rng.uniform(2, 12));
        cv::circle(foreign, a, rng.uniform(10, 200), cv::Scalar(rng.uniform(0, 200)), rng.uniform(1, 6));
    }
    cv::Mat a3(size.width, size.width * 2, CV_8UC1, cv::Scalar(255));  // 2:1, not A4
    struct Case {
        const char* name;
        cv::Mat image;
    };
    const std::vector<Case> cases = {{"blank page", blank}, {"foreign drawing", foreign}, {"wrong proportions", a3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_->file(std::string(c.name) + ".jpg");
        ASSERT_TRUE(cv::imwrite(path, c.image));
        int page_number = -7;
        cv::Mat aligned;
        EXPECT_EQ(page_splite_entry(learned_->pages, learned_->fast, learned_->brief, path, learned_->record,
                                    page_number, aligned, nullptr),
                  PAGE_NOT_IDENTIFIED);
        EXPECT_EQ(page_number, -7);
    }
    int page_number = -7;
    cv::Mat aligned;
    EXPECT_EQ(page_splite_entry(learned_->pages, learned_->fast, learned_->brief, folder_->file("missing.jpg"),
                                learned_->record, page_number, aligned, nullptr),
              PAGE_NOT_IDENTIFIED);
}

TEST_F(PageIdentification, DamagedCoarseAndImpossibleFilesAreRefused)
{
    // A whole scan of page 1 that would be identified, then cut short; the
    // same page scanned at 80 dpi, too coarse to read its bubbles.
    const sheetgen::sheet_answers answers = sheetgen::random_answers(sheets_[0], 21);
    const sheetgen::scan_copy copy = sheetgen::make_scan(sheets_[0], answers, sheetgen::scan_options(), 21);
    sheetgen::scan_options coarse_scan;
    coarse_scan.dpi = 80;
    const sheetgen::scan_copy coarse = sheetgen::make_scan(sheets_[0], answers, coarse_scan, 21);
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".png", copy.image, png));
    const auto write = [&](const std::string& name, const std::vector<uchar>& bytes) {
        const std::string path = folder_->file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    };
    const auto cut = [](const std::vector<uchar>& bytes, size_t keep) {
        return std::vector<uchar>(bytes.begin(), bytes.begin() + std::min(keep, bytes.size()));
    };
    std::vector<uchar> tiny, huge;
    cv::imencode(".png", cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)), tiny);
    cv::imencode(".png", cv::Mat(17000, 12000, CV_8UC1, cv::Scalar(255)), huge, {cv::IMWRITE_PNG_COMPRESSION, 1});
    const std::string damaged = "error : image file damaged! ";
    const std::string too_coarse = "error : scan too coarse to read! ";
    struct file_case {
        const char* name;
        std::vector<uchar> bytes;
        std::string log;  // the line that names the file, followed by its path
    };
    const std::vector<file_case> cases = {
        {"jpeg cut in half.jpg", cut(copy.jpeg, copy.jpeg.size() / 2), damaged},
        {"jpeg without its end marker.jpg", cut(copy.jpeg, copy.jpeg.size() - 2), damaged},
        {"png without its end chunk.png", cut(png, png.size() - 12), damaged},
        {"png cut in half.png", cut(png, png.size() / 2), damaged},
        {"empty.jpg", {}, damaged},
        {"80 dpi.jpg", coarse.jpeg, too_coarse},
        {"garbage.jpg", std::vector<uchar>(5000, 0x5A), ""},
        {"one pixel.png", tiny, ""},
        {"12000 x 17000.png", huge, ""},
    };
    int n = 0;
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        void* context = log_context(++n);
        const std::string path = write(c.name, c.bytes);
        int page_number = -7;
        cv::Mat aligned;
        EXPECT_EQ(page_splite_entry(learned_->pages, learned_->fast, learned_->brief, path, learned_->record,
                                    page_number, aligned, context),
                  PAGE_NOT_IDENTIFIED);
        EXPECT_EQ(page_number, -7);
        if (!c.log.empty()) {
            EXPECT_TRUE(logged(context, c.log + path));
        }
    }
    // The whole files are identified.
    for (const auto& [name, bytes] : {std::make_pair("whole.png", png), std::make_pair("whole.jpg", copy.jpeg)}) {
        SCOPED_TRACE(name);
        int page_number = -7;
        cv::Mat aligned;
        EXPECT_EQ(page_splite_entry(learned_->pages, learned_->fast, learned_->brief, write(name, bytes),
                                    learned_->record, page_number, aligned, nullptr),
                  PAGE_IDENTIFIED);
        EXPECT_EQ(page_number, 1);
    }
}

TEST(PageIdentificationAlike, PagesThatDifferOnlyByQuestionNumbersAreToldApart)
{
    // Written-answer pages with one layout and one heading: the marks align
    // a scan onto any of them, and the hashes cannot tell them apart.
    scratch_folder folder("melvar_ident_alike");
    const std::vector<sheetgen::template_sheet> sheets =
        ident_fixture::make_template_sheets(folder, 4, "Mathematics", 150, false);
    std::vector<template_page> pages;
    for (const sheetgen::template_sheet& sheet : sheets)
        pages.push_back(sheet.page);
    learned_template learned;
    ASSERT_EQ(ident_fixture::learn_template(pages, learned), 0);
    unsigned seed = 300;
    for (int page = 2; page <= 4; ++page) {
        for (bool turned : {false, true}) {
            SCOPED_TRACE(std::to_string(page) + (turned ? " turned" : " upright"));
            sheetgen::scan_options scan;
            scan.dpi = 150;
            scan.upside_down = turned;
            scan.rotation_degrees = turned ? -1.0 : 1.5;
            scan.shift_x_mm = 2.0;
            const sheetgen::template_sheet& sheet = sheets[size_t(page - 1)];
            ++seed;
            const sheetgen::scan_copy copy =
                sheetgen::make_scan(sheet, sheetgen::random_answers(sheet, seed), scan, seed);
            const std::string path = folder.file("alike_" + std::to_string(seed) + ".jpg");
            ASSERT_TRUE(sheetgen::write_scan(copy, path));
            int page_number = -7;
            cv::Mat aligned;
            ASSERT_EQ(page_splite_entry(learned.pages, learned.fast, learned.brief, path, learned.record, page_number,
                                        aligned, nullptr),
                      PAGE_IDENTIFIED);
            EXPECT_EQ(page_number, page);
        }
    }
}

TEST_F(PageIdentification, QuarterTurnedScansAreTurnedBack)
{
    // A portrait sheet scanned landscape is turned a quarter counter-
    // clockwise before identification; whichever way the quarter went, the
    // half turn of the cascade brings it upright.
    struct Case {
        const char* name;
        cv::RotateFlags turn;
    };
    const std::vector<Case> cases = {{"clockwise", cv::ROTATE_90_CLOCKWISE},
                                     {"counter-clockwise", cv::ROTATE_90_COUNTERCLOCKWISE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sheetgen::scan_copy copy =
            sheetgen::make_scan(sheets_[0], sheetgen::random_answers(sheets_[0], 21), sheetgen::scan_options(), 21);
        cv::Mat landscape;
        cv::rotate(copy.image, landscape, c.turn);
        const std::string path = folder_->file(std::string("quarter_") + c.name + ".jpg");
        ASSERT_TRUE(cv::imwrite(path, landscape));
        int page_number = 0;
        cv::Mat aligned;
        ASSERT_EQ(page_splite_entry(learned_->pages, learned_->fast, learned_->brief, path, learned_->record,
                                    page_number, aligned, nullptr),
                  PAGE_IDENTIFIED);
        EXPECT_EQ(page_number, 1);
        EXPECT_LE(ident_fixture::mark_alignment_error(aligned, learned_->pages[0], sheets_[0].image.size()),
                  MAX_MARK_ERROR_PX);
    }
}

TEST_F(PageIdentification, ScanTallerThanTheSheetKeepsTheTemplateProportions)
{
    // A scanner that adds a white band below the sheet: the aligned page
    // still has the template's proportions and its marks in place (both
    // coordinates go to the scan's resolution by the same factor). A band
    // of 24 rows would otherwise stretch the lower marks by about 20 pixels,
    // little enough for the mark check of a later page to let it pass.
    struct Case {
        const char* name;
        int page;
        int extra_rows;
    };
    const std::vector<Case> cases = {{"first page, 80 rows", 1, 80}, {"second page, 24 rows", 2, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sheetgen::template_sheet& sheet = sheets_[c.page - 1];
        const sheetgen::scan_copy copy =
            sheetgen::make_scan(sheet, sheetgen::random_answers(sheet, 31), sheetgen::scan_options(), 31);
        cv::Mat taller;
        cv::copyMakeBorder(copy.image, taller, 0, c.extra_rows, 0, 0, cv::BORDER_CONSTANT, cv::Scalar(255));
        const std::string path = folder_->file("taller_" + std::to_string(c.page) + ".jpg");
        ASSERT_TRUE(cv::imwrite(path, taller));
        int page_number = 0;
        cv::Mat aligned;
        ASSERT_EQ(page_splite_entry(learned_->pages, learned_->fast, learned_->brief, path, learned_->record,
                                    page_number, aligned, nullptr),
                  PAGE_IDENTIFIED);
        EXPECT_EQ(page_number, c.page);
        EXPECT_EQ(aligned.size(), sheet.image.size());
        EXPECT_LE(ident_fixture::mark_alignment_error(aligned, learned_->pages[c.page - 1], sheet.image.size()),
                  MAX_MARK_ERROR_PX);
    }
}
