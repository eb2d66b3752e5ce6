// The exam-number view's editing of existing elements: the type chosen for
// a frame or an element, edit mode, the format dialog, moving a bubble
// block, resizing a bar-code area and emptying a page.
#include "kaohaoeditview.h"

#include "kaohaoedits.h"
#include "qmessagedialog.h"

namespace {

// The chooser's layout of handwritten bubbles: the frame less room for the
// digit labels, split into 9 (10) equal cells with 10-pixel gaps.
constexpr float kCellGap = 10.0f;

}  // namespace

bool kaoHaoEditView::layoutHandwritten(MatrixInfo& m, bool newElement)
{
    const int cols = newElement ? 9 : 10;
    const int rows = newElement ? 10 : 9;
    const float cellWidth = (m.width - (newElement ? 80.0f : 90.0f)) / float(cols);
    const float cellHeight = (m.height - (newElement ? 90.0f : 80.0f)) / float(rows);
    if (!(cellWidth >= 1.0f) || !(cellHeight >= 1.0f))
        return false;
    m.direction = newElement ? 1 : 0;
    m.matrix.cols = cols;
    m.matrix.optionWidth = cellWidth;
    m.matrix.colGap = kCellGap;
    m.matrix.rows = rows;
    m.matrix.optionHeight = cellHeight;
    m.matrix.rowGap = kCellGap;
    return true;
}

// Tells the teacher why the edit was refused, if it says.
void kaoHaoEditView::tell(const EditResult& result)
{
    if (!result.notice.isEmpty())
        ask(this, QString::fromUtf8("提示"), result.notice, QMessageDialog::Ok);
}

// The new element carries the frame at once, so that its "编辑" answers the
// next click; nothing added leaves nothing current.
void kaoHaoEditView::selectKaohaoType(int type, MatrixInfo& matrix)
{
    const EditResult added = schema ? edits::addNumberElement(*schema, pageRow, type, matrix) : EditResult::unchanged();
    tell(added);
    kuangXuanTool.setCurrentIndex(QModelIndex());
    kuangXuanTool.setCurrentIndex(added.select);
}

// The new element is added before the old one goes, so that a refused or
// unknown choice leaves the teacher's element in place.
void kaoHaoEditView::changeKaohaoType(int type, MatrixInfo& matrix, QModelIndex index)
{
    if (schema) {
        const EditResult changed = edits::changeNumberElementType(*schema, pageRow, type, matrix, index);
        tell(changed);
        kuangXuanTool.setCurrentIndex(changed.select);
    } else {
        kuangXuanTool.setCurrentIndex(QModelIndex());
    }
    requestLayout(false, false);
}

void kaoHaoEditView::switchIndexType(QModelIndex index)
{
    const int column = columnOf(index);
    SCHEMA_PAGE* page = currentPageRecord();
    const SCHEMA_RECT* element = nullptr;
    if (page && index.row() >= 0) {
        const size_t row = size_t(index.row());
        if (column == PageColumn::NumberBubbles && row < page->tiantukaohao.size())
            element = &page->tiantukaohao[row];
        else if (column == PageColumn::Unassigned && row < page->matrixsColumn5.size())
            element = &page->matrixsColumn5[row];
        else if (column == PageColumn::NumberCodes && row < page->codes.size())
            element = &page->codes[row];
    }
    if (element) {
        const MatrixInfo m =
            oneCellBlock(element->centerx, element->centery, element->width, element->height,
                         int(element->centerx - element->width / 2), int(element->centery - element->height / 2));
        if (stepPage)
            stepPage->openTypeChooser(m, element->RectType == 1 ? 1 : 0, index);
    }
    requestLayout(false, false);
}

void kaoHaoEditView::changeToEditMode(QModelIndex index)
{
    if (schema)
        edits::startEditing(*schema, index);
    requestLayout(false, false);
}

