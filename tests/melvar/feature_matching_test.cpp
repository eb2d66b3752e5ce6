// Building blocks of the feature matching stages: the knn ordering, the
// tile point matcher, the candidate matrix test and the two choice rules.
#include "feature_matching.h"
#include "sheetgen.h"
#include "template_features.h"

#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Both matches belong to query 0 and point at train rows 0 and 1; only the two distances differ
// between calls.
std::vector<cv::DMatch> knn_pair(float first, float second)
{
    return {cv::DMatch(0, 0, first), cv::DMatch(0, 1, second)};
}

// By default every quadrant holds one inlier, so the quadrant rule is met and a case fails only
// for the reason it names. Cases about quadrants pass their own counts.
candidate_result result(int inliers, bool plausible, std::array<int, 4> quadrants = {{1, 1, 1, 1}})
{
    candidate_result r;
    r.inliers = inliers;
    r.plausible = plausible;
    r.quadrants = quadrants;
    return r;
}

// Arguments run row by row: a, b, tx is the first row of the 2 x 3 matrix and c, d, ty the second.
cv::Mat affine(double a, double b, double tx, double c, double d, double ty)
{
    return (cv::Mat_<double>(2, 3) << a, b, tx, c, d, ty);
}

}  // namespace

TEST(MatchOrdering, StrictWeakOrderingByRatio)
{
    // Ratios are first distance over second. Sorted, the list must run 0, 0.1, 0.5, 0.75, then the
    // single match and the empty entry in the order they have here.
    std::vector<std::vector<cv::DMatch>> pairs = {
        knn_pair(3.0f, 4.0f),      // 0.75
        {cv::DMatch(0, 0, 1.0f)},  // one match only: sorts last
        knn_pair(1.0f, 10.0f),     // 0.1
        {},                        // no match: sorts last
        knn_pair(0.0f, 0.0f),      // second distance 0 -> 0.001: ratio 0
        knn_pair(5.0f, 10.0f),     // 0.5
    };
    // Irreflexive, and pairs that are not pairs of two are equivalent to
    // each other but after every real pair (never "equivalent to all").
    for (const auto& p : pairs)
        EXPECT_FALSE(match_ratio_less(p, p));
    EXPECT_TRUE(match_ratio_less(pairs[0], pairs[1]));
    EXPECT_FALSE(match_ratio_less(pairs[1], pairs[0]));
    EXPECT_FALSE(match_ratio_less(pairs[1], pairs[3]));
    EXPECT_FALSE(match_ratio_less(pairs[3], pairs[1]));

    // Besides sorting, this replaces a second distance of 0 with MATCH_ZERO_DISTANCE. Without
    // that, 0 / 0 would be NaN, which compares false with everything and has no place in a sort
    // order.
    prepare_knn_pairs(pairs);
    EXPECT_FLOAT_EQ(pairs[0][1].distance, MATCH_ZERO_DISTANCE);
    EXPECT_FLOAT_EQ(pairs[1][0].distance, 1.0f);
    EXPECT_FLOAT_EQ(pairs[2][0].distance, 5.0f);
    EXPECT_FLOAT_EQ(pairs[3][0].distance, 3.0f);
    EXPECT_EQ(pairs[4].size(), 1u);  // stable: knn order among the others
    EXPECT_TRUE(pairs[5].empty());
    EXPECT_TRUE(std::is_sorted(pairs.begin(), pairs.end(), match_ratio_less));
}

