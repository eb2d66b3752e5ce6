/*
 * Paints answer sheets, fills them in and turns them into simulated scans whose correct reading is
 * known. make_template draws a page and records a box for each thing a reader looks at;
 * random_answers or degraded_answers then choose marks for the question ids it handed out.
 * make_scan marks a copy of the page, wears, resamples and encodes it, while expected_for works
 * out the reading from the same answers. Printing and marking both take bubble positions from
 * bubbles_of, so marks land on the printed bubbles. Choices come from seeded generators, so the
 * order of the draws is part of the result.
 */
#include "sheetgen.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

extern char** environ;

namespace sheetgen {

namespace {

// Grey levels of the print and of the marks.
constexpr int PRINT_BLACK = 0;
constexpr int PRINT_GREY = 110;  // bubble outlines and the letters inside
// Greys run from 0 for black to 255 for white, so a smaller number is a darker mark: pen at 12 is
// the darkest and erased at 222 is close to bare paper.
constexpr int INK_NORMAL = 50;
constexpr int INK_LIGHT = 125;
constexpr int INK_HEAVY = 20;
constexpr int INK_ERASED = 222;
constexpr int INK_PEN = 12;
constexpr int INK_FAINT = 190;
constexpr int PENCIL_GRAIN = 14;  // +- spread of a pencil fill
constexpr int PEN_NOTE_GREY = 25;
constexpr double PENCIL_STROKE_MM = 0.5;  // ticks and crosses
constexpr double PEN_STROKE_MM = 0.3;     // notes

// Layout of the printed page, in millimetres.
constexpr double MARK_SIDE = 6.0;  // location marks
constexpr double MARK_INSET = 8.0;
constexpr double L_MARK_INSET = 5.0;
constexpr double SUBJECT_MARK_W = 12.0;
constexpr double SUBJECT_MARK_H = 4.0;
constexpr double CONTENT_BOTTOM = 278.0;  // nothing is printed below (location marks aside)

constexpr double DIGIT_BUBBLE_W = 4.4;
constexpr double DIGIT_BUBBLE_H = 2.8;
constexpr double DIGIT_PITCH_X = 7.0;
constexpr double DIGIT_PITCH_Y = 4.6;

constexpr double BUBBLE_W = 5.0;
constexpr double BUBBLE_H = 3.0;
constexpr double BUBBLE_PITCH = 7.0;
constexpr double CHOICE_ROW_PITCH = 6.5;
// A column holds 7 mm for the question number and at most 38 mm of bubbles, which leaves 3 mm
// before the next column.
constexpr double CHOICE_COLUMN_PITCH = 48.0;
constexpr int CHOICES_PER_ROW = 4;

// A rectangle in pixels from one in millimetres.
struct page_painter {
    // A reference to the caller's matrix, which must outlive the painter. The methods are const
    // yet still paint, since constness does not reach through the reference.
    cv::Mat& image;
    int dpi;

