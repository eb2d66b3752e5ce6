#include "area_shrink.h"

#include "cpu_features.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstring>
#include <memory>

namespace {

// The weights of one axis: target item d takes `count` consecutive source
// positions from `first[d]`, with weights in ascending source order; items
// with fewer sources are padded with weight 0, which adds an exact 0 to the
// sum. The weights are laid out four items side by side (tap k of items
// 4g .. 4g + 3 together), and the items are padded to a multiple of four.
struct area_axis {
    int items = 0;
    int count = 0;
    std::vector<int> used;   // sources of each item before the padding
    std::vector<int> first;  // first source of each (padded) item
    std::vector<float> weights;
};

// Source cells of each target item: the target cell [d * scale, (d + 1) *
// scale) cut into whole source pixels, a partial one at either end counted
// by its covered share (an end covered by less than 1/1000 left out), each
// weight taken relative to the cell's width within the source.
area_axis area_weights(int source, int target, double scale)
{
    // The taps of all cells one after another, cell d's from starts[d].
    std::vector<std::pair<int, float>> taps;
    taps.reserve(static_cast<size_t>(target) * (static_cast<size_t>(scale) + 3));
    std::vector<size_t> starts(static_cast<size_t>(target) + 1);
    size_t widest = 1;
    for (int d = 0; d < target; ++d) {
        starts[static_cast<size_t>(d)] = taps.size();
        const double from = d * scale;
        const double to = from + scale;
        const double width = std::min(scale, source - from);
        int first = static_cast<int>(std::ceil(from));
        int last = static_cast<int>(std::floor(to));
        last = std::min(last, source - 1);
        first = std::min(first, last);
        if (first - from > 1e-3)
            taps.emplace_back(first - 1, static_cast<float>((first - from) / width));
        for (int s = first; s < last; ++s)
            taps.emplace_back(s, static_cast<float>(1.0 / width));
        if (to - last > 1e-3)
            taps.emplace_back(last, static_cast<float>(std::min(std::min(to - last, 1.0), width) / width));
        widest = std::max(widest, taps.size() - starts[static_cast<size_t>(d)]);
    }
    starts[static_cast<size_t>(target)] = taps.size();
    area_axis axis;
    axis.items = target;
    axis.count = static_cast<int>(widest);
    const size_t padded = (static_cast<size_t>(target) + 3) / 4 * 4;
    axis.first.assign(padded, 0);
    axis.weights.assign(padded * widest, 0.0f);
    axis.used.resize(static_cast<size_t>(target));
    for (size_t d = 0; d < static_cast<size_t>(target); ++d) {
        const size_t used = starts[d + 1] - starts[d];
        axis.used[d] = static_cast<int>(used);
        axis.first[d] = used == 0 ? 0 : taps[starts[d]].first;
        for (size_t k = 0; k < used; ++k)
            axis.weights[((d / 4) * widest + k) * 4 + d % 4] = taps[starts[d] + k].second;
    }
    return axis;
}

// The weight of tap k of target item d (0 for a padded tap).
float tap_weight(const area_axis& x, size_t d, int k)
{
    return x.weights[((d / 4) * static_cast<size_t>(x.count) + static_cast<size_t>(k)) * 4 + d % 4];
}

// Source rows are fetched and weighed eight at a time: a row's bytes are
// copied into a row of `row_length` bytes whose end past the image's width
// holds zeros, so that every load of the row kernels stays inside it.
constexpr int BATCH_ROWS = 8;

// The horizontal sums of groups `from` .. `to` of one source row (padded
// with `count` bytes beyond its end), four target pixels at a time: four
// independent sums, each in its own order.
void weigh_groups(const uchar* row, const area_axis& x, size_t from, size_t to, float* sums)
{
    const int n = x.count;
    for (size_t g = from; g < to; ++g) {
        const uchar* p0 = row + x.first[4 * g];
        const uchar* p1 = row + x.first[4 * g + 1];
        const uchar* p2 = row + x.first[4 * g + 2];
        const uchar* p3 = row + x.first[4 * g + 3];
        const float* w = x.weights.data() + g * static_cast<size_t>(n) * 4;
#if defined(__x86_64__)
        __m128 a = _mm_setzero_ps();
        for (int k = 0; k < n; ++k) {
            const __m128 v = _mm_cvtepi32_ps(_mm_setr_epi32(p0[k], p1[k], p2[k], p3[k]));
            a = _mm_add_ps(a, _mm_mul_ps(v, _mm_loadu_ps(w + 4 * k)));
        }
        _mm_storeu_ps(sums + 4 * g, a);
#else
        float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        for (int k = 0; k < n; ++k) {
            a0 += static_cast<float>(p0[k]) * w[4 * k];
            a1 += static_cast<float>(p1[k]) * w[4 * k + 1];
            a2 += static_cast<float>(p2[k]) * w[4 * k + 2];
            a3 += static_cast<float>(p3[k]) * w[4 * k + 3];
        }
        sums[4 * g] = a0;
        sums[4 * g + 1] = a1;
        sums[4 * g + 2] = a2;
        sums[4 * g + 3] = a3;
#endif
    }
}

#if defined(__x86_64__)
// weigh_row for eight target pixels at once where the processor has the
// 256-bit instructions: the same products summed in the same order, so the
// same sums. The taps of each target pixel are consecutive source bytes,
// fetched four at a time with one load per pixel and spread into lanes by
// byte shuffles (where weigh_row loads every byte on its own). Reads up to
// three bytes past a pixel's last tap: the row needs `count` + 4 bytes of
// padding.
__attribute__((target("avx2"))) void weigh_row_wide(const uchar* row, const area_axis& x, float* sums)
{
    const int n = x.count;
    const size_t groups = x.first.size() / 4;
    const __m256i spread[4] = {_mm256_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1, 0, -1, -1,
                                                -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1),
                               _mm256_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1, 1, -1, -1,
                                                -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1),
                               _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1,
                                                -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1),
                               _mm256_setr_epi8(3, -1, -1, -1, 7, -1, -1, -1, 11, -1, -1, -1, 15, -1, -1, -1, 3, -1, -1,
                                                -1, 7, -1, -1, -1, 11, -1, -1, -1, 15, -1, -1, -1)};
    const auto four = [row](int at) {
        int v;
        std::memcpy(&v, row + at, 4);
        return v;
    };
    size_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        const int* f = x.first.data() + 4 * g;
        const float* w0 = x.weights.data() + g * static_cast<size_t>(n) * 4;
        const float* w1 = w0 + static_cast<size_t>(n) * 4;
        __m256 a = _mm256_setzero_ps();
        for (int c = 0; c < n; c += 4) {
            const __m256i bytes = _mm256_setr_epi32(four(f[0] + c), four(f[1] + c), four(f[2] + c), four(f[3] + c),
                                                    four(f[4] + c), four(f[5] + c), four(f[6] + c), four(f[7] + c));
            const int taps = std::min(4, n - c);
            for (int k = 0; k < taps; ++k) {
                const __m256 v = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, spread[k]));
                const __m256 w = _mm256_set_m128(_mm_loadu_ps(w1 + 4 * (c + k)), _mm_loadu_ps(w0 + 4 * (c + k)));
                a = _mm256_add_ps(a, _mm256_mul_ps(v, w));
            }
        }
        _mm256_storeu_ps(sums + 4 * g, a);
    }
    if (g < groups)
        weigh_groups(row, x, g, groups, sums);
}

