#include "affine_warp.h"

#include "cpu_features.h"

#include <opencv2/imgproc.hpp>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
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
// Eight pixels at once, where the processor has the 256-bit integer
// instructions, when all eight lie inside the source (the same integer sums
// as pixel_warp's, so the same values) or all outside it. Eight of both are
// left to the caller: false then, nothing written.
__attribute__((target("avx2"), always_inline)) inline bool eight_pixels(const uchar* s0, int step, size_t extent,
                                                                        int border, int inner_w, int inner_h, int x0,
                                                                        int y0, const int* ad, const int* bd,
                                                                        uchar* out)
{
    const __m256i fraction = _mm256_set1_epi32(INTER_TAB - 1);
    const __m256i X = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ad))),
        AB_BITS - INTER_BITS);
    const __m256i Y = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(y0), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bd))),
        AB_BITS - INTER_BITS);
    const __m256i sx = _mm256_srai_epi32(X, INTER_BITS);
    const __m256i sy = _mm256_srai_epi32(Y, INTER_BITS);
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i inside = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(sx, none), _mm256_cmpgt_epi32(_mm256_set1_epi32(inner_w), sx)),
        _mm256_and_si256(_mm256_cmpgt_epi32(sy, none), _mm256_cmpgt_epi32(_mm256_set1_epi32(inner_h), sy)));
    if (_mm256_movemask_epi8(inside) != -1) {
        // Eight pixels whose samples all lie outside (a page's margins after
        // a shift or a turn) are the border itself.
        const __m256i outside = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(sx, _mm256_set1_epi32(inner_w)), _mm256_cmpgt_epi32(none, sx)),
            _mm256_or_si256(_mm256_cmpgt_epi32(sy, _mm256_set1_epi32(inner_h)), _mm256_cmpgt_epi32(none, sy)));
        if (_mm256_movemask_epi8(outside) != -1)
            return false;
        std::memset(out, border, 8);
        return true;
    }
    // Each lane's two sample pairs, each pair spread into two 16-bit halves
    // for the weighing. The map is monotonic along a row, so the eight
    // samples lie between those of the first and last pixel: on a page
    // turned by a few degrees, within 16 bytes of two or three rows, picked
    // from those rows by byte shuffles. Where they lie further apart (a
    // strong scale), each pair is fetched on its own.
    __m256i upper, lower;
    const int sx_first = _mm256_cvtsi256_si32(sx);
    const int sx_last = _mm256_extract_epi32(sx, 7);
    const int sy_first = _mm256_cvtsi256_si32(sy);
    const int sy_last = _mm256_extract_epi32(sy, 7);
    const int left = std::min(sx_first, sx_last);
    const int top = std::min(sy_first, sy_last);
    const int row_span = std::abs(sy_last - sy_first);
    const int bytes_from_left = std::abs(sx_last - sx_first) + 2;
    if (bytes_from_left <= 16 && row_span <= 1 &&
        size_t(top + row_span + 1) * size_t(step) + size_t(left) + 16 <= extent) {
        const uchar* at = s0 + size_t(top) * size_t(step) + size_t(left);
        const __m256i a = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
        const __m256i b = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + step)));
        const __m256i c = row_span
            ? _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2 * size_t(step))))
            : b;
        // Byte k of the row and byte k + 1, each in a 16-bit half (the
        // index's top bit clears the byte between).
        const __m256i k = _mm256_sub_epi32(sx, _mm256_set1_epi32(left));
        const __m256i pick =
            _mm256_add_epi32(_mm256_add_epi32(k, _mm256_slli_epi32(k, 16)), _mm256_set1_epi32(int(0x80018000u)));
        const __m256i lower_row = _mm256_cmpgt_epi32(sy, _mm256_set1_epi32(top));
        upper = _mm256_blendv_epi8(_mm256_shuffle_epi8(a, pick), _mm256_shuffle_epi8(b, pick), lower_row);
        lower = _mm256_blendv_epi8(_mm256_shuffle_epi8(b, pick), _mm256_shuffle_epi8(c, pick), lower_row);
    } else {
        // Four bytes from each upper sample (the two used first), and four
        // ending with each lower pair: neither read passes the source's end.
        const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(sy, _mm256_set1_epi32(step)), sx);
        upper = _mm256_shuffle_epi8(_mm256_i32gather_epi32(reinterpret_cast<const int*>(s0), offset, 1),
                                    _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1,
                                                     -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1));
        lower = _mm256_shuffle_epi8(_mm256_i32gather_epi32(reinterpret_cast<const int*>(s0 + step - 2), offset, 1),
                                    _mm256_setr_epi8(2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1, 2, -1,
                                                     3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1));
    }
    const __m256i fx = _mm256_and_si256(X, fraction);
    const __m256i fy = _mm256_and_si256(Y, fraction);
    const __m256i whole = _mm256_set1_epi32(INTER_TAB);
    const __m256i wx = _mm256_or_si256(_mm256_sub_epi32(whole, fx), _mm256_slli_epi32(fx, 16));
    const __m256i wy = _mm256_or_si256(_mm256_sub_epi32(whole, fy), _mm256_slli_epi32(fy, 16));
    const __m256i rows =
        _mm256_or_si256(_mm256_madd_epi16(upper, wx), _mm256_slli_epi32(_mm256_madd_epi16(lower, wx), 16));
    const __m256i value = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(rows, wy), _mm256_set1_epi32(1 << (2 * INTER_BITS - 1))), 2 * INTER_BITS);
    // The low byte of each lane, the eight side by side.
    const __m256i bytes =
        _mm256_shuffle_epi8(value,
                            _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const int first = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
    const int second = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
    std::memcpy(out, &first, 4);
    std::memcpy(out + 4, &second, 4);
    return true;
}

