#include "box_readers.h"

#include "engine_log.h"
#include "opencv_util.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace {

// The bar code is read from the box grown by this margin on the left and top
// (twice of it in width and height), so that its quiet zone is in the crop.
constexpr int kGrowMargin = 40;
// Left position of the bar code inside the grown crop, for the margin clean-up.
constexpr int kStripeLeft = 100;

// An area with less than this share of ink well below its paper holds no
// bar code (the printed label frame and caption alone stay far under it).
constexpr double kEmptyInkShare = 0.08;
constexpr int kInkBelowPaper = 60;
// The last attempt on a coarse copy: the crop softened (a dithered or
// mottled copy's dots merge into the grey of the bars), upscaled, and its
// grey stretched with this share of the darkest and lightest pixels left out.
constexpr double kRetrySoftening = 1.0;
constexpr double kRetryScale = 2.0;
constexpr double kStretchTail = 0.02;
// The retry's threshold sweep is kept short: the area is four times larger.
constexpr int kRetryAttempts = 6;

// Pixels of the crop at each grey level.
std::vector<int> grey_histogram(const cv::Mat& grey)
{
    std::vector<int> hist(256, 0);
    for (int r = 0; r < grey.rows; ++r) {
        const uchar* row = grey.ptr<uchar>(r);
        for (int c = 0; c < grey.cols; ++c)
            ++hist[row[c]];
    }
    return hist;
}

// The grey level below which `share` of the `total` pixels counted lie.
int histogram_percentile(const std::vector<int>& hist, double share, size_t total)
{
    const double wanted = share * double(total);
    double seen = 0.0;
    for (int v = 0; v < 256; ++v) {
        seen += hist[v];
        if (seen >= wanted)
            return v;
    }
    return 255;
}

// Whether the area holds ink enough for a bar code at all: an empty label
// box is settled without the full search. Ink is what lies kInkBelowPaper or
// more below the paper, counted from the histogram the paper is found in.
bool holds_ink(const cv::Mat& grey)
{
    if (grey.empty() || grey.type() != CV_8UC1)
        return true;
    const std::vector<int> hist = grey_histogram(grey);
    const int paper = histogram_percentile(hist, 0.9, grey.total());
    int ink = 0;
    for (int v = 0; v <= paper - kInkBelowPaper; ++v)
        ink += hist[v];
    return ink >= kEmptyInkShare * double(grey.total());
}

// A coarse grey copy: the crop softened, upscaled and its grey stretched from
// the darkest to the lightest few per cent, for one more attempt.
cv::Mat stretched_upscale(const cv::Mat& grey)
{
    cv::Mat soft, big;
    cv::GaussianBlur(grey, soft, cv::Size(0, 0), kRetrySoftening);
    cv::resize(soft, big, cv::Size(), kRetryScale, kRetryScale, cv::INTER_CUBIC);
    const std::vector<int> hist = grey_histogram(big);
    const int lo = histogram_percentile(hist, kStretchTail, big.total());
    const int hi = histogram_percentile(hist, 1.0 - kStretchTail, big.total());
    if (hi <= lo)
        return big;
    big.convertTo(big, CV_8UC1, 255.0 / (hi - lo), -255.0 * lo / (hi - lo));
    return big;
}

}  // namespace

bool barcode_text_accepted(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void read_barcode_box(paper_reading_state& state, cv::Mat& page, const cv::Rect& rect)
{
    const int columns = page.cols, rows = page.rows;
    const int width = rect.width;
    cv::Rect grown;
    grown.x = rect.x - kGrowMargin > 0 ? rect.x - kGrowMargin : 0;
    grown.y = rect.y - kGrowMargin > 0 ? rect.y - kGrowMargin : 0;
    grown.width =
        grown.x + rect.width + 2 * kGrowMargin >= columns - 1 ? columns - grown.x - 1 : rect.width + 2 * kGrowMargin;
    grown.height =
        grown.y + rect.height + 2 * kGrowMargin >= rows - 1 ? rows - grown.y - 1 : rect.height + 2 * kGrowMargin;
    grown &= cv::Rect(0, 0, columns, rows);
    if (grown.empty())
        return;

    // A view: what the margin clean-up paints is seen by the later boxes and
    // the crops of the page too.
    cv::Mat region = page(grown);
    if (!holds_ink(page(rect & cv::Rect(0, 0, columns, rows)))) {
        write_batch_log(state.context(), "single_papers_ocr: bar code area empty");
        return;
    }
    std::vector<std::string> texts = readBarcodes(region);
    if (texts.empty() && stripeBarcodeMargins(region, width, kStripeLeft) == 0)
        texts = readBarcodes(region);
    if (texts.empty() && region.type() == CV_8UC1) {
        texts =
            readBarcodes(stretched_upscale(region), BARCODE_SYMBOLOGY_CODE128, BARCODE_THRESHOLD_STEP, kRetryAttempts);
        if (!texts.empty())
            write_batch_log(state.context(), "single_papers_ocr: bar code read on the upscaled area");
    }

    for (const std::string& text : texts) {
        if (barcode_text_accepted(text)) {
            state.result.bar_code = text;
            write_batch_log(state.context(), "single_papers_ocr:the bar_code :%s ", text.c_str());
            return;
        }
        write_batch_log(state.context(), "single_papers_ocr:the error bar_code :%s ", text.c_str());
    }
}