TEST(MatchFeaturePoints, NeedsThreeRetainedMatchesAndMovesByOffsets)
{
    features_fast templ;
    cv::Mat descriptors(6, 4, CV_32F);
    // Rows differ by 100 in all four columns, so a copied row finds itself at distance 0 and its
    // next neighbour at sqrt(4 * 100^2) = 200. Every match therefore passes the ratio test, and
    // only the number of rows decides the outcome.
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 4; ++c)
            descriptors.at<float>(r, c) = float(r * 100 + c * 7 % 5);
        templ.keypoints.emplace_back(cv::Point2f(float(10 * r), float(5 * r)), 3.0f);
    }
    templ.descriptors = descriptors;

    struct Case {
        const char* name;
        int matching_rows;
        size_t pairs;
    };
    const std::vector<Case> cases = {{"two matches add nothing", 2, 0}, {"three matches add three", 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        features_fast scanned;
        scanned.descriptors = descriptors.rowRange(0, c.matching_rows).clone();
        for (int r = 0; r < c.matching_rows; ++r)
            scanned.keypoints.emplace_back(cv::Point2f(float(r), float(2 * r)), 3.0f);
        std::vector<cv::Point2f> template_points, scanned_points;
        // The first offset moves the template points, the second the scanned ones. For row 2 the
        // template point (20, 10) becomes (120, 210) and the scanned point (2, 4) becomes (9, 13).
        match_feature_points(templ, scanned, template_points, scanned_points, cv::Point(100, 200), cv::Point(7, 9));
        ASSERT_EQ(template_points.size(), c.pairs);
        ASSERT_EQ(scanned_points.size(), c.pairs);
        for (size_t i = 0; i < c.pairs; ++i) {
            EXPECT_EQ(template_points[i], cv::Point2f(100.0f + 10 * i, 200.0f + 5 * i));
            EXPECT_EQ(scanned_points[i], cv::Point2f(7.0f + i, 9.0f + 2 * i));
        }
    }

    // With no keypoints or descriptors on one side, whichever it is, the call has to come back
    // without adding template points.
    features_fast empty;
    std::vector<cv::Point2f> t, s;
    match_feature_points(templ, empty, t, s, cv::Point(), cv::Point());
    match_feature_points(empty, templ, t, s, cv::Point(), cv::Point());
    EXPECT_TRUE(t.empty());
}