// The layout of narrow_weigh: target items eight at a time, the taps of
// items 8i .. 8i + 3 all within the 16 bytes from `base[2i]`, those of
// 8i + 4 .. 8i + 7 within the 16 from `base[2i + 1]`. For each tap, a byte
// shuffle that puts each item's source byte into its own 32-bit lane (zero
// for a padded tap), and the eight weights.
struct narrow_layout {
    bool fits = false;
    std::vector<int> base;
    std::vector<uchar> shuffles;
    std::vector<float> weights;
};

// The narrow layout of an axis whose cells are at most a few source pixels
// wide (the scaled copy of a page), or one that does not fit.
narrow_layout narrow_layout_of(const area_axis& x)
{
    narrow_layout layout;
    const size_t octets = (static_cast<size_t>(x.items) + 7) / 8;
    const size_t n = static_cast<size_t>(x.count);
    layout.base.assign(2 * octets, 0);
    layout.shuffles.assign(octets * n * 32, 0x80);
    layout.weights.assign(octets * n * 8, 0.0f);
    for (size_t o = 0; o < octets; ++o) {
        for (size_t half = 0; half < 2; ++half) {
            const size_t first_item = 8 * o + 4 * half;
            if (first_item < static_cast<size_t>(x.items))
                layout.base[2 * o + half] = x.first[first_item];
        }
        for (size_t j = 0; j < 8; ++j) {
            const size_t d = 8 * o + j;
            if (d >= static_cast<size_t>(x.items))
                continue;
            for (size_t k = 0; k < static_cast<size_t>(x.used[d]); ++k) {
                const int at = x.first[d] + static_cast<int>(k) - layout.base[2 * o + j / 4];
                if (at < 0 || at > 15)
                    return narrow_layout();
                layout.shuffles[(o * n + k) * 32 + 4 * j] = static_cast<uchar>(at);
                layout.weights[(o * n + k) * 8 + j] = tap_weight(x, d, static_cast<int>(k));
            }
        }
    }
    layout.fits = true;
    return layout;
}

