#include "feature_matching.h"

#include "cpu_features.h"
#include "engine_helpers.h"
#include "opencv_util.h"
#include "thread_pool.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <future>
#include <iostream>
#include <limits>
#include <list>

namespace {

// Sort key of a knn pair: its ratio, or +infinity for a pair that is not a
// pair of two (such pairs are never retained, so they may stand last).
float ratio_key(const std::vector<cv::DMatch>& pair)
{
    if (pair.size() != 2)
        return std::numeric_limits<float>::infinity();
    return pair[0].distance / pair[1].distance;
}

// A second distance too near 0 to divide by.
void settle_zero_distance(float& second)
{
    if (std::fabs(second) < MATCH_DISTANCE_EPSILON)
        second = MATCH_ZERO_DISTANCE;
}

bool has_rows(const features_fast& f)
{
    return f.descriptors.rows > 0;
}

// Matches every candidate's tiles against the scanned tiles at the same grid
// position and fits one transform over all of a candidate's pairs.
// TileLists: a paired list of tile feature lists, plain or built on first use.
template <class TileLists>
std::vector<candidate_result>
match_tile_candidates(const TileLists& template_tiles, const std::vector<std::vector<cv::Rect>>& template_rects,
                      const std::vector<features_fast>& scanned_tiles, const std::vector<cv::Rect>& scanned_rects,
                      int w, int h, bool fast_rule, double* match_ms)
{
    std::vector<candidate_result> results(template_tiles.size());
    for (size_t k = 0; k < template_tiles.size(); ++k) {
        std::vector<cv::Point2f> template_points, scanned_points;
        const size_t tiles = std::min({template_tiles[k].size(), template_rects[k].size(), scanned_tiles.size()});
        for (size_t t = 0; t < tiles; ++t) {
            const int64 start = cv::getTickCount();
            match_feature_points(template_tiles[k][t], scanned_tiles[t], template_points, scanned_points,
                                 template_rects[k][t].tl(), scanned_rects[t].tl());
            if (match_ms)
                *match_ms += elapsed_ms(start);
        }
        if (template_points.empty() || scanned_points.empty())
            continue;
        cv::Mat transform;
        candidate_result result = fit_candidate(template_points, scanned_points, w, h, transform);
        if (fast_rule) {
            result.plausible = result.inliers >
                    std::max(FAST_INLIER_FRACTION * double(template_points.size()), double(FAST_MIN_INLIERS)) &&
                candidate_matrix_plausible(transform, w, h);
        } else {
            result.plausible = result.inliers > 0 && candidate_matrix_plausible(transform, w, h);
        }
        results[k] = result;
    }
    return results;
}

}  // namespace

bool match_ratio_less(const std::vector<cv::DMatch>& a, const std::vector<cv::DMatch>& b)
{
    return ratio_key(a) < ratio_key(b);
}

void prepare_knn_pairs(std::vector<std::vector<cv::DMatch>>& pairs)
{
    for (std::vector<cv::DMatch>& pair : pairs) {
        if (pair.size() == 2)
            settle_zero_distance(pair[1].distance);
    }
    std::stable_sort(pairs.begin(), pairs.end(), match_ratio_less);
}

namespace {

// Squared L2 distance of two byte rows of `n` bytes, exact in integers.
int byte_distance(const uchar* a, const uchar* b, int n)
{
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        const int d = int(a[i]) - int(b[i]);
        sum += d * d;
    }
    return sum;
}

// Squared distances of `row` to every row of `train`.
void byte_distances(const uchar* row, const cv::Mat& train, int* out)
{
    for (int j = 0; j < train.rows; ++j)
        out[j] = byte_distance(row, train.ptr<uchar>(j), train.cols);
}