    int px(double mm) const { return mm_to_px(mm, dpi); }
    cv::Rect rect(double x, double y, double w, double h) const
    {
        // Width and height are at least one pixel, so a thin shape does not vanish at low
        // resolution. Position and size are rounded separately, so a right edge may differ by a
        // pixel from px(x + w).
        return cv::Rect(px(x), px(y), std::max(px(w), 1), std::max(px(h), 1));
    }
    void fill(const cv::Rect& r, int grey) const { cv::rectangle(image, r, cv::Scalar(grey), cv::FILLED); }
    void frame(const cv::Rect& r, int grey, int thickness = 1) const
    {
        cv::rectangle(image, r, cv::Scalar(grey), thickness, cv::LINE_8);
    }
    void line(double x0, double y0, double x1, double y1, int grey, int thickness = 1) const
    {
        // The end points are in millimetres but the thickness is in pixels, so a line keeps its
        // pixel width at every resolution.
        cv::line(image, cv::Point(px(x0), px(y0)), cv::Point(px(x1), px(y1)), cv::Scalar(grey), thickness, cv::LINE_AA);
    }
    // Text with its baseline at (x, y) and capitals `height` millimetres tall.
    void text(const std::string& s, double x, double y, double height, int thickness = 1, int grey = PRINT_BLACK,
              int font = cv::FONT_HERSHEY_SIMPLEX) const
    {
        // Capitals of this font are taken as 22 pixels tall at scale 1. At 200 dpi a height of 3
        // mm is 24 pixels, which gives a scale of about 1.09.
        const double scale = px(height) / 22.0;
        cv::putText(image, s, cv::Point(px(x), px(y)), font, scale, cv::Scalar(grey), std::max(thickness, 1),
                    cv::LINE_AA);
    }
    // Text centred in a pixel rectangle.
    void centred(const std::string& s, const cv::Rect& r, double height, int grey) const
    {
        const double scale = px(height) / 22.0;
        int baseline = 0;
        const cv::Size size = cv::getTextSize(s, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline);
        // putText wants the left end of the baseline, so the text height is added where the
        // vertical centring would otherwise subtract it: 12 pixel text in a 24 pixel cell has its
        // baseline 18 pixels down, with 6 free above and below.
        cv::putText(image, s, cv::Point(r.x + (r.width - size.width) / 2, r.y + (r.height + size.height) / 2),
                    cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(grey), 1, cv::LINE_AA);
    }
};

// The record's right and bottom are the last pixels inside the rectangle, not one past it: x = 100
// with width 40 gives right = 139.
template_rect to_record(const cv::Rect& r)
{
    template_rect t;
    t.left = r.x;
    t.top = r.y;
    t.right = r.x + r.width - 1;
    t.bottom = r.y + r.height - 1;
    return t;
}

cv::Rect to_cv(const template_rect& r)
{
    return cv::Rect(r.left, r.top, r.width(), r.height());
}

template_box make_box(const std::string& type, const cv::Rect& r, std::vector<int32_t> ids)
{
    template_box box;
    box.type = type;
    box.rect = to_record(r);
    box.ids = std::move(ids);
    return box;
}

// Bubbles of a box, in bubble order, by the even-spacing rule of the engine.
std::vector<cv::Rect> bubbles_of(const template_box& box)
{
    std::vector<cv::Rect> out;
    const int n = box.option_count;
    // A box without bubbles, such as a written-answer area, gives an empty list.
    if (n <= 0)
        return out;
    const template_rect& r = box.rect;
    // A single bubble fills the whole box. It has to be handled apart, because the gap below
    // divides by n - 1.
    if (n == 1) {
        out.push_back(to_cv(r));
        return out;
    }
    if (box.horizontal) {
        // The gap is what the bubbles leave free, shared between them. Four bubbles 39 pixels wide
        // in a 204 pixel box leave 48, so the gap is 16 and the starts are 0, 55, 110 and 165.
        // Starts are cut to whole pixels, not rounded.
        const float gap = static_cast<float>(double(r.width() - box.option_width * n) / (n - 1));
        for (int i = 0; i < n; ++i)
            out.emplace_back(r.left + int((box.option_width + gap) * float(i)), r.top, box.option_width,
                             box.option_height);
    } else {
        const float gap = static_cast<float>(double(r.height() - box.option_height * n) / (n - 1));
        for (int i = 0; i < n; ++i)
            out.emplace_back(r.left, r.top + int((box.option_height + gap) * float(i)), box.option_width,
                             box.option_height);
    }
    return out;
}

// Draws a row (or column) of printed bubbles and returns its box record.
template_box bubble_box(const page_painter& p, const std::string& type, double x, double y, double bubble_w,
                        double bubble_h, double pitch, int count, bool horizontal,
                        const std::vector<std::string>& labels, std::vector<int32_t> ids)
{
    const int bw = p.px(bubble_w);
    const int bh = p.px(bubble_h);
    // The pitch is converted once and then multiplied, so the steps between bubbles are equal.
    // Converting each bubble's own position would let rounding make them uneven.
    const int step = p.px(pitch);
    const int x0 = p.px(x);
    const int y0 = p.px(y);
    // Distance from the start of the first bubble to the start of the last; one more bubble width
    // or height completes the box.
    const int span = step * (count - 1);
    const cv::Rect r(x0, y0, horizontal ? span + bw : bw, horizontal ? bh : span + bh);
    template_box box = make_box(type, r, std::move(ids));
    box.option_width = bw;
    box.option_height = bh;
    box.option_count = count;
    box.horizontal = horizontal;
    // The cells are worked out from the finished record instead of from x0 and step, so what is
    // printed is exactly what make_scan will later find and mark.
    const std::vector<cv::Rect> cells = bubbles_of(box);
    for (size_t i = 0; i < cells.size(); ++i) {
        p.frame(cells[i], PRINT_GREY, 1);
        // There may be fewer labels than bubbles. The absent mark passes none and gets an empty
        // outline.
        if (i < labels.size())
            p.centred(labels[i], cells[i], bubble_h * 0.55, PRINT_GREY);
    }
    return box;
}

// Letters simply count up from A with no upper limit here; make_template asks for 2 to 8 of them.
std::vector<std::string> letter_labels(int n)
{
    std::vector<std::string> labels;
    for (int i = 0; i < n; ++i)
        labels.push_back(std::string(1, static_cast<char>('A' + i)));
    return labels;
}

// Unsigned arithmetic wraps on overflow by definition, so a subject gives the same value on each
// run and its marks stay in the same place.
unsigned text_hash(const std::string& s)
{
    unsigned h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

// A framed written-answer area with its question number and a few rules.
template_box written_area(const page_painter& p, const std::string& type, const std::string& title, double x, double y,
                          double w, double h, int question, bool ruled)
{
    const cv::Rect r = p.rect(x, y, w, h);
    p.frame(r, PRINT_BLACK, 2);
    p.text(title, x + 2, y + 5, 3.0, 1);
    if (ruled) {
        // Rules start 12 mm down to clear the title and stop 3 mm short of the bottom. An area 28
        // mm high gets two, at 12 and 20 mm.
        for (double ly = y + 12; ly < y + h - 3; ly += 8)
            p.line(x + 4, ly, x + w - 4, ly, 170, 1);
    }
    // Only one question id is recorded here; the shared area of the optional pair replaces the
    // list afterwards.
    return make_box(type, r, {question});
}

}  // namespace

// Rounds to the nearest pixel: 7 mm at 200 dpi is 55.1 and becomes 55. Negative lengths work too,
// which the scan shifts need.
int mm_to_px(double mm, int dpi)
{
    return static_cast<int>(std::lround(mm * dpi / 25.4));
}

// Works down the page with y as the current height in millimetres and next as the next free
// question number. Each section draws itself, records its boxes and question ids, and moves y
// below itself.
template_sheet make_template(const sheet_options& options)
{
    template_sheet sheet;
    sheet.options = options;
    const int dpi = options.dpi;
    sheet.image = cv::Mat(mm_to_px(PAGE_HEIGHT_MM, dpi), mm_to_px(PAGE_WIDTH_MM, dpi), CV_8UC1, cv::Scalar(255));
    page_painter p{sheet.image, dpi};
    // The page record and the question lists are references into the returned sheet, so filling
    // them fills the result.
    template_page& page = sheet.page;
    question_ids& q = sheet.questions;
    // Ids are handed out in printing order. A section that is left out uses none, so the numbers
    // on the sheet have no gaps.
    int next = options.first_question;

    // Location marks in the corners.
    // L marks stand nearer the edges, so that their arms stay clear of the
    // printed content.
    const double inset = options.l_marks ? L_MARK_INSET : MARK_INSET;
    const double far_x = PAGE_WIDTH_MM - inset - MARK_SIDE;
    const double far_y = PAGE_HEIGHT_MM - inset - MARK_SIDE;
    // The marks are recorded in the order top left, top right, bottom left, bottom right.
    for (const cv::Point2d& corner :
         {cv::Point2d(inset, inset), cv::Point2d(far_x, inset), cv::Point2d(inset, far_y), cv::Point2d(far_x, far_y)}) {
        const cv::Rect r = p.rect(corner.x, corner.y, MARK_SIDE, MARK_SIDE);
        p.fill(r, PRINT_BLACK);
        // The arms point inward: each is a copy of the corner square moved by its own width or
        // height toward the middle of the page.
        if (options.l_marks) {
            // Arms of the mark's width running from the corner square toward
            // the page's middle.
            const int dx = corner.x < PAGE_WIDTH_MM / 2 ? r.width : -r.width;
            const int dy = corner.y < PAGE_HEIGHT_MM / 2 ? r.height : -r.height;
            p.fill(r + cv::Point(dx, 0), PRINT_BLACK);
            p.fill(r + cv::Point(0, dy), PRINT_BLACK);
        }
        // Only the corner square is recorded, with or without arms, so the location points mean
        // the same for both kinds of mark.
        page.location_points.push_back(to_record(r));
    }
    // Subject marks: their place depends on the subject, so that a sheet of
    // another subject fails the subject check.
    const double subject_x = 26.0 + (text_hash(options.subject) % 8) * 5.0;
    // The remainder 0 to 7 puts the first mark at 26 to 61 mm in steps of 5, and the second
    // follows 110 mm to its right.
    for (double x : {subject_x, subject_x + 110.0}) {
        const cv::Rect r = p.rect(x, MARK_INSET + 1.0, SUBJECT_MARK_W, SUBJECT_MARK_H);
        p.fill(r, PRINT_BLACK);
        page.subject_points.push_back(to_record(r));
    }

    // Heading: the printed block that feature matching holds on to.
    p.text(options.subject + " Examination", 52, 25, 6.0, 3, PRINT_BLACK, cv::FONT_HERSHEY_DUPLEX);
    p.text(options.page_label ? "Answer Sheet  -  Page " + std::to_string(options.page) : std::string("Answer Sheet"),
           70, 33, 4.0, 2);
    // This area takes in both heading lines, from 16 to 36 mm down the page, and stops above the
    // line for the name.
    page.location_areas.push_back(to_record(p.rect(48, 16, 120, 20)));
    p.text("Name: ______________   Class: ________   Room: _____   Seat: ____", 14, 41, 2.8, 1);
    p.line(12, 44, 198, 44, PRINT_BLACK, 2);

    double y = 48;
    if (options.page == 1) {
        // Exam-number grid with write-in boxes above it.
        if (options.exam_digits > 0) {
            p.text("Exam No.", 14, y + 3, 3.0, 1);
            const double grid_x = 16;
            for (int c = 0; c < options.exam_digits; ++c)
                p.frame(p.rect(grid_x + c * DIGIT_PITCH_X - 0.8, y + 5, 6.0, 6.5), PRINT_BLACK, 1);
            std::vector<std::string> digits;
            for (int d = 0; d < 10; ++d)
                digits.push_back(std::to_string(d));
            const double grid_y = y + 14;
            // The shading is a filled rectangle that would cover the bubbles, so it is painted
            // before them. A value of 255 is plain paper and needs no strip.
            if (options.digit_shading < 255) {
                for (int c = 0; c < options.exam_digits; ++c)
                    p.fill(p.rect(grid_x + c * DIGIT_PITCH_X - 0.6, grid_y - 0.6, DIGIT_BUBBLE_W + 1.2,
                                  9 * DIGIT_PITCH_Y + DIGIT_BUBBLE_H + 1.2),
                           options.digit_shading);
            }
            // The whole grid becomes one record: the first column's box with its right edge moved
            // out to the last column. Its bubble count stays 10 and its direction vertical, so
            // bubbles_of gives the first column only and make_scan shifts those cells sideways for
            // the others.
            template_box grid;
            for (int c = 0; c < options.exam_digits; ++c) {
                const template_box column = bubble_box(p, "xueHao", grid_x + c * DIGIT_PITCH_X, grid_y, DIGIT_BUBBLE_W,
                                                       DIGIT_BUBBLE_H, DIGIT_PITCH_Y, 10, false, digits, {});
                if (c == 0)
                    grid = column;
                grid.rect.right = column.rect.right;
            }
            // For this kind of box the tag carries the number of columns. make_scan needs it to
            // work out the distance between them.
            grid.group_tag = options.exam_digits;
            page.boxes.push_back(grid);
        }
        // Instructions, bar-code label area and the absent mark on the right.
        const cv::Rect info = p.rect(105, y, 93, 18);
        p.frame(info, PRINT_BLACK, 1);
        p.text("Instructions", 108, y + 4.5, 3.0, 2);
        p.text("1. Use a 2B pencil and fill each bubble completely.", 108, y + 9, 2.2, 1);
        p.text("2. Erase cleanly. Do not fold or staple the sheet.", 108, y + 13, 2.2, 1);
        p.text("Right:", 108, y + 16.8, 2.2, 1);
        // The two sample bubbles are only printed and get no box, so they are neither marked nor
        // expected in a reading.
        p.fill(p.rect(118, y + 14.5, BUBBLE_W, BUBBLE_H), 40);
        p.text("Wrong:", 128, y + 16.8, 2.2, 1);
        p.frame(p.rect(139, y + 14.5, BUBBLE_W, BUBBLE_H), PRINT_GREY);
        p.line(139, y + 17.5, 144, y + 14.5, 60, 1);
        if (options.bar_code) {
            const cv::Rect label = p.rect(110, y + 22, 80, 24);
            p.frame(label, 150, 1);
            p.centred("Bar code label", label, 3.0, 170);
            page.boxes.push_back(make_box("barCode", label, {}));
        }
        if (options.absent) {
            p.text("Absent (invigilator only)", 110, y + 53, 2.8, 1);
            template_box absent =
                bubble_box(p, "absent", 165, y + 50.5, BUBBLE_W, BUBBLE_H, BUBBLE_PITCH, 1, true, {}, {});
            absent.group_tag = 0;
            page.boxes.push_back(absent);
        }
        // This adds 66.2 mm, so y becomes 114.2. It applies even without a grid, because the
        // absent bubble on the right reaches down to 53.5 mm below the old y.
        y += 14 + 9 * DIGIT_PITCH_Y + DIGIT_BUBBLE_H + 8;  // below the grid

        // Choice questions, four per row.
        if (options.choice_count > 0) {
            p.text("I. Choice questions", 12, y + 3, 3.5, 2);
            y += 7;
            // random_answers and degraded_answers limit the count in the same way. If the limits
            // differed, an answer could name a bubble that is not on the sheet.
            const int n = std::max(2, std::min(options.options_per_choice, 8));
            // The row may be at most 38 mm wide. Four bubbles keep the usual 7 mm pitch, while six
            // are drawn closer at 33 / 5 = 6.6 mm, and 5 * 6.6 + 5 is just 38.
            const double pitch = std::min(BUBBLE_PITCH, (38.0 - BUBBLE_W) / (n - 1));
            for (int k = 0; k < options.choice_count; ++k) {
                const int id = next++;
                // Questions run across and then down: k = 5 is in the second column, at x = 62, on
                // the second row, 6.5 mm lower.
                const double x = 14 + (k % CHOICES_PER_ROW) * CHOICE_COLUMN_PITCH;
                const double row_y = y + (k / CHOICES_PER_ROW) * CHOICE_ROW_PITCH;
                // The asterisk tells the person filling in the sheet that several answers are
                // allowed; the flag set on the box below tells the reader.
                p.text(std::to_string(id) + (options.multiple_answer.count(id) ? "*" : ""), x, row_y + 2.8, 2.8, 1);
                template_box box = bubble_box(p, "xuanZheTi", x + 7, row_y, BUBBLE_W, BUBBLE_H, pitch, n, true,
                                              letter_labels(n), {id});
                box.mutiple = options.multiple_answer.count(id) ? 1 : 0;
                page.boxes.push_back(box);
                q.choices.push_back(id);
            }
            // The number of rows is rounded up: 10 questions need (10 + 3) / 4 = 3 rows, so y
            // moves by 19.5 + 3 = 22.5 mm.
            y += ((options.choice_count + CHOICES_PER_ROW - 1) / CHOICES_PER_ROW) * CHOICE_ROW_PITCH + 3;
        }
        // True-or-false questions.
        if (options.judges && y + 12 < CONTENT_BOTTOM) {
            p.text("II. True or false", 12, y + 3, 3.5, 2);
            y += 7;
            for (int k = 0; k < 5; ++k) {
                const int id = next++;
                const double x = 14 + k * 37;
                p.text(std::to_string(id), x, y + 2.8, 2.8, 1);
                // T is bubble 0 and F is bubble 1, while an answer of true is stored as 1.
                // expected_for and make_scan both turn the value into a bubble with this order in
                // mind.
                page.boxes.push_back(
                    bubble_box(p, "panDuanTi", x + 7, y, BUBBLE_W, BUBBLE_H, BUBBLE_PITCH, 2, true, {"T", "F"}, {id}));
                q.judges.push_back(id);
            }
            y += 8;
        }
        // The optional pair with its shared answer area, and fill-in lines beside it.
        if (options.optional_pair && y + 40 < CONTENT_BOTTOM) {
            const int a = next++;
            const int b = next++;
            q.optional = {a, b};
            p.text("III. Answer ONE of " + std::to_string(a) + " and " + std::to_string(b), 12, y + 3, 3.5, 2);
            const double by = y + 6;
            // Grouped, the pair is one box with two bubbles, and a question's bubble is its place
            // in the pair. Otherwise there are two boxes of one bubble each, and the position is 0
            // for both. The same tag ties the bubbles to the answer area.
            if (options.grouped_optional) {
                template_box box = bubble_box(p, "xuanZuoTiTiantu", 22, by, BUBBLE_W, BUBBLE_H, 12.0, 2, true,
                                              {std::to_string(a), std::to_string(b)}, {a, b});
                box.grouped = true;
                box.group_tag = 1;
                page.boxes.push_back(box);
            } else {
                for (int k = 0; k < 2; ++k) {
                    const int id = k == 0 ? a : b;
                    p.text(std::to_string(id), 14 + k * 20, by + 2.8, 2.8, 1);
                    template_box box = bubble_box(p, "xuanZuoTiTiantu", 22 + k * 20, by, BUBBLE_W, BUBBLE_H,
                                                  BUBBLE_PITCH, 1, true, {}, {id});
                    box.group_tag = 1;
                    page.boxes.push_back(box);
                }
            }
            page.option_groups[{a, b}] = 1;
            template_box area = written_area(p, "xuanZuoTi", "Chosen question:", 12, by + 5, 90, 28, a, true);
            // The area was made for the first question alone; both ids are needed because either
            // question may be answered in it.
            area.ids = {a, b};
            area.grouped = options.grouped_optional;
            area.group_tag = 1;
            page.boxes.push_back(area);

            for (int k = 0; k < 2; ++k) {
                const int id = next++;
                page.boxes.push_back(
                    written_area(p, "tianKongTi", std::to_string(id) + ".", 108, by + k * 17, 90, 14, id, false));
                p.line(116, by + k * 17 + 11, 194, by + k * 17 + 11, 150, 1);
                q.fill_in.push_back(id);
            }
            // The answer area ends at by + 33, so the next section starts 3 mm below it.
            y = by + 36;
        }
    } else {
        // Later pages have no exam number, choices or bar code, only two fill-in areas side by
        // side ahead of the shared part below.
        p.text("Written answers", 12, y + 4, 3.5, 2);
        y += 8;
        for (int k = 0; k < 2; ++k) {
            const int id = next++;
            page.boxes.push_back(
                written_area(p, "tianKongTi", std::to_string(id) + ".", 12 + k * 94, y, 92, 16, id, false));
            q.fill_in.push_back(id);
        }
        y += 20;
    }

    // Subjective area and essay grid share what is left of the page.
    const double left_over = CONTENT_BOTTOM - y;
    if (left_over >= 20) {
        // With an essay to come, the subjective area takes 40 per cent of the rest but at least 16
        // mm. With 100 mm left it gets 40, and after a 3 mm gap the essay gets 56; without an
        // essay it would get 98.
        const double subjective_h = options.essay ? std::max(16.0, left_over * 0.4) : left_over - 2;
        const int id = next++;
        page.boxes.push_back(written_area(p, "zhuGuanti", std::to_string(id) + ". Show your working.", 12, y, 186,
                                          subjective_h, id, true));
        q.subjective.push_back(id);
        y += subjective_h + 3;
    }
    // Checked again after the subjective area has taken its share. With too little left the essay
    // is dropped and uses no question number, even though the option asks for it.
    if (options.essay && CONTENT_BOTTOM - y >= 20) {
        const int id = next++;
        const double h = CONTENT_BOTTOM - y - 1;
        template_box essay = written_area(p, "zuoWen", std::to_string(id) + ". Composition", 12, y, 186, h, id, false);
        // Squares of 7 mm stand at a pitch of 8 mm across and 9 mm down, starting below the title.
        // Across, the last one starts at 183 mm, which makes 22 to a row.
        for (double gy = y + 8; gy + 7 < y + h; gy += 9)
            for (double gx = 15; gx + 7 < 196; gx += 8)
                p.frame(p.rect(gx, gy, 7, 7), 175, 1);
        page.boxes.push_back(essay);
        q.essay.push_back(id);
    }
    q.next_question = next;

    // Runs after the last mark and box has been recorded; anything added to the page later would
    // miss it.
    page.normalise(sheet.image.cols, sheet.image.rows);
    // With an empty path the sheet exists only in memory and the page record keeps its image path
    // as it was.
    if (!options.image_path.empty()) {
        page.image_path = options.image_path;
        cv::imwrite(options.image_path, sheet.image);
    }
    return sheet;
}

// Builds the pages of one paper from the same options, changing only page number, image path and
// first question. A page count below one gives an empty list.
std::vector<template_sheet> make_templates(const sheet_options& first, int pages, const std::string& folder)
{
    std::vector<template_sheet> sheets;
    sheet_options options = first;
    for (int n = 1; n <= pages; ++n) {
        options.page = n;
        options.image_path = folder.empty() ? std::string() : folder + "/template_" + std::to_string(n) + ".png";
        sheets.push_back(make_template(options));
        // Numbering goes on from where the page before stopped. This uses the id the page really
        // reached, which depends on how many sections fitted.
        options.first_question = sheets.back().questions.next_question;
    }
    return sheets;
}

std::vector<template_page> pages_of(const std::vector<template_sheet>& sheets)
{
    std::vector<template_page> pages;
    for (const template_sheet& sheet : sheets)
        pages.push_back(sheet.page);
    return pages;
}

// Draws everything from one generator in a fixed order: exam number, choices, true/false,
// optional, bar code. An extra draw in the middle would change all the answers after it for every
// existing seed.
sheet_answers random_answers(const template_sheet& sheet, unsigned seed)
{
    std::mt19937 rng(seed);
    // Both ends are included, so uniform(0, 9) has ten outcomes.
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    sheet_answers answers;
    for (int c = 0; c < sheet.options.exam_digits; ++c)
        answers.exam_number += static_cast<char>('0' + uniform(0, 9));
    const int n = std::max(2, std::min(sheet.options.options_per_choice, 8));
    for (int id : sheet.questions.choices) {
        // One question in ten gets no entry at all, which expected_for turns into "-1".
        if (uniform(0, 9) == 0)
            continue;  // left blank
        std::vector<int> marked{uniform(0, n - 1)};
        if (sheet.options.multiple_answer.count(id)) {
            const int extra = uniform(0, 2);
            for (int e = 0; e < extra; ++e) {
                // A position drawn twice is dropped, so up to two extra marks may end up as fewer.
                // First mark 2 with extras 2 and 0 leaves {2, 0}, sorted to {0, 2}.
                const int pos = uniform(0, n - 1);
                if (std::find(marked.begin(), marked.end(), pos) == marked.end())
                    marked.push_back(pos);
            }
            std::sort(marked.begin(), marked.end());
        }
        answers.choices[id] = marked;
    }
    for (int id : sheet.questions.judges) {
        if (uniform(0, 9) != 0)
            answers.judges[id] = uniform(0, 1);
    }
    // The index is 0 or 1, so the list must hold exactly two ids when it is not empty;
    // make_template fills in both or neither.
    if (!sheet.questions.optional.empty())
        answers.optional_chosen.insert(sheet.questions.optional[static_cast<size_t>(uniform(0, 1))]);
    if (sheet.options.bar_code) {
        for (int i = 0; i < 10; ++i)
            answers.bar_code += static_cast<char>('0' + uniform(0, 9));
    }
    return answers;
}

namespace {

// Marks are looked up by question and bubble. Real questions use their own number, column c of the
// exam number uses -1 - c, and the absent mark uses question 0, bubble 0. An erasure wins over an
// ink given for the same bubble, and a bubble with neither gets the default ink.
ink ink_of(const sheet_answers& answers, int question, int position)
{
    if (answers.erasures.count({question, position}))
        return ink::erased;
    const auto it = answers.inks.find({question, position});
    return it == answers.inks.end() ? answers.default_ink : it->second;
}

// Darkness rank of an ink: the darker of two marks wins a single answer.
int darkness(ink k)
{
    // Only the order of the ranks matters. Light and faint are equal, as are partial, tick and
    // cross; expected_for settles a tie in favour of the earlier bubble.
    switch (k) {
    case ink::heavy:
        return 4;
    case ink::normal:
        return 3;
    case ink::partial:
        return 2;
    case ink::light:
        return 1;
    case ink::erased:
        return 0;
    case ink::pen:
        return 5;
    case ink::faint:
        return 1;
    case ink::tick:
    case ink::cross:
        return 2;
    }
    return 0;
}

// A tick or a cross in pencil over a bubble, reaching a little beyond it as
// a hand draws them.
void draw_stroke_mark(cv::Mat& image, const cv::Rect& bubble, ink k, int dpi, std::mt19937& rng)
{
    const double w = bubble.width, h = bubble.height;
    // Places a point by fractions of the bubble: 0 to 1 is inside, while -0.1 or 1.1 lies a tenth
    // of its width or height outside.
    auto at = [&](double fx, double fy) {
        return cv::Point(bubble.x + int(std::lround(fx * w)), bubble.y + int(std::lround(fy * h)));
    };
    const int thickness = std::max(2, mm_to_px(PENCIL_STROKE_MM, dpi));
    // The strokes reach at most a quarter of the height or a tenth of the width beyond the bubble.
    // 30 per cent of the longer side plus the stroke's thickness therefore covers them.
    const int pad = thickness + int(std::max(w, h) * 0.3);
    const cv::Rect frame = cv::Rect(bubble.x - pad, bubble.y - pad, bubble.width + 2 * pad, bubble.height + 2 * pad) &
        cv::Rect(0, 0, image.cols, image.rows);
    if (frame.empty())
        return;
    // The strokes go onto a mask of their own first. Its values say how much of each pixel the
    // pencil covers, so grain and paper can be mixed pixel by pixel.
    cv::Mat stroke(image.size(), CV_8UC1, cv::Scalar(0));
    if (k == ink::tick) {
        cv::line(stroke, at(-0.1, 0.45), at(0.35, 1.05), cv::Scalar(255), thickness, cv::LINE_AA);
        cv::line(stroke, at(0.35, 1.05), at(1.1, -0.25), cv::Scalar(255), thickness, cv::LINE_AA);
    } else {
        cv::line(stroke, at(-0.05, -0.1), at(1.05, 1.1), cv::Scalar(255), thickness, cv::LINE_AA);
        cv::line(stroke, at(1.05, -0.1), at(-0.05, 1.1), cv::Scalar(255), thickness, cv::LINE_AA);
    }
    std::uniform_int_distribution<int> grain(-PENCIL_GRAIN, PENCIL_GRAIN);
    for (int r = frame.y; r < frame.y + frame.height; ++r) {
        uchar* row = image.ptr<uchar>(r);
        const uchar* m = stroke.ptr<uchar>(r);
        for (int c = frame.x; c < frame.x + frame.width; ++c) {
            if (!m[c])
                continue;
            // The antialiased rim blends the pencil grey into the paper.
            const int pencil = INK_NORMAL + grain(rng);
            // With mask 128, pencil 50 and white paper this gives (50 * 128 + 255 * 127) / 255 =
            // 152, between pencil and paper as a soft edge should be.
            const int v = (pencil * m[c] + row[c] * (255 - m[c])) / 255;
            // The darker of old and new is kept, so pencil does not lighten the black print it
            // crosses.
            row[c] = cv::saturate_cast<uchar>(std::min<int>(row[c], v));
        }
    }
}

// The bubble is passed by value because each ink reshapes it before the fill. Each painted pixel
// takes one draw of grain, so the size of a mark affects what the generator gives the next one.
void draw_mark(cv::Mat& image, cv::Rect bubble, ink k, int dpi, std::mt19937& rng)
{
    if (k == ink::tick || k == ink::cross) {
        draw_stroke_mark(image, bubble, k, dpi, rng);
        return;
    }
    int grey = INK_NORMAL;
    const int pad = std::max(1, mm_to_px(0.4, dpi));
    switch (k) {
    case ink::normal:
        // One pixel is left on each side, so the printed outline stays visible round a normal
        // fill.
        bubble = cv::Rect(bubble.x + 1, bubble.y + 1, bubble.width - 2, bubble.height - 2);
        break;
    case ink::light:
        grey = INK_LIGHT;
        break;
    case ink::heavy:
        grey = INK_HEAVY;
        // A heavy mark spills over the outline by 0.4 mm on each side, and by at least one pixel.
        bubble = cv::Rect(bubble.x - pad, bubble.y - pad, bubble.width + 2 * pad, bubble.height + 2 * pad);
        break;
    case ink::partial:
        // Only the left two thirds are filled: 26 of 39 pixels.
        bubble.width = bubble.width * 2 / 3;
        break;
    case ink::erased:
        grey = INK_ERASED;
        break;
    case ink::pen:
        grey = INK_PEN;
        break;
    case ink::faint:
        grey = INK_FAINT;
        break;
    // These two have returned above; they are listed so that the switch names each ink.
    case ink::tick:
    case ink::cross:
        break;
    }
    // A padded bubble near the edge may reach outside the image, and the row pointers below are
    // not checked, so it is clipped first.
    bubble &= cv::Rect(0, 0, image.cols, image.rows);
    std::uniform_int_distribution<int> grain(-PENCIL_GRAIN, PENCIL_GRAIN);
    for (int r = bubble.y; r < bubble.y + bubble.height; ++r) {
        uchar* row = image.ptr<uchar>(r);
        for (int c = bubble.x; c < bubble.x + bubble.width; ++c) {
            // An erasure replaces the pixels instead of keeping the darker one, so it also wipes
            // out the outline, the letter and any mark beneath. The grain shrinks to 4 either way,
            // giving greys of 218 to 226.
            if (k == ink::erased) {
                // Rubbing out leaves a faint even smudge over print and mark alike.
                row[c] = cv::saturate_cast<uchar>(grey + grain(rng) / 3);
            } else {
                // Print darker than the ink shows through: a faint fill near 190 leaves an outline
                // of grey 110 as it was.
                row[c] = cv::saturate_cast<uchar>(std::min<int>(row[c], grey + grain(rng)));
            }
        }
    }
}

void scribble(cv::Mat& image, const cv::Rect& area, std::mt19937& rng, int dpi)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Roughly one line for each 9 mm of height and at least one. An area 28 mm high gets three,
    // with baselines at 10, 18 and 26 mm.
    const int lines = std::max(1, area.height / mm_to_px(9, dpi));
    const int thickness = std::max(1, mm_to_px(0.35, dpi));
    for (int l = 0; l < lines; ++l) {
        const int base = area.y + mm_to_px(10, dpi) + l * mm_to_px(8, dpi);
        // The estimate above can be one line too many for a low area, so writing also stops when
        // the baseline reaches the bottom frame.
        if (base >= area.y + area.height - 2)
            break;
        int x = area.x + mm_to_px(6, dpi);
        // Each line ends somewhere between 50 and 90 per cent of the width, for a ragged right
        // edge.
        const int end = area.x + static_cast<int>(area.width * (0.5 + 0.4 * u(rng)));
        std::vector<cv::Point> stroke;
        while (x < end) {
            stroke.emplace_back(x, base - static_cast<int>(u(rng) * mm_to_px(3, dpi)));
            x += std::max(2, mm_to_px(1.2, dpi));
        }
        if (stroke.size() > 1)
            cv::polylines(image, stroke, false, cv::Scalar(60), thickness, cv::LINE_AA);
    }
}

// Escapes quotes, backslashes and control characters. Other bytes pass unchanged, so UTF-8 text
// stays intact.
std::string json_escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// A photocopier's grey paper: white goes to paper_grey, black stays black,
// and a smooth random field of blotches a few millimetres wide moves the
// paper by up to +- paper_mottle.
void copy_of_a_copy(cv::Mat& image, const scan_options& scan, unsigned seed)
{
    // The level is the brightness of blank paper at each pixel, and the image scales it. At level
    // 210 white becomes 210, a print grey of 110 becomes 91 and black stays 0.
    cv::Mat level(image.size(), CV_32FC1, cv::Scalar(scan.paper_grey));
    if (scan.paper_mottle > 0) {
        const int cell = std::max(2, mm_to_px(4.0, scan.dpi));
        // Two cells more than the division gives, so the enlarged field covers the whole image:
        // 1000 rows with cells of 31 make 34 cells, or 1054 rows, and the surplus is cropped
        // below.
        cv::Mat coarse(image.rows / cell + 2, image.cols / cell + 2, CV_32FC1);
        // A generator of its own, so mottling takes no draws from those that place marks and wear.
        cv::RNG rng(seed * 2654435761ull + 17);
        rng.fill(coarse, cv::RNG::UNIFORM, -1.0, 1.0);
        cv::Mat field;
        cv::resize(coarse, field, cv::Size(coarse.cols * cell, coarse.rows * cell), 0, 0, cv::INTER_CUBIC);
        level += field(cv::Rect(0, 0, image.cols, image.rows)) * double(scan.paper_mottle);
    }
    cv::Mat v;
    image.convertTo(v, CV_32FC1, 1.0 / 255.0);
    cv::multiply(v, level, v);
    v.convertTo(image, CV_8UC1);
}

// Floyd-Steinberg error diffusion to black and white.
void dither_to_one_bit(cv::Mat& image)
{
    // The work is done in floats, because the error passed on has fractions and can push a pixel
    // below 0 or above 255 for a while.
    cv::Mat v;
    image.convertTo(v, CV_32FC1);
    for (int r = 0; r < v.rows; ++r) {
        float* row = v.ptr<float>(r);
        float* next = r + 1 < v.rows ? v.ptr<float>(r + 1) : nullptr;
        for (int c = 0; c < v.cols; ++c) {
            const float old = row[c];
            const float now = old < 128.0f ? 0.0f : 255.0f;
            // The error goes to the neighbours not yet visited, in sixteenths that add up to one.
            // A grey of 100 turns black and passes on 43.75 to the right, 18.75 below left, 31.25
            // below and 6.25 below right. Shares that would fall outside the image are dropped.
            const float e = old - now;
            row[c] = now;
            if (c + 1 < v.cols)
                row[c + 1] += e * 7.0f / 16.0f;
            if (next) {
                if (c > 0)
                    next[c - 1] += e * 3.0f / 16.0f;
                next[c] += e * 5.0f / 16.0f;
                if (c + 1 < v.cols)
                    next[c + 1] += e * 1.0f / 16.0f;
            }
        }
    }
    v.convertTo(image, CV_8UC1);
}

// 1-bit by an 8 x 8 Bayer matrix: flat greys come out as a regular
// pattern of dots, as cheap bilevel scanners halftone them.
void ordered_dither_to_one_bit(cv::Mat& image)
{
    static const int bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    for (int r = 0; r < image.rows; ++r) {
        uchar* row = image.ptr<uchar>(r);
        // The matrix repeats every 8 pixels both ways and gives each place its own threshold of
        // (2b + 1) * 2, from 2 to 254. Black therefore stays black and white stays white, while a
        // grey of 128 passes for entries 0 to 31 and comes out half white.
        for (int c = 0; c < image.cols; ++c)
            row[c] = row[c] * 64 > (bayer[r & 7][c & 7] * 2 + 1) * 128 ? 255 : 0;
    }
}

// Photocopied `generations` times: each copy softens the print, pushes the
// greys apart around a light grey (a light pencil fill and thin print come
// out darker, a faint fill lighter) and leaves its own toner specks.
void photocopy(cv::Mat& paper, int generations, double speckle_per_cm2, int dpi, std::mt19937& rng)
{
    cv::Mat curve(1, 256, CV_8UC1);
    // Greys below about 145 get darker and those above it lighter: 50 becomes 31, 125 becomes 121
    // and 190 becomes 199. Results beyond the range are held at 0 or 255.
    for (int v = 0; v < 256; ++v)
        curve.at<uchar>(v) = cv::saturate_cast<uchar>(255.0 * ((v / 255.0 - 0.62) * 1.2 + 0.63));
    // The blur is 0.05 mm wide whatever the resolution, about 0.39 pixels at 200 dpi, and never
    // less than 0.3.
    const double sigma = std::max(0.3, 0.05 * dpi / 25.4);
    const double area_cm2 = (paper.cols * 2.54 / dpi) * (paper.rows * 2.54 / dpi);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int g = 0; g < generations; ++g) {
        // Blur, curve and specks all run once per generation on the result of the last one, so the
        // changes add up and older specks are copied along.
        cv::GaussianBlur(paper, paper, cv::Size(0, 0), sigma);
        cv::LUT(paper, curve, paper);
        const int specks = int(speckle_per_cm2 * area_cm2);
        for (int k = 0; k < specks; ++k) {
            const cv::Point at(int(u(rng) * paper.cols), int(u(rng) * paper.rows));
            const int radius = std::max(1, int(std::lround((0.03 + 0.09 * u(rng)) * dpi / 25.4)));
            cv::circle(paper, at, radius, cv::Scalar(int(60 * u(rng))), cv::FILLED, cv::LINE_AA);
        }
    }
}

// A fold line across the sheet, mostly across its width (a letter fold),
// wavering a little: a thin line darker than the paper and a shaded band
// on one side of it.
void crease(cv::Mat& paper, int dpi, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const bool across = u(rng) < 0.7;
    // Length runs along the fold and breadth across it. The rest of the code works in these two
    // directions, and only darken turns them into rows and columns.
    const int length = across ? paper.cols : paper.rows;
    const int breadth = across ? paper.rows : paper.cols;
    // The fold stays between 20 and 80 per cent of the sheet, away from the edges.
    const double start = breadth * (0.2 + 0.6 * u(rng));
    const double slope = (u(rng) - 0.5) * 0.02;
    const double wave = mm_to_px(0.6, dpi) * u(rng);
    const double period = length * (0.3 + 0.4 * u(rng));
    const double phase = 6.283 * u(rng);
    const double line_factor = 0.6 + 0.2 * u(rng);
    const int line_width = std::max(1, mm_to_px(0.2, dpi));
    const int band = std::max(2, mm_to_px(3.0, dpi));
    const int side = u(rng) < 0.5 ? 1 : -1;
    // Offsets of the line about its centre: a width of 3 gives -1 to 1, a width of 2 gives -1 to
    // 0.
    const int lo = -(line_width / 2), hi = lo + line_width - 1;
    // Multiplying keeps print darker than the paper round it inside the fold. Only the position
    // across is checked, since slope and wave can carry it off the sheet, while t comes from the
    // loop.
    auto darken = [&](int t, int at, double factor) {
        if (at < 0 || at >= breadth)
            return;
        uchar& px = across ? paper.at<uchar>(at, t) : paper.at<uchar>(t, at);
        px = cv::saturate_cast<uchar>(px * factor);
    };
    for (int t = 0; t < length; ++t) {
        const double centre = start + slope * (t - length / 2.0) + wave * std::sin(6.283 * t / period + phase);
        const int c0 = int(std::lround(centre));
        for (int d = lo; d <= hi; ++d)
            darken(t, c0 + d, line_factor);
        // The band starts right beside the line and fades outward. With a band of 24 pixels the
        // factor goes from 0.9 at the line to just under 1 at the far side.
        for (int k = 1; k <= band; ++k)
            darken(t, side > 0 ? c0 + hi + k : c0 + lo - k, 0.9 + 0.1 * double(k - 1) / band);
    }
}

// A corner folded over to the front along the line u + v = d, u and v the
// distances from the corner along its two edges: the corner itself shows
// the backing, the flap lies blank over the page up to u + v = 2d, with a
// shadow along the fold.
void dog_ear(cv::Mat& paper, double d_mm, int corner, int backing, int dpi)
{
    const int d = mm_to_px(d_mm, dpi);
    if (d <= 0)
        return;
    // The flap reaches twice as far as the fold, but not beyond the sheet, or the row and column
    // indices below would leave the image.
    const int reach = std::min({2 * d, paper.cols, paper.rows});
    // Corners count 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    const bool right = corner == 1 || corner == 3;
    const bool bottom = corner == 2 || corner == 3;
    const int shadow = std::max(1, mm_to_px(0.3, dpi));
    for (int v = 0; v < reach; ++v) {
        uchar* row = paper.ptr<uchar>(bottom ? paper.rows - 1 - v : v);
        for (int u = 0; u < reach - v; ++u) {
            uchar& px = row[right ? paper.cols - 1 - u : u];
            // The zones are told apart by their upper limit alone, so the tests must stay in
            // rising order. For a fold of 10 mm at 200 dpi, d is 79: sums below 79 show the
            // backing, 79 and 80 the shadow, and from 81 up to 157 the blank flap, which hides
            // whatever was printed or marked there.
            const int sum = u + v;
            if (sum < d)
                px = cv::saturate_cast<uchar>(backing);
            else if (sum < d + shadow)
                px = 170;
            else if (sum < 2 * d)
                px = 246;
            else if (sum < 2 * d + shadow)
                px = std::min<uchar>(px, 200);
        }
    }
}

// Notes in pen beside the bubbles, none of them in a bubble: a circle round
// the question number, a scribbled word just after the row, a line under
// the row; initials beside the absent mark.
void pen_notes(cv::Mat& paper, const template_page& page, int dpi, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int thickness = std::max(1, mm_to_px(PEN_STROKE_MM, dpi));
    const cv::Scalar pen(PEN_NOTE_GREY);
    auto scribble_word = [&](int x0, int x1, int centre_y) {
        std::vector<cv::Point> stroke;
        // The word is a zigzag that swings up to 1.1 mm above and below the centre line, less than
        // the 1.5 mm half height of a bubble.
        const int half = mm_to_px(1.1, dpi);
        for (int x = x0; x < x1; x += std::max(2, mm_to_px(0.9, dpi)))
            stroke.emplace_back(x, centre_y + int((u(rng) * 2.0 - 1.0) * half));
        if (stroke.size() > 1)
            cv::polylines(paper, stroke, false, pen, thickness, cv::LINE_AA);
    };
    for (const template_box& box : page.boxes) {
        const bool row_kind = box.type == "xuanZheTi" || box.type == "panDuanTi";
        if (!(row_kind || box.type == "absent"))
            continue;
        const cv::Rect r = to_cv(box.rect);
        const int cy = r.y + r.height / 2;
        if (box.type == "absent") {
            if (u(rng) < 0.5)
                scribble_word(r.x + r.width + mm_to_px(2.5, dpi), r.x + r.width + mm_to_px(11.0, dpi), cy);
            continue;
        }
        // About one row in five gets a note; the rest are left as they are.
        if (u(rng) >= 0.2)
            continue;
        switch (int(u(rng) * 3.0)) {
        case 0:  // the question number circled
            // make_template prints the number from 7 mm left of the bubbles, so a circle centred 5
            // mm left surrounds it and its right end stays 2.4 mm clear of the first bubble.
            cv::ellipse(paper, cv::Point(r.x - mm_to_px(5.0, dpi), cy),
                        cv::Size(mm_to_px(2.6, dpi), mm_to_px(2.0, dpi)), 0.0, 0.0, 360.0, pen, thickness, cv::LINE_AA);
            break;
        case 1:  // a word just after the row
            scribble_word(r.x + r.width + mm_to_px(1.8, dpi), r.x + r.width + mm_to_px(10.0, dpi), cy);
            break;
        default:  // a line under the row
            cv::line(paper, cv::Point(r.x - mm_to_px(2.0, dpi), r.y + r.height + mm_to_px(1.3, dpi)),
                     cv::Point(r.x + r.width + mm_to_px(2.0, dpi), r.y + r.height + mm_to_px(1.5, dpi)), pen, thickness,
                     cv::LINE_AA);
            break;
        }
    }
}

}  // namespace