// The horizontal sums of one row (padded by 16 bytes past the last base)
// for the narrow layout: per eight items, two 16-byte loads, and per tap
// one shuffle, conversion, product and sum. A tap an item lacks adds a
// product of 0, which leaves its sum as it is.
__attribute__((target("avx2"))) void narrow_weigh(const uchar* row, const narrow_layout& layout, int count, float* sums)
{
    const size_t octets = layout.base.size() / 2;
    const uchar* shuffles = layout.shuffles.data();
    const float* weights = layout.weights.data();
    for (size_t o = 0; o < octets; ++o) {
        const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + layout.base[2 * o + 1]),
                                                  reinterpret_cast<const __m128i*>(row + layout.base[2 * o]));
        __m256 a = _mm256_setzero_ps();
        for (int k = 0; k < count; ++k) {
            const __m256i lanes =
                _mm256_shuffle_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles)));
            a = _mm256_add_ps(a, _mm256_mul_ps(_mm256_cvtepi32_ps(lanes), _mm256_loadu_ps(weights)));
            shuffles += 32;
            weights += 8;
        }
        _mm256_storeu_ps(sums + 8 * o, a);
    }
}

// The eight rows' bytes of source pixel `at` as floats.
__attribute__((target("avx2"))) inline __m256 column_of(const uchar* columns, int at)
{
    return _mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 8 * size_t(at)))));
}

// Eight rows turned into columns of eight bytes, one a source pixel
// (`columns`, 8 * row_length bytes), for weigh_columns. `row_length` is a
// multiple of 16.
__attribute__((target("avx2"))) void columns_of_rows(const uchar* rows, size_t row_length, uchar* columns)
{
    for (size_t c = 0; c < row_length; c += 16) {
        __m128i t[8];
        for (size_t i = 0; i < 8; ++i)
            t[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + i * row_length + c));
        __m128i a[8], b[8];
        for (size_t i = 0; i < 4; ++i) {
            a[2 * i] = _mm_unpacklo_epi8(t[2 * i], t[2 * i + 1]);
            a[2 * i + 1] = _mm_unpackhi_epi8(t[2 * i], t[2 * i + 1]);
        }
        // b[0 .. 3]: rows 0-3 of pixels 0-3, 4-7, 8-11, 12-15; b[4 .. 7]: rows 4-7.
        for (size_t h = 0; h < 2; ++h) {
            b[4 * h] = _mm_unpacklo_epi16(a[4 * h], a[4 * h + 2]);
            b[4 * h + 1] = _mm_unpackhi_epi16(a[4 * h], a[4 * h + 2]);
            b[4 * h + 2] = _mm_unpacklo_epi16(a[4 * h + 1], a[4 * h + 3]);
            b[4 * h + 3] = _mm_unpackhi_epi16(a[4 * h + 1], a[4 * h + 3]);
        }
        __m128i* out = reinterpret_cast<__m128i*>(columns + 8 * c);
        for (size_t q = 0; q < 4; ++q) {
            _mm_storeu_si128(out + 2 * q, _mm_unpacklo_epi32(b[q], b[4 + q]));
            _mm_storeu_si128(out + 2 * q + 1, _mm_unpackhi_epi32(b[q], b[4 + q]));
        }
    }
}

