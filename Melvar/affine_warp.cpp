#include "affine_warp.h"

#include "cpu_features.h"

#include <opencv2/imgproc.hpp>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// OpenCV's fixed point: map coordinates in 1/1024 of a pixel, rounded to
// 1/32 for the interpolation, whose weights are then whole multiples of
// 1/1024 (the four products of (32 - f) and f along each axis).
constexpr int AB_BITS = 10;
constexpr int INTER_BITS = 5;
constexpr int INTER_TAB = 1 << INTER_BITS;
constexpr int ROUND_DELTA = (1 << AB_BITS) / INTER_TAB / 2;

inline int coordinate(int fixed)
{
    return std::min(std::max(fixed >> INTER_BITS, int(SHRT_MIN)), int(SHRT_MAX));
}

// One pixel of the warp from its fixed-point row start (x0, y0) and column
// steps: OpenCV's integer sums, including its rule for the source's edge
// (samples outside take the border; a pixel with all four outside is the
// border itself).
struct pixel_warp {
    const uchar* s0;
    size_t step;
    int w, h;
    unsigned inner_w, inner_h;
    int border;

    uchar operator()(int x0, int y0, int adelta, int bdelta) const
    {
        // Sums wrap as OpenCV's do (never on a page-sized map).
        const int X = int(unsigned(x0) + unsigned(adelta)) >> (AB_BITS - INTER_BITS);
        const int Y = int(unsigned(y0) + unsigned(bdelta)) >> (AB_BITS - INTER_BITS);
        const int sx = coordinate(X);
        const int sy = coordinate(Y);
        const int fx = X & (INTER_TAB - 1);
        const int fy = Y & (INTER_TAB - 1);
        int v0, v1, v2, v3;
        if (unsigned(sx) < inner_w && unsigned(sy) < inner_h) {
            const uchar* p = s0 + size_t(sy) * step + size_t(sx);
            v0 = p[0];
            v1 = p[1];
            v2 = p[step];
            v3 = p[step + 1];
        } else if (sx >= w || sx + 1 < 0 || sy >= h || sy + 1 < 0) {
            return uchar(border);
        } else {
            const bool left = sx >= 0, right = sx + 1 < w, top = sy >= 0, bottom = sy + 1 < h;
            const auto at = [this](int col, int row) { return int(s0[size_t(row) * step + size_t(col)]); };
            v0 = left && top ? at(sx, sy) : border;
            v1 = right && top ? at(sx + 1, sy) : border;
            v2 = left && bottom ? at(sx, sy + 1) : border;
            v3 = right && bottom ? at(sx + 1, sy + 1) : border;
        }
        const int upper = v0 * (INTER_TAB - fx) + v1 * fx;
        const int lower = v2 * (INTER_TAB - fx) + v3 * fx;
        return uchar((upper * (INTER_TAB - fy) + lower * fy + (1 << (2 * INTER_BITS - 1))) >> (2 * INTER_BITS));
    }
};

#if defined(__x86_64__)
// Where along a row a coordinate of the source, (base + delta[x]) >>
// AB_BITS, lies within [low, high]: the columns [first, last). The deltas
// are monotonic along the row, so the columns are one run, found by halving.
struct column_span {
    int first, last;
};