TEST(CandidateMatrix, PlausibleLimitsAreExclusive)
{
    struct Case {
        const char* name;
        cv::Mat m;
        bool plausible;
    };
    // Each shift is measured against its own side: 0.2 * 1024 = 204.8 across and 0.2 * 1448 =
    // 289.6 down. The shift of -288.6 is still in, while one of exactly 204.8 is out.
    const int w = 1024, h = 1448;
    const std::vector<Case> cases = {
        {"identity", affine(1, 0, 0, 0, 1, 0), true},
        {"small shift and rotation", affine(0.999, -0.05, 30, 0.05, 0.999, -40), true},
        {"scale 1.15 is out", affine(1.15, 0, 0, 0, 1, 0), false},
        {"scale 0.85 is out", affine(1, 0, 0, 0, 0.85, 0), false},
        {"scale 0.86 is in", affine(0.86, 0, 0, 0, 0.86, 0), true},
        {"shear 0.5 is out", affine(1, 0.5, 0, 0, 1, 0), false},
        {"shift 0.2 w is out", affine(1, 0, 0.2 * w, 0, 1, 0), false},
        {"shift just under 0.2 h is in", affine(1, 0, 0, 0, 1, -0.2 * h + 1), true},
        {"turned page (no model)", affine(-1, 0, w, 0, -1, h), false},
        {"empty", cv::Mat(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(candidate_matrix_plausible(c.m, w, h), c.plausible);
    }
}

// The winner is picked first, as the plausible candidate with the most inliers, and only then held
// against the floors and the quadrant rule. Candidates 0 and 1 are the first page and must exceed
// first_page_floor; from index 2 on, reaching floor is enough. The result is an index into the
// list, or -1.
TEST(CandidateChoice, RuleA)
{
    struct Case {
        const char* name;
        std::vector<candidate_result> results;
        int floor;
        int first_page_floor;
        int expected;
    };
    // A quadrant counts as soon as it holds an inlier, so these arrays have three and two filled
    // ones.
    const std::array<int, 4> three{{5, 0, 5, 5}};
    const std::array<int, 4> two{{5, 0, 0, 5}};
    const std::vector<Case> cases = {
        {"second page, 120 inliers in three quadrants",
         {result(0, false), result(0, false), result(120, true, three)},
         100,
         200,
         2},
        {"second page, only two quadrants", {result(0, false), result(0, false), result(120, true, two)}, 100, 200, -1},
        {"below the inlier floor", {result(0, false), result(0, false), result(99, true)}, 100, 200, -1},
        {"at the inlier floor", {result(0, false), result(0, false), result(100, true)}, 100, 200, 2},
        {"not plausible", {result(0, false), result(0, false), result(500, false)}, 100, 200, -1},
        {"first page needs more than its floor", {result(200, true), result(10, false)}, 100, 200, -1},
        {"first page above its floor", {result(201, true), result(10, false)}, 100, 200, 0},
        {"stage 1.2 floor", {result(10, false), result(151, true)}, 100, 150, 1},
        {"most inliers wins",
         {result(300, true), result(10, false), result(320, true), result(310, true)},
         100,
         200,
         2},
        {"tie: smaller index wins",
         {result(0, false), result(0, false), result(150, true), result(150, true)},
         100,
         200,
         2},
        {"first page best but under its floor: no fallback",
         {result(190, true), result(0, false), result(150, true)},
         100,
         200,
         -1},
        {"no candidates", {}, 100, 200, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_candidate_rule_a(c.results, c.floor, c.first_page_floor), c.expected);
    }

    // A page printed in its upper half only (a written-answer page with an
    // empty answer box below) needs its inliers in the two quadrants it has;
    // every other page still needs three, and none fewer than two.
    const std::array<int, 4> upper{{150, 170, 0, 0}};
    // Candidate 2 leads with 330 inliers, all in the upper two quadrants. It fails the usual
    // demand for three and passes once its own entry in the list asks for two.
    const std::vector<candidate_result> alike = {result(210, true, upper), result(4, false), result(330, true, upper),
                                                 result(7, true)};
    EXPECT_EQ(choose_candidate_rule_a(alike, 100, 200), -1);
    EXPECT_EQ(choose_candidate_rule_a(alike, 100, 200, {3, 3, 2, 2}), 2);
    // One filled quadrant is below even the lowered demand of two, so 330 inliers do not help.
    EXPECT_EQ(choose_candidate_rule_a({result(0, false), result(0, false), result(330, true, {{330, 0, 0, 0}})}, 100,
                                      200, {3, 3, 2}),
              -1);
}

TEST(CandidateChoice, PrintedQuadrantsOfATemplatePage)
{
    struct Case {
        const char* name;
        std::vector<cv::Point2f> points;
        int expected;
    };
    // Lays the points of a cluster in rows of ten, one pixel apart. Fifty points cover only 10 x 5
    // pixels, so each cluster stays inside a single quadrant.
    auto many = [](std::vector<cv::Point2f> corners, int each) {
        std::vector<cv::Point2f> points;
        for (const cv::Point2f& c : corners)
            for (int i = 0; i < each; ++i)
                points.push_back(c + cv::Point2f(float(i % 10), float(i / 10)));
        return points;
    };
    std::vector<cv::Point2f> upper_with_frame_corners = many({{100, 100}, {900, 100}}, 50);
    // One point in each lower quadrant against fifty in each upper one: stray keypoints must not
    // make a quadrant count as printed.
    upper_with_frame_corners.push_back({100, 1300});
    upper_with_frame_corners.push_back({900, 1300});
    const std::vector<Case> cases = {
        {"all four quadrants", many({{100, 100}, {900, 100}, {100, 1300}, {900, 1300}}, 20), 4},
        {"upper half, a frame's corners below", upper_with_frame_corners, 2},
        {"no keypoints", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::KeyPoint> keypoints;
        for (const cv::Point2f& p : c.points)
            keypoints.emplace_back(p, 1.0f);
        // The page is 1000 x 1400, so the quadrants meet at (500, 700), well away from all the
        // clusters.
        EXPECT_EQ(printed_quadrants(keypoints, 1000, 1400), c.expected);
    }
}

// Candidate 0 is taken when it has more than 50 inliers. Otherwise the choice falls on the
// plausible candidate from index 2 on with the most inliers, however few, even when a first-page
// candidate has more: 20 on the first page loses to 5 on a later one.
TEST(CandidateChoice, RuleB)
{
    struct Case {
        const char* name;
        std::vector<candidate_result> results;
        int expected;
    };
    const std::vector<Case> cases = {
        {"first page over 50", {result(51, true), result(3, true)}, 0},
        {"first page at 50, alone", {result(50, true), result(0, false)}, -1},
        {"candidate 1 with 40, candidate 2 with 10", {result(0, false), result(40, true), result(10, true)}, 2},
        {"candidate 1 the only plausible one", {result(0, false), result(40, true), result(90, false)}, -1},
        {"two first-page candidates, no other page", {result(30, true), result(40, true)}, -1},
        {"later page with few inliers", {result(0, false), result(0, false), result(0, false), result(4, true)}, 3},
        {"quadrants play no part", {result(0, false), result(0, false), result(8, true, {{8, 0, 0, 0}})}, 2},
        {"tie among later pages: first wins",
         {result(20, true), result(0, false), result(5, true), result(5, true)},
         2},
        {"nothing plausible", {result(100, false), result(100, false)}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_candidate_rule_b(c.results), c.expected);
    }
}

namespace {
// Every pair of two knn lists the same: indexes and distances bit for bit.
void expect_same_pairs(const std::vector<std::vector<cv::DMatch>>& got,
                       const std::vector<std::vector<cv::DMatch>>& expected)
{
    // The sizes must agree before the loops index both lists; a failed ASSERT leaves this helper
    // but not the test that called it.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), expected[i].size()) << "query " << i;
        for (size_t k = 0; k < got[i].size(); ++k) {
            EXPECT_EQ(got[i][k].queryIdx, expected[i][k].queryIdx);
            EXPECT_EQ(got[i][k].trainIdx, expected[i][k].trainIdx) << "query " << i << " rank " << k;
            EXPECT_EQ(got[i][k].imgIdx, expected[i][k].imgIdx);
            // Comparing the bytes tells apart even values that == calls equal, such as 0 and -0.
            EXPECT_EQ(std::memcmp(&got[i][k].distance, &expected[i][k].distance, sizeof(float)), 0)
                << "query " << i << " rank " << k;
        }
    }
}

// The reference for the tests below: OpenCV's own matcher with L2 distance, no cross check and the
// two nearest rows per query. With a single train row each list holds just one match.
std::vector<std::vector<cv::DMatch>> byte_brute_force(const cv::Mat& query, const cv::Mat& train)
{
    std::vector<std::vector<cv::DMatch>> pairs;
    cv::BFMatcher(cv::NORM_L2, false).knnMatch(query, train, pairs, 2);
    return pairs;
}
}  // namespace

TEST(ExactMatcher, SameMatchesAsTheByteBruteForce)
{
    // Descriptors of a generated sheet and of a distorted scan of it, as the
    // whole-page comparison matches them, and byte descriptors with many
    // equal distances, where only the order of the brute force decides.
    sheetgen::sheet_options options;
    options.dpi = 100;
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    sheetgen::scan_options scan;
    scan.rotation_degrees = 1.5;
    scan.noise_sigma = 4.0;
    scan.jpeg_quality = 60;
    const sheetgen::scan_copy copy = sheetgen::make_scan(sheet, sheetgen::random_answers(sheet, 5), scan, 5);
    cv::Ptr<cv::Feature2D> fast = create_fast_detector();
    cv::Ptr<cv::Feature2D> brief = create_brief_extractor();
    features_fast templ, scanned;
    fast->detect(sheet.image, templ.keypoints);
    brief->compute(sheet.image, templ.keypoints, templ.descriptors);
    fast->detect(copy.image, scanned.keypoints);
    brief->compute(copy.image, scanned.keypoints, scanned.descriptors);
    // The type is asserted because float descriptors take another path through knn2_l2, and the
    // row counts because a nearly empty sheet would let the comparison pass without testing much.
    ASSERT_EQ(templ.descriptors.type(), CV_8UC1);
    ASSERT_GT(templ.descriptors.rows, 500);
    ASSERT_GT(scanned.descriptors.rows, 500);
    expect_same_pairs(knn2_l2(scanned.descriptors, templ.descriptors),
                      byte_brute_force(scanned.descriptors, templ.descriptors));

    cv::Mat coarse_query(300, 32, CV_8UC1), coarse_train(400, 32, CV_8UC1);
    cv::RNG rng(17);
    // The upper bound is exclusive, so bytes are 0 or 1 here and 0 or 255 after the scaling. A
    // squared distance is then 65025 times the number of differing bytes. With 32 bytes that
    // leaves 33 possible values for 400 train rows, so ties are certain.
    rng.fill(coarse_query, cv::RNG::UNIFORM, 0, 2);
    rng.fill(coarse_train, cv::RNG::UNIFORM, 0, 2);
    coarse_query *= 255;
    coarse_train *= 255;
    expect_same_pairs(knn2_l2(coarse_query, coarse_train), byte_brute_force(coarse_query, coarse_train));
    // One row to match against (pairs of one), odd lengths up to the
    // longest exact one, whose far distances lie where neighbouring whole
    // numbers share a float root: the brute force calls such rows equal.
    // Descriptors of the engine's length in train counts of whole and
    // partial blocks of rows taken together.
    for (const cv::Size& size :
         {cv::Size(32, 1), cv::Size(7, 50), cv::Size(61, 80), cv::Size(MAX_EXACT_BYTE_LENGTH, 90), cv::Size(32, 8),
          cv::Size(32, 13), cv::Size(32, 23)}) {
        SCOPED_TRACE(testing::Message() << "train " << size);
        // cv::Size is width by height: the width is the descriptor length and the height the
        // number of train rows. Size(32, 13) means 13 train rows of 32 bytes, and the 40 query
        // rows take only the width from it.
        cv::Mat query(40, size.width, CV_8UC1), train(size, CV_8UC1);
        rng.fill(query, cv::RNG::UNIFORM, 0, 2);
        rng.fill(train, cv::RNG::UNIFORM, 0, 2);
        query *= 255;
        train *= 255;
        expect_same_pairs(knn2_l2(query, train), byte_brute_force(query, train));
    }
    // Squared distances one apart with one float root: the brute force
    // keeps the earlier row first although the later one is nearer.
    cv::Mat far_query = cv::Mat::zeros(1, 251, CV_8UC1);
    cv::Mat far_train(3, 251, CV_8UC1, cv::Scalar(255));
    // The squared distances are 16256251, 16256250 and 16256251. All are below 2^24 and exact as
    // floats, so it is the root that makes them equal. Sorting by the whole numbers would put row
    // 1 first, where the brute force has row 0.
    far_train.at<uchar>(0, 250) = 1;  // 250 * 255^2 + 1
    far_train.at<uchar>(1, 250) = 0;  // 250 * 255^2
    far_train.at<uchar>(2, 250) = 1;
    // The case proves nothing unless both roots round to the same float, so that is checked first.
    ASSERT_EQ(std::sqrt(float(250 * 65025)), std::sqrt(float(250 * 65025 + 1)));
    expect_same_pairs(knn2_l2(far_query, far_train), byte_brute_force(far_query, far_train));
    // Float descriptors (SIFT) go to the brute force unchanged.
    cv::Mat floats;
    coarse_query.convertTo(floats, CV_32F, 0.5);
    expect_same_pairs(knn2_l2(floats, floats), byte_brute_force(floats, floats));
}

// The ratio test's matches are those of the brute force's pairs ordered by
// prepare_knn_pairs, in that order: with many equal ratios (descriptors of
// two byte values, train rows that are query rows with a few bytes turned),
// pairs whose second distance is 0, float descriptors and one train row (no
// pair of two).
TEST(ExactMatcher, RatioTestKeepsThePreparedOrder)
{
    // One generator feeds all the data below, and the lambdas share it by reference. Adding or
    // reordering calls changes every later matrix and with it the number of matches kept.
    cv::RNG rng(29);
    const auto coarse = [&](int rows, int cols) {
        cv::Mat m(rows, cols, CV_8UC1);
        rng.fill(m, cv::RNG::UNIFORM, 0, 2);
        m *= 255;
        return m;
    };
    const auto near_copies = [&](const cv::Mat& rows) {
        // rowRange gives a view into the same pixels, so without the clone the turned bytes would
        // change the query rows too.
        cv::Mat copies = rows.clone();
        for (int r = 0; r < copies.rows; ++r) {
            // The bound 4 is exclusive, so a row gets zero to three turns, each swapping 0 and
            // 255. The same byte can be drawn twice and end up as it was.
            for (int turned = rng.uniform(0, 4); turned > 0; --turned) {
                uchar& b = copies.at<uchar>(r, rng.uniform(0, copies.cols));
                b = uchar(255 - b);
            }
        }
        return copies;
    };
    const cv::Mat bytes = coarse(900, 32), odd = coarse(300, 13);
    cv::Mat floats;
    bytes.rowRange(0, 200).colRange(0, 16).convertTo(floats, CV_32F);
    cv::Mat repeated = bytes.rowRange(0, 60).clone();
    // Matched against itself, this matrix gives queries 3 and 40 two train rows at distance 0.
    // Their second distance becomes MATCH_ZERO_DISTANCE, and the pair is kept with ratio 0.
    repeated.row(3).copyTo(repeated.row(40));  // a query with two rows at 0
    struct case_row {
        const char* name;
        cv::Mat query, train;
        // A lower limit on the matches the brute force keeps, so that a case cannot pass by
        // comparing two nearly empty lists. With one train row there is no second distance, and
        // none are expected.
        size_t fewest_kept;
    };
    const case_row cases[] = {
        {"bytes", bytes, near_copies(bytes.rowRange(100, 800)), 300},
        {"odd length", odd, near_copies(odd.rowRange(0, 250)), 50},
        {"zero seconds", repeated, repeated, 20},
        {"floats", floats, near_copies(bytes.rowRange(0, 150)).colRange(0, 16), 50},
        {"one train row", bytes.rowRange(0, 20), bytes.rowRange(0, 1), 0},
    };
    for (const case_row& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat train = c.train;
        // near_copies returns bytes, while the matcher needs query and train of one type, so the
        // train rows of the float case are converted here.
        if (c.query.type() == CV_32F)
            c.train.convertTo(train, CV_32F);
        std::vector<std::vector<cv::DMatch>> pairs = byte_brute_force(c.query, train);
        prepare_knn_pairs(pairs);
        std::vector<std::vector<cv::DMatch>> expected;
        for (const std::vector<cv::DMatch>& pair : pairs) {
            // The test runs on the prepared pairs, so it already sees the replaced zero distances
            // and the sorted order. Lists of fewer than two have no ratio and are left out.
            if (pair.size() >= 2 && double(pair[0].distance) <= MATCH_RATIO * double(pair[1].distance))
                expected.push_back({pair[0]});
        }
        std::vector<std::vector<cv::DMatch>> got;
        // Each match is wrapped in a list of its own so that expect_same_pairs can compare order,
        // indexes and distances for this result as well.
        for (const cv::DMatch& m : ratio_test_matches(c.query, train))
            got.push_back({m});
        EXPECT_GE(expected.size(), c.fewest_kept);
        expect_same_pairs(got, expected);
    }
}