#if defined(__x86_64__)
// Sixteen bytes widened to 16-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i chunk(const uchar* p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The same, sixteen bytes at a time in 16-bit lanes (each square and each
// pair of squares fits a 32-bit lane), four train rows side by side so that
// their lanes are summed together.
__attribute__((target("avx2"))) void byte_distances_wide(const uchar* row, const cv::Mat& train, int* out)
{
    const int n = train.cols;
    const int whole = n / 16 * 16;
    int j = 0;
    for (; j + 4 <= train.rows; j += 4) {
        const uchar* t[4] = {train.ptr<uchar>(j), train.ptr<uchar>(j + 1), train.ptr<uchar>(j + 2),
                             train.ptr<uchar>(j + 3)};
        __m256i sum[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                          _mm256_setzero_si256()};
        for (int i = 0; i < whole; i += 16) {
            const __m256i q = chunk(row + i);
            for (int r = 0; r < 4; ++r) {
                const __m256i d = _mm256_sub_epi16(q, chunk(t[r] + i));
                sum[r] = _mm256_add_epi32(sum[r], _mm256_madd_epi16(d, d));
            }
        }
        // Lanes of rows 0 .. 3 summed pairwise: each row's total in one lane.
        const __m256i s01 = _mm256_hadd_epi32(sum[0], sum[1]);
        const __m256i s23 = _mm256_hadd_epi32(sum[2], sum[3]);
        const __m256i s = _mm256_hadd_epi32(s01, s23);
        const __m128i totals = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), totals);
        if (whole < n) {
            for (int r = 0; r < 4; ++r)
                out[j + r] += byte_distance(row + whole, t[r] + whole, n - whole);
        }
    }
    for (; j < train.rows; ++j)
        out[j] = byte_distance(row, train.ptr<uchar>(j), n);
}
#endif

// The two nearest train rows of one query row, offered in train order as
// cv::BFMatcher(NORM_L2).knnMatch(query, train, pairs, 2) takes them for byte
// descriptors short enough that every squared distance is a whole number
// below 2^24. The library takes each distance as the float square root of
// that number and keeps the two smallest in train order, a later equal
// distance after an earlier one. The same is done here on the integers:
// a row whose integer is not below the second kept one's cannot have a
// smaller root, so only the rare rows that might enter take a root, and
// the library's own float comparisons decide them.
// A query row's knn pair without a list of its own: a matching takes
// thousands of them.
struct nearest_pair {
    cv::DMatch matches[2];
    int count = 0;
};

class nearest_two {
public:
    // Rows whose squared distance is not below this cannot enter.
    int bound() const { return squared_[K - 1]; }

    void offer(int d, int j)
    {
        if (d >= squared_[K - 1])
            return;
        const float root = std::sqrt(float(d));
        if (!(root < kept_[K - 1]))
            return;
        int k = K - 2;
        for (; k >= 0 && kept_[k] > root; --k) {
            kept_[k + 1] = kept_[k];
            index_[k + 1] = index_[k];
            squared_[k + 1] = squared_[k];
        }
        kept_[k + 1] = root;
        index_[k + 1] = j;
        squared_[k + 1] = d;
    }

    void write(int q, nearest_pair& pair) const
    {
        for (int k = 0; k < K && index_[k] >= 0; ++k)
            pair.matches[pair.count++] = cv::DMatch(q, index_[k], 0, kept_[k]);
    }

private:
    static constexpr int K = 2;
    float kept_[K] = {FLT_MAX, FLT_MAX};
    int index_[K] = {-1, -1};
    int squared_[K] = {INT_MAX, INT_MAX};
};

#if defined(__x86_64__)
// The engine's descriptor length, matched by its own kernel.
constexpr int WIDE_ROW_BYTES = 32;
// Train rows whose distances one step of the kernel gives together.
constexpr int WIDE_BLOCK_ROWS = 8;

