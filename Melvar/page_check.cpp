#include "page_check.h"

#include "engine_log.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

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
    const cv::Mat paper = print >= kPaperGrey;
    const cv::Mat ink = print <= kPrintGrey;
    if (cv::countNonZero(paper) == 0 || cv::countNonZero(ink) == 0)
        return m;
    const double template_paper = cv::mean(print, paper)[0];
    const double template_ink = cv::mean(print, ink)[0];
    const double scan_paper = cv::mean(scan, paper)[0];
    const double scan_ink = cv::mean(scan, ink)[0];
    if (scan_paper - scan_ink < kMinContrast || template_paper - template_ink < kMinContrast)
        return m;
    m.gain = (scan_paper - scan_ink) / (template_paper - template_ink);
    m.offset = scan_ink - m.gain * template_ink;
    m.usable = true;
    return m;
}

// Sum of |scan - mapped print| over the mask.
double misfit(const cv::Mat& scan, const cv::Mat& print, const grey_map& m, const cv::Mat& mask)
{
    cv::Mat expected, difference;
    print.convertTo(expected, CV_32F, m.gain, m.offset);
    cv::absdiff(scan, expected, difference);
    return cv::sum(difference.setTo(0, ~mask))[0];
}

} // namespace

int best_fitting_page(const template_features& record, const cv::Mat& aligned, int p, void* log_handle)
{
    const std::vector<cv::Mat>& prints = record.page_prints;
    if (prints.size() < 2 || p < 0 || p >= int(prints.size()) || aligned.empty())
        return p;
    const cv::Mat& own = prints[p];
    cv::Mat scan;
    cv::resize(aligned, scan, own.size(), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(scan, scan, cv::Size(0, 0), PAGE_PRINT_BLUR);
    const grey_map m = map_greys(own, scan);
    if (!m.usable)
        return p;
    cv::Mat scan_f;
    scan.convertTo(scan_f, CV_32F);

    int best = p;
    double best_ratio = PAGE_CHECK_MARGIN;
    double best_own = 0.0, best_other = 0.0;
    for (int q = 0; q < int(prints.size()); ++q) {
        if (q == p || prints[q].size() != own.size())
            continue;
        cv::Mat difference, mask;
        cv::absdiff(own, prints[q], difference);
        mask = difference >= PAGE_CHECK_DIFFERENCE;
        if (cv::countNonZero(mask) < PAGE_CHECK_MIN_PIXELS)
            continue;
        const double own_misfit = misfit(scan_f, own, m, mask);
        const double other_misfit = misfit(scan_f, prints[q], m, mask);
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
