#include "page_check.h"

#include "area_shrink.h"
#include "engine_log.h"
#include "page_buffers.h"

#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Template greys at or above kPaperGrey are paper, at or below kPrintGrey
// print; the scan's greys over them give the scan's own paper and print.
constexpr int kPaperGrey = 230;
constexpr int kPrintGrey = 80;
// With less contrast than this between them, the scan tells nothing.
constexpr double kMinContrast = 40.0;

// Maps template greys onto the scan's: a copy of a copy has grey paper,
// a dark scan grey print.
struct grey_map {
    double gain = 1.0;
    double offset = 0.0;
    bool usable = false;
};

// Sums of the greys of both images over the template's paper and print, and
// how many pixels each holds. Whole numbers, exact in any order.
struct grey_sums {
    int64_t template_paper = 0, template_ink = 0, scan_paper = 0, scan_ink = 0;
    int64_t paper = 0, ink = 0;
};

void add_grey_sums(const uchar* t, const uchar* a, int from, int to, grey_sums& s)
{
    for (int c = from; c < to; ++c) {
        if (t[c] >= kPaperGrey) {
            s.template_paper += t[c];
            s.scan_paper += a[c];
            ++s.paper;
        } else if (t[c] <= kPrintGrey) {
            s.template_ink += t[c];
            s.scan_ink += a[c];
            ++s.ink;
        }
    }
}

#if defined(__SSE2__)
// Sixteen pixels at a time: the masked greys and the mask's ones summed
// across by the byte sums of absolute differences from zero.
void add_grey_sums_wide(const uchar* t, const uchar* a, int cols, grey_sums& s)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const __m128i paper_grey = _mm_set1_epi8(char(kPaperGrey));
    const __m128i print_grey = _mm_set1_epi8(char(kPrintGrey));
    __m128i sums[6] = {zero, zero, zero, zero, zero, zero};
    int c = 0;
    for (; c + 16 <= cols; c += 16) {
        const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + c));
        const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
        const __m128i paper = _mm_cmpeq_epi8(_mm_max_epu8(tv, paper_grey), tv);
        const __m128i ink = _mm_cmpeq_epi8(_mm_min_epu8(tv, print_grey), tv);
        sums[0] = _mm_add_epi64(sums[0], _mm_sad_epu8(_mm_and_si128(tv, paper), zero));
        sums[1] = _mm_add_epi64(sums[1], _mm_sad_epu8(_mm_and_si128(tv, ink), zero));
        sums[2] = _mm_add_epi64(sums[2], _mm_sad_epu8(_mm_and_si128(av, paper), zero));
        sums[3] = _mm_add_epi64(sums[3], _mm_sad_epu8(_mm_and_si128(av, ink), zero));
        sums[4] = _mm_add_epi64(sums[4], _mm_sad_epu8(_mm_and_si128(one, paper), zero));
        sums[5] = _mm_add_epi64(sums[5], _mm_sad_epu8(_mm_and_si128(one, ink), zero));
    }
    int64_t lanes[6][2];
    for (int i = 0; i < 6; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[i]), sums[i]);
    s.template_paper += lanes[0][0] + lanes[0][1];
    s.template_ink += lanes[1][0] + lanes[1][1];
    s.scan_paper += lanes[2][0] + lanes[2][1];
    s.scan_ink += lanes[3][0] + lanes[3][1];
    s.paper += lanes[4][0] + lanes[4][1];
    s.ink += lanes[5][0] + lanes[5][1];
    add_grey_sums(t, a, c, cols, s);
}
#endif

grey_map map_greys(const cv::Mat& print, const cv::Mat& scan)
{
    grey_map m;
    grey_sums g;
    for (int r = 0; r < print.rows; ++r) {
#if defined(__SSE2__)
        add_grey_sums_wide(print.ptr<uchar>(r), scan.ptr<uchar>(r), print.cols, g);
#else
        add_grey_sums(print.ptr<uchar>(r), scan.ptr<uchar>(r), 0, print.cols, g);
#endif
    }
    // Whole numbers far below 2^53: the very doubles a running sum gives.
    const double sums[4] = {double(g.template_paper), double(g.template_ink), double(g.scan_paper), double(g.scan_ink)};
    const int64_t paper = g.paper, ink = g.ink;
    if (paper == 0 || ink == 0)
        return m;
    const double template_paper = sums[0] / paper, template_ink = sums[1] / ink;
    const double scan_paper = sums[2] / paper, scan_ink = sums[3] / ink;
    if (scan_paper - scan_ink < kMinContrast || template_paper - template_ink < kMinContrast)
        return m;
    m.gain = (scan_paper - scan_ink) / (template_paper - template_ink);
    m.offset = scan_ink - m.gain * template_ink;
    m.usable = true;
    return m;
}

