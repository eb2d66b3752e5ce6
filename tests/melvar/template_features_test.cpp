/*
 * Builds feature records of template pages and checks that scans are matched back to the right
 * page and orientation. The helpers draw a random page, run the feature task on it and tilt or
 * move a copy to act as a scan. Single page records are appended to a combined one, which the
 * matching stages search, answering with a candidate index or -1. Candidates come in pairs: page p
 * is 2p when upright and 2p + 1 when turned by 180 degrees, so the order of appending fixes the
 * numbers. Other tests feed hand-made distances, inlier counts and matrices to the ranking and
 * choice rules.
 */
#include "feature_matching.h"
#include "template_features.h"
#include "sheetgen.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

// A grey page with printed-looking content: boxes, text strokes and blobs,
// different for every seed.
cv::Mat template_page_image(int width, int height, unsigned seed)
{
    cv::Mat page(height, width, CV_8U, cv::Scalar(245));
    // A fixed seed draws the same page on each run, so the expected matches stay stable.
    cv::RNG rng(seed);
    for (int i = 0; i < 260; ++i) {
        // The margins leave room for the largest box: on a 1024 wide page p.x ends at 963, and a
        // box of at most 59 columns then ends at column 1021. The ranges need a page wider than 80
        // and taller than 60 pixels.
        const cv::Point p(rng.uniform(20, width - 60), rng.uniform(20, height - 40));
        switch (rng.uniform(0, 3)) {
        case 0:
            cv::rectangle(page, cv::Rect(p, cv::Size(rng.uniform(10, 60), rng.uniform(8, 40))),
                          cv::Scalar(rng.uniform(0, 100)), rng.uniform(1, 4));
            break;
        case 1:
            // Here p is the left end of the baseline, so the letter rises above it, while a box
            // hangs below it and a circle surrounds it.
            cv::putText(page, std::string(1, static_cast<char>('A' + rng.uniform(0, 26))), p,
                        cv::FONT_HERSHEY_SIMPLEX, rng.uniform(0.5, 1.4), cv::Scalar(rng.uniform(0, 80)), 2);
            break;
        default:
            cv::circle(page, p, rng.uniform(4, 14), cv::Scalar(rng.uniform(0, 120)), cv::FILLED);
        }
    }
    return page;
}

// Runs the feature task on one image with the upper-left quarter as answer area, one zero code for
// each region and a single fixed location point. The task's status is dropped unless the caller
// passes result, so a test that depends on success has to ask for it.
template_features build_page(const cv::Mat& image, const std::vector<cv::Rect>& regions = {},
                             const std::vector<cv::Rect>& areas = {}, bool essay = false, int32_t* result = nullptr)
{
    template_features page;
    page.answer_area.x = 0.0;
    page.answer_area.y = 0.0;
    page.answer_area.width = 0.5;
    page.answer_area.height = 0.5;
    // The codes run parallel to the regions, so both lists must have the same length.
    std::vector<int32_t> codes(regions.size(), 0);
    const int32_t r = template_features_task(page, image, 0.25, regions, codes, {cv::Rect(5, 5, 20, 20)}, areas,
                                             essay, nullptr);
    if (result)
        *result = r;
    return page;
}

// Turns the image about its centre and then moves it, keeping its size. The matrix maps source to
// destination, so adding to its last column shifts the turned picture by exactly dx and dy pixels.
cv::Mat shifted(const cv::Mat& image, double angle_deg, double dx, double dy)
{
    cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(image.cols / 2.0f, image.rows / 2.0f), angle_deg, 1.0);
    M.at<double>(0, 2) += dx;
    M.at<double>(1, 2) += dy;
    cv::Mat out;
    // The uncovered corners get the paper's own grey of 245. Another value would draw strong edges
    // there and give keypoints that the template lacks.
    cv::warpAffine(image, out, M, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(245));
    return out;
}

} // namespace

