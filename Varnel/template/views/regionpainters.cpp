/*
 * Draws element records on a page picture, keeping coordinates in page pixels until they are
 * multiplied by the zoom. elementBox and matrixCells turn a record into rectangles, and the list
 * painters fill or outline these and hang the tags below. The list painters save and restore the
 * painter around each element, so no pen or brush passes to the next element or back to the
 * caller.
 */
#include "regionpainters.h"

#include <QPainter>

namespace {

const QColor kTagFill(100, 100, 100, 255);

float gapOf(float extent, int count, float size)
{
    // An extent of 100 with 4 cells of 16 leaves (100 - 64) / 3 = 12 between cells. Fewer than two
    // cells have no gap, and the test keeps the divisor from being 0.
    return count >= 2 ? (extent - float(count) * size) / float(count - 1) : 0.0f;
}

}  // namespace

QRectF elementBox(const SCHEMA_RECT& e, double z)
{
    return QRectF((e.centerx - e.width / 2) * z, (e.centery - e.height / 2) * z, e.width * z, e.height * z);
}

QRectF buttonInRow(const QRectF& box, int offset, int width, int rowWidth)
{
    const double rowLeft = box.x() + box.width() - rowWidth;
    // With box at x 10, 30 wide, and a row of 50, the row would begin at -10; push is 10 and the
    // button with offset 50 lands at 0. Buttons of one row must pass the same rowWidth to be
    // pushed alike.
    const double push = rowLeft < 0 ? -rowLeft : 0.0;
    return QRectF(box.x() + box.width() - offset + push, box.y() + box.height(), width, 20);
}

void drawDeleteTag(QPainter& painter, const QRectF& box)
{
    const QRectF tag = buttonInRow(box, 50, 50, 50);
    painter.setBrush(QBrush(kTagFill, Qt::SolidPattern));
    painter.fillRect(tag, painter.brush());
    painter.drawText(tag, Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignVCenter, QString::fromUtf8(" 删除"));
}

void drawButton(QPainter& painter, const QRectF& rect, const QString& caption, const QColor& fill)
{
    painter.fillRect(rect, fill);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignVCenter, caption);
}

void drawRectAreas(QPainter& painter, const std::vector<SCHEMA_RECT>& list, double z, const QBrush& brush,
                   const QPen& pen)
{
    for (const SCHEMA_RECT& e : list) {
        const QRectF box = elementBox(e, z);
        painter.save();
        painter.setBrush(brush);
        painter.setPen(Qt::NoPen);
        painter.drawRect(box);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        painter.restore();
        // The restore above has brought back the caller's pen, so the tag's text is drawn in that
        // and not in the outline's.
        painter.save();
        drawDeleteTag(painter, box);
        painter.restore();
    }
}

QVector<QRectF> matrixCells(const SCHEMA_MATRIX& m, double z)
{
    QVector<QRectF> cells;
    const float colGap = gapOf(m.width, m.nCols, m.optionWidth);
    const float rowGap = gapOf(m.height, m.nRows, m.optionHeight);
    // Whole-pixel offsets from the area's corner, as the engine cuts the cells
    // when it reads a sheet, so that the teacher sees the cells that are read.
    for (int j = 0; j < m.nRows; ++j) {
        // The cast cuts the offset before zooming: with a cell of 16 and a gap of 12.5, the second
        // lies at 28, not 28.5, and the third at 57.
        const double y = (m.centery - m.height / 2 + int((m.optionHeight + rowGap) * float(j))) * z;
        for (int k = 0; k < m.nCols; ++k) {
            const double x = (m.centerx - m.width / 2 + int((m.optionWidth + colGap) * float(k))) * z;
            cells << QRectF(x, y, m.optionWidth * z, m.optionHeight * z);
        }
    }
    return cells;
}

void drawMatrixAreas(QPainter& painter, const std::vector<SCHEMA_MATRIX>& list, double z, const QBrush& areaBrush,
                     const QBrush& cellBrush, const QPen& pen, bool deleteTags)
{
    for (const SCHEMA_MATRIX& m : list) {
        painter.save();
        const QRectF box = elementBox(m, z);
        painter.fillRect(box, areaBrush);
        if (deleteTags) {
            painter.save();
            drawDeleteTag(painter, box);
            painter.restore();
        }
        const QVector<QRectF> cells = matrixCells(m, z);
        for (const QRectF& c : cells)
            painter.fillRect(c, cellBrush);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen);
        const double cw = m.optionWidth * z;
        const double ch = m.optionHeight * z;
        // A direction other than 0 outlines whole columns, taking x from the first row of cells; 0
        // outlines whole rows, taking y from each row's first cell. The extra loop tests keep
        // cells from being indexed when a matrix has no rows or no columns.
        if (m.direction != 0) {
            for (int k = 0; k < m.nCols && k < cells.size(); ++k)
                painter.drawRect(QRectF(cells[k].x(), box.y(), cw, box.height()));
        } else {
            for (int j = 0; j < m.nRows && m.nCols > 0; ++j)
                painter.drawRect(QRectF(box.x(), cells[j * m.nCols].y(), box.width(), ch));
        }
        painter.restore();
    }
}

void drawCrossAreas(QPainter& painter, const std::vector<SCHEMA_CROSS>& list, double z, const QBrush& brush,
                    const QPen& pen)
{
    for (const SCHEMA_CROSS& c : list) {
        painter.save();
        painter.setBrush(brush);
        painter.setPen(pen);
        const QPointF centre(c.centerx * z, c.centery * z);
        painter.drawEllipse(centre, c.width / 2 * z, c.height / 2 * z);
        // Each of these bits of sign adds one arm from the centre: 1 up, 2 down, 4 left, 8 right,
        // so 3 gives a full upright line.
        if (c.sign & 1)
            painter.drawLine(centre, QPointF(c.centerx * z, (c.centery - c.height / 2) * z));
        if (c.sign & 2)
            painter.drawLine(centre, QPointF(c.centerx * z, (c.centery + c.height / 2) * z));
        if (c.sign & 4)
            painter.drawLine(centre, QPointF((c.centerx - c.width / 2) * z, c.centery * z));
        if (c.sign & 8)
            painter.drawLine(centre, QPointF((c.centerx + c.width / 2) * z, c.centery * z));
        painter.setPen(QPen());
        drawDeleteTag(painter, elementBox(c, z));
        painter.restore();
    }
}