column_span columns_within(const int* delta, int cols, int base, int low, int high)
{
    const auto at = [&](int x) { return (int64_t(base) + delta[x]) >> AB_BITS; };
    const auto first_failing = [&](auto holds) {
        int lo = 0, hi = cols;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (holds(at(mid)))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    column_span s;
    if (delta[cols - 1] >= delta[0]) {
        s.first = first_failing([low](int64_t v) { return v < low; });
        s.last = first_failing([high](int64_t v) { return v <= high; });
    } else {
        s.first = first_failing([high](int64_t v) { return v > high; });
        s.last = first_failing([low](int64_t v) { return v >= low; });
    }
    s.last = std::max(s.last, s.first);
    return s;
}

column_span both(column_span a, column_span b)
{
    const int first = std::max(a.first, b.first);
    return {first, std::max(first, std::min(a.last, b.last))};
}

// How many neighbouring pixels of a row, eight or four, always take their
// samples from 16 bytes of two or three rows of the source (0: none do):
// their columns then lie at most 14 apart and their rows at most one (two
// fixed-point coordinates d apart lie at most d / 2^AB_BITS + 1 whole pixels
// apart). Eight do on a scan turned by up to some eight degrees at any scale
// up to twice, four up to some eighteen degrees and four times.
// From the widest gaps between the coordinates of pixels eight and four
// apart along the row (column and row, fixed point).
int window_for(int64_t columns8, int64_t rows8, int64_t columns4, int64_t rows4)
{
    const auto fit = [](int64_t columns, int64_t rows) { return columns < 14 << AB_BITS && rows < 1 << AB_BITS; };
    return fit(columns8, rows8) ? 8 : fit(columns4, rows4) ? 4 : 0;
}

int window_width(const int* ad, const int* bd, int cols)
{
    const auto widest = [&](const int* delta, int n) {
        int64_t gap = 0;
        for (int x = 0; x + n - 1 < cols; ++x)
            gap = std::max(gap, std::abs(int64_t(delta[x + n - 1]) - delta[x]));
        return gap;
    };
    return window_for(widest(ad, 8), widest(bd, 8), widest(ad, 4), widest(bd, 4));
}

// A row of the perspective warp: its window width as window_width's, or -1
// where a coordinate turns back somewhere along the row (the run search
// needs them monotonic; on a page's gentle perspective they are, but the
// rounding of each pixel's own division could break that by one step).
// The coordinates are small enough (clamped) for 32-bit differences.
__attribute__((target("avx2"))) int perspective_window(const int* ad, const int* bd, int cols)
{
    int step_least[2] = {INT_MAX, INT_MAX}, step_most[2] = {INT_MIN, INT_MIN};
    int gap8[2] = {0, 0}, gap4[2] = {0, 0};
    const int* const delta[2] = {ad, bd};
    for (int k = 0; k < 2; ++k) {
        const int* const d = delta[k];
        __m256i least = _mm256_set1_epi32(INT_MAX), most = _mm256_set1_epi32(INT_MIN);
        __m256i wide8 = _mm256_setzero_si256(), wide4 = _mm256_setzero_si256();
        int x = 0;
        for (; x + 15 <= cols; x += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
            const __m256i next = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x + 1)), v);
            least = _mm256_min_epi32(least, next);
            most = _mm256_max_epi32(most, next);
            wide4 = _mm256_max_epi32(
                wide4,
                _mm256_abs_epi32(_mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x + 3)), v)));
            wide8 = _mm256_max_epi32(
                wide8,
                _mm256_abs_epi32(_mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x + 7)), v)));
        }
        alignas(32) int l[8], m[8], w8[8], w4[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(l), least);
        _mm256_store_si256(reinterpret_cast<__m256i*>(m), most);
        _mm256_store_si256(reinterpret_cast<__m256i*>(w8), wide8);
        _mm256_store_si256(reinterpret_cast<__m256i*>(w4), wide4);
        for (int i = 0; i < 8; ++i) {
            step_least[k] = std::min(step_least[k], l[i]);
            step_most[k] = std::max(step_most[k], m[i]);
            gap8[k] = std::max(gap8[k], w8[i]);
            gap4[k] = std::max(gap4[k], w4[i]);
        }
        for (; x < cols; ++x) {
            if (x + 1 < cols) {
                step_least[k] = std::min(step_least[k], d[x + 1] - d[x]);
                step_most[k] = std::max(step_most[k], d[x + 1] - d[x]);
            }
            if (x + 3 < cols)
                gap4[k] = std::max(gap4[k], std::abs(d[x + 3] - d[x]));
            if (x + 7 < cols)
                gap8[k] = std::max(gap8[k], std::abs(d[x + 7] - d[x]));
        }
        if (step_least[k] < 0 && step_most[k] > 0)
            return -1;
    }
    return window_for(gap8[0], gap8[1], gap4[0], gap4[1]);
}

