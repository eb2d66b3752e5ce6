/*
 * Paints the areas of a page, one list per call, and decides which action buttons belong under an
 * area. The draw functions walk a list, scale each record to a box on screen and fill it, then add
 * captions, buttons and, except for clips, the bubble grid. The button row comes from
 * actionButtons, chosen by painter kind, edit mode and RectType, and the box tool asks the same
 * function when it hit-tests a click. Painter state is saved and restored around each record, so
 * pens and brushes do not carry over to the next.
 */
#include "timuareapainters.h"

#include "pagecolumn.h"
#include "regionpainters.h"
#include "schemamodel.h"

#include <QPainter>

#include <algorithm>

namespace {

const QColor kGrey(100, 100, 100, 255);
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignVCenter;

// Offsets count leftwards from the area's right edge, in screen pixels that do not grow with the
// zoom. Buttons of one row must tile: Clear covers 240 to 170, Add 170 to 100, Delete 100 to 50
// and Save 50 to 0. Edit can share Save's place because the two are in different edit modes.
const ActionButton kEdit{50, 50, "编辑", AreaCommand::Edit};
const ActionButton kSave{50, 50, "保存", AreaCommand::Save};
const ActionButton kDelete{100, 50, "删除", AreaCommand::Delete};
const ActionButton kAdd{170, 70, "添加题目", AreaCommand::AddQuestions};
const ActionButton kClear{240, 70, "清空题目", AreaCommand::Clear};
// Takes Add's command but is 50 wide, so it starts at 150 to end where Delete begins.
const ActionButton kModify{150, 50, "修改", AreaCommand::AddQuestions};
// Format and Switch reuse the places and commands of Clear and Add. A receiver cannot tell them
// apart by command and has to look at the RectType.
const ActionButton kFormat{240, 70, "设置格式", AreaCommand::Clear};
const ActionButton kSwitch{170, 70, "切换类型", AreaCommand::AddQuestions};

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// fillRect ignores the pen, but the text is drawn with it, so the caller's current pen decides the
// colour of the caption.
void greyBox(QPainter& painter, const QRectF& r, const QString& caption)
{
    painter.fillRect(r, kGrey);
    painter.drawText(r, kTextFlags, caption);
}

// Caption above the area and the buttons under it. "编辑" is shown under the
// current area only, where a click reaches it; under every area of a column
// of one-question blocks it would cover the next block's bubbles.
void drawCaptionAndButtons(QPainter& painter, const QRectF& box, AreaPainter kind, int editMode, int rectType,
                           bool current)
{
    // Stands before the test for the current area, so this caption shows on areas that are not
    // selected too.
    if (editMode == 0 && (rectType == 0 || rectType == 1))
        greyBox(painter, QRectF(box.x(), box.y() - 20, 100, 20),
                text(rectType == 1 ? "条形码/二维码" : "考号填涂区域"));
    // Applies to edit mode 0 alone; an area being edited keeps its buttons even when it is not the
    // current one.
    if (editMode == 0 && !current)
        return;
    const QVector<ActionButton> row = actionButtons(kind, editMode, rectType);
    // The place comes from the button's offset and the width of the whole row. A hit test has to
    // pass the same values, or clicks would miss the picture.
    for (const ActionButton& b : row)
        greyBox(painter, buttonInRow(box, b.offset, b.width, rowWidth(row)), text(b.caption));
}

template <class Record>
void drawGrid(QPainter& painter, const Record& m, const QRectF& box, double zoom, const QBrush& bubbleBrush,
              const QPen& pen)
{
    // Spreads what the bubbles leave free evenly between them: width 100 with 4 columns of 10
    // leaves 60 for 3 gaps, so the gap is 20 and columns start at 0, 30, 60 and 90. A single
    // column gets gap 0, which avoids dividing by zero.
    const float colGap = m.nCols >= 2 ? (m.width - float(m.nCols) * m.optionWidth) / float(m.nCols - 1) : 0.0f;
    const float rowGap = m.nRows >= 2 ? (m.height - float(m.nRows) * m.optionHeight) / float(m.nRows - 1) : 0.0f;
    // Records hold the centre, so half the size is taken off to reach the left edge. The zoom is
    // applied last, to the finished image position.
    auto colX = [&](int k) { return (m.centerx - m.width / 2 + float(k) * (m.optionWidth + colGap)) * zoom; };
    auto rowY = [&](int j) { return (m.centery - m.height / 2 + float(j) * (m.optionHeight + rowGap)) * zoom; };
    for (int j = 0; j < m.nRows; ++j)
        for (int k = 0; k < m.nCols; ++k)
            painter.fillRect(QRectF(colX(k), rowY(j), m.optionWidth * zoom, m.optionHeight * zoom), bubbleBrush);
    // drawRect would fill with the current brush and cover the bubbles just painted.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    // A direction other than 0 outlines whole columns over the height of the box, and 0 outlines
    // whole rows over its width.
    if (m.direction != 0) {
        for (int k = 0; k < m.nCols; ++k)
            painter.drawRect(QRectF(colX(k), box.y(), m.optionWidth * zoom, box.height()));
    } else {
        for (int j = 0; j < m.nRows; ++j)
            painter.drawRect(QRectF(box.x(), rowY(j), box.width(), m.optionHeight * zoom));
    }
}

// One body serves the three record types, which share the field names used here and in drawGrid.
template <class Record>
void drawMatrices(QPainter& painter, const std::vector<Record>& list, double zoom, const QBrush& areaBrush,
                  const QBrush& bubbleBrush, const QPen& pen, int currentRow)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const Record& m = list[i];
        painter.save();
        // Set before the captions, so their text takes the colour of the area's outline.
        painter.setPen(pen);
        const QRectF box = elementBox(m, zoom);
        painter.fillRect(box, areaBrush);
        drawCaptionAndButtons(painter, box, AreaPainter::Matrix, m.editMode, m.RectType, int(i) == currentRow);
        drawGrid(painter, m, box, zoom, bubbleBrush, pen);
        painter.restore();
    }
}