// Uses the same answers, ink lookup and bubble positions as make_scan, and the two must change
// together. Only an erasure cancels a mark; every other ink, however faint, is expected to be
// read.
expected_reading expected_for(const template_sheet& sheet, const sheet_answers& answers)
{
    expected_reading e;
    e.page_number = sheet.options.page;
    if (sheet.options.page == 1) {
        for (int c = 0; c < sheet.options.exam_digits; ++c) {
            const char d = c < static_cast<int>(answers.exam_number.size()) ? answers.exam_number[c] : ' ';
            // A digit that is missing, is not a digit or has been erased becomes a space. The
            // others keep their column that way: "12" on a grid of three columns is expected as
            // "12 ".
            const bool readable = d >= '0' && d <= '9' && ink_of(answers, -1 - c, d - '0') != ink::erased;
            e.exam_number += readable ? d : ' ';
        }
        e.absent = sheet.options.absent && answers.absent && ink_of(answers, 0, 0) != ink::erased;
        e.bar_code = sheet.options.bar_code ? answers.bar_code : std::string();
    }
    for (int id : sheet.questions.choices) {
        const bool multiple = sheet.options.multiple_answer.count(id) != 0;
        // Recorded for each choice question on the page, answered or not, so the two maps hold the
        // same questions.
        e.multiple[id] = multiple ? 1 : 0;
        std::vector<int> marked;
        const auto it = answers.choices.find(id);
        if (it != answers.choices.end()) {
            for (int pos : it->second) {
                if (ink_of(answers, id, pos) != ink::erased)
                    marked.push_back(pos);
            }
        }
        // Sorted and without repeats, so the letters come out in alphabetical order whatever order
        // the marks were listed in.
        std::sort(marked.begin(), marked.end());
        marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
        // A single-answer question with several marks goes to the darkest. A light mark on 1 and a
        // normal one on 3 give 3, letter D; on equal rank the earlier bubble stays, because only a
        // strictly darker one replaces it.
        if (!multiple && marked.size() > 1) {
            int best = marked.front();
            for (int pos : marked) {
                if (darkness(ink_of(answers, id, pos)) > darkness(ink_of(answers, id, best)))
                    best = pos;
            }
            marked = {best};
        }
        std::string letters;
        for (int pos : marked) {
            if (!letters.empty())
                letters += ',';
            letters += static_cast<char>('A' + pos);
        }
        // Several letters are joined by commas, as in "A,C", and an empty result is written as
        // "-1".
        e.choices[id] = letters.empty() ? "-1" : letters;
    }
    for (int id : sheet.questions.judges) {
        const auto it = answers.judges.find(id);
        if (it != answers.judges.end() && it->second == 2) {
            e.judges[id] = -1;  // both marked: no answer
            continue;
        }
        // True is bubble 0 and false is bubble 1, so the ink is looked up under the opposite
        // number to the stored value.
        const bool filled = it != answers.judges.end() && ink_of(answers, id, it->second ? 0 : 1) != ink::erased;
        e.judges[id] = filled ? it->second : -1;
    }
    for (size_t k = 0; k < sheet.questions.optional.size(); ++k) {
        const int id = sheet.questions.optional[k];
        // In a grouped box the bubble is the question's place in the pair; otherwise each question
        // has a box of its own with bubble 0. make_scan works out the position in the same way.
        const int pos = sheet.options.grouped_optional ? static_cast<int>(k) : 0;
        e.optional[id] = answers.optional_chosen.count(id) != 0 && ink_of(answers, id, pos) != ink::erased;
    }
    return e;
}