// Two 128-bit halves, of p (pixels 0-3, say) and of p + 8 (pixels 8-11).
__attribute__((target("avx2"), always_inline)) inline __m256i halves(const int* p)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
}

__attribute__((target("avx2"), always_inline)) inline __m256i two_windows(const uchar* low, const uchar* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Each lane's four samples, the upper pair then the lower, picked from the
// rows a, b, c of its half's window: from a and b where the lane's row is
// the window's top, from b and c where it is the one below. k is the
// sample's column in the window.
__attribute__((target("avx2"), always_inline)) inline __m256i window_samples(__m256i a, __m256i b, __m256i c, __m256i k,
                                                                             __m256i below, __m256i on_top)
{
    // Bytes k, k + 1 and two cleared (an index's top bit clears its byte).
    const __m256i first_pair =
        _mm256_add_epi32(_mm256_or_si256(k, _mm256_slli_epi32(k, 8)), _mm256_set1_epi32(int(0x80800100u)));
    const __m256i second_pair = _mm256_or_si256(_mm256_slli_epi32(first_pair, 16), _mm256_set1_epi32(0x8080));
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, _mm256_or_si256(first_pair, below)),
                                           _mm256_shuffle_epi8(b, _mm256_blendv_epi8(second_pair, first_pair, below))),
                           _mm256_shuffle_epi8(c, _mm256_or_si256(second_pair, on_top)));
}

// The four samples of each lane, whose column and row are sx and sy, from
// the windows of 16 bytes starting at first (the lower 128-bit half) and
// second (the upper), at the column and row left and top of that half.
__attribute__((target("avx2"), always_inline)) inline __m256i
samples(const uchar* first, const uchar* second, size_t step, __m256i sx, __m256i sy, __m256i left, __m256i top)
{
    return window_samples(two_windows(first, second), two_windows(first + step, second + step),
                          two_windows(first + 2 * step, second + 2 * step), _mm256_sub_epi32(sx, left),
                          _mm256_cmpgt_epi32(sy, top), _mm256_cmpeq_epi32(sy, top));
}

// The least of the first and last lane of each 128-bit half.
__attribute__((target("avx2"), always_inline)) inline __m256i least(__m256i v)
{
    return _mm256_min_epi32(_mm256_shuffle_epi32(v, 0x00), _mm256_shuffle_epi32(v, 0xff));
}

// pixel_warp's integer sums on each lane's four samples: the pairs weighed
// along the row in 16 bits (at most 255 * 32), then the two across.
__attribute__((target("avx2"), always_inline)) inline __m256i weigh(__m256i samples, __m256i X, __m256i Y)
{
    const __m256i fraction = _mm256_set1_epi32(INTER_TAB - 1);
    // Bytes 32 - fx and fx, twice; halves 32 - fy and fy.
    const __m256i wx =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(X, fraction), _mm256_set1_epi32(0x00ff00ff)),
                         _mm256_set1_epi32(INTER_TAB * 0x10001));
    const __m256i wy = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(Y, fraction), _mm256_set1_epi32(0xffff)),
                                        _mm256_set1_epi32(INTER_TAB));
    const __m256i rows = _mm256_maddubs_epi16(samples, wx);
    return _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(rows, wy), _mm256_set1_epi32(1 << (2 * INTER_BITS - 1))), 2 * INTER_BITS);
}

