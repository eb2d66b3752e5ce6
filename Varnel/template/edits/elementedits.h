#pragma once
// The template edits every region view shares: finding an element's list and
// record, removing an element, giving it a new frame, emptying a page, and
// adding what a framing gesture found (locating points and crosses, areas,
// the absent mark, subject labels). Each edit goes through the model's own
// operations, so that views and tools hear of the change; none touches a
// widget. GUI thread only, like the model.
#include "editresult.h"
#include "matrixinfo.h"
#include "pagecolumn.h"
#include "schemamodel.h"

#include <QRect>

#include <initializer_list>
#include <vector>

namespace edits {

// The model's index of page row `page` at `column` (PageColumn::PageId: the
// page itself); invalid for a negative page.
QModelIndex pageColumnIndex(const SchemaModel& model, int page, int column);
// The page column of an element's list; -1 for anything but an area row.
int columnOf(const QModelIndex& element);
// The index of the record with that object id in the list of `column`
// (Objective, Unassigned, ChoiceRows, Clips, FillIns, OptionalAnswers), on
// whatever page it lies; invalid when there is none.
QModelIndex indexOfId(const SchemaModel& model, int nID, int column);

// The stored record behind an area index, as its list's type; null for none.
template <class T>
T* recordAt(SchemaModel& model, const QModelIndex& index)
{
    const int column = columnOf(index);
    if (column < 0 || index.parent().row() < 0 || size_t(index.parent().row()) >= model.schema().pages.size())
        return nullptr;
    auto list = static_cast<std::vector<T>*>(model.data(index.parent()).template value<void*>());
    if (!list || index.row() < 0 || size_t(index.row()) >= list->size())
        return nullptr;
    return &(*list)[size_t(index.row())];
}

// Marks the template changed and tells the views that the record of `index`
// changed in place.
void recordChanged(SchemaModel& model, const QModelIndex& index);
// Removes one element; false when index names none.
bool removeElement(SchemaModel& model, const QModelIndex& index);
// Gives a plain area (locating area, code, clip) the frame rect, image pixels.
void setElementRect(SchemaModel& model, const QModelIndex& index, const QRect& rect);
// Gives a bubble block the frame rect; its bubbles shrink to fit, never grow.
void setBlockRect(SchemaModel& model, const QModelIndex& index, SCHEMA_MATRIX& block, const QRect& rect);
// Gives page `page` the angle (degrees) its image is shown turned by.
void turnPage(SchemaModel& model, int page, double angle);
// Removes every element of the page's lists in `columns`; with freeQuestions
// their questions count as unused again first.
void clearPageColumns(SchemaModel& model, int page, std::initializer_list<int> columns, bool freeQuestions);

// Gives mi the frame of a stored area: centre, size and top-left corner.
void takeFrame(MatrixInfo& mi, const SCHEMA_RECT& r);
// The gap between `count` cells of `size` spread over `extent`; 0 for one cell.
float gapOf(float extent, int count, float size);
// The frame of a bubble grid: its extent from the cells and gaps, centred.
MatrixInfo frameOfGrid(const IDF::MATRIX& grid);

// ---- what a framing gesture found or drew ----------------------------------
void addLocatePoints(SchemaModel& model, int page, const std::vector<QRect>& points);
void addLocateCrosses(SchemaModel& model, int page, const std::vector<CvCross>& crosses);
void addLocateArea(SchemaModel& model, int page, const QRect& rect);
void addSensitiveArea(SchemaModel& model, int page, const QRect& rect);
void addSubjectPoints(SchemaModel& model, int page, const std::vector<QRect>& points);
// One absent mark per page: refused when the page has one. Selects the new mark.
EditResult addAbsentMark(SchemaModel& model, int page, const QRect& rect);

// ---- the buttons under an element -------------------------------------------
// The edit mode is kept with the element, so the views paint its buttons by
// it. Unchanged for an element that keeps no edit mode (locating points,
// areas and crosses, sensitive areas, subject labels) and for no element.
// "编辑": the element shows its editing buttons (ModeEdited).
EditResult startEditing(SchemaModel& model, const QModelIndex& element);
// "保存", or a format dialog or property panel cancelled: the element is shown
// again (ModeShown).
EditResult stopEditing(SchemaModel& model, const QModelIndex& element);

}  // namespace edits