// Two kinds of list are told apart here: those with an upright and a turned entry for a page, and
// those with one entry for a page. Matching relies on the pairs to tell the orientation.
TEST(TemplateFeatures, OnePageRecordHoldsPairedAndPerPageEntries)
{
    const cv::Mat image = template_page_image(1024, 1449, 1);
    const std::vector<cv::Rect> regions = {cv::Rect(0, 0, 300, 300), cv::Rect(700, 1100, 300, 300)};
    const std::vector<cv::Rect> areas = {cv::Rect(0, 0, 40, 40), cv::Rect(980, 600, 43, 40)};
    int32_t result = -1;
    const template_features page = build_page(image, regions, areas, false, &result);
    // The checks below index into the lists, so a failed task has to end the test here.
    ASSERT_EQ(result, 0);

    EXPECT_EQ(page.page_sizes, (std::vector<cv::Size>{cv::Size(1024, 1449)}));
    EXPECT_EQ(page.scaled_sizes, (std::vector<cv::Size>{cv::Size(1024, 1449)}));
    EXPECT_DOUBLE_EQ(page.scale, 1.0);
    EXPECT_FLOAT_EQ(page.aspect_ratio, 1449.0f / 1024.0f);
    // Half of 1024 x 1449 is 512 x 724 after truncation, and the rectangle reaches 100 pixels
    // further each way: 612 x 824. The span is one less in both directions.
    EXPECT_EQ(page.answer_rect, cv::Rect(0, 0, 612, 824));
    EXPECT_EQ(page.span_rect, cv::Rect(0, 0, 611, 823));
    EXPECT_EQ(page.sift_width, 1024);
    EXPECT_EQ(page.sift_height, 1449);
    EXPECT_EQ(page.sift_grid, 4);
    EXPECT_EQ(page.fast_grid, 2);

    for (size_t n : {page.span_hashes.size(), page.corner_hashes.size(), page.answer_hashes.size(),
                     page.page_hashes.size(), page.sift_page_features.size(), page.sift_tile_features.size(),
                     page.sift_tile_rects.size(), page.fast_page_features.size(), page.fast_tile_features.size(),
                     page.fast_tile_rects.size()})
        EXPECT_EQ(n, 2u);
    for (size_t n : {page.page_regions.size(), page.feature_region_sets.size(), page.location_point_sets.size(),
                     page.location_area_sets.size()})
        EXPECT_EQ(n, 1u);

    // A grid of 4 gives 4 x 4 = 16 tiles of 1024 / 4 = 256 by 1449 / 4 = 362 pixels, the remainder
    // being cut. Tile 5 lies in column 1 and row 1, so it starts at (256, 362).
    EXPECT_EQ(page.sift_tile_features[0].size(), 16u);
    EXPECT_EQ(page.sift_tile_rects[1][5], cv::Rect(256, 362, 256, 362));
    // Tiles touching the far edges lose their last column and row.
    EXPECT_EQ(page.fast_tile_rects[0][3], cv::Rect(512, 724, 511, 724));
    // A BRIEF descriptor is 32 bytes and a SIFT descriptor 128 floats, one row for each keypoint,
    // so the column count tells which extractor filled the record.
    EXPECT_EQ(page.fast_page_features[0].descriptors.cols, 32);
    EXPECT_EQ(page.sift_page_features[0].descriptors.cols, 128);
    EXPECT_GT(page.fast_page_features[1].keypoints.size(), 100u);
    EXPECT_EQ(page.page_regions[0].rects[0], cv::Rect(0, 0, 1024, 1449));
    EXPECT_FALSE(page.page_regions[0].features[0].descriptors.empty());

    const region_features& feature_regions = page.feature_region_sets[0];
    EXPECT_EQ(feature_regions.rects, regions);
    EXPECT_EQ(feature_regions.features.size(), 2u);
    // Regions are also kept as fractions of the page, here 700 of 1024 columns, which makes them
    // usable on an image of another size.
    EXPECT_NEAR(feature_regions.relative_rects[1].x, 700.0 / 1024, 1e-12);

    // Location areas grow by 50 and stop short of the last column.
    const region_features& located = page.location_area_sets[0];
    // The first area would start at -50 and is held at 0, while its far edge moves from 40 to 90.
    // The second would end at 980 + 43 + 50 = 1073 and is cut at 1023. Location points, checked
    // below, are not grown.
    EXPECT_EQ(located.rects[0], cv::Rect(0, 0, 90, 90));
    EXPECT_EQ(located.rects[1].x + located.rects[1].width, 1024 - 1);
    EXPECT_EQ(page.location_point_sets[0], (std::vector<cv::Rect>{cv::Rect(5, 5, 20, 20)}));

    // The upright hashes of the page differ from the turned ones.
    EXPECT_NE(page.page_hashes[0].difference_bits, page.page_hashes[1].difference_bits);
}