// Sixteen pixels whose samples all lie inside the source, where the
// processor has the 256-bit integer instructions: the same integer sums as
// pixel_warp's, so the same values. With a window width: every eight or
// four neighbours take their samples from 16 bytes of two or three rows
// (window_width), the third row lying inside the source; without, each
// pixel's two pairs are gathered.
template <int width>
__attribute__((target("avx2"), always_inline)) inline void sixteen_pixels(const uchar* s0, int step, int x0, int y0,
                                                                          const int* ad, const int* bd, uchar* out)
{
    // Lanes of `a` registers hold pixels 0-3 and 8-11, of `b` 4-7 and
    // 12-15: each 128-bit half holds eight neighbours, and packing the two
    // puts all sixteen in order.
    const __m256i bx = _mm256_set1_epi32(x0), by = _mm256_set1_epi32(y0);
    const __m256i Xa = _mm256_srai_epi32(_mm256_add_epi32(bx, halves(ad)), AB_BITS - INTER_BITS);
    const __m256i Xb = _mm256_srai_epi32(_mm256_add_epi32(bx, halves(ad + 4)), AB_BITS - INTER_BITS);
    const __m256i Ya = _mm256_srai_epi32(_mm256_add_epi32(by, halves(bd)), AB_BITS - INTER_BITS);
    const __m256i Yb = _mm256_srai_epi32(_mm256_add_epi32(by, halves(bd + 4)), AB_BITS - INTER_BITS);
    const __m256i sxa = _mm256_srai_epi32(Xa, INTER_BITS), sxb = _mm256_srai_epi32(Xb, INTER_BITS);
    const __m256i sya = _mm256_srai_epi32(Ya, INTER_BITS), syb = _mm256_srai_epi32(Yb, INTER_BITS);
    __m256i va, vb;
    // A window starts at its neighbours' least column and row, those of the
    // first or the last.
    const auto window = [&](int i) {
        const int left = std::min((x0 + ad[i]) >> AB_BITS, (x0 + ad[i + width - 1]) >> AB_BITS);
        const int top = std::min((y0 + bd[i]) >> AB_BITS, (y0 + bd[i + width - 1]) >> AB_BITS);
        return s0 + size_t(top) * size_t(step) + size_t(left);
    };
    // The next row of pixels lies about one row of the source lower: its
    // windows reach the row below these three, whose bytes are fetched now.
    // Each row of pixels walks the source's rows aslant, which the
    // processor's own prefetching does not foresee. (A hint: an address past
    // the source fetches nothing. Written out where it is used: GCC dropped
    // it from a lambda.)
    const size_t below = 3 * size_t(step);
    if (width == 8) {
        const __m256i left = _mm256_min_epi32(_mm256_shuffle_epi32(sxa, 0x00), _mm256_shuffle_epi32(sxb, 0xff));
        const __m256i top = _mm256_min_epi32(_mm256_shuffle_epi32(sya, 0x00), _mm256_shuffle_epi32(syb, 0xff));
        const uchar* const first = window(0);
        const uchar* const second = window(8);
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(first) + below), _MM_HINT_T0);
        va = samples(first, second, size_t(step), sxa, sya, left, top);
        vb = samples(first, second, size_t(step), sxb, syb, left, top);
    } else if (width == 4) {
        const uchar* const first = window(0);
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(first) + below), _MM_HINT_T0);
        va = samples(first, window(8), size_t(step), sxa, sya, least(sxa), least(sya));
        vb = samples(window(4), window(12), size_t(step), sxb, syb, least(sxb), least(syb));
    } else {
        // Four bytes from each upper pair on, four ending with each lower
        // pair: neither read passes the source's end.
        const __m256i rows = _mm256_set1_epi32(step);
        const __m256i oa = _mm256_add_epi32(_mm256_mullo_epi32(sya, rows), sxa);
        const __m256i ob = _mm256_add_epi32(_mm256_mullo_epi32(syb, rows), sxb);
        const int* const upper = reinterpret_cast<const int*>(s0);
        const int* const lower = reinterpret_cast<const int*>(s0 + step - 2);
        va = _mm256_blend_epi16(_mm256_i32gather_epi32(upper, oa, 1), _mm256_i32gather_epi32(lower, oa, 1), 0xaa);
        vb = _mm256_blend_epi16(_mm256_i32gather_epi32(upper, ob, 1), _mm256_i32gather_epi32(lower, ob, 1), 0xaa);
    }
    const __m256i words = _mm256_packus_epi32(weigh(va, Xa, Ya), weigh(vb, Xb, Yb));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
}