QString questionText(const SchemaModel& model, int id)
{
    return QString::fromUtf8(model.getQuestionTextByNo(std::to_string(id)).c_str());
}

}  // namespace

AreaPainter painterOfColumn(int column)
{
    // Must name the same kind that the draw function of that column passes on, or the buttons
    // tested would differ from those painted. Any column not named here, choice rows included,
    // counts as Matrix.
    return column == PageColumn::Clips || column == PageColumn::FillIns ? AreaPainter::Clip
        : column == PageColumn::OptionalAnswers                         ? AreaPainter::AnswerArea
                                                                        : AreaPainter::Matrix;
}

int rowWidth(const QVector<ActionButton>& row)
{
    // Offsets are measured from the right edge, so the largest one already spans the row: Clear,
    // Add, Delete and Save give 240, Edit alone 50, an empty row 0.
    int widest = 0;
    for (const ActionButton& b : row)
        widest = std::max(widest, b.offset);
    return widest;
}

QVector<ActionButton> actionButtons(AreaPainter painter, int editMode, int rectType)
{
    // Returned for any RectType, current or not; drawCaptionAndButtons is what hides it on areas
    // that are not current.
    if (editMode == 0)
        return {kEdit};
    if (editMode != 1)
        return {};
    // RectType 0 and 1 are settled before the painter is looked at, so they get the same buttons
    // in any list.
    if (rectType == 0)
        return {kFormat, kSwitch, kDelete, kSave};
    if (rectType == 1)
        return {kSwitch, kDelete, kSave};
    // The same RectType can give different rows: 6 has Modify in a Matrix list but Clear and Add
    // in an AnswerArea list, and in a Clip list it has no buttons. Types outside the ranges get an
    // empty row, so nothing is painted or clickable.
    switch (painter) {
    case AreaPainter::Matrix:
        if (rectType >= 2 && rectType <= 5)
            return {kClear, kAdd, kDelete, kSave};
        if (rectType == 6)
            return {kModify, kDelete, kSave};
        if (rectType == 7)
            return {kDelete, kSave};
        return {};
    case AreaPainter::AnswerArea:
        if (rectType >= 2 && rectType <= 6)
            return {kClear, kAdd, kDelete, kSave};
        if (rectType == 7)
            return {kDelete, kSave};
        return {};
    case AreaPainter::Clip:
        if (rectType >= 2 && rectType <= 4)
            return {kClear, kAdd, kDelete, kSave};
        return {};
    }
    return {};
}

// The overloads let callers use one name while the template stays private to this file. The model
// is unnamed because these lists show no question text.
void drawMatrixAreas(const SchemaModel&, QPainter& painter, const std::vector<SCHEMA_MATRIX>& list, double zoom,
                     const QBrush& areaBrush, const QBrush& bubbleBrush, const QPen& pen, int currentRow)
{
    drawMatrices(painter, list, zoom, areaBrush, bubbleBrush, pen, currentRow);
}