// The horizontal sums of eight rows at once, for cells many source pixels
// wide (the thumbnails of the hashes), from the rows' columns: each lane
// holds one row, so that the eight rows' sums of one item take the item's
// taps in order with a single weight per tap. Items are taken four at a
// time, four independent sums. Sums of row i go to sums[i].
__attribute__((target("avx2"))) void weigh_columns(const uchar* columns, const area_axis& x, float* const* sums)
{
    const int n = x.count;
    alignas(32) float lanes[4][8];
    for (size_t g = 0; 4 * g < static_cast<size_t>(x.items); ++g) {
        const int* f = x.first.data() + 4 * g;
        const float* w = x.weights.data() + g * static_cast<size_t>(n) * 4;
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
        for (int k = 0; k < n; ++k, w += 4) {
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(column_of(columns, f[0] + k), _mm256_set1_ps(w[0])));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(column_of(columns, f[1] + k), _mm256_set1_ps(w[1])));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(column_of(columns, f[2] + k), _mm256_set1_ps(w[2])));
            a3 = _mm256_add_ps(a3, _mm256_mul_ps(column_of(columns, f[3] + k), _mm256_set1_ps(w[3])));
        }
        _mm256_store_ps(lanes[0], a0);
        _mm256_store_ps(lanes[1], a1);
        _mm256_store_ps(lanes[2], a2);
        _mm256_store_ps(lanes[3], a3);
        for (size_t i = 0; i < 8; ++i)
            for (size_t j = 0; j < 4; ++j)
                sums[i][4 * g + j] = lanes[j][i];
    }
}