// Blank pages of several sizes show the size rules on their own and prove that an empty page still
// yields a full record with status 0.
TEST(TemplateFeatures, ScalingSiftWidthAndBlankPages)
{
    struct Case
    {
        const char* name;
        cv::Size size;
        bool essay;
        // The two heights are rounded differently. The scaled height goes to the nearest integer,
        // 700 * 1024 / 500 = 1433.6 giving 1434, while the SIFT height is cut, 990 * 188 / 700 =
        // 265.9 giving 265.
        int sift_width, sift_height, scaled_height;
    };
    // An essay page of 700 columns keeps 700 - 512 = 188 for SIFT. At 500 columns the same
    // subtraction would be negative, so the full width stays.
    const std::vector<Case> cases = {
        {"narrow page keeps its width", cv::Size(700, 990), false, 700, 990, 1448},
        {"essay page gives up 512", cv::Size(700, 990), true, 188, 265, 1448},
        // A narrow essay page keeps a usable width instead of failing.
        {"narrow essay page", cv::Size(500, 700), true, 500, 700, 1434},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t result = -1;
        const template_features page =
            build_page(cv::Mat(c.size, CV_8U, cv::Scalar(255)), {}, {}, c.essay, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(page.sift_width, c.sift_width);
        EXPECT_EQ(page.sift_height, c.sift_height);
        ASSERT_EQ(page.scaled_sizes.size(), 1u);
        EXPECT_EQ(page.scaled_sizes[0], cv::Size(1024, c.scaled_height));
        // A blank page has no features, yet a complete record.
        EXPECT_TRUE(page.fast_page_features[0].keypoints.empty());
        // With no keypoints the descriptor matrix is empty too, which the matching code has to
        // expect.
        EXPECT_TRUE(page.fast_page_features[0].descriptors.empty());
        EXPECT_EQ(page.page_hashes.size(), 2u);
        EXPECT_EQ(page.page_hashes[0].dct_bits.size(), 64u);
        // Even without regions or areas the page adds one empty set, so that the set at index p
        // still belongs to page p after records are combined.
        EXPECT_EQ(page.feature_region_sets.size(), 1u);
        EXPECT_TRUE(page.feature_region_sets[0].rects.empty());
        EXPECT_TRUE(page.location_area_sets[0].rects.empty());
    }
}

TEST(TemplateFeatures, FailedRegionIsReportedAndCombiningAppendsInPageOrder)
{
    int32_t result = 0;
    // The region ends at column 350 on a page 300 wide. The task reports this as -2 instead of
    // cutting the region to fit.
    build_page(cv::Mat(400, 300, CV_8U, cv::Scalar(255)), {cv::Rect(250, 0, 100, 100)}, {}, false, &result);
    EXPECT_EQ(result, -2);

    template_features combined;
    // The pages measure 200 x 300, 300 x 400 and 400 x 500, so a value taken from the wrong page
    // shows up in the checks.
    for (int p = 0; p < 3; ++p)
        append_template_features(combined, build_page(cv::Mat(300 + 100 * p, 200 + 100 * p, CV_8U,
                                                              cv::Scalar(255))));
    EXPECT_EQ(combined.page_hashes.size(), 6u);
    EXPECT_EQ(combined.fast_tile_rects.size(), 6u);
    EXPECT_EQ(combined.page_sizes.size(), 3u);
    EXPECT_EQ(combined.page_sizes[2], cv::Size(400, 500));
    // Lists grow with each append, but single values are those of the last page: scale 1024 / 400
    // = 2.56 and a scaled height of 500 * 2.56 = 1280.
    EXPECT_DOUBLE_EQ(combined.scale, 1024.0 / 400);
    EXPECT_FLOAT_EQ(combined.aspect_ratio, 1280.0f / 1024.0f);
    EXPECT_DOUBLE_EQ(combined.answer_area.width, 0.5);
}

// Each stage gets the same scan of the second page, so the answer is 2 throughout, or 3 once the
// scan is turned upside down.
TEST(FeatureMatching, StagesFindThePageAndItsOrientation)
{
    const cv::Mat first = template_page_image(1024, 1400, 21);
    const cv::Mat second = template_page_image(1024, 1400, 22);
    template_features combined;
    // The order matters: the first page becomes candidates 0 and 1, the second 2 and 3.
    append_template_features(combined, build_page(first));
    append_template_features(combined, build_page(second));

    const cv::Mat scan = shifted(second, 1.5, 12, -8);
    cv::Mat turned_scan;
    cv::rotate(scan, turned_scan, cv::ROTATE_180);

    EXPECT_EQ(match_fast_tiles(combined, scan), 2);
    EXPECT_EQ(match_fast_tiles(combined, turned_scan), 3);

    features_fast scanned;
    create_fast_detector()->detect(scan, scanned.keypoints);
    // The extractor removes keypoints too close to the border from the list it is given, so
    // keypoint i and descriptor row i still belong together afterwards.
    create_brief_extractor()->compute(scan, scanned.keypoints, scanned.descriptors);
    EXPECT_EQ(match_fast_page(combined, scanned, scan.cols, scan.rows), 2);

    cv::Mat sift_scan;
    // The SIFT stages compare at the size stored in the record, so a scan must be brought to it
    // first.
    cv::resize(scan, sift_scan, cv::Size(combined.sift_width, combined.sift_height), 0, 0, cv::INTER_AREA);
    EXPECT_EQ(match_sift_tiles(combined, sift_scan), 2);
    features_fast sift_features;
    create_sift_detector()->detectAndCompute(sift_scan, cv::noArray(), sift_features.keypoints,
                                             sift_features.descriptors);
    EXPECT_EQ(match_sift_page(combined, sift_features, sift_scan.cols, sift_scan.rows), 2);

    // A sheet without keypoints matches nothing.
    const cv::Mat blank(1400, 1024, CV_8U, cv::Scalar(255));
    // The descriptors are never computed here, so the page stage gets an empty matrix along with
    // an empty keypoint list.
    features_fast nothing;
    create_fast_detector()->detect(blank, nothing.keypoints);
    EXPECT_EQ(match_fast_page(combined, nothing, blank.cols, blank.rows), -1);
    EXPECT_EQ(match_fast_tiles(combined, blank), -1);
}

// The comparison ranks pairs by first distance over second, smallest first. std::sort requires a
// strict ordering: equal ratios must give false both ways, and entries with one match need a fixed
// place at the end.
TEST(FeatureMatching, RatioOrderingIsStrictAndLeavesPairsAlone)
{
    auto pair = [](float d1, float d2) { return knn_pair{cv::DMatch(0, 0, d1), cv::DMatch(0, 1, d2)}; };
    const knn_pair single = {cv::DMatch(0, 0, 1.0f)};

    EXPECT_TRUE(match_ratio_less(pair(1, 4), pair(1, 2)));
    EXPECT_FALSE(match_ratio_less(pair(1, 2), pair(1, 4)));
    EXPECT_FALSE(match_ratio_less(pair(1, 2), pair(2, 4))); // equal ratios
    EXPECT_FALSE(match_ratio_less(pair(1, 2), pair(1, 2))); // irreflexive
    EXPECT_TRUE(match_ratio_less(pair(5, 6), single));      // pairs of two first
    EXPECT_FALSE(match_ratio_less(single, pair(5, 6)));
    EXPECT_FALSE(match_ratio_less(single, single));

    // A zero second distance counts as 0.001.
    std::vector<knn_pair> pairs = {pair(0.0005f, 0.0f), pair(1, 1.5f), single, pair(1, 4), pair(0, 0)};
    // A copy is needed because sorting moves the pair from index 1 to index 3.
    const knn_pair before = pairs[1];
    sort_knn_pairs(pairs);
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_FLOAT_EQ(pairs[0][0].distance, 0.0f);       // ratio 0
    EXPECT_FLOAT_EQ(pairs[1][1].distance, 4.0f);       // ratio 0.25
    EXPECT_FLOAT_EQ(pairs[2][0].distance, 0.0005f);    // ratio 0.5 with 0.001
    // The replacement is written into the pair itself, so code that reads the distances after
    // sorting sees 0.001 and can divide by it.
    EXPECT_FLOAT_EQ(pairs[2][1].distance, 0.001f);
    EXPECT_EQ(pairs[3][1].distance, before[1].distance); // ratio 0.667, untouched
    EXPECT_EQ(pairs[4].size(), 1u);

    // Many random pairs: sorting must not misbehave and must end ordered.
    cv::RNG rng(3);
    std::vector<knn_pair> many;
    // Every seventh entry has a single match, which mixes both kinds through the whole list.
    for (int i = 0; i < 2000; ++i)
        many.push_back(i % 7 == 0 ? single : pair(rng.uniform(0.f, 1.f), rng.uniform(0.f, 1.f)));
    sort_knn_pairs(many);
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end(), match_ratio_less));
}