void drawMatrixAreas(const SchemaModel&, QPainter& painter, const std::vector<SCHEMA_MATRIX_KEGUANTI>& list,
                     double zoom, const QBrush& areaBrush, const QBrush& bubbleBrush, const QPen& pen, int currentRow)
{
    drawMatrices(painter, list, zoom, areaBrush, bubbleBrush, pen, currentRow);
}

void drawMatrixAreas(const SchemaModel&, QPainter& painter, const std::vector<SCHEMA_MATRIX_XUANZUOTI>& list,
                     double zoom, const QBrush& areaBrush, const QBrush& bubbleBrush, const QPen& pen, int currentRow)
{
    drawMatrices(painter, list, zoom, areaBrush, bubbleBrush, pen, currentRow);
}

void drawXuanzuotiAnswerAreas(const SchemaModel& model, QPainter& painter,
                              const std::vector<SCHEMA_MATRIX_XUANZUOTI>& list, double zoom, const QBrush& areaBrush,
                              const QBrush& bubbleBrush, const QPen& pen, int currentRow)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const SCHEMA_MATRIX_XUANZUOTI& m = list[i];
        painter.save();
        const QRectF box = elementBox(m, zoom);
        painter.fillRect(box, areaBrush);
        // Just the first idCount entries of the array belong to the area, so the list can be
        // empty, and front and back may be used only after the test below.
        const std::vector<int> ids = idsInUse(m.question_ids, m.idCount);
        if (m.editMode == 0 && m.RectType == 5 && !ids.empty()) {
            // A single question shows its text alone; several show the first and last in stored
            // order, so texts 21 and 24 at the ends give 21~24.
            const QString caption = ids.size() == 1
                ? QStringLiteral("%1").arg(questionText(model, ids.front()))
                : QStringLiteral("%1~%2").arg(questionText(model, ids.front())).arg(questionText(model, ids.back()));
            painter.drawText(QRectF(box.x() - 60, box.y(), 60, 20), kTextFlags, caption);
            // The group label is for areas with two or more questions; one question needs no group
            // number.
            if (ids.size() >= 2)
                greyBox(painter, QRectF(box.x(), box.y() - 20, 40, 20), QStringLiteral("NO.%1").arg(m.curId));
        }
        drawCaptionAndButtons(painter, box, AreaPainter::AnswerArea, m.editMode, m.RectType, int(i) == currentRow);
        // Placed 20 pixels lower than the question caption, so an area with both shows them under
        // each other.
        if (m.editMode == 0 && m.lianxuKuang)
            painter.drawText(QRectF(box.x() - 20, box.y() + 20, 20, 20), kTextFlags,
                             QStringLiteral("P%1").arg(m.lianxukuangID));
        // Comes last because it changes the pen: the captions above are still drawn in the pen the
        // painter came with.
        drawGrid(painter, m, box, zoom, bubbleBrush, pen);
        painter.restore();
    }
}

void drawClipAreas(const SchemaModel& model, QPainter& painter, const std::vector<SCHEMA_CLIP>& list, double zoom,
                   const QBrush& brush, const QPen& pen, int currentRow)
{
    for (size_t i = 0; i < list.size(); ++i) {
        const SCHEMA_CLIP& c = list[i];
        painter.save();
        const QRectF box = elementBox(c, zoom);
        painter.setBrush(brush);
        painter.drawRect(box);
        painter.setPen(pen);
        // The brush is still set, so this call fills again while it draws the outline, and a brush
        // of 20 percent ends up covering 36 percent.
        painter.drawRect(box);
        // Back to the default black pen, so captions and numbers do not take the outline's colour.
        painter.setPen(QPen());
        drawCaptionAndButtons(painter, box, AreaPainter::Clip, c.editMode, c.RectType, int(i) == currentRow);
        if (c.editMode == 0) {
            if (c.question_count > 0) {
                const QString number = questionText(model, c.tihao);
                int digits = 0;
                // Keeps just the leading digits, so sub-questions show their main number: 12(1)
                // becomes 12. Going through toInt also drops leading zeros, and a text that does
                // not start with a digit shows 0.
                while (digits < number.size() && number[digits].isDigit())
                    ++digits;
                painter.drawText(QRectF(box.x() - 20, box.y(), 20, 20), kTextFlags,
                                 QString::number(number.left(digits).toInt()));
            }
            // Independent of the question number above, so a continuous box without questions
            // still shows its label.
            if (c.lianxuKuang)
                painter.drawText(QRectF(box.x() - 20, box.y() + 20, 20, 20), kTextFlags,
                                 QStringLiteral("P%1").arg(c.unitId));
        }
        painter.restore();
    }
}