// The run's pixels sixteen at once, the last sixteen overlapping those
// before where the run is no multiple of sixteen (the same values written
// twice).
template <int width>
__attribute__((target("avx2"))) void sixteens(const uchar* s0, int step, int x0, int y0, const int* ad, const int* bd,
                                              uchar* out, column_span run)
{
    int x = run.first;
    for (; x + 16 <= run.last; x += 16)
        sixteen_pixels<width>(s0, step, x0, y0, ad + x, bd + x, out + x);
    if (x < run.last)
        sixteen_pixels<width>(s0, step, x0, y0, ad + run.last - 16, bd + run.last - 16, out + run.last - 16);
}

// What a row's pixels need of the source (the sixteen-pixel path's).
struct wide_source {
    size_t extent;  // bytes from the first pixel to the last
    int window;     // window_width
};

// One row: the border where all four samples of a pixel lie outside,
// sixteen pixels at once where all lie inside, one by one between. The
// source's coordinates are monotonic along the row, so each kind takes one
// run of columns (when the row's sums never wrap, as on any page).
__attribute__((target("avx2"))) void wide_row(const pixel_warp& pixel, const wide_source& source, int x0, int y0,
                                              const int* ad, const int* bd, uchar* out, int cols)
{
    const auto fits = [](int base, const int* delta, int cols) {
        const int64_t a = int64_t(base) + delta[0], b = int64_t(base) + delta[cols - 1];
        return std::min(a, b) >= INT_MIN && std::max(a, b) <= INT_MAX;
    };
    if (!fits(x0, ad, cols) || !fits(y0, bd, cols)) {
        for (int x = 0; x < cols; ++x)
            out[x] = pixel(x0, y0, ad[x], bd[x]);
        return;
    }
    const column_span touching =
        both(columns_within(ad, cols, x0, -1, pixel.w - 1), columns_within(bd, cols, y0, -1, pixel.h - 1));
    column_span inside = both(columns_within(ad, cols, x0, 0, int(pixel.inner_w) - 1),
                              columns_within(bd, cols, y0, 0, int(pixel.inner_h) - 1));
    if (inside.last - inside.first < 16)
        inside = {touching.first, touching.first};
    std::memset(out, pixel.border, size_t(touching.first));
    for (int x = touching.first; x < inside.first; ++x)
        out[x] = pixel(x0, y0, ad[x], bd[x]);
    if (inside.last > inside.first) {
        const int step = int(pixel.step);
        const auto column = [&](int x) { return (x0 + ad[x]) >> AB_BITS; };
        const auto row = [&](int x) { return (y0 + bd[x]) >> AB_BITS; };
        const size_t right = size_t(std::max(column(inside.first), column(inside.last - 1)));
        const size_t bottom = size_t(std::max(row(inside.first), row(inside.last - 1)));
        const bool windows = (bottom + 2) * pixel.step + right + 16 <= source.extent;
        if (windows && source.window == 8)
            sixteens<8>(pixel.s0, step, x0, y0, ad, bd, out, inside);
        else if (windows && source.window == 4)
            sixteens<4>(pixel.s0, step, x0, y0, ad, bd, out, inside);
        else
            sixteens<0>(pixel.s0, step, x0, y0, ad, bd, out, inside);
    }
    for (int x = inside.last; x < touching.last; ++x)
        out[x] = pixel(x0, y0, ad[x], bd[x]);
    std::memset(out + touching.last, pixel.border, size_t(cols - touching.last));
}

#endif

pixel_warp pixels_of(const cv::Mat& src, uchar border)
{
    return {src.data,
            src.step,
            src.cols,
            src.rows,
            unsigned(std::max(src.cols - 1, 0)),
            unsigned(std::max(src.rows - 1, 0)),
            border};
}

#if defined(__x86_64__)
// Offsets of the sixteen-pixel path are 32-bit.
bool wide_warp(const cv::Mat& src)
{
    return cpu_has_avx2() && double(src.step) * src.rows < double(INT_MAX);
}

