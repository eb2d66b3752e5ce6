/*
 * Paints boxes and their labels onto an image the caller passes in, keeping no state between
 * calls. The outline takes its colour from the box kind, and a tag in a fixed font size goes
 * inside the box. The two answer labels instead grow their font to suit the box, stand outside it,
 * and share one helper that paints them and hands back the rectangle. No drawing function asks
 * overlay_switch_on itself, so that check is left to the caller.
 */
#include "debug_overlay.h"

#include "engine_helpers.h"

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kBoxThickness = 2;
constexpr int kKindFont = cv::FONT_HERSHEY_COMPLEX;
constexpr double kKindScale = 0.7;
constexpr int kKindThickness = 1;
constexpr int kKindInset = 2;
constexpr int kKindPadding = 10;
constexpr int kKindBaseline = 7;

constexpr int kAnswerFont = cv::FONT_HERSHEY_DUPLEX;
constexpr int kAnswerThickness = 2;
constexpr double kAnswerScaleStart = 0.3;
constexpr double kExamScaleStart = 0.7;
constexpr double kScaleStep = 0.1;
// Growth stops here whatever the box, so an empty text or a box without size
// cannot keep it growing.
constexpr double kScaleCeiling = 20.0;
constexpr int kAnswerGap = 10;

const cv::Scalar kLabelColour(255, 0, 255);
const cv::Scalar kTextColour(0, 0, 0);

// putText takes the left end of the text's baseline, and getTextSize gives the height above that
// baseline. Putting the baseline on the label's bottom edge therefore makes the text fill the
// rectangle.
cv::Rect fill_label(cv::Mat& overlay, const cv::Rect& label, const std::string& text, double scale)
{
    cv::rectangle(overlay, label, kLabelColour, cv::FILLED, cv::LINE_8);
    cv::putText(overlay, text, cv::Point(label.x, label.y + label.height), kAnswerFont, scale, kTextColour,
                kAnswerThickness, cv::LINE_8);
    return label;
}

}  // namespace

bool overlay_switch_on()
{
    // get_exe_dir ends in "/", so the name can be appended directly. The file is tried anew on
    // every call.
    return file_can_open(get_exe_dir() + "debug.txt");
}

cv::Scalar overlay_box_colour(const std::string& type)
{
    if (type == "solve" || type == "solve0")
        return cv::Scalar(255, 0, 255);
    if (type == "type_score")
        return cv::Scalar(0, 255, 0);
    if (type == "cloze_row_col" || type == "cloze")
        return cv::Scalar(200, 80, 125);
    return cv::Scalar(0, 0, 255);
}

void draw_box_overlay(cv::Mat& overlay, const cv::Rect& box, const std::string& type, const paper_result& result)
{
    const cv::Scalar colour = overlay_box_colour(type);
    cv::rectangle(overlay, box, colour, kBoxThickness, cv::LINE_8);
    // These kinds return before the filled tag is drawn, since it would cover the top left corner
    // of the box.
    if (type == "xuanZheTi" || type == "xuanZuoTiTiantu" || type == "absent")
        return;
    std::string label = type;
    if (type == "barCode")
        label += result.bar_code;
    int baseline = 0;
    const cv::Size size = cv::getTextSize(label, kKindFont, kKindScale, kKindThickness, &baseline);
    // The padding goes to the right and below. For a text 15 high the tag spans box.y + 2 to box.y
    // + 27 and the baseline lies at box.y + 22, leaving 5 pixels above and below.
    cv::rectangle(
        overlay,
        cv::Rect(box.x + kKindInset, box.y + kKindInset, size.width + kKindPadding, size.height + kKindPadding), colour,
        cv::FILLED, cv::LINE_8);
    cv::putText(overlay, label, cv::Point(box.x + kKindInset, box.y + size.height + kKindBaseline), kKindFont,
                kKindScale, kTextColour, kKindThickness, cv::LINE_8);
}

cv::Rect draw_answer_label(cv::Mat& overlay, const cv::Rect& box, bool horizontal, const std::string& text)
{
    double scale = kAnswerScaleStart;
    int baseline = 0;
    cv::Size size = cv::getTextSize(text, kAnswerFont, scale, kAnswerThickness, &baseline);
    // Stops at the first step that reaches the box size, so the text may come out slightly larger
    // than the box.
    while ((horizontal ? size.height < box.height : size.width < box.width) && scale < kScaleCeiling) {
        scale += kScaleStep;
        size = cv::getTextSize(text, kAnswerFont, scale, kAnswerThickness, &baseline);
    }
    // Below a vertical box the text height is added to the gap: with the box ending at 100 and
    // text 20 high, the label spans 130 to 150.
    const cv::Rect label = horizontal
        ? cv::Rect(box.x + box.width + kAnswerGap, box.y, size.width, size.height)
        : cv::Rect(box.x, box.y + box.height + kAnswerGap + size.height, size.width, size.height);
    return fill_label(overlay, label, text, scale);
}

cv::Rect draw_exam_number_label(cv::Mat& overlay, const cv::Rect& box, const std::string& text)
{
    double scale = kExamScaleStart;
    int baseline = 0;
    cv::Size size = cv::getTextSize(text, kAnswerFont, scale, kAnswerThickness, &baseline);
    while (size.width < (2 * box.width) / 3 && scale < kScaleCeiling) {
        scale += kScaleStep;
        size = cv::getTextSize(text, kAnswerFont, scale, kAnswerThickness, &baseline);
    }
    // The label ends a fifth of the box height above the box: box.y 200, height 50 and text 30
    // high give 160 to 190. The result is not clamped, so y can be negative near the top of the
    // page.
    const cv::Rect label(box.x, box.y - box.height / 5 - size.height, size.width, size.height);
    return fill_label(overlay, label, text, scale);
}