// knn2_bytes for rows of WIDE_ROW_BYTES bytes. Each squared distance is
// |q|^2 + |t|^2 - 2 q.t, the very whole number a difference gives (every
// term and partial sum fits 32 bits), with the train rows widened to 16 bits
// and interleaved once instead of for every query row and no differences
// formed. Eight
// distances come at a time, and only those below the second kept one go to
// the selection, in train order, so it takes the same decisions.
__attribute__((target("avx2"))) void knn2_bytes_wide(const cv::Mat& query, const cv::Mat& train,
                                                     std::vector<nearest_pair>& pairs)
{
    const int rows = train.rows;
    const int blocks = (rows + WIDE_BLOCK_ROWS - 1) / WIDE_BLOCK_ROWS;
    const size_t padded = size_t(blocks) * WIDE_BLOCK_ROWS;
    static const uchar zero_row[WIDE_ROW_BYTES] = {};
    // The train rows laid out block by block: word p of a block holds bytes
    // 2p and 2p + 1 of each of its rows, widened to 16 bits, so that one
    // multiply-add gives those two bytes' products for all its rows side by
    // side and the sums need no folding across lanes. Kept by the thread for
    // its next matching: fresh memory of this size costs more to clear than
    // the distances are to compute. Rows past the last are zeros whose
    // distances are never offered.
    constexpr int WORDS = WIDE_ROW_BYTES / 2;
    thread_local std::vector<int32_t> widened;
    thread_local std::vector<int> norms;
    widened.resize(padded * WORDS);
    norms.resize(padded);
    // Every word of the rows is written below; the last block's rows past
    // the last row are zeros.
    std::fill(widened.end() - WIDE_BLOCK_ROWS * WORDS, widened.end(), 0);
    std::fill(norms.end() - WIDE_BLOCK_ROWS, norms.end(), 0);
    for (int j = 0; j < rows; ++j) {
        const uchar* t = train.ptr<uchar>(j);
        int32_t* block = widened.data() + size_t(j / WIDE_BLOCK_ROWS) * WIDE_BLOCK_ROWS * WORDS;
        for (int p = 0; p < WORDS; ++p)
            block[p * WIDE_BLOCK_ROWS + j % WIDE_BLOCK_ROWS] = int32_t(t[2 * p]) | (int32_t(t[2 * p + 1]) << 16);
        norms[size_t(j)] = byte_distance(t, zero_row, WIDE_ROW_BYTES);
    }
    const int last_lanes = rows - (blocks - 1) * WIDE_BLOCK_ROWS;
    const int last_mask = (1 << last_lanes) - 1;
    alignas(32) int d_lanes[WIDE_BLOCK_ROWS];
    for (int q = 0; q < query.rows; ++q) {
        const uchar* row = query.ptr<uchar>(q);
        __m256i words[WORDS];
        for (int p = 0; p < WORDS; ++p)
            words[p] = _mm256_set1_epi32(int32_t(row[2 * p]) | (int32_t(row[2 * p + 1]) << 16));
        const __m256i q_norms = _mm256_set1_epi32(byte_distance(row, zero_row, WIDE_ROW_BYTES));
        nearest_two best;
        __m256i bound = _mm256_set1_epi32(best.bound());
        const int32_t* t = widened.data();
        for (int b = 0; b < blocks; ++b, t += WIDE_BLOCK_ROWS * WORDS) {
            const __m256i* v = reinterpret_cast<const __m256i*>(t);
            __m256i dots = _mm256_madd_epi16(words[0], _mm256_loadu_si256(v));
            for (int p = 1; p < WORDS; ++p)
                dots = _mm256_add_epi32(dots, _mm256_madd_epi16(words[p], _mm256_loadu_si256(v + p)));
            const __m256i t_norms =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(norms.data() + size_t(b) * WIDE_BLOCK_ROWS));
            const __m256i d = _mm256_sub_epi32(_mm256_add_epi32(q_norms, t_norms), _mm256_slli_epi32(dots, 1));
            int below = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, d)));
            if (b == blocks - 1)
                below &= last_mask;
            if (below == 0)
                continue;
            _mm256_store_si256(reinterpret_cast<__m256i*>(d_lanes), d);
            for (; below != 0; below &= below - 1) {
                const int r = __builtin_ctz(unsigned(below));
                best.offer(d_lanes[r], b * WIDE_BLOCK_ROWS + r);
            }
            bound = _mm256_set1_epi32(best.bound());
        }
        best.write(q, pairs[size_t(q)]);
    }
}
#endif