// Sums of |scan - mapped print| of both pages where their prints differ by
// PAGE_CHECK_DIFFERENCE or more, in one pass; the number of such pixels.
int64_t misfits(const cv::Mat& scan, const cv::Mat& own, const cv::Mat& other, const grey_map& m, double& own_misfit,
                double& other_misfit)
{
    int64_t n = 0;
    own_misfit = other_misfit = 0.0;
    const float gain = float(m.gain), offset = float(m.offset);
    for (int r = 0; r < scan.rows; ++r) {
        const uchar* a = scan.ptr<uchar>(r);
        const uchar* p = own.ptr<uchar>(r);
        const uchar* q = other.ptr<uchar>(r);
        float row_own = 0.0f, row_other = 0.0f;
        int c = 0;
#if defined(__SSE2__)
        // Most of two pages' prints agree: sixteen pixels at a time are
        // passed over when none of them tells the pages apart, the others
        // summed one by one in their order as below.
        const __m128i below = _mm_set1_epi8(char(PAGE_CHECK_DIFFERENCE - 1));
        const __m128i zero = _mm_setzero_si128();
        for (; c + 16 <= scan.cols; c += 16) {
            const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + c));
            const __m128i qv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + c));
            const __m128i apart = _mm_or_si128(_mm_subs_epu8(pv, qv), _mm_subs_epu8(qv, pv));
            unsigned telling =
                ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(apart, below), zero))) & 0xFFFFu;
            for (; telling != 0; telling &= telling - 1) {
                const int i = c + __builtin_ctz(telling);
                ++n;
                row_own += std::fabs(float(a[i]) - (gain * float(p[i]) + offset));
                row_other += std::fabs(float(a[i]) - (gain * float(q[i]) + offset));
            }
        }
#endif
        for (; c < scan.cols; ++c) {
            if (std::abs(int(p[c]) - int(q[c])) < PAGE_CHECK_DIFFERENCE)
                continue;
            ++n;
            row_own += std::fabs(float(a[c]) - (gain * float(p[c]) + offset));
            row_other += std::fabs(float(a[c]) - (gain * float(q[c]) + offset));
        }
        own_misfit += row_own;
        other_misfit += row_other;
    }
    return n;
}

}  // namespace

int best_fitting_page(const template_features& record, const cv::Mat& aligned, int p, void* log_handle)
{
    const std::vector<cv::Mat>& prints = record.page_prints;
    if (prints.size() < 2 || p < 0 || p >= int(prints.size()) || aligned.empty())
        return p;
    const cv::Mat& own = prints[p];
    // Both in page buffers, and blurred from one into the other (a blur in
    // place copies its source first): fresh memory of a page's size costs
    // more to clear than the check itself.
    cv::Mat shrunk, scan;
    use_page_buffer(shrunk);
    use_page_buffer(scan);
    shrink_by_area(aligned, shrunk, own.size());
    cv::GaussianBlur(shrunk, scan, cv::Size(0, 0), PAGE_PRINT_BLUR);
    shrunk.release();
    const grey_map m = map_greys(own, scan);
    if (!m.usable)
        return p;
    int best = p;
    double best_ratio = PAGE_CHECK_MARGIN;
    double best_own = 0.0, best_other = 0.0;
    for (int q = 0; q < int(prints.size()); ++q) {
        if (q == p || prints[q].size() != own.size())
            continue;
        double own_misfit = 0.0, other_misfit = 0.0;
        if (misfits(scan, own, prints[q], m, own_misfit, other_misfit) < PAGE_CHECK_MIN_PIXELS)
            continue;
        if (own_misfit > 0.0 && other_misfit < best_ratio * own_misfit) {
            best = q;
            best_ratio = other_misfit / own_misfit;
            best_own = own_misfit;
            best_other = other_misfit;
        }
    }
    if (best != p)
        write_batch_log(log_handle, "page check: aligned as page %d, fits page %d better (%.0f against %.0f)", p + 1,
                        best + 1, best_other, best_own);
    return best;
}
