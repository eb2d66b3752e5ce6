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
    std::vector<std::vector<std::pair<int, float>>> cells(static_cast<size_t>(target));
    size_t widest = 1;
    for (int d = 0; d < target; ++d) {
        const double from = d * scale;
        const double to = from + scale;
        const double width = std::min(scale, source - from);
        int first = static_cast<int>(std::ceil(from));
        int last = static_cast<int>(std::floor(to));
        last = std::min(last, source - 1);
        first = std::min(first, last);
        std::vector<std::pair<int, float>>& cell = cells[static_cast<size_t>(d)];
        if (first - from > 1e-3)
            cell.emplace_back(first - 1, static_cast<float>((first - from) / width));
        for (int s = first; s < last; ++s)
            cell.emplace_back(s, static_cast<float>(1.0 / width));
        if (to - last > 1e-3)
            cell.emplace_back(last, static_cast<float>(std::min(std::min(to - last, 1.0), width) / width));
        widest = std::max(widest, cell.size());
    }
    area_axis axis;
    axis.items = target;
    axis.count = static_cast<int>(widest);
    const size_t padded = (static_cast<size_t>(target) + 3) / 4 * 4;
    axis.first.assign(padded, 0);
    axis.weights.assign(padded * widest, 0.0f);
    for (size_t d = 0; d < cells.size(); ++d) {
        const std::vector<std::pair<int, float>>& cell = cells[d];
        axis.used.push_back(static_cast<int>(cell.size()));
        axis.first[d] = cell.empty() ? 0 : cell.front().first;
        for (size_t k = 0; k < cell.size(); ++k)
            axis.weights[((d / 4) * widest + k) * 4 + d % 4] = cell[k].second;
    }
    return axis;
}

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

// totals += beta * sums, eight at a time: each product rounded, then each
// sum, as in the loop below.
__attribute__((target("avx2"))) void add_weighted_wide(float* totals, float beta, const float* sums, int n)
{
    const __m256 b = _mm256_set1_ps(beta);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(totals + i,
                         _mm256_add_ps(_mm256_loadu_ps(totals + i), _mm256_mul_ps(b, _mm256_loadu_ps(sums + i))));
    for (; i < n; ++i)
        totals[i] += beta * sums[i];
}

// cv::saturate_cast<uchar> of each total, eight at a time: rounded to the
// nearest (ties to even, as cvRound), then held to 0 .. 255.
__attribute__((target("avx2"))) void to_bytes_wide(const float* totals, uchar* out, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i v = _mm256_cvtps_epi32(_mm256_loadu_ps(totals + i));
        v = _mm256_max_epi32(_mm256_min_epi32(v, _mm256_set1_epi32(255)), _mm256_setzero_si256());
        const __m256i bytes =
            _mm256_shuffle_epi8(v,
                                _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                                                 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
        const int first = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
        const int second = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
        std::memcpy(out + i, &first, 4);
        std::memcpy(out + i + 4, &second, 4);
    }
    for (; i < n; ++i)
        out[i] = cv::saturate_cast<uchar>(totals[i]);
}

#endif

}  // namespace

void shrink_by_area(const cv::Mat& src, cv::Mat& dst, cv::Size size)
{
    const bool grey = src.type() == CV_8UC1 && src.dims == 2 && !src.empty();
    const double scale_x = grey && size.width > 0 ? 1.0 / (double(size.width) / src.cols) : 0.0;
    const double scale_y = grey && size.height > 0 ? 1.0 / (double(size.height) / src.rows) : 0.0;
    const bool whole_x = std::abs(scale_x - cv::saturate_cast<int>(scale_x)) < DBL_EPSILON;
    const bool whole_y = std::abs(scale_y - cv::saturate_cast<int>(scale_y)) < DBL_EPSILON;
    if (!grey || !(scale_x >= 1 && scale_y >= 1) || (whole_x && whole_y) || src.data == dst.data) {
        cv::resize(src, dst, size, 0, 0, cv::INTER_AREA);
        return;
    }

    const area_axis x = area_weights(src.cols, size.width, scale_x);
    const area_axis y = area_weights(src.rows, size.height, scale_y);
    dst.create(size, CV_8UC1);

    // The sums of the last source row weighed, which the next target row
    // usually starts with.
    std::vector<float> row_sums(x.first.size());
    std::vector<float> kept(x.first.size());
    std::vector<float> totals(static_cast<size_t>(size.width));
    // A source row with room for the padded taps past its end, and the bytes
    // the wide path reads beyond them.
    std::vector<uchar> row(static_cast<size_t>(src.cols + x.count + 4), 0);
#if defined(__x86_64__)
    const bool wide = cpu_has_avx2();
#endif
    const auto weigh = [&](int r, float* sums) {
        std::copy(src.ptr<uchar>(r), src.ptr<uchar>(r) + src.cols, row.begin());
#if defined(__x86_64__)
        if (wide) {
            weigh_row_wide(row.data(), x, sums);
            return;
        }
#endif
        weigh_groups(row.data(), x, 0, x.first.size() / 4, sums);
    };
    int kept_row = -1;
    for (int d = 0; d < size.height; ++d) {
        std::fill(totals.begin(), totals.end(), 0.0f);
        const int used = y.used[static_cast<size_t>(d)];
        for (int k = 0; k < used; ++k) {
            const int r = y.first[static_cast<size_t>(d)] + k;
            const float beta =
                y.weights[((static_cast<size_t>(d) / 4) * static_cast<size_t>(y.count) + static_cast<size_t>(k)) * 4 +
                          static_cast<size_t>(d) % 4];
            const bool known = r == kept_row;
            if (!known)
                weigh(r, row_sums.data());
            const float* sums = known ? kept.data() : row_sums.data();
#if defined(__x86_64__)
            if (wide)
                add_weighted_wide(totals.data(), beta, sums, size.width);
            else
#endif
                for (int i = 0; i < size.width; ++i)
                    totals[static_cast<size_t>(i)] += beta * sums[i];
            if (!known && k == used - 1) {
                row_sums.swap(kept);
                kept_row = r;
            }
        }
        uchar* out = dst.ptr<uchar>(d);
#if defined(__x86_64__)
        if (wide) {
            to_bytes_wide(totals.data(), out, size.width);
            continue;
        }
#endif
        for (int i = 0; i < size.width; ++i)
            out[i] = cv::saturate_cast<uchar>(totals[static_cast<size_t>(i)]);
    }
}
