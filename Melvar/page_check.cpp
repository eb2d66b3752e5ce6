#include "page_check.h"

#include "area_shrink.h"
#include "engine_log.h"
#include "page_buffers.h"

#include <opencv2/imgproc.hpp>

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

grey_map map_greys(const cv::Mat& print, const cv::Mat& scan)
{
    grey_map m;
    double sums[4] = {0.0, 0.0, 0.0, 0.0};  // template paper, template ink, scan paper, scan ink
    int64_t paper = 0, ink = 0;
    for (int r = 0; r < print.rows; ++r) {
        const uchar* t = print.ptr<uchar>(r);
        const uchar* a = scan.ptr<uchar>(r);
        for (int c = 0; c < print.cols; ++c) {
            if (t[c] >= kPaperGrey) {
                sums[0] += t[c];
                sums[2] += a[c];
                ++paper;
            } else if (t[c] <= kPrintGrey) {
                sums[1] += t[c];
                sums[3] += a[c];
                ++ink;
            }
        }
    }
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
        for (int c = 0; c < scan.cols; ++c) {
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
