/*
 * Draws Code 128 symbols, alone on white or as the sticker of a generated sheet, and checks that
 * the readers return exactly the drawn text, or nothing where no symbol is present. The crop tests
 * go through readBarcodes, while the sweep and stripe tests call the helpers directly with known
 * inputs. The last test runs whole scans through read_barcode_box, which leaves its text in the
 * paper_result bound to the reading state. There a blank result is tolerated on some papers, but a
 * wrong text on none.
 */
#include "box_readers.h"
#include "opencv_util.h"
#include "template_layout.h"

#include "sheetgen.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>

namespace {

// A crop like the one paper reading cuts: the symbol with white margins.
cv::Mat crop_with(const std::string& text, int module_px = 3, int bar_height = 90)
{
    const cv::Mat code = sheetgen::code128_image(text, module_px, bar_height);
    // The 80 extra pixels leave 40 on each side. At 3 pixels a module that is 13 modules of white,
    // above the 10 that Code 128 asks for as a quiet zone.
    cv::Mat crop(code.rows + 80, code.cols + 80, CV_8UC1, cv::Scalar(255));
    code.copyTo(crop(cv::Rect(40, 40, code.cols, code.rows)));
    return crop;
}

TEST(ReadBarcodes, DecodesGeneratedCode128Crops)
{
    struct crop_case {
        const char* name;
        // Each image is built only when its case runs, by a lambda that holds `text` by reference,
        // so `text` must outlive the table.
        std::function<cv::Mat()> make;
    };
    const std::string text = "2026041712";
    const std::vector<crop_case> cases = {
        {"clean", [&] { return crop_with(text); }},
        {"colour",
         [&] {
             cv::Mat colour;
             cv::cvtColor(crop_with(text), colour, cv::COLOR_GRAY2BGR);
             return colour;
         }},
        {"thin modules", [&] { return crop_with(text, 2, 60); }},
        {"faint print",
         [&] {
             cv::Mat faint;
             // Black becomes 0 * 50 / 255 + 150 = 150 and white becomes 200, so the bars keep only
             // 50 grey levels of contrast.
             crop_with(text).convertTo(faint, CV_8UC1, 50.0 / 255.0, 150);
             return faint;
         }},
        {"blurred and noisy",
         [&] {
             cv::Mat crop = crop_with(text);
             cv::GaussianBlur(crop, crop, cv::Size(0, 0), 1.2);
             // The noise is signed so that it darkens as well as lightens. Its type differs from
             // the crop's, so cv::add must be told the output type; it then saturates to 0..255.
             cv::Mat noise(crop.size(), CV_8SC1);
             cv::randn(noise, 0, 12);
             cv::add(crop, noise, crop, cv::noArray(), CV_8UC1);
             return crop;
         }},
    };
    for (const crop_case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat crop = c.make();
        // A deep copy is needed: plain assignment of a cv::Mat shares its pixels, and the
        // comparison below would then hold whatever the reader wrote.
        const cv::Mat before = crop.clone();
        // The whole vector is compared, so a symbol reported twice fails as surely as one not
        // read.
        EXPECT_EQ(std::vector<std::string>{text}, readBarcodes(crop));
        EXPECT_EQ(0, cv::norm(before, crop, cv::NORM_INF));  // the crop is not changed
    }
}

TEST(ReadBarcodes, ReturnsEverySymbolAndNothingForEmptyCrops)
{
    const cv::Mat a = crop_with("111222", 3, 70);
    const cv::Mat b = crop_with("ABC-987", 3, 70);
    // As wide as the wider crop and as high as both together; beside the narrower one the canvas
    // stays white.
    cv::Mat both(a.rows + b.rows, std::max(a.cols, b.cols), CV_8UC1, cv::Scalar(255));
    a.copyTo(both(cv::Rect(0, 0, a.cols, a.rows)));
    b.copyTo(both(cv::Rect(0, a.rows, b.cols, b.rows)));
    std::vector<std::string> texts = readBarcodes(both);
    // Sorting makes the check independent of which symbol is reported first.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ((std::vector<std::string>{"111222", "ABC-987"}), texts);

    EXPECT_TRUE(readBarcodes(cv::Mat()).empty());
    EXPECT_TRUE(readBarcodes(cv::Mat(100, 300, CV_8UC1, cv::Scalar(255))).empty());
}

TEST(ReadBarcodes, ReadsTheStickerOfAScannedSheet)
{
    sheetgen::sheet_options options;
    options.dpi = 150;
    // Sheet and scan both use 150 dpi, because the box's rectangle is applied to the scanned
    // pixels below without any conversion.
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    sheetgen::sheet_answers answers = sheetgen::random_answers(sheet, 3);
    answers.bar_code = "8805123457";
    sheetgen::scan_options scan;
    scan.dpi = 150;
    scan.jpeg_quality = 40;
    scan.noise_sigma = 3;
    const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, answers, scan, 3);
    const auto box = std::find_if(sheet.page.boxes.begin(), sheet.page.boxes.end(),
                                  [](const template_box& b) { return b.type == "barCode"; });
    // Must stop the test here: the iterator is dereferenced next, which is undefined at the end of
    // the list.
    ASSERT_NE(sheet.page.boxes.end(), box);
    // Grown by 40 pixels to the left and top and by 80 in width and height.
    const cv::Rect area =
        cv::Rect(box->rect.left - 40, box->rect.top - 40, box->rect.width() + 80, box->rect.height() + 80) &
        cv::Rect(0, 0, copy.image.cols, copy.image.rows);
    EXPECT_EQ(std::vector<std::string>{"8805123457"}, readBarcodes(copy.image(area)));
}