size_t source_extent(const cv::Mat& src)
{
    return size_t(src.rows - 1) * src.step + size_t(src.cols);
}
#endif

struct row_warp {
    const cv::Mat& src;
    cv::Mat& dst;
    const double* m;  // destination -> source
    const std::vector<int>& adelta;
    const std::vector<int>& bdelta;
    uchar border;

    void operator()(const cv::Range& rows) const
    {
        // Everything the loop reads is held in locals: the bytes it writes
        // may alias any memory, so members would be loaded again per pixel.
        const pixel_warp pixel = pixels_of(src, border);
        const int cols = dst.cols;
        const int* const ad = adelta.data();
        const int* const bd = bdelta.data();
#if defined(__x86_64__)
        const bool wide = wide_warp(src);
        const wide_source source{source_extent(src), window_width(ad, bd, cols)};
#endif
        for (int y = rows.start; y < rows.end; ++y) {
            const int x0 = cv::saturate_cast<int>((m[1] * y + m[2]) * (1 << AB_BITS)) + ROUND_DELTA;
            const int y0 = cv::saturate_cast<int>((m[4] * y + m[5]) * (1 << AB_BITS)) + ROUND_DELTA;
            uchar* const out = dst.ptr<uchar>(y);
#if defined(__x86_64__)
            if (wide) {
                wide_row(pixel, source, x0, y0, ad, bd, out, cols);
                continue;
            }
#endif
            for (int x = 0; x < cols; ++x)
                out[x] = pixel(x0, y0, ad[x], bd[x]);
        }
    }
};

// The perspective warp's coordinates of a row's pixels, as OpenCV computes
// them: in blocks of `block` columns, each block's start from the matrix
// and each pixel's from its block's start, divided by its own weight,
// scaled to 1/32 of a pixel and rounded. They are kept as the affine rows'
// deltas (in 1/1024, from a start of 0), clamped where they lie so far
// outside that the pixel is the border anyway.
constexpr int FAR_OUTSIDE = 1 << 20;  // in 1/32, beyond any 16-bit coordinate

inline int perspective_fixed(double fixed)
{
    return std::min(std::max(cv::saturate_cast<int>(fixed), -FAR_OUTSIDE), FAR_OUTSIDE) * (1 << (AB_BITS - INTER_BITS));
}

void perspective_coordinates(const double* m, int y, int block, int* ad, int* bd, int cols)
{
    for (int start = 0; start < cols; start += block) {
        const double X0 = m[0] * start + m[1] * y + m[2];
        const double Y0 = m[3] * start + m[4] * y + m[5];
        const double W0 = m[6] * start + m[7] * y + m[8];
        const int width = std::min(block, cols - start);
        for (int x1 = 0; x1 < width; ++x1) {
            double W = W0 + m[6] * x1;
            W = W != 0 ? INTER_TAB / W : 0;
            const double fX = std::max(double(INT_MIN), std::min(double(INT_MAX), (X0 + m[0] * x1) * W));
            const double fY = std::max(double(INT_MIN), std::min(double(INT_MAX), (Y0 + m[3] * x1) * W));
            ad[start + x1] = perspective_fixed(fX);
            bd[start + x1] = perspective_fixed(fY);
        }
    }
}