// Fewer than three matches give no point pairs at all, three being the least that fixes an affine
// model.
TEST(FeatureMatching, PointPairsNeedThreeRetainedMatches)
{
    features_fast templ;
    templ.descriptors = cv::Mat::zeros(5, 4, CV_32F);
    // Each row has one non-zero value, so rows lie far apart. Row 0 is at distance 0 from its own
    // copy and about 224 from its nearest neighbour, row 1, which leaves no doubt about the right
    // match.
    for (int i = 0; i < 5; ++i) {
        templ.descriptors.at<float>(i, i % 4) = 100.0f * (i + 1);
        templ.keypoints.emplace_back(cv::Point2f(10.0f * i, 20.0f * i), 7.0f);
    }
    for (int count : {2, 3}) {
        SCOPED_TRACE(count);
        features_fast scanned;
        scanned.descriptors = templ.descriptors.rowRange(0, count).clone();
        for (int i = 0; i < count; ++i)
            scanned.keypoints.emplace_back(cv::Point2f(1.0f * i, 2.0f * i), 7.0f);
        std::vector<cv::Point2f> tp, sp;
        // The two offsets move points from a cut-out back to page coordinates. Keypoint 2 becomes
        // (20 + 100, 40 + 200) = (120, 240) on the template and (2 - 1, 4 - 2) = (1, 2) on the
        // scan.
        match_feature_points(templ, scanned, tp, sp, cv::Point(100, 200), cv::Point(-1, -2));
        ASSERT_EQ(tp.size(), count == 3 ? 3u : 0u);
        ASSERT_EQ(sp.size(), tp.size());
        for (size_t i = 0; i < tp.size(); ++i) {
            // Matches come in ratio order; each pair still names one keypoint.
            const int t = static_cast<int>((tp[i].x - 100.0f) / 10.0f + 0.5f);
            EXPECT_FLOAT_EQ(tp[i].y, 200.0f + 20.0f * t);
            EXPECT_FLOAT_EQ(sp[i].x, -1.0f + 1.0f * t);
            EXPECT_FLOAT_EQ(sp[i].y, -2.0f + 2.0f * t);
        }
    }
}