// One target row from the horizontal sums of its source rows: for each
// pixel, 0 plus each row's sum times its weight, in row order, each product
// and sum rounded on its own; then cv::saturate_cast<uchar> (rounded to the
// nearest, ties to even, as cvRound, then held to 0 .. 255). Eight pixels at
// a time; the sums rows hold whole groups of eight.
__attribute__((target("avx2"))) void blend_rows_wide(const float* const* rows, const float* betas, int used, uchar* out,
                                                     int n)
{
    for (int i = 0; i < n; i += 8) {
        __m256 t = _mm256_setzero_ps();
        for (int k = 0; k < used; ++k)
            t = _mm256_add_ps(t, _mm256_mul_ps(_mm256_set1_ps(betas[k]), _mm256_loadu_ps(rows[k] + i)));
        __m256i v = _mm256_cvtps_epi32(t);
        v = _mm256_max_epi32(_mm256_min_epi32(v, _mm256_set1_epi32(255)), _mm256_setzero_si256());
        const __m256i bytes =
            _mm256_shuffle_epi8(v,
                                _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                                                 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
        const int first = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
        const int second = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
        if (i + 8 <= n) {
            std::memcpy(out + i, &first, 4);
            std::memcpy(out + i + 4, &second, 4);
            continue;
        }
        uchar eight[8];
        std::memcpy(eight, &first, 4);
        std::memcpy(eight + 4, &second, 4);
        for (int j = i; j < n; ++j)
            out[j] = eight[j - i];
    }
}

#endif

// Whether shrink_by_area shrinks the rows to `size` itself rather than
// leaving it to cv::resize, and the ratios it shrinks by.
bool shrinks_itself(const image_rows& src, cv::Size size, double& scale_x, double& scale_y)
{
    const bool grey = src.type == CV_8UC1 && src.cols > 0 && src.rows > 0;
    scale_x = grey && size.width > 0 ? 1.0 / (double(size.width) / src.cols) : 0.0;
    scale_y = grey && size.height > 0 ? 1.0 / (double(size.height) / src.rows) : 0.0;
    const bool whole_x = std::abs(scale_x - cv::saturate_cast<int>(scale_x)) < DBL_EPSILON;
    const bool whole_y = std::abs(scale_y - cv::saturate_cast<int>(scale_y)) < DBL_EPSILON;
    return grey && scale_x >= 1 && scale_y >= 1 && !(whole_x && whole_y);
}

// One shrink of a source read batch by batch: its weights, how it weighs a
// row, and the horizontal sums of the source rows weighed last (row r at r
// % kept_rows: room for the rows of one target row and a batch beyond).
struct area_target {
    cv::Mat* dst = nullptr;
    area_axis x, y;
    bool wide = false;
    bool across = false;
#if defined(__x86_64__)
    narrow_layout narrow;
#endif
    size_t stride = 0;
    int kept_rows = 0;
    std::vector<float> kept;
    int next_row = 0;  // the next target row to write
    // The sums and weights of the source rows of the target row written.
    std::vector<const float*> sources;
    std::vector<float> betas;

    area_target(const image_rows& src, cv::Mat& out, cv::Size size, double scale_x, double scale_y)
        : dst(&out), x(area_weights(src.cols, size.width, scale_x)), y(area_weights(src.rows, size.height, scale_y))
    {
#if defined(__x86_64__)
        wide = cpu_has_avx2();
        if (wide)
            narrow = narrow_layout_of(x);
        // Cells this wide are weighed across rows: their taps outnumber the
        // items many times over.
        across = wide && !narrow.fits && x.count >= 16;
#endif
        stride = (static_cast<size_t>(size.width) + 7) / 8 * 8;
        kept_rows = BATCH_ROWS + y.count;
        kept.resize(static_cast<size_t>(kept_rows + 1) * stride);
        sources.resize(static_cast<size_t>(y.count));
        betas.resize(static_cast<size_t>(y.count));
        out.create(size, CV_8UC1);
    }

    float* sums_of(int r)
    {
        return kept.data() + static_cast<size_t>(r % kept_rows) * stride;
    }
    // Where the sums of rows past the image's end go.
    float* spare()
    {
        return kept.data() + static_cast<size_t>(kept_rows) * stride;
    }

    // The bytes a source row needs: room for the padded taps past its end
    // and the 16 bytes a load takes from any tap, in whole blocks of 16.
    size_t row_length(int cols) const
    {
        return (static_cast<size_t>(cols) + static_cast<size_t>(x.count) + 32) / 16 * 16;
    }

    // Weighs the batch of `count` rows from `first` (their bytes in `rows`,
    // their columns in `columns` for the across kernel), then writes every
    // target row whose source rows are all weighed.
    void weigh(int first, int count, const uchar* rows, size_t row_length, const uchar* columns)
    {
        float* sums[BATCH_ROWS];
        for (int i = 0; i < BATCH_ROWS; ++i)
            sums[i] = i < count ? sums_of(first + i) : spare();
#if defined(__x86_64__)
        if (across)
            weigh_columns(columns, x, sums);
#else
        (void)columns;
#endif
        for (int i = 0; i < count && !across; ++i) {
            const uchar* row = rows + static_cast<size_t>(i) * row_length;
#if defined(__x86_64__)
            if (narrow.fits)
                narrow_weigh(row, narrow, x.count, sums[i]);
            else if (wide)
                weigh_row_wide(row, x, sums[i]);
            else
#endif
                weigh_groups(row, x, 0, x.first.size() / 4, sums[i]);
        }
        const int weighed = first + count;
        for (; next_row < dst->rows; ++next_row) {
            const size_t d = static_cast<size_t>(next_row);
            const int used = y.used[d];
            const int from = y.first[d];
            if (from + used > weighed)
                break;
            const float** row_sums = sources.data();
            for (int k = 0; k < used; ++k) {
                row_sums[k] = sums_of(from + k);
                betas[static_cast<size_t>(k)] = tap_weight(y, d, k);
            }
            uchar* out = dst->ptr<uchar>(next_row);
#if defined(__x86_64__)
            if (wide) {
                blend_rows_wide(row_sums, betas.data(), used, out, dst->cols);
                continue;
            }
#endif
            for (int i = 0; i < dst->cols; ++i) {
                float total = 0.0f;
                for (int k = 0; k < used; ++k)
                    total += betas[static_cast<size_t>(k)] * row_sums[k][i];
                out[i] = cv::saturate_cast<uchar>(total);
            }
        }
    }
};

// The source rows of one or more shrinks gathered into batches of
// BATCH_ROWS, each batch read once (and turned into columns once) for
// every shrink, whichever way the rows come.
struct area_batches {
    int cols = 0;
    int source_rows = 0;
    std::vector<area_target> targets;
    size_t row_length = 0;
    bool across = false;
    std::vector<uchar> rows;
    std::vector<uchar> columns;
    int first = 0;  // the first source row of the batch gathered
    int count = 0;  // the rows gathered in it

    area_batches(int source_cols, int source_rows_) : cols(source_cols), source_rows(source_rows_) {}

    // Sizes the buffers once every target is in.
    void start()
    {
        for (const area_target& target : targets) {
            row_length = std::max(row_length, target.row_length(cols));
            across = across || target.across;
        }
        rows.assign(BATCH_ROWS * row_length, 0);
        columns.assign(across ? BATCH_ROWS * row_length : 0, 0);
    }

    // Where the next source row's cols bytes go.
    uchar* next_row() { return rows.data() + static_cast<size_t>(count) * row_length; }

    // Takes the row written at next_row(): a full batch, or the image's
    // last row, is weighed for every shrink.
    void row_added()
    {
        ++count;
        if (count < BATCH_ROWS && first + count < source_rows)
            return;
#if defined(__x86_64__)
        if (across)
            columns_of_rows(rows.data(), row_length, columns.data());
#endif
        for (area_target& target : targets)
            target.weigh(first, count, rows.data(), row_length, columns.data());
        first += count;
        count = 0;
    }

    bool complete() const
    {
        return first >= source_rows;
    }
};

}  // namespace