// Marks go on first, then wear on the paper, then the scanner's geometry, then its tones, and
// encoding comes last. Each stage works on what the one before left, so moving one changes the
// picture.
scan_copy make_scan(const template_sheet& sheet, const sheet_answers& answers, const scan_options& scan, unsigned seed)
{
    std::mt19937 rng(seed);
    scan_copy copy;
    copy.scan = scan;
    copy.expected = expected_for(sheet, answers);
    copy.expected.upside_down = scan.upside_down;

    // A deep copy, so that one template can be scanned many times and stay blank.
    cv::Mat paper = sheet.image.clone();
    const int dpi = sheet.options.dpi;
    page_painter p{paper, dpi};

    auto mark_bubble = [&](const template_box& box, int position, int question) {
        const std::vector<cv::Rect> cells = bubbles_of(box);
        // An answer may name a bubble the box does not have; it is passed over instead of being
        // drawn outside the row.
        if (position < 0 || position >= static_cast<int>(cells.size()))
            return;
        draw_mark(paper, cells[static_cast<size_t>(position)], ink_of(answers, question, position), dpi, rng);
    };
    // Erased bubbles leave their smudge even where no answer names them.
    auto smudge_erasures = [&](const template_box& box, int question) {
        const std::vector<cv::Rect> cells = bubbles_of(box);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (answers.erasures.count({question, static_cast<int>(i)}))
                draw_mark(paper, cells[i], ink::erased, dpi, rng);
        }
    };

    for (const template_box& box : sheet.page.boxes) {
        // Grid, bar code and absent mark have no ids and get 0, which is also the question number
        // under which the absent mark's ink is kept.
        const int id = box.ids.empty() ? 0 : box.ids.front();
        if (box.type == "xueHao") {
            const std::vector<cv::Rect> cells = bubbles_of(box);  // first column only
            const int columns = box.group_tag;
            // The same even spacing as in bubbles_of, applied to whole columns. A single column
            // has no gap and must not reach the division.
            const float gap = columns > 1
                ? static_cast<float>(double(box.rect.width() - box.option_width * columns) / (columns - 1))
                : 0.0f;
            for (int c = 0; c < columns; ++c) {
                const int dx = int((box.option_width + gap) * float(c));
                const char d = c < static_cast<int>(answers.exam_number.size()) ? answers.exam_number[c] : ' ';
                for (int digit = 0; digit < 10; ++digit) {
                    // An erased digit is drawn even when it is not the answer, so a column can
                    // show a smudge and a mark together; ink_of decides which each one is.
                    const bool marked = d == '0' + digit;
                    const bool erased = answers.erasures.count({-1 - c, digit}) != 0;
                    if (!marked && !erased)
                        continue;
                    draw_mark(paper, cells[static_cast<size_t>(digit)] + cv::Point(dx, 0),
                              ink_of(answers, -1 - c, digit), dpi, rng);
                }
                // The handwritten number normally repeats the filled bubbles. When a separate one
                // is given, only the writing changes, and the expected reading still follows the
                // bubbles.
                const std::string& shown =
                    answers.written_exam_number.empty() ? answers.exam_number : answers.written_exam_number;
                const char w = c < static_cast<int>(shown.size()) ? shown[c] : ' ';
                if (w >= '0' && w <= '9') {
                    // The grid starts 14 mm below the section's top, so a baseline 4 mm above it
                    // falls inside the write-in boxes, which span 5 to 11.5 mm.
                    const cv::Point at(box.rect.left + dx, box.rect.top - p.px(4.0));
                    cv::putText(paper, std::string(1, w), at, cv::FONT_HERSHEY_SCRIPT_SIMPLEX, p.px(4.0) / 22.0,
                                cv::Scalar(60), std::max(1, p.px(0.3)), cv::LINE_AA);
                }
            }
        } else if (box.type == "absent") {
            if (answers.absent || answers.erasures.count({0, 0}))
                mark_bubble(box, 0, 0);
        } else if (box.type == "xuanZheTi" || box.type == "mutipleXuanZheTi") {
            const auto it = answers.choices.find(id);
            if (it != answers.choices.end()) {
                for (int pos : it->second)
                    mark_bubble(box, pos, id);
            }
            smudge_erasures(box, id);
        } else if (box.type == "panDuanTi") {
            const auto it = answers.judges.find(id);
            if (it != answers.judges.end() && it->second == 2) {
                mark_bubble(box, 0, id);
                mark_bubble(box, 1, id);
            } else if (it != answers.judges.end()) {
                mark_bubble(box, it->second ? 0 : 1, id);
            }
            smudge_erasures(box, id);
        } else if (box.type == "xuanZuoTiTiantu") {
            for (size_t k = 0; k < box.ids.size(); ++k) {
                const int qid = box.ids[k];
                // Chosen and erased bubbles are both drawn here, and ink_of makes the erased ones
                // a smudge.
                const int pos = box.grouped ? static_cast<int>(k) : 0;
                if (answers.optional_chosen.count(qid))
                    mark_bubble(box, pos, qid);
                else if (answers.erasures.count({qid, pos}))
                    mark_bubble(box, pos, qid);
            }
        } else if (box.type == "barCode") {
            if (!answers.bar_code.empty()) {
                const cv::Rect area = to_cv(box.rect);
                // The sticker is a little smaller than its area, by a twentieth of the width on
                // either side and a tenth of the height above and below. Painting it covers the
                // printed hint in the middle.
                const cv::Rect label(area.x + area.width / 20, area.y + area.height / 10, area.width * 9 / 10,
                                     area.height * 8 / 10);
                cv::rectangle(paper, label, cv::Scalar(250), cv::FILLED);
                const int bar_h = label.height * 7 / 10;
                // Drawn once at one pixel per module just to learn how many modules the symbol
                // has. An empty result leaves the sticker without bars or number.
                const cv::Mat probe = code128_image(answers.bar_code, 1, 1);
                if (!probe.empty()) {
                    // The largest whole number of pixels per module that fits: 110 modules in a
                    // 567 pixel sticker get 5 pixels each. Whole pixels keep the bar widths in
                    // exact proportion.
                    const int module = std::max(1, label.width / probe.cols);
                    cv::Mat code = code128_image(answers.bar_code, module, bar_h);
                    const cv::Rect at(label.x + (label.width - code.cols) / 2, label.y + label.height / 20, code.cols,
                                      code.rows);
                    // Copying into a region that is partly outside the page would fail, so the
                    // bars go on only when they fit completely.
                    if ((at & cv::Rect(0, 0, paper.cols, paper.rows)) == at)
                        code.copyTo(paper(at));
                    p.centred(
                        answers.bar_code,
                        cv::Rect(label.x, at.y + at.height, label.width, label.y + label.height - at.y - at.height),
                        2.2, PRINT_BLACK);
                }
            }
        } else if (answers.handwriting &&
                   (box.type == "zhuGuanti" || box.type == "zuoWen" || box.type == "tianKongTi" ||
                    box.type == "xuanZuoTi")) {
            scribble(paper, to_cv(box.rect), rng, dpi);
        }
    }

    // The worst copies: notes, photocopies, folds and a dog-ear, drawn with
    // a generator of their own so that sheets without them come out as they
    // always did.
    std::mt19937 wear(seed * 2246822519u + 3u);
    if (answers.pen_notes)
        pen_notes(paper, sheet.page, dpi, wear);
    // The copier comes after the pen notes, so these are softened with the print, and before the
    // folds, which stay crisp because they are in the sheet that is scanned.
    if (scan.copy_generations > 0)
        photocopy(paper, scan.copy_generations, scan.toner_speckle, dpi, wear);
    for (int k = 0; k < scan.creases; ++k)
        crease(paper, dpi, wear);
    // The folded corner comes last, because its flap has to hide marks, notes and creases alike.
    if (scan.dog_ear_mm > 0.0)
        dog_ear(paper, scan.dog_ear_mm, scan.dog_ear_corner, scan.backing_grey, dpi);

    // The scanner: resolution, scale error, skew and shift, about the page
    // centre, in a scan area that may reach beyond the sheet onto the backing.
    const double s = static_cast<double>(scan.dpi) / dpi;
    // Twice the margin, since the backing shows on both sides.
    const int margin = 2 * mm_to_px(scan.backing_margin_mm, scan.dpi);
    const cv::Size out_size(static_cast<int>(std::lround(paper.cols * s)) + margin,
                            static_cast<int>(std::lround(paper.rows * s)) + margin);
    const cv::Scalar backing(scan.backing_grey);
    const cv::Point2f centre(paper.cols / 2.0f, paper.rows / 2.0f);
    cv::Mat m = cv::getRotationMatrix2D(centre, scan.rotation_degrees, s * scan.scale);
    // The matrix turns and scales about the paper's centre; this moves that centre to the middle
    // of the scan area and adds the shift, measured in pixels of the scan.
    m.at<double>(0, 2) += out_size.width / 2.0 - centre.x + mm_to_px(scan.shift_x_mm, scan.dpi);
    m.at<double>(1, 2) += out_size.height / 2.0 - centre.y + mm_to_px(scan.shift_y_mm, scan.dpi);
    cv::Mat scanned;
    if (scan.keystone != 0.0) {
        // The page head drawn in by a quarter of the keystone on either side
        // and the foot pushed out as much, about the scanned page's centre:
        // a homography after the affine part, applied in one resampling.
        const float w = float(out_size.width), h = float(out_size.height);
        // For a keystone of 0.01 and a scan 1600 pixels wide d is 4, so the head loses 8 pixels of
        // width and the foot gains 8.
        const float d = float(scan.keystone * out_size.width / 4.0);
        const cv::Point2f from[4] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
        const cv::Point2f to[4] = {{d, 0.0f}, {w - d, 0.0f}, {-d, h}, {w + d, h}};
        // The affine matrix has two rows and needs a third before it can be multiplied. It stands
        // on the right of the product because it is applied first.
        cv::Mat a = cv::Mat::eye(3, 3, CV_64F);
        m.copyTo(a.rowRange(0, 2));
        const cv::Mat homography = cv::getPerspectiveTransform(from, to) * a;
        cv::warpPerspective(paper, scanned, homography, out_size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, backing);
    } else {
        cv::warpAffine(paper, scanned, m, out_size, s < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       backing);
    }
    // Done after the warp, so skew, shift and backing turn round with the page, as when a sheet is
    // fed the wrong way up.
    if (scan.upside_down)
        cv::rotate(scanned, scanned, cv::ROTATE_180);
    // Lifts black to print_black and keeps white at 255: with 40, a grey of 110 becomes about 133.
    if (scan.print_black > 0)
        scanned.convertTo(scanned, CV_8UC1, (255.0 - scan.print_black) / 255.0, scan.print_black);
    // Blur comes before the noise, which would otherwise be smoothed away.
    if (scan.blur_sigma > 0.0)
        cv::GaussianBlur(scanned, scanned, cv::Size(0, 0), scan.blur_sigma);
    if (scan.noise_sigma > 0.0) {
        // Signed 16 bit values hold negative noise and sums above 255; the conversion back cuts
        // them to the range 0 to 255.
        cv::Mat noise(scanned.size(), CV_16SC1);
        // OpenCV's default generator is set from the seed, so the noise does not depend on what
        // used that generator before.
        cv::theRNG().state = seed * 7919ull + 1;
        cv::randn(noise, 0, scan.noise_sigma);
        cv::Mat wide;
        scanned.convertTo(wide, CV_16SC1);
        wide += noise;
        wide.convertTo(scanned, CV_8UC1);
    }
    // The paper tone has to be in place before the bilevel steps below, since these decide between
    // black and white by the grey they find.
    if (scan.paper_grey < 255 || scan.paper_mottle > 0)
        copy_of_a_copy(scanned, scan, seed);
    if (scan.dither)
        dither_to_one_bit(scanned);
    if (scan.ordered_dither)
        ordered_dither_to_one_bit(scanned);
    // OpenCV turns a pixel white only when it is above the limit. Subtracting one makes the option
    // itself white: with 100, grey 100 is white and 99 is black.
    if (scan.one_bit_threshold > 0)
        cv::threshold(scanned, scanned, scan.one_bit_threshold - 1, 255, cv::THRESH_BINARY);
    if (scan.colour)
        cv::cvtColor(scanned, scanned, cv::COLOR_GRAY2BGR);
    // The bytes go into the same field for both formats, so with lossless set copy.jpeg holds a
    // PNG.
    if (scan.lossless)
        cv::imencode(".png", scanned, copy.jpeg);
    else
        cv::imencode(".jpg", scanned, copy.jpeg, {cv::IMWRITE_JPEG_QUALITY, scan.jpeg_quality});
    // Decoded from the encoded bytes, so the image in memory carries the same compression damage
    // as a file written from them.
    copy.image = cv::imdecode(copy.jpeg, scan.colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    return copy;
}