#if defined(__x86_64__)
// The same, four pixels at once: the same operations on each (no fused
// multiply-add, each lane rounded to nearest as the scalar conversion).
// Writes up to three values past `cols`.
__attribute__((target("avx2"))) void wide_perspective_coordinates(const double* m, int y, int block, int* ad, int* bd,
                                                                  int cols)
{
    const __m256d most = _mm256_set1_pd(double(INT_MAX)), least = _mm256_set1_pd(double(INT_MIN));
    const __m256d m0 = _mm256_set1_pd(m[0]), m3 = _mm256_set1_pd(m[3]), m6 = _mm256_set1_pd(m[6]);
    const __m256d tab = _mm256_set1_pd(INTER_TAB), zero = _mm256_setzero_pd();
    const __m128i far_high = _mm_set1_epi32(FAR_OUTSIDE), far_low = _mm_set1_epi32(-FAR_OUTSIDE);
    for (int start = 0; start < cols; start += block) {
        const __m256d X0 = _mm256_set1_pd(m[0] * start + m[1] * y + m[2]);
        const __m256d Y0 = _mm256_set1_pd(m[3] * start + m[4] * y + m[5]);
        const __m256d W0 = _mm256_set1_pd(m[6] * start + m[7] * y + m[8]);
        const int width = std::min(block, cols - start);
        for (int x1 = 0; x1 < width; x1 += 4) {
            const __m256d x = _mm256_set_pd(x1 + 3, x1 + 2, x1 + 1, x1);
            __m256d W = _mm256_add_pd(W0, _mm256_mul_pd(m6, x));
            W = _mm256_andnot_pd(_mm256_cmp_pd(W, zero, _CMP_EQ_OQ), _mm256_div_pd(tab, W));
            const __m256d fX =
                _mm256_max_pd(_mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(X0, _mm256_mul_pd(m0, x)), W), most), least);
            const __m256d fY =
                _mm256_max_pd(_mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(Y0, _mm256_mul_pd(m3, x)), W), most), least);
            const __m128i X = _mm_min_epi32(_mm_max_epi32(_mm256_cvtpd_epi32(fX), far_low), far_high);
            const __m128i Y = _mm_min_epi32(_mm_max_epi32(_mm256_cvtpd_epi32(fY), far_low), far_high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ad + start + x1), _mm_slli_epi32(X, AB_BITS - INTER_BITS));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bd + start + x1), _mm_slli_epi32(Y, AB_BITS - INTER_BITS));
        }
    }
}
#endif

struct perspective_row_warp {
    const cv::Mat& src;
    cv::Mat& dst;
    const double* m;  // destination -> source
    int block;
    uchar border;

    void operator()(const cv::Range& rows) const
    {
        const pixel_warp pixel = pixels_of(src, border);
        const int cols = dst.cols;
        std::vector<int> adelta(size_t(cols) + 4), bdelta(size_t(cols) + 4);
        int* const ad = adelta.data();
        int* const bd = bdelta.data();
#if defined(__x86_64__)
        const bool wide = wide_warp(src);
#endif
        for (int y = rows.start; y < rows.end; ++y) {
            uchar* const out = dst.ptr<uchar>(y);
#if defined(__x86_64__)
            if (wide) {
                wide_perspective_coordinates(m, y, block, ad, bd, cols);
                const int window = perspective_window(ad, bd, cols);
                if (window >= 0) {
                    wide_row(pixel, wide_source{source_extent(src), window}, 0, 0, ad, bd, out, cols);
                    continue;
                }
            } else
#endif
                perspective_coordinates(m, y, block, ad, bd, cols);
            for (int x = 0; x < cols; ++x)
                out[x] = pixel(0, 0, ad[x], bd[x]);
        }
    }
};

// Whether a warp may spread its rows over OpenCV's threads: only when the
// calling thread is the only one warping pages, now and the time before (a
// scanner feeding pages one by one, a batch of one page). When several
// threads align pages side by side, they fill the cores already, and the
// library's threads would only add their hand-over and their spinning.
class warp_company {
public:
    warp_company()
    {
        static thread_local char token;
        const int others = running().fetch_add(1);
        const void* before = last_caller().exchange(&token);
        alone_ = others == 0 && (before == nullptr || before == &token);
    }
    ~warp_company() { running().fetch_sub(1); }
    warp_company(const warp_company&) = delete;
    warp_company& operator=(const warp_company&) = delete;

    bool alone() const { return alone_; }

private:
    static std::atomic<int>& running()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<const void*>& last_caller()
    {
        static std::atomic<const void*> caller{nullptr};
        return caller;
    }

