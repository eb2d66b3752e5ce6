#include "box_readers.h"

#include "engine_log.h"
#include "opencv_util.h"

#include <algorithm>

namespace {

// The bar code is read from the box grown by this margin on the left and top
// (twice of it in width and height), so that its quiet zone is in the crop.
constexpr int kGrowMargin = 40;
// Left position of the bar code inside the grown crop, for the margin clean-up.
constexpr int kStripeLeft = 100;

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
    std::vector<std::string> texts = readBarcodes(region);
    if (texts.empty() && stripeBarcodeMargins(region, width, kStripeLeft) == 0)
        texts = readBarcodes(region);

    for (const std::string& text : texts) {
        if (barcode_text_accepted(text)) {
            state.result.bar_code = text;
            write_batch_log(state.context(), "single_papers_ocr:the bar_code :%s ", text.c_str());
            return;
        }
        write_batch_log(state.context(), "single_papers_ocr:the error bar_code :%s ", text.c_str());
    }
}