// Draws ordinary scanner settings. The values depend on the order of the calls, so a new setting
// belongs at the end if existing seeds are to keep their scans.
scan_options random_scan(unsigned seed, bool allow_upside_down)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto between = [&](double lo, double hi) { return lo + (hi - lo) * u(rng); };
    scan_options scan;
    const int resolutions[] = {150, 200, 300};
    scan.dpi = resolutions[std::uniform_int_distribution<int>(0, 2)(rng)];
    scan.shift_x_mm = between(-3.0, 3.0);
    scan.shift_y_mm = between(-3.0, 3.0);
    scan.rotation_degrees = between(-3.0, 3.0);
    scan.scale = between(0.97, 1.03);
    scan.noise_sigma = between(0.0, 6.0);
    scan.blur_sigma = between(0.0, 1.0);
    scan.jpeg_quality = std::uniform_int_distribution<int>(30, 95)(rng);
    // No draw is made when turning is not allowed. As this is the last draw, a seed gives the same
    // other settings either way.
    scan.upside_down = allow_upside_down && std::uniform_int_distribution<int>(0, 9)(rng) == 0;
    return scan;
}

const char* degradation_name(degradation kind)
{
    switch (kind) {
    case degradation::copied:
        return "copy of a copy";
    case degradation::threshold:
        return "1-bit, poor threshold";
    case degradation::ordered:
        return "1-bit, ordered dither";
    case degradation::diffused:
        return "1-bit, error diffusion";
    case degradation::dog_eared:
        return "dog-eared, dark backing";
    case degradation::mixed:
        return "all together, keystoned";
    }
    return "?";
}