// One row: eight pixels at once where all eight lie inside; one by one
// where some do not, and at the row's end.
__attribute__((target("avx2"))) void wide_row(const pixel_warp& pixel, size_t extent, int x0, int y0, const int* ad,
                                              const int* bd, uchar* out, int cols)
{
    for (int x = 0; x < cols;) {
        const int end = std::min(x + 8, cols);
        if (end == x + 8 &&
            eight_pixels(pixel.s0, int(pixel.step), extent, pixel.border, int(pixel.inner_w), int(pixel.inner_h), x0,
                         y0, ad + x, bd + x, out + x)) {
            x = end;
            continue;
        }
        for (; x < end; ++x)
            out[x] = pixel(x0, y0, ad[x], bd[x]);
    }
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
        const pixel_warp pixel{src.data,
                               src.step,
                               src.cols,
                               src.rows,
                               unsigned(std::max(src.cols - 1, 0)),
                               unsigned(std::max(src.rows - 1, 0)),
                               border};
        const int cols = dst.cols;
        const int* const ad = adelta.data();
        const int* const bd = bdelta.data();
#if defined(__x86_64__)
        // Offsets of the eight-pixel path are 32-bit.
        const bool wide = cpu_has_avx2() && double(src.step) * src.rows < double(INT_MAX);
        // The source's bytes, from its first to its last pixel.
        const size_t extent = size_t(src.rows - 1) * src.step + size_t(src.cols);
#endif
        for (int y = rows.start; y < rows.end; ++y) {
            const int x0 = cv::saturate_cast<int>((m[1] * y + m[2]) * (1 << AB_BITS)) + ROUND_DELTA;
            const int y0 = cv::saturate_cast<int>((m[4] * y + m[5]) * (1 << AB_BITS)) + ROUND_DELTA;
            uchar* const out = dst.ptr<uchar>(y);
#if defined(__x86_64__)
            if (wide) {
                wide_row(pixel, extent, x0, y0, ad, bd, out, cols);
                continue;
            }
#endif
            for (int x = 0; x < cols; ++x)
                out[x] = pixel(x0, y0, ad[x], bd[x]);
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

}  // namespace

void warp_affine_linear(const cv::Mat& src, cv::Mat& dst, const cv::Mat& M, cv::Size size, int flags, uchar border)
{
    const int interpolation = flags & cv::INTER_MAX;
    const bool ours = src.type() == CV_8UC1 && src.dims == 2 && !src.empty() && src.cols < SHRT_MAX &&
        src.rows < SHRT_MAX && (interpolation == cv::INTER_LINEAR || interpolation == cv::INTER_AREA) && M.rows == 2 &&
        M.cols == 3 && (M.type() == CV_32F || M.type() == CV_64F) && !size.empty() && src.data != dst.data;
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
    const row_warp rows{src, dst, m, adelta, bdelta, border};
    const warp_company company;
    if (company.alone())
        cv::parallel_for_(cv::Range(0, size.height), rows, double(size.area()) / (1 << 16));
    else
        rows(cv::Range(0, size.height));
}