void kaoHaoEditView::save(QModelIndex index)
{
    if (schema)
        edits::stopEditing(*schema, index);
    requestLayout(false, false);
}

void kaoHaoEditView::del(QModelIndex index)
{
    if (schema)
        edits::removeElement(*schema, index);
    requestLayout(false, false);
}

void kaoHaoEditView::setFormat(QModelIndex index)
{
    const SCHEMA_MATRIX* block = schema ? edits::openNumberFormat(*schema, pageRow, index) : nullptr;
    if (block) {
        int arrangement = 0, digits = 0;
        if (block->direction == 1) {
            arrangement = 0;
            digits = block->nCols;
        } else if (block->direction == 0) {
            arrangement = 1;
            digits = block->nRows;
        }
        if (stepPage) {
            stepPage->setPropertySize(index, *block);
            stepPage->showPropertyDlg(true, true, arrangement, digits, int(block->optionWidth),
                                      int(block->optionHeight));
            stepPage->setListWidth(0, 0);
        }
    }
    requestLayout(false, false);
}

void kaoHaoEditView::modifyKaohao(int arrangement, int digits, int bubbleWidth, int bubbleHeight)
{
    if (schema)
        edits::previewNumberFormat(*schema, pageRow, kuangXuanTool.currentIndex(), arrangement, digits, bubbleWidth,
                                   bubbleHeight);
    requestLayout(false, false);
}

void kaoHaoEditView::setFormatOk(int arrangement, int digits, int bubbleWidth, int bubbleHeight)
{
    if (schema) {
        const EditResult confirmed = edits::confirmNumberFormat(*schema, pageRow, kuangXuanTool.currentIndex(),
                                                                arrangement, digits, bubbleWidth, bubbleHeight);
        tell(confirmed);
        if (confirmed.done())
            leaveFormatMode();
    }
    requestLayout(false, false);
}

void kaoHaoEditView::leaveFormatMode()
{
    if (stepPage) {
        stepPage->showPropertyDlg(false, false, 0, 0, 0, 0);
        stepPage->setListWidth(150, 1000);
    }
}

void kaoHaoEditView::cancelSetFormat()
{
    const QModelIndex current = kuangXuanTool.currentIndex();
    if (current.isValid() && schema) {
        edits::stopEditing(*schema, current);
        leaveFormatMode();
    }
    requestLayout(false, false);
}

// A bubble block keeps its size; the dragged frame gives its new centre,
// kept so that the whole block stays on the page.
void kaoHaoEditView::moveIndex(QModelIndex index, QRect rect)
{
    if (schema && !edits::moveNumberBlock(*schema, pageRow, index, rect, imageSize()).refused())
        requestLayout(false, false);
}

int kaoHaoEditView::updateElementGeometry(const QModelIndex& index, const QRect& imageRect)
{
    const int column = columnOf(index);
    if (column == PageColumn::NumberCodes)
        return RegionView::updateElementGeometry(index, imageRect);
    if (column != PageColumn::Unassigned || !schema)
        return 0;
    SCHEMA_MATRIX* block = edits::numberBlockAt(*schema, pageRow, index);
    if (!block)
        return 0;
    QRect r = imageRect;
    const Frame frame = checkFrame(r);
    if (frame == Frame::Ignored)
        tellTooSmall();
    if (frame != Frame::Ok)
        return 1;
    edits::setBlockRect(*schema, index, *block, r);
    return 0;
}

void kaoHaoEditView::originalImg_2()
{
    if (ask(nullptr, QStringLiteral("Kitra"), QString::fromUtf8("恢复初始状态后,将还原当前所有设置操作,是否确定恢复?"),
            QMessageDialog::Ok | QMessageDialog::Cancel) != QMessageDialog::Ok)
        return;
    if (schema)
        edits::clearNumberPage(*schema, pageRow);
    kuangXuanTool.setCurrentIndex(QModelIndex());
    originalImg();
}