std::vector<nearest_pair> knn2_bytes(const cv::Mat& query, const cv::Mat& train)
{
    std::vector<nearest_pair> pairs(static_cast<size_t>(query.rows));
#if defined(__x86_64__)
    if (cpu_has_avx2() && train.cols == WIDE_ROW_BYTES) {
        knn2_bytes_wide(query, train, pairs);
        return pairs;
    }
#endif
    void (*distances)(const uchar*, const cv::Mat&, int*) = byte_distances;
#if defined(__x86_64__)
    if (cpu_has_avx2())
        distances = byte_distances_wide;
#endif
    std::vector<int> squares(static_cast<size_t>(train.rows));
    for (int q = 0; q < query.rows; ++q) {
        distances(query.ptr<uchar>(q), train, squares.data());
        nearest_two best;
        for (int j = 0; j < train.rows; ++j)
            best.offer(squares[static_cast<size_t>(j)], j);
        best.write(q, pairs[static_cast<size_t>(q)]);
    }
    return pairs;
}

bool exact_bytes(const cv::Mat& query, const cv::Mat& train)
{
    return query.type() == CV_8UC1 && train.type() == CV_8UC1 && query.cols == train.cols &&
        query.cols <= MAX_EXACT_BYTE_LENGTH;
}

}  // namespace

std::vector<std::vector<cv::DMatch>> knn2_l2(const cv::Mat& query, const cv::Mat& train)
{
    std::vector<std::vector<cv::DMatch>> pairs;
    if (query.rows < 1 || train.rows < 1)
        return pairs;
    if (exact_bytes(query, train)) {
        for (const nearest_pair& pair : knn2_bytes(query, train))
            pairs.emplace_back(pair.matches, pair.matches + pair.count);
        return pairs;
    }
    cv::BFMatcher matcher(cv::NORM_L2, false);
    matcher.knnMatch(query, train, pairs, 2);
    return pairs;
}

std::vector<cv::DMatch> ratio_test_matches(const cv::Mat& query, const cv::Mat& train)
{
    std::vector<cv::DMatch> good;
    if (query.rows < 1 || train.rows < 1)
        return good;
    std::vector<nearest_pair> pairs;
    if (exact_bytes(query, train)) {
        pairs = knn2_bytes(query, train);
    } else {
        for (const std::vector<cv::DMatch>& listed : knn2_l2(query, train)) {
            nearest_pair pair;
            // A k = 2 matcher lists at most two.
            pair.count = int(std::min<size_t>(listed.size(), 2));
            std::copy(listed.begin(), listed.begin() + pair.count, pair.matches);
            pairs.push_back(pair);
        }
    }
    // The pairs that pass the ratio test, sorted as prepare_knn_pairs sorts
    // all pairs: a stable sort keeps the order it gives them among
    // themselves, and only they are answered.
    struct passed {
        float ratio;
        cv::DMatch match;
    };
    std::vector<passed> kept;
    for (nearest_pair& pair : pairs) {
        if (pair.count != 2)
            continue;
        float& second = pair.matches[1].distance;
        settle_zero_distance(second);
        if (double(pair.matches[0].distance) <= MATCH_RATIO * double(second))
            kept.push_back({pair.matches[0].distance / second, pair.matches[0]});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const passed& a, const passed& b) { return a.ratio < b.ratio; });
    good.reserve(kept.size());
    for (const passed& p : kept)
        good.push_back(p.match);
    return good;
}

void valid_match_points(const std::vector<cv::DMatch>& matches, const std::vector<cv::KeyPoint>& train_keypoints,
                        const std::vector<cv::KeyPoint>& query_keypoints, std::vector<cv::Point2f>& train_points,
                        std::vector<cv::Point2f>& query_points, std::vector<cv::DMatch>* kept)
{
    for (const cv::DMatch& m : matches) {
        if (m.trainIdx < 0 || m.queryIdx < 0 || m.trainIdx >= int(train_keypoints.size()) ||
            m.queryIdx >= int(query_keypoints.size()))
            continue;
        train_points.push_back(train_keypoints[m.trainIdx].pt);
        query_points.push_back(query_keypoints[m.queryIdx].pt);
        if (kept)
            kept->push_back(m);
    }
}

