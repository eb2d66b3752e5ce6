#pragma once
// The edits of the question-area step: framing an area or a choice-mark row,
// tying an area to questions (an objective block, a subjective, essay or
// fill-in area, a continuous box over several blocks and pages), clearing it
// back to an unassigned area, deleting it, and emptying a page. `page` is the
// page the teacher is on. Questions an edit ties count as used, questions it
// frees as unused again.
#include "elementedits.h"

namespace edits {

// Same optional group: each of r's question ids equals ref's at the same position.
bool sameOptionalGroup(const SCHEMA_MATRIX_XUANZUOTI& r, const SCHEMA_MATRIX_XUANZUOTI& ref);
// The blocks framed just before an unassigned area (object ids counting
// down, on `page` and the pages before), nearest first, without the area.
std::vector<SCHEMA_MATRIX> chainOf(const SchemaModel& model, int page, const SCHEMA_MATRIX& area);

// A new unassigned area; a new choice-mark row of an optional group (no
// questions yet). Their indexes.
QModelIndex addUnassignedArea(SchemaModel& model, int page, MatrixInfo& frame);
QModelIndex addChoiceRow(SchemaModel& model, int page, MatrixInfo& frame);

// Saves the area with the panel's questions (mi.questionNos, kind in mi.type's
// low byte): kinds 0-2 an objective block on `page`, 3, 4 and 6 a written
// area, a continuous box when the area closes a chain of blocks (never for a
// fill-in area). formerQuestions are freed for an objective block. Refused
// for an index that names no area; Unchanged, the area shown again, without
// questions; Done selects nothing.
EditResult saveAreaQuestions(SchemaModel& model, int page, const QModelIndex& area, MatrixInfo& mi,
                             const QStringList& formerQuestions);
// Turns an area with questions (objective block, clip, fill-in, optional
// answer area and its group) back into unassigned areas and frees its
// questions; selects the last of them. Unchanged for other kinds.
EditResult clearArea(SchemaModel& model, int page, const QModelIndex& index);
// Removes an area. A block of a continuous box takes the blocks after it
// with it (one block left becomes an ordinary area, none frees the
// question); an optional answer area takes its group's rows and areas of its
// slot on. Questions that no longer have an area are freed.
void deleteArea(SchemaModel& model, const QModelIndex& index);
// Removes every question area of the page and frees their questions.
void clearQuestionPage(SchemaModel& model, int page);
// "添加题目": the area is open in the property panel (ModePanel) and shows no
// buttons until the panel closes. Unchanged for an element that keeps no
// edit mode.
EditResult openInPanel(SchemaModel& model, const QModelIndex& area);

}  // namespace edits