image_rows rows_of(const cv::Mat& image)
{
    image_rows rows;
    rows.cols = image.cols;
    rows.rows = image.rows;
    rows.type = image.type();
    rows.whole = image;
    const size_t bytes = static_cast<size_t>(image.cols) * image.elemSize();
    rows.fill = [image, bytes](int r, uchar* out) { std::memcpy(out, image.ptr(r), bytes); };
    return rows;
}

void make_image(const image_rows& rows, cv::Mat& into)
{
    if (!rows.whole.empty() || rows.cols <= 0 || rows.rows <= 0) {
        into = rows.whole;
        return;
    }
    into.create(rows.rows, rows.cols, rows.type);
    for (int r = 0; r < rows.rows; ++r)
        rows.fill(r, into.ptr(r));
}

void shrink_by_area(const cv::Mat& src, cv::Mat& dst, cv::Size size)
{
    if (src.dims != 2 || (!src.empty() && src.data == dst.data)) {
        cv::resize(src, dst, size, 0, 0, cv::INTER_AREA);
        return;
    }
    shrink_by_area(rows_of(src), dst, size);
}

void shrink_by_area(const image_rows& src, cv::Mat& dst, cv::Size size)
{
    cv::Mat* dsts[] = {&dst};
    const cv::Size sizes[] = {size};
    shrink_by_area_each(src, sizes, dsts, 1);
}

void shrink_by_area_each(const image_rows& src, const cv::Size* sizes, cv::Mat* const* dsts, size_t n)
{
    area_batches batches(src.cols, src.rows);
    batches.targets.reserve(n);
    cv::Mat image;
    for (size_t t = 0; t < n; ++t) {
        double scale_x = 0.0, scale_y = 0.0;
        if (shrinks_itself(src, sizes[t], scale_x, scale_y)) {
            batches.targets.emplace_back(src, *dsts[t], sizes[t], scale_x, scale_y);
            continue;
        }
        if (image.empty())
            make_image(src, image);
        cv::resize(image, *dsts[t], sizes[t], 0, 0, cv::INTER_AREA);
    }
    if (batches.targets.empty())
        return;
    batches.start();
    for (int r = 0; r < src.rows; ++r) {
        src.fill(r, batches.next_row());
        batches.row_added();
    }
}

struct area_shrink_by_rows::state {
    area_batches batches;
    explicit state(cv::Size source) : batches(source.width, source.height) {}
};

area_shrink_by_rows::area_shrink_by_rows(cv::Size source, cv::Mat& dst, cv::Size size)
{
    image_rows src;
    src.cols = source.width;
    src.rows = source.height;
    src.type = CV_8UC1;
    double scale_x = 0.0, scale_y = 0.0;
    if (!shrinks_itself(src, size, scale_x, scale_y))
        return;
    state_ = std::make_unique<state>(source);
    state_->batches.targets.emplace_back(src, dst, size, scale_x, scale_y);
    state_->batches.start();
}

area_shrink_by_rows::~area_shrink_by_rows() = default;

bool area_shrink_by_rows::by_rows() const
{
    return state_ != nullptr;
}

void area_shrink_by_rows::add(const cv::Mat& rows)
{
    area_batches& batches = state_->batches;
    const size_t bytes = static_cast<size_t>(batches.cols);
    for (int r = 0; r < rows.rows && !batches.complete(); ++r) {
        std::memcpy(batches.next_row(), rows.ptr(r), bytes);
        batches.row_added();
    }
}

bool area_shrink_by_rows::complete() const
{
    return state_ != nullptr && state_->batches.complete();
}