void match_feature_points(const features_fast& templ, const features_fast& scanned,
                          std::vector<cv::Point2f>& template_points, std::vector<cv::Point2f>& scanned_points,
                          cv::Point template_offset, cv::Point scanned_offset)
{
    if (!has_rows(templ) || !has_rows(scanned))
        return;
    const std::vector<cv::DMatch> good = ratio_test_matches(scanned.descriptors, templ.descriptors);
    if (int(good.size()) < TILE_MIN_MATCHES)
        return;
    std::vector<cv::Point2f> t, s;
    valid_match_points(good, templ.keypoints, scanned.keypoints, t, s);
    const cv::Point2f to(float(template_offset.x), float(template_offset.y));
    const cv::Point2f so(float(scanned_offset.x), float(scanned_offset.y));
    for (size_t i = 0; i < t.size(); ++i) {
        template_points.push_back(t[i] + to);
        scanned_points.push_back(s[i] + so);
    }
}

bool match_region(cv::Ptr<cv::Feature2D> fast, cv::Ptr<cv::Feature2D> brief, const cv::Mat& crop,
                  const features_fast& templ, int min_matches, region_match& match)
{
    if (!has_rows(templ))
        return false;
    fast->detect(crop, match.scanned.keypoints);
    brief->compute(crop, match.scanned.keypoints, match.scanned.descriptors);
    if (!has_rows(match.scanned))
        return false;
    const std::vector<cv::DMatch> good = ratio_test_matches(match.scanned.descriptors, templ.descriptors);
    if (int(good.size()) < min_matches)
        return false;
    valid_match_points(good, templ.keypoints, match.scanned.keypoints, match.template_points, match.scan_points,
                       &match.matches);
    if (int(match.matches.size()) < min_matches)
        return false;
    match.inliers = estimate_affine_counted(match.template_points, match.scan_points, match.mask, match.transform);
    return true;
}

int estimate_affine_counted(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to, cv::Mat& mask,
                            cv::Mat& transform, double threshold)
{
    transform = cv::estimateAffine2D(from, to, mask, cv::RANSAC, threshold, AFFINE_MAX_ITERS, AFFINE_CONFIDENCE,
                                     AFFINE_REFINE_ITERS);
    if (transform.empty() || mask.empty())
        return 0;
    return cv::countNonZero(mask);
}

bool candidate_matrix_plausible(const cv::Mat& transform, int w, int h)
{
    if (transform.rows != 2 || transform.cols != 3 || transform.type() != CV_64F)
        return false;
    const double a = transform.at<double>(0, 0);
    const double b = transform.at<double>(0, 1);
    const double tx = transform.at<double>(0, 2);
    const double c = transform.at<double>(1, 0);
    const double d = transform.at<double>(1, 1);
    const double ty = transform.at<double>(1, 2);
    return a > CANDIDATE_SCALE_MIN && a < CANDIDATE_SCALE_MAX && d > CANDIDATE_SCALE_MIN && d < CANDIDATE_SCALE_MAX &&
        std::fabs(b) < CANDIDATE_SHEAR_MAX && std::fabs(c) < CANDIDATE_SHEAR_MAX &&
        std::fabs(tx) < CANDIDATE_SHIFT_FRACTION * w && std::fabs(ty) < CANDIDATE_SHIFT_FRACTION * h;
}

int point_quadrant(const cv::Point2f& p, int w, int h)
{
    const bool right = p.x >= float(w / 2);
    const bool lower = p.y >= float(h / 2);
    return (lower ? 2 : 0) + (right ? 1 : 0);
}

candidate_result fit_candidate(const std::vector<cv::Point2f>& template_points,
                               const std::vector<cv::Point2f>& scanned_points, int w, int h, cv::Mat& transform)
{
    candidate_result result;
    cv::Mat mask;
    result.inliers = estimate_affine_counted(template_points, scanned_points, mask, transform);
    if (result.inliers > 0) {
        for (int i = 0; i < mask.rows; ++i) {
            if (mask.at<uchar>(i))
                ++result.quadrants[point_quadrant(template_points[i], w, h)];
        }
    }
    return result;
}

