#pragma once
// The edits of the exam-number step: adding the element the type chooser
// made of a frame (a handwritten bubble block or a bar-code area), changing
// an element's type, the format of a bubble block (arrangement, digits,
// bubble size), moving a block, and emptying a page. `page` is the page the
// teacher is on; only its blocks are edited.
#include "elementedits.h"

#include <QSize>

namespace edits {

// Adds the chosen element to `page`: type 1 a bar-code area over the frame,
// type 0 a handwritten bubble block, refused with a notice when its bubbles
// have no size. Selects the new element; Unchanged for another type.
EditResult addNumberElement(SchemaModel& model, int page, int type, MatrixInfo& frame);
// Replaces `index` with an element of the chosen type, added before the old
// one goes so that a refused or unknown choice leaves the element in place
// (and selects nothing). Done selects the new element.
EditResult changeNumberElementType(SchemaModel& model, int page, int type, MatrixInfo& frame, const QModelIndex& index);
// The stored block of `page` behind index (handwritten bubbles or an
// unassigned block), or null.
SCHEMA_MATRIX* numberBlockAt(SchemaModel& model, int page, const QModelIndex& index);
// A bubble block as the format dialog and the model's modifier take it.
MatrixInfo numberBlockInfo(const SCHEMA_MATRIX& block);
// Marks the block as having its format dialog open; the block, or null.
const SCHEMA_MATRIX* openNumberFormat(SchemaModel& model, int page, const QModelIndex& index);
// Rewrites a block's format: arrangement 0 horizontal (digits columns of 10
// rows), 1 vertical (digits rows of 10 columns); bubbles w x h. False when
// index names no block of the page.
bool formatNumberBlock(SchemaModel& model, int page, const QModelIndex& index, int arrangement, int digits, int w,
                       int h);
// A live change in the format dialog: the block takes the format and stays
// in format mode (ModeFormat). Unchanged, waiting for a usable value, while
// digits or a bubble side is under 1, and when index names no block of the
// page.
EditResult previewNumberFormat(SchemaModel& model, int page, const QModelIndex& index, int arrangement, int digits,
                               int w, int h);
// The format dialog's "OK": refused with a notice unless digits and bubble
// size are at least 1; Unchanged when index names no block.
EditResult confirmNumberFormat(SchemaModel& model, int page, const QModelIndex& index, int arrangement, int digits,
                               int w, int h);
// A handwritten bubble block keeps its size and takes the centre of the
// dragged frame, kept so that the whole block stays on an image of `image`
// size. Refused for another element or a block larger than the image.
EditResult moveNumberBlock(SchemaModel& model, int page, const QModelIndex& index, const QRect& dragged,
                           const QSize& image);
// Removes every exam-number element of the page.
void clearNumberPage(SchemaModel& model, int page);

}  // namespace edits