// Picks one of three layouts by the remainder: the default with some multiple-answer questions, a
// grouped one with L marks and five options, or a crowded one whose 48 questions fill 12 rows, 78
// mm in all.
sheet_options degraded_template(int kind)
{
    sheet_options options;
    switch (kind % 3) {
    case 0:
        options.multiple_answer = {3, 8, 14};
        break;
    case 1:
        options.options_per_choice = 5;
        options.grouped_optional = true;
        options.l_marks = true;
        options.multiple_answer = {2, 9, 17};
        break;
    default:
        options.choice_count = 48;
        options.digit_shading = 210;
        options.multiple_answer = {5, 22, 41};
        break;
    }
    return options;
}

// Draws skew, noise and the like for all kinds first, then lets the kind add its own damage
// through the small functions below, which may overwrite the first values.
scan_options degraded_scan(degradation kind, unsigned seed)
{
    std::mt19937 rng(seed * 747796405u + 2891336453u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto between = [&](double lo, double hi) { return lo + (hi - lo) * u(rng); };
    auto chance = [&](double p) { return u(rng) < p; };
    scan_options scan;
    scan.dpi = chance(0.5) ? 150 : 200;
    scan.shift_x_mm = between(-3.0, 3.0);
    scan.shift_y_mm = between(-3.0, 3.0);
    scan.rotation_degrees = between(-2.0, 2.0);
    scan.scale = between(0.98, 1.02);
    scan.noise_sigma = between(1.0, 4.0);
    scan.blur_sigma = between(0.3, 0.9);
    scan.jpeg_quality = int(between(50.0, 90.0));
    scan.upside_down = chance(0.08);
    if (chance(0.5))
        scan.keystone = between(-0.015, 0.015);

    auto copied = [&] {
        // Two or three generations, equally likely.
        scan.copy_generations = chance(0.5) ? 2 : 3;
        scan.toner_speckle = between(0.2, 0.8);
        scan.paper_grey = int(between(195.0, 232.0));
        scan.paper_mottle = int(between(5.0, 14.0));
        scan.print_black = int(between(0.0, 40.0));
    };
    // One or two folds, since the draw is below 1 and is cut to 0 or 1.
    auto creased = [&] { scan.creases = 1 + int(u(rng) * 2.0); };
    auto dog_eared = [&] {
        scan.dog_ear_mm = between(9.0, 13.0);
        scan.dog_ear_corner = int(u(rng) * 4.0) & 3;
        scan.backing_grey = int(between(20.0, 70.0));
        scan.backing_margin_mm = between(1.0, 3.0);
    };
    // Bilevel pages: the scanner's own paper mildly grey and mottled, stored
    // losslessly or, by software that knows no better, as JPEG.
    auto one_bit = [&](degradation how) {
        // Replaces the tone set by copied, if that ran first, so a bilevel page does not start
        // from paper as dark as a copy's.
        scan.paper_grey = int(between(222.0, 250.0));
        scan.paper_mottle = int(between(0.0, 8.0));
        // The limit is either low, where a light fill of 125 on white paper turns white and is
        // lost, or high, where greys well above the pencil's turn black as well.
        if (how == degradation::threshold)
            scan.one_bit_threshold = chance(0.5) ? int(between(90.0, 120.0)) : int(between(165.0, 195.0));
        else if (how == degradation::ordered)
            scan.ordered_dither = true;
        else
            scan.dither = true;
        scan.lossless = chance(0.7);
        // Noise is capped at 2.5 because one bit turns even small changes near the limit into
        // whole black or white pixels.
        scan.noise_sigma = std::min(scan.noise_sigma, 2.5);
    };
    switch (kind) {
    case degradation::copied:
        copied();
        if (chance(0.6))
            creased();
        break;
    case degradation::threshold:
    case degradation::ordered:
    case degradation::diffused:
        one_bit(kind);
        if (chance(0.3))
            creased();
        break;
    case degradation::dog_eared:
        dog_eared();
        if (chance(0.3))
            creased();
        break;
    case degradation::mixed: {
        // Drawn again without the even chance used above, so a mixed page gets a keystone in any
        // case.
        scan.keystone = between(-0.015, 0.015);
        if (chance(0.5))
            copied();
        if (chance(0.5))
            creased();
        if (chance(0.4))
            dog_eared();
        // A fifth each for threshold, ordered and diffused; the remaining 40 per cent stay grey.
        const double output = u(rng);
        if (output < 0.2)
            one_bit(degradation::threshold);
        else if (output < 0.4)
            one_bit(degradation::ordered);
        else if (output < 0.6)
            one_bit(degradation::diffused);
        break;
    }
    }
    return scan;
}

// Starts from random_answers and then varies the inks with a second generator, so the answers for
// a seed are the same as on an ordinary sheet.
sheet_answers degraded_answers(const template_sheet& sheet, unsigned seed)
{
    sheet_answers answers = random_answers(sheet, seed);
    std::mt19937 rng(seed * 2654435761u + 11u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Firm fills mostly, some light or faint, some ticks and crosses, a few in pen.
    auto pick = [&] {
        // One draw against rising limits: 55 per cent normal, 8 heavy, 13 light and 6 each for
        // faint, tick, cross and pen.
        const double r = u(rng);
        if (r < 0.55)
            return ink::normal;
        if (r < 0.63)
            return ink::heavy;
        if (r < 0.76)
            return ink::light;
        if (r < 0.82)
            return ink::faint;
        if (r < 0.88)
            return ink::tick;
        if (r < 0.94)
            return ink::cross;
        return ink::pen;
    };
    const int n = std::max(2, std::min(sheet.options.options_per_choice, 8));
    for (const auto& [question, marked] : answers.choices) {
        for (int pos : marked)
            answers.inks[{question, pos}] = pick();
        if (u(rng) < 0.04) {
            // Only a bubble that is not an answer may be erased. ink_of puts erasures first, so
            // one on a marked bubble would cancel that answer.
            const int pos = int(u(rng) * n) % n;
            if (std::find(marked.begin(), marked.end(), pos) == marked.end())
                answers.erasures.insert({question, pos});
        }
    }
    for (const auto& [question, value] : answers.judges)
        answers.inks[{question, value ? 0 : 1}] = pick();
    for (int id : sheet.questions.optional)
        answers.inks[{id, 0}] = u(rng) < 0.8 ? ink::normal : ink::light;
    answers.absent = u(rng) < 0.08;
    // The absent mark's ink is kept under question 0, bubble 0, where ink_of looks for it.
    if (answers.absent && u(rng) < 0.3)
        answers.inks[{0, 0}] = ink::cross;
    answers.pen_notes = u(rng) < 0.7;
    return answers;
}

// Writes each paper's pages one after the other, numbering the images through the whole batch, and
// returns the paths in that order.
std::vector<std::string> write_batch(const std::vector<template_sheet>& sheets, int papers, unsigned seed,
                                     const std::string& folder, std::vector<expected_reading>* expected,
                                     bool allow_upside_down)
{
    std::vector<std::string> paths;
    int image = 0;
    for (int paper = 1; paper <= papers; ++paper) {
        for (const template_sheet& sheet : sheets) {
            // Includes the image number as well as the paper, so each page gets its own skew and
            // noise: seed 1, paper 1, image 1 gives 7921.
            const unsigned copy_seed = seed + static_cast<unsigned>(paper) * 7919u + static_cast<unsigned>(++image);
            // This seed depends on the paper alone. random_answers draws the exam number first, so
            // pages with the same number of digits carry the same one.
            const sheet_answers answers = random_answers(sheet, seed + static_cast<unsigned>(paper));
            const scan_copy copy = make_scan(sheet, answers, random_scan(copy_seed, allow_upside_down), copy_seed);
            char name[32];
            std::snprintf(name, sizeof name, "scaner_%07d.jpg", image);
            const std::string path = folder + "/" + name;
            write_scan(copy, path);
            paths.push_back(path);
            // Appended in step with the paths, so entry i describes file i. Pass null when the
            // readings are not needed.
            if (expected)
                expected->push_back(copy.expected);
        }
    }
    return paths;
}

std::string to_json(const expected_reading& e, const scan_options& scan)
{
    std::ostringstream out;
    out << "{\n";
    out << "  \"page_number\": " << e.page_number << ",\n";
    out << "  \"upside_down\": " << (e.upside_down ? "true" : "false") << ",\n";
    out << "  \"exam_number\": \"" << json_escape(e.exam_number) << "\",\n";
    out << "  \"absent\": " << (e.absent ? "true" : "false") << ",\n";
    out << "  \"bar_code\": \"" << json_escape(e.bar_code) << "\",\n";
    out << "  \"choices\": [";
    bool first = true;
    for (const auto& c : e.choices) {
        const auto m = e.multiple.find(c.first);
        // A question without an entry in the second map is written as 0, a single answer.
        out << (first ? "\n" : ",\n") << "    {\"question\": " << c.first << ", \"letters\": \""
            << json_escape(c.second) << "\", \"mutiple\": " << (m == e.multiple.end() ? 0 : m->second) << "}";
        first = false;
    }
    // An empty list closes on the same line, giving [] instead of a bracket alone on the next.
    out << (first ? "],\n" : "\n  ],\n");
    out << "  \"judges\": {";
    first = true;
    for (const auto& j : e.judges) {
        out << (first ? "" : ", ") << "\"" << j.first << "\": " << j.second;
        first = false;
    }
    out << "},\n";
    out << "  \"optional\": {";
    first = true;
    for (const auto& o : e.optional) {
        out << (first ? "" : ", ") << "\"" << o.first << "\": " << (o.second ? "true" : "false");
        first = false;
    }
    out << "},\n";
    out << "  \"scan\": {\"dpi\": " << scan.dpi << ", \"shift_x_mm\": " << scan.shift_x_mm
        << ", \"shift_y_mm\": " << scan.shift_y_mm << ", \"rotation_degrees\": " << scan.rotation_degrees
        << ", \"upside_down\": " << (scan.upside_down ? "true" : "false") << ", \"scale\": " << scan.scale
        << ", \"noise_sigma\": " << scan.noise_sigma << ", \"blur_sigma\": " << scan.blur_sigma
        << ", \"jpeg_quality\": " << scan.jpeg_quality << ", \"keystone\": " << scan.keystone;
    // The worst copies' settings, only where a sheet has them.
    if (scan.copy_generations > 0)
        out << ", \"copy_generations\": " << scan.copy_generations << ", \"toner_speckle\": " << scan.toner_speckle;
    if (scan.paper_grey < 255 || scan.paper_mottle > 0)
        out << ", \"paper_grey\": " << scan.paper_grey << ", \"paper_mottle\": " << scan.paper_mottle;
    if (scan.creases > 0)
        out << ", \"creases\": " << scan.creases;
    if (scan.backing_grey < 255 || scan.backing_margin_mm > 0.0)
        out << ", \"backing_grey\": " << scan.backing_grey << ", \"backing_margin_mm\": " << scan.backing_margin_mm;
    if (scan.dog_ear_mm > 0.0)
        out << ", \"dog_ear_mm\": " << scan.dog_ear_mm << ", \"dog_ear_corner\": " << scan.dog_ear_corner;
    if (scan.one_bit_threshold > 0)
        out << ", \"one_bit_threshold\": " << scan.one_bit_threshold;
    if (scan.ordered_dither)
        out << ", \"ordered_dither\": true";
    if (scan.lossless)
        out << ", \"lossless\": true";
    out << "}\n";
    out << "}\n";
    return out.str();
}

// Writes the encoded bytes as they are, with the expected reading and scan settings beside them
// under the same name ending in .json.
bool write_scan(const scan_copy& copy, const std::string& jpeg_path)
{
    std::ofstream image(jpeg_path, std::ios::binary);
    image.write(reinterpret_cast<const char*>(copy.jpeg.data()), static_cast<std::streamsize>(copy.jpeg.size()));
    // Closed before the result is checked, because buffered data may fail only when it is flushed.
    image.close();
    const size_t dot = jpeg_path.rfind('.');
    const size_t slash = jpeg_path.rfind('/');
    // A dot counts as the start of an extension only after the last slash: "a/b.jpg" gives "a/b",
    // while "out.d/scan" is kept whole.
    const std::string stem = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        ? jpeg_path
        : jpeg_path.substr(0, dot);
    std::ofstream json(stem + ".json");
    json << to_json(copy.expected, copy.scan);
    json.close();
    return image.good() && json.good();
}

// Runs zint as a child process and reads the bars from its output. An empty matrix means there is
// no symbol: no pipe, no program, a failed run or no bars in the output.
cv::Mat code128_image(const std::string& text, int module_px, int height_px)
{
    // zint prints the symbol's modules as hexadecimal digits; the data goes
    // in as one argument, never through a shell.
    int fds[2];
    if (pipe(fds) != 0)
        return cv::Mat();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Must stay alive until the child is started, because the argument list holds only a pointer
    // into it.
    const std::string data = "--data=" + text;
    std::vector<char*> argv = {const_cast<char*>("zint"),       const_cast<char*>("-b"),     const_cast<char*>("20"),
                               const_cast<char*>(data.c_str()), const_cast<char*>("--dump"), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "zint", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its own copy of the writing end, or the read loop would wait for
    // ever for the end of the output.
    close(fds[1]);
    std::string dump;
    char buffer[512];
    ssize_t n = 0;
    // Reads everything before waiting for the child, which could otherwise block on a full pipe
    // and never exit.
    while (spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        dump.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // After a failed start there is no child to wait for, so that is tested first.
    if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return cv::Mat();

    std::vector<bool> modules;
    // Only the first line is used, since all bars run the full height. Characters that are not
    // hexadecimal digits, such as spaces, are skipped.
    for (char c : dump.substr(0, dump.find('\n'))) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        if (v < 0)
            continue;
        // The highest bit is the leftmost module: D is 1101, which is two dark modules, a light
        // one and a dark one.
        for (int bit = 3; bit >= 0; --bit)
            modules.push_back(((v >> bit) & 1) != 0);
    }
    // A Code 128 symbol ends with a bar, so light modules at the end cannot belong to it.
    while (!modules.empty() && !modules.back())
        modules.pop_back();  // padding of the last hexadecimal digit
    if (modules.empty())
        return cv::Mat();

    constexpr int QUIET_MODULES = 10;
    const int total = static_cast<int>(modules.size()) + 2 * QUIET_MODULES;
    // Includes ten light modules on either side: 90 modules at 5 pixels make an image 550 pixels
    // wide.
    cv::Mat image(std::max(height_px, 1), total * std::max(module_px, 1), CV_8UC1, cv::Scalar(255));
    for (size_t i = 0; i < modules.size(); ++i) {
        if (modules[i])
            image
                .colRange(static_cast<int>(QUIET_MODULES + i) * module_px,
                          static_cast<int>(QUIET_MODULES + i + 1) * module_px)
                .setTo(0);
    }
    return image;
}

}  // namespace sheetgen