TEST(BarcodeThresholdSweep, AlternatesAroundTheIsodataLevel)
{
    struct sweep_case {
        int t0;
        std::vector<int> thresholds;
    };
    // The step below 35 would be 25, outside the range 35..225, so from there the list only
    // climbs.
    std::vector<int> from45 = {45, 55, 35};
    for (int t = 65; t <= 225; t += 10)
        from45.push_back(t);
    // The mirror case: after 225 the upper side is used up and the list only descends, from 185 to
    // 35.
    std::vector<int> from205 = {205, 215, 195, 225};
    for (int t = 185; t >= 35; t -= 10)
        from205.push_back(t);
    // Thresholds step by 10 to alternate sides, upper first, and stay within 35..225; starts of 30
    // and 230 lie outside and give none. The run from 100 ends at 170, where the next lower step
    // would be 30, whereas those from 45 and 205 carry on along one side.
    const std::vector<sweep_case> cases = {
        {100, {100, 110, 90, 120, 80, 130, 70, 140, 60, 150, 50, 160, 40, 170}},
        {45, from45},
        {205, from205},
        {30, {}},
        {230, {}},
        {125, {125, 135, 115, 145, 105, 155, 95, 165, 85, 175, 75, 185, 65, 195, 55, 205, 45, 215, 35, 225}},
    };
    for (const sweep_case& c : cases) {
        SCOPED_TRACE(c.t0);
        EXPECT_EQ(c.thresholds, barcodeThresholdSweep(c.t0));
    }
    // Checks the lists built by the loops above: 3 + 17 values from 45 and 4 + 16 from 205.
    EXPECT_EQ(20u, from45.size());
    EXPECT_EQ(20u, from205.size());
}

TEST(ReadBarcodes, FallsBackToTheThresholdSweep)
{
    // Faint bars (15 grey levels) under noise: neither the crop nor its
    // stretch decodes (a black and a white corner leave nothing to stretch),
    // one of the binarised masks does.
    cv::Mat crop;
    // Bars end up at 128 and paper at 143, before noise with a standard deviation of 6 is added.
    crop_with("4711", 2, 90).convertTo(crop, CV_8UC1, 15.0 / 255.0, 128);
    cv::Mat noise(crop.size(), CV_8SC1);
    // A fixed state gives the same noise on each run; whether the plain attempts fail depends on
    // it.
    cv::theRNG().state = 1;
    cv::randn(noise, 0, 6);
    cv::add(crop, noise, crop, cv::noArray(), CV_8UC1);
    // Both patches lie within the 40-pixel margin, so no bar is touched.
    crop(cv::Rect(0, 0, 3, 3)).setTo(0);
    crop(cv::Rect(3, 0, 3, 3)).setTo(255);

    // These two must hold first: if either attempt decoded the crop, the final check could pass
    // without the sweep being needed.
    ASSERT_TRUE(scanBarcodesWithOpening(crop, BARCODE_SYMBOLOGY_CODE128).empty());
    ASSERT_TRUE(scanBarcodesWithOpening(adaptiveScale(crop), BARCODE_SYMBOLOGY_CODE128).empty());
    EXPECT_EQ(std::vector<std::string>{"4711"}, readBarcodes(crop));
}

