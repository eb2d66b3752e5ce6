#pragma once
// The painters the region views share, drawing a page's element records on
// the page picture at a zoom factor: an element with centre (cx, cy) and
// size (w, h) covers ((cx - w/2) z, (cy - h/2) z, w z, h z) of the picture.
// Under each element of the absent-mark and subject-label views a grey
// " 删除" tag sits at its bottom-right corner (50 x 20, not scaled); the box
// tool removes the current element on a click there.
#include "schemarecords.h"

#include <QBrush>
#include <QPen>
#include <QRectF>
#include <QVector>

#include <vector>

class QPainter;

// Where an element lies on the picture at zoom z.
QRectF elementBox(const SCHEMA_RECT& element, double zoom);
// A button of the row under box: its left edge `offset` in from the box's
// right edge, `width` wide, 20 high; the row is `rowWidth` wide (its widest
// offset). A row that would begin left of the picture is pushed right until
// it begins at the picture's edge, so that no button is cut off. In the
// picture's pixels, as box.
QRectF buttonInRow(const QRectF& box, int offset, int width, int rowWidth);
// The delete tag under the bottom-right corner of box (a row of one).
void drawDeleteTag(QPainter& painter, const QRectF& box);
// A grey button with its caption at rect (the exam-number view's buttons).
void drawButton(QPainter& painter, const QRectF& rect, const QString& caption, const QColor& fill);

void drawRectAreas(QPainter& painter, const std::vector<SCHEMA_RECT>& list, double zoom, const QBrush& brush,
                   const QPen& pen);
void drawMatrixAreas(QPainter& painter, const std::vector<SCHEMA_MATRIX>& list, double zoom, const QBrush& areaBrush,
                     const QBrush& cellBrush, const QPen& pen, bool deleteTags = true);
void drawCrossAreas(QPainter& painter, const std::vector<SCHEMA_CROSS>& list, double zoom, const QBrush& brush,
                    const QPen& pen);

// The bubble cells of a matrix on the picture, row by row: the gaps are what
// the area leaves beside nCols x optionWidth (nRows x optionHeight), 0 for a
// single column (row); each cell lies a whole number of page pixels from the
// area's corner, where the recognition engine cuts it.
QVector<QRectF> matrixCells(const SCHEMA_MATRIX& matrix, double zoom);