int printed_quadrants(const std::vector<cv::KeyPoint>& keypoints, int w, int h)
{
    std::array<int, 4> counts{{0, 0, 0, 0}};
    for (const cv::KeyPoint& k : keypoints)
        ++counts[point_quadrant(k.pt, w, h)];
    return int(std::count_if(counts.begin(), counts.end(), [&](int n) {
        return n > 0 && double(n) >= PRINTED_QUADRANT_SHARE * double(keypoints.size());
    }));
}

std::vector<int> needed_coverage(const template_features& record, int w, int h)
{
    std::vector<int> needed;
    for (const features_fast& page : record.fast_page_features)
        needed.push_back(
            std::max(MIN_NEEDED_COVERAGE, std::min(FULL_COVERAGE, printed_quadrants(page.keypoints, w, h))));
    return needed;
}

int choose_candidate_rule_a(const std::vector<candidate_result>& results, int inlier_floor, int first_page_floor,
                            const std::vector<int>& coverage)
{
    int best = -1;
    for (size_t k = 0; k < results.size(); ++k) {
        const candidate_result& r = results[k];
        const int covered = int(std::count_if(r.quadrants.begin(), r.quadrants.end(), [](int n) { return n != 0; }));
        const int needed = k < coverage.size() ? coverage[k] : FULL_COVERAGE;
        if (!r.plausible || covered < needed || r.inliers < inlier_floor)
            continue;
        if (best < 0 || r.inliers > results[best].inliers)
            best = int(k);
    }
    if (best < 0)
        return -1;
    if (best <= 1 && results[best].inliers <= first_page_floor)
        return -1;
    return best;
}

int choose_candidate_rule_b(const std::vector<candidate_result>& results)
{
    int best = -1;
    int plausible = 0;
    for (size_t k = 0; k < results.size(); ++k) {
        if (!results[k].plausible)
            continue;
        ++plausible;
        if (best < 0 || results[k].inliers > results[best].inliers)
            best = int(k);
    }
    if (best < 0)
        return -1;
    if (best >= 2 || results[best].inliers > SIFT_FIRST_PAGE_FLOOR)
        return best;
    if (plausible <= 1)
        return -1;
    int other = -1;
    for (size_t k = 2; k < results.size(); ++k) {
        if (results[k].plausible && (other < 0 || results[k].inliers > results[other].inliers))
            other = int(k);
    }
    return other;
}

int most_inliers(const std::vector<candidate_result>& results)
{
    int most = 0;
    for (const candidate_result& r : results)
        most = std::max(most, r.inliers);
    return most;
}

int match_fast_tiles(const template_features& record, const cv::Mat& scaled_scan, int* best_inliers)
{
    const int64 start = cv::getTickCount();
    cv::Ptr<cv::Feature2D> fast = create_fast_detector();
    cv::Ptr<cv::Feature2D> brief = create_brief_extractor();
    cv::Ptr<cv::Feature2D> sift = create_sift_detector();

    const int g = record.fast_grid;
    const std::vector<cv::Rect> tiles = grid_tiles(scaled_scan, g);
    std::vector<features_fast> scanned(tiles.size());
    {
        std::vector<std::future<int>> tasks;
        ThreadPool pool(FAST_TILE_WORKERS);
        for (size_t t = 0; t < tiles.size(); ++t) {
            // A view: FAST and BRIEF read no pixel outside the tile.
            tasks.push_back(
                pool.enqueue(compute_features_task, scaled_scan(tiles[t]), fast, brief, sift, 0, std::ref(scanned[t])));
        }
        for (std::future<int>& task : tasks)
            task.wait();
    }
    std::cout << "feature time: " << elapsed_ms(start) << std::endl;

    double match_ms = 0.0;
    const std::vector<candidate_result> results =
        match_tile_candidates(record.fast_tile_features, record.fast_tile_rects, scanned, tiles, scaled_scan.cols,
                              scaled_scan.rows, true, &match_ms);
    std::cout << "match time: " << match_ms << std::endl;
    if (best_inliers)
        *best_inliers = most_inliers(results);
    return choose_candidate_rule_a(results, FAST_TILES_INLIER_FLOOR, FAST_TILES_FIRST_PAGE_FLOOR,
                                   needed_coverage(record, scaled_scan.cols, scaled_scan.rows));
}