TEST(FeatureMatching, CandidateChoiceRules)
{
    auto result = [](int inliers, bool plausible, std::array<int, 4> q) {
        candidate_result r;
        r.inliers = inliers;
        r.plausible = plausible;
        std::copy(q.begin(), q.end(), r.quadrants);
        return r;
    };
    // A default result stands for a candidate that did not match. It keeps the positions right,
    // since the index in the list is the answer.
    const candidate_result none;
    struct Case
    {
        const char* name;
        std::vector<candidate_result> results;
        int by_quadrants;  // floors 100 / 200
        int by_inliers;
    };
    // Indexes 0 and 1 are the first page and have the higher floor of 200, so 180 inliers fail
    // there while 120 pass for index 2. The inlier rule ignores the quadrants, yet it too turns
    // down a first page with 40 and then takes another page with only 10.
    const std::vector<Case> cases = {
        {"second page, three quadrants", {none, none, result(120, true, {40, 40, 40, 0})}, 2, 2},
        {"second page, two quadrants", {none, none, result(120, true, {60, 60, 0, 0})}, -1, 2},
        {"below the inlier floor", {none, none, result(99, true, {33, 33, 33, 0})}, -1, 2},
        {"implausible", {none, none, result(500, false, {100, 100, 100, 200})}, -1, -1},
        {"first page needs more", {result(180, true, {60, 60, 60, 0}), none}, -1, 0},
        {"first page above its floor", {none, result(201, true, {60, 60, 81, 0})}, 1, 1},
        {"tie: smaller index wins",
         {none, none, result(150, true, {50, 50, 50, 0}), result(150, true, {50, 50, 50, 0})}, 2, 2},
        {"first page weak, another plausible", {none, result(40, true, {10, 10, 20, 0}), result(10, true, {})}, -1,
         2},
        {"first page weak and alone", {none, result(40, true, {10, 10, 20, 0}), none}, -1, -1},
        {"nothing", {}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_candidate_by_quadrants(c.results, 100, 200), c.by_quadrants);
        EXPECT_EQ(choose_candidate_by_inliers(c.results), c.by_inliers);
    }
}

