#pragma once
// The edits the optional-question and objective-question panels ask for
// while an area is open: saving and rewriting an optional group (its answer
// areas and choice-mark row), the bubbles of a choice-mark row, and the
// settings of an objective block. `page` is the page the teacher is on.
#include "areamode.h"
#include "elementedits.h"

namespace edits {

// Saves the unassigned `area` (with the blocks of its continuous box) as
// answer areas of the group mi.questionNos, and `row` as the group's
// choice-mark row. The answer slot: with merged filling (fillStyle 0) the
// first free one, refused with a notice when none is left under the group's
// required count; with separate filling the first question number. The
// questions count as used once every slot is framed (separate filling: at
// once). Unchanged, the frames shown again, without an area or questions, or
// for an area that is not unassigned. Done selects the last answer area.
EditResult saveOptionalGroup(SchemaModel& model, int page, const QModelIndex& area, const QModelIndex& row,
                             const MatrixInfo& mi);
// Rewrites a saved group's choice-mark row and answer area from the panel;
// selects the answer area when it was rewritten.
EditResult updateOptionalGroup(SchemaModel& model, const QModelIndex& area, const QModelIndex& row,
                               const MatrixInfo& mi);
// Gives a choice-mark row bubbles of w x h, one column per question of its
// group, or groupQuestionCount for a row not saved yet. Refused for anything
// but a choice-mark row; Unchanged without a question count.
EditResult resizeChoiceRow(SchemaModel& model, const QModelIndex& row, int w, int h, int groupQuestionCount);
// The live settings of an objective block: flag 0 arranges a rows by b
// columns (direction 1), flag 1 b rows by a columns (direction 0); bubbles of
// w x h; numbers its questions. Refused for anything but an objective block.
EditResult modifyObjectiveBlock(SchemaModel& model, const QModelIndex& block, int flag, int a, int b, int w, int h,
                                const QStringList& numbers);
// Saves an objective block with the panel's grid, spread over its frame.
void saveObjectiveBlock(SchemaModel& model, const QModelIndex& block, MatrixInfo& mi);

// The optional panel's framing of a choice-mark row steps the group's area
// and row through their modes: the area framing (ModeFraming) while the
// teacher draws the row and back in the panel (ModePanel) after, the row
// shown (ModeShown). Unchanged for an element that keeps no edit mode.
EditResult switchPanelMode(SchemaModel& model, const QModelIndex& element, Mode mode);
// While its group is open in the panel the choice-mark row offers only
// "删除" and "保存" (RectType 7); released, it offers "修改" again (RectType
// 6). Unchanged for an element that keeps no RectType.
EditResult holdChoiceRow(SchemaModel& model, const QModelIndex& row);
EditResult releaseChoiceRow(SchemaModel& model, const QModelIndex& row);

}  // namespace edits
