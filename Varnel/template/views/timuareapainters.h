#pragma once
// The painting of the question-area view: every question area of a page
// with its fill, bubble grid, outlines, captions and the row of grey action
// buttons under it. The buttons are pictures; the view's box tool hit-tests
// exactly the ones painted (actionButtons), so a click never reaches a
// command whose button is not shown.
#include "schemarecords.h"

#include <QBrush>
#include <QPen>
#include <QRectF>
#include <QVector>

#include <vector>

class QPainter;
class SchemaModel;

// What a button under a question area does.
enum class AreaCommand { Edit, Save, Delete, AddQuestions, Clear, None };

struct ActionButton {
    int offset;  // left edge this far in from the area's right edge
    int width;
    const char* caption;
    AreaCommand command;
};

// The painters of the question-area view's lists.
enum class AreaPainter { Matrix, AnswerArea, Clip };
// The painter of a page column's list.
AreaPainter painterOfColumn(int column);
// The buttons painted under an area of that painter, edit mode and RectType.
// An area in edit mode 0 shows its "编辑" only while it is current.
QVector<ActionButton> actionButtons(AreaPainter painter, int editMode, int rectType);
// The widest offset of a row of buttons: how far left of the area's right
// edge the row begins.
int rowWidth(const QVector<ActionButton>& row);

// currentRow: the list's row of the view's current area, -1 for none.

void drawMatrixAreas(const SchemaModel& model, QPainter& painter, const std::vector<SCHEMA_MATRIX>& list, double zoom,
                     const QBrush& areaBrush, const QBrush& bubbleBrush, const QPen& pen, int currentRow);
void drawMatrixAreas(const SchemaModel& model, QPainter& painter, const std::vector<SCHEMA_MATRIX_KEGUANTI>& list,
                     double zoom, const QBrush& areaBrush, const QBrush& bubbleBrush, const QPen& pen, int currentRow);
void drawMatrixAreas(const SchemaModel& model, QPainter& painter, const std::vector<SCHEMA_MATRIX_XUANZUOTI>& list,
                     double zoom, const QBrush& areaBrush, const QBrush& bubbleBrush, const QPen& pen, int currentRow);
void drawXuanzuotiAnswerAreas(const SchemaModel& model, QPainter& painter,
                              const std::vector<SCHEMA_MATRIX_XUANZUOTI>& list, double zoom, const QBrush& areaBrush,
                              const QBrush& bubbleBrush, const QPen& pen, int currentRow);
void drawClipAreas(const SchemaModel& model, QPainter& painter, const std::vector<SCHEMA_CLIP>& list, double zoom,
                   const QBrush& brush, const QPen& pen, int currentRow);