TEST(StripeBarcodeMargins, PaintsOnlyCropsThatShowABarCode)
{
    struct stripe_case {
        const char* name;
        cv::Mat crop;
        int result;
    };
    // Six bars, 4 pixels wide and 12 apart, tall enough at 90 pixels that their number is what
    // rules them out.
    cv::Mat few_bars(200, 300, CV_8UC1, cv::Scalar(255));
    for (int i = 0; i < 6; ++i)
        few_bars(cv::Rect(40 + i * 12, 40, 4, 90)).setTo(0);
    const std::vector<stripe_case> cases = {
        {"empty", cv::Mat(), -1},
        {"blank", cv::Mat(200, 300, CV_8UC1, cv::Scalar(255)), -1},
        {"fewer than ten bars", few_bars, -1},
    };
    for (const stripe_case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat crop = c.crop.clone();
        // For the empty case `cols` is 0, so the second argument is -80 and the call must still
        // answer -1.
        EXPECT_EQ(c.result, stripeBarcodeMargins(crop, crop.cols - 80, 40));
        if (!crop.empty()) {
            EXPECT_EQ(0, cv::norm(c.crop, crop, cv::NORM_INF));
        }
    }

    // A readable crop gets its stripes and still reads.
    cv::Mat crop = crop_with("20260417", 3, 90);
    const cv::Mat before = crop.clone();
    ASSERT_EQ(0, stripeBarcodeMargins(crop, crop.cols - 80, 40));
    // The count can rise only if pixels that were 0 became non-zero, which shows that the stripes
    // were painted over dark pixels.
    EXPECT_GT(cv::countNonZero(crop), cv::countNonZero(before));
    EXPECT_EQ(std::vector<std::string>{"20260417"}, readBarcodes(crop));

    // Bars lying on their side are shorter than the minimum bar height.
    cv::Mat lying;
    // Turned from the unpainted copy, so the stripes play no part in the result.
    cv::rotate(before, lying, cv::ROTATE_90_COUNTERCLOCKWISE);
    EXPECT_EQ(-1, stripeBarcodeMargins(lying, lying.cols - 80, 40));
}

}  // namespace

TEST(BarcodeBox, CoarseDitheredCopiesAreReadOrLeftBlankAndAnEmptyLabelIsBlank)
{
    // 150-dpi copies of a copy, softened and dithered to 1 bit: the sticker
    // is read on the softened, upscaled and stretched area when the plain
    // attempts fail, and a text is never one the sticker does not carry.
    sheetgen::sheet_options options;
    options.dpi = 150;
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    const auto box = std::find_if(sheet.page.boxes.begin(), sheet.page.boxes.end(),
                                  [](const template_box& b) { return b.type == "barCode"; });
    ASSERT_NE(sheet.page.boxes.end(), box);
    const cv::Rect rect(box->rect.left, box->rect.top, box->rect.width(), box->rect.height());
    template_layout layout;
    int read = 0;
    const int papers = 6;
    for (int k = 0; k < papers; ++k) {
        SCOPED_TRACE(k);
        const sheetgen::sheet_answers answers = sheetgen::random_answers(sheet, 3 + 5 * k);
        sheetgen::scan_options scan;
        scan.dpi = 150;
        // The remainders mix the settings: paper 5 gets quality 40, blur 1.6, paper grey 205 and
        // print black 90.
        scan.jpeg_quality = 30 + (k % 4) * 10;
        scan.noise_sigma = 3;
        scan.blur_sigma = 1.4 + 0.2 * (k % 4);
        scan.paper_grey = 195 + (k % 3) * 5;
        scan.paper_mottle = 10;
        scan.print_black = 60 + (k % 2) * 30;
        scan.dither = true;
        sheetgen::scan_copy copy = sheetgen::make_scan(sheet, answers, scan, 3 + 5 * k);
        // A new result for each paper, so a text read earlier cannot pass for this one's.
        paper_result result;
        paper_reading_state state(result, layout);
        read_barcode_box(state, copy.image, rect);
        if (!result.bar_code.empty()) {
            EXPECT_EQ(result.bar_code, answers.bar_code);
            ++read;
        }
    }
    // At least 3 of the 6 must be read; without this floor a reader that left each paper blank
    // would pass.
    EXPECT_GE(read, papers / 2);

    // No sticker: the label's frame and caption hold no bar code.
    sheetgen::sheet_answers none = sheetgen::random_answers(sheet, 4);
    none.bar_code.clear();
    sheetgen::scan_options scan;
    scan.dpi = 150;
    scan.paper_grey = 200;
    scan.blur_sigma = 1.0;
    sheetgen::scan_copy copy = sheetgen::make_scan(sheet, none, scan, 4);
    paper_result result;
    paper_reading_state state(result, layout);
    read_barcode_box(state, copy.image, rect);
    EXPECT_TRUE(result.bar_code.empty());
}