namespace {

// One whole-page candidate's affine fit, shared by the FAST and SIFT page
// stages; each stage then applies its own plausibility rule.
struct page_fit {
    candidate_result result;
    cv::Mat transform;
    size_t point_count = 0;
};

// False when the candidate has too few good matches or matched points to fit.
bool fit_page_candidate(const std::vector<cv::DMatch>& good, int min_matches, const features_fast& candidate,
                        const features_fast& scanned, int scan_width, int scan_height, page_fit& fit)
{
    if (int(good.size()) < min_matches)
        return false;
    std::vector<cv::Point2f> template_points, scanned_points;
    valid_match_points(good, candidate.keypoints, scanned.keypoints, template_points, scanned_points);
    if (template_points.size() < 3)
        return false;
    fit.point_count = template_points.size();
    fit.result = fit_candidate(template_points, scanned_points, scan_width, scan_height, fit.transform);
    return true;
}

}  // namespace

int match_fast_page(const template_features& record, const features_fast& scanned, int scan_width, int scan_height,
                    int* best_inliers)
{
    std::vector<candidate_result> results(record.fast_page_features.size());
    for (size_t k = 0; k < record.fast_page_features.size(); ++k) {
        const int64 start = cv::getTickCount();
        const features_fast& candidate = record.fast_page_features[k];
        if (!has_rows(scanned) || !has_rows(candidate))
            continue;
        const std::vector<cv::DMatch> good = ratio_test_matches(scanned.descriptors, candidate.descriptors);
        std::cout << "for 8888" << k << "  time: " << elapsed_ms(start) << std::endl;
        page_fit fit;
        if (!fit_page_candidate(good, FAST_PAGE_MIN_MATCHES, candidate, scanned, scan_width, scan_height, fit))
            continue;
        fit.result.plausible =
            fit.result.inliers > std::max(FAST_INLIER_FRACTION * double(fit.point_count), double(FAST_MIN_INLIERS)) &&
            candidate_matrix_plausible(fit.transform, scan_width, scan_height);
        results[k] = fit.result;
    }
    if (best_inliers)
        *best_inliers = most_inliers(results);
    return choose_candidate_rule_a(results, FAST_PAGE_INLIER_FLOOR, FAST_PAGE_FIRST_PAGE_FLOOR,
                                   needed_coverage(record, scan_width, scan_height));
}

int match_sift_tiles(const template_features& record, const cv::Mat& sift_scan)
{
    cv::Ptr<cv::Feature2D> sift = create_sift_detector();
    const std::vector<cv::Rect> tiles = grid_tiles(sift_scan, record.sift_grid);
    std::vector<features_fast> scanned(tiles.size());
    for (size_t t = 0; t < tiles.size(); ++t)
        sift_detect_and_compute(sift, sift_scan(tiles[t]), scanned[t]);
    const std::vector<candidate_result> results =
        match_tile_candidates(record.sift_tile_features, record.sift_tile_rects, scanned, tiles, sift_scan.cols,
                              sift_scan.rows, false, nullptr);
    return choose_candidate_rule_b(results);
}

int match_sift_page(const template_features& record, const features_fast& scanned, int scan_width, int scan_height)
{
    std::vector<candidate_result> results(record.sift_page_features.size());
    for (size_t k = 0; k < record.sift_page_features.size(); ++k) {
        const features_fast& candidate = record.sift_page_features[k];
        if (!has_rows(scanned) || !has_rows(candidate))
            continue;
        const std::vector<cv::DMatch> good = ratio_test_matches(scanned.descriptors, candidate.descriptors);
        page_fit fit;
        if (!fit_page_candidate(good, SIFT_PAGE_MIN_MATCHES, candidate, scanned, scan_width, scan_height, fit))
            continue;
        fit.result.plausible =
            fit.result.inliers > 0 && candidate_matrix_plausible(fit.transform, scan_width, scan_height);
        results[k] = fit.result;
    }
    return choose_candidate_rule_b(results);
}