    bool alone_ = false;
};

// Whether the source and destination are ones our warps take (one grey
// channel, sides the fixed-point coordinates hold, not warped in place);
// any other goes to the image library.
bool grey_warp_of_ours(const cv::Mat& src, const cv::Mat& dst, cv::Size size)
{
    return src.type() == CV_8UC1 && src.dims == 2 && !src.empty() && src.cols < SHRT_MAX && src.rows < SHRT_MAX &&
        !size.empty() && src.data != dst.data;
}

// A warp's rows, spread over the library's threads only when this thread
// warps alone.
template <class Rows>
void warp_rows(const Rows& rows, cv::Size size)
{
    const warp_company company;
    if (company.alone())
        cv::parallel_for_(cv::Range(0, size.height), rows, double(size.area()) / (1 << 16));
    else
        rows(cv::Range(0, size.height));
}

}  // namespace

void warp_affine_linear(const cv::Mat& src, cv::Mat& dst, const cv::Mat& M, cv::Size size, int flags, uchar border)
{
    const int interpolation = flags & cv::INTER_MAX;
    const bool ours = grey_warp_of_ours(src, dst, size) &&
        (interpolation == cv::INTER_LINEAR || interpolation == cv::INTER_AREA) && M.rows == 2 && M.cols == 3 &&
        (M.type() == CV_32F || M.type() == CV_64F);
    if (!ours) {
        cv::warpAffine(src, dst, M, size, flags, cv::BORDER_CONSTANT, cv::Scalar(border));
        return;
    }

    double m[6];
    cv::Mat doubles(2, 3, CV_64F, m);
    M.convertTo(doubles, CV_64F);
    if (!(flags & cv::WARP_INVERSE_MAP)) {
        // Inverted as OpenCV inverts it, operation for operation.
        double d = m[0] * m[4] - m[1] * m[3];
        d = d != 0 ? 1. / d : 0;
        const double a11 = m[4] * d, a22 = m[0] * d;
        m[0] = a11;
        m[1] *= -d;
        m[3] *= -d;
        m[4] = a22;
        const double b1 = -m[0] * m[2] - m[1] * m[5];
        const double b2 = -m[3] * m[2] - m[4] * m[5];
        m[2] = b1;
        m[5] = b2;
    }

    dst.create(size, CV_8UC1);
    std::vector<int> adelta(size_t(size.width)), bdelta(size_t(size.width));
    for (int x = 0; x < size.width; ++x) {
        adelta[size_t(x)] = cv::saturate_cast<int>(m[0] * x * (1 << AB_BITS));
        bdelta[size_t(x)] = cv::saturate_cast<int>(m[3] * x * (1 << AB_BITS));
    }
    warp_rows(row_warp{src, dst, m, adelta, bdelta, border}, size);
}

void warp_perspective_linear(const cv::Mat& src, cv::Mat& dst, const cv::Mat& M, cv::Size size, int flags, uchar border)
{
    const bool ours = grey_warp_of_ours(src, dst, size) && (flags & cv::INTER_MAX) == cv::INTER_LINEAR && M.rows == 3 &&
        M.cols == 3 && (M.type() == CV_32F || M.type() == CV_64F) && cv::checkRange(M);
    if (!ours) {
        cv::warpPerspective(src, dst, M, size, flags, cv::BORDER_CONSTANT, cv::Scalar(border));
        return;
    }

    double m[9];
    cv::Mat doubles(3, 3, CV_64F, m);
    M.convertTo(doubles, CV_64F);
    if (!(flags & cv::WARP_INVERSE_MAP))
        cv::invert(doubles, doubles);  // as OpenCV inverts it

    dst.create(size, CV_8UC1);
    // OpenCV's blocks of 32 x 32 pixels, reshaped to the image: their
    // width sets where each row's coordinates start afresh.
    const int block_rows = std::min(16, size.height);
    const int block = std::min(1024 / block_rows, size.width);
    warp_rows(perspective_row_warp{src, dst, m, block, border}, size);
}