TEST(FeatureMatching, AffinePlausibility)
{
    struct Case
    {
        const char* name;
        cv::Mat M;
        bool expected;
    };
    // On a 1000 x 1000 page a fifth is 200 pixels and the limit is strict: 199 passes and 200
    // fails. A half turn is refused because turned pages are candidates of their own. An empty
    // matrix means that no model was found.
    const std::vector<Case> cases = {
        {"identity", (cv::Mat_<double>(2, 3) << 1, 0, 0, 0, 1, 0), true},
        {"shift within a fifth", (cv::Mat_<double>(2, 3) << 1, 0, 199, 0, 1, -199), true},
        {"shift of a fifth", (cv::Mat_<double>(2, 3) << 1, 0, 200, 0, 1, 0), false},
        {"scale 0.85", (cv::Mat_<double>(2, 3) << 0.85, 0, 0, 0, 1, 0), false},
        {"turned over", (cv::Mat_<double>(2, 3) << -1, 0, 0, 0, -1, 0), false},
        {"no model", cv::Mat(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(affine_matrix_plausible(c.M, 1000, 1000), c.expected);
    }
}

TEST(FeatureMatching, GeneratedSheetIsMatchedToItsTemplatePage)
{
    sheetgen::sheet_options first_options;
    first_options.dpi = 100;
    const sheetgen::template_sheet first = sheetgen::make_template(first_options);
    sheetgen::sheet_options second_options = first_options;
    second_options.page = 2;
    // The second page carries on the question numbers of the first, so the two sheets differ in
    // their printed content.
    second_options.first_question = first.questions.next_question;
    const sheetgen::template_sheet second = sheetgen::make_template(second_options);

    template_features combined;
    for (const sheetgen::template_sheet* sheet : {&first, &second}) {
        template_features page;
        // A failed page must not be appended, because it would leave gaps and shift the numbers of
        // later candidates.
        ASSERT_EQ(template_features_task(page, sheet->image, 0.25, {}, {}, {}, {}, false, nullptr), 0);
        append_template_features(combined, page);
    }

    struct Case
    {
        const sheetgen::template_sheet* sheet;
        bool upside_down;
        int candidate;
    };
    for (const Case& c : std::vector<Case>{{&second, true, 3}, {&first, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "candidate " << c.candidate);
        sheetgen::scan_options scan;
        // The scan has a higher resolution than the template, a tilt of one degree and an offset
        // of 2 mm, about 12 pixels at 150 dpi.
        scan.dpi = 150;
        scan.rotation_degrees = 1.0;
        scan.shift_x_mm = 2.0;
        scan.upside_down = c.upside_down;
        const sheetgen::scan_copy copy =
            sheetgen::make_scan(*c.sheet, sheetgen::random_answers(*c.sheet, 5), scan, 5);
        cv::Mat scaled;
        // The scan is brought to the 1024 columns that template pages are scaled to, with its
        // height in proportion, so both sides describe features at the same scale.
        const int height = static_cast<int>(copy.image.rows * 1024.0 / copy.image.cols);
        cv::resize(copy.image, scaled, cv::Size(1024, height), 0, 0, cv::INTER_AREA);
        features_fast scanned;
        create_fast_detector()->detect(scaled, scanned.keypoints);
        create_brief_extractor()->compute(scaled, scanned.keypoints, scanned.descriptors);
        const int by_page = match_fast_page(combined, scanned, scaled.cols, scaled.rows);
        const int by_tiles = match_fast_tiles(combined, scaled);
        // Either stage may pass a sheet on to the next one; neither names a wrong candidate.
        EXPECT_TRUE(by_page == c.candidate || by_page == -1) << by_page;
        EXPECT_TRUE(by_tiles == c.candidate || by_tiles == -1) << by_tiles;
        // The two checks above also accept -1, so this one makes sure that at least one stage
        // really finds the page.
        EXPECT_TRUE(by_page == c.candidate || by_tiles == c.candidate);
    }
}
