// The exam-number view's editing of existing elements: the type chosen for
// a frame or an element, edit mode, the format dialog, moving a bubble
// block, resizing a bar-code area and emptying a page.
#include "kaohaoeditview.h"

#include "qmessagedialog.h"
#include "schemamodel.h"

#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

// The chooser's layout of handwritten bubbles: the frame less room for the
// digit labels, split into 9 (10) equal cells with 10-pixel gaps.
constexpr float kCellGap = 10.0f;

float gapOf(float extent, int count, float size)
{
    return count >= 2 ? (extent - float(count) * size) / float(count - 1) : 0.0f;
}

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

QModelIndex kaoHaoEditView::addChosen(int type, MatrixInfo& m)
{
    if (!schema || pageRow < 0)
        return QModelIndex();
    if (type == 1) {
        const QRect rect(int(std::lround(m.centerX - m.width / 2.0)), int(std::lround(m.centerY - m.height / 2.0)),
                         int(std::lround(m.width)), int(std::lround(m.height)));
        return schema->addCodeArea(pageIndex(pageRow, 13), rect);
    }
    if (type == 0) {
        // Bubbles of no size cannot be read; the chooser computes them from
        // the frame, which may be only 10 pixels.
        if (m.matrix.cols < 1 || m.matrix.rows < 1 || !(m.matrix.optionWidth >= 1.0f) ||
            !(m.matrix.optionHeight >= 1.0f)) {
            ask(this, QString::fromUtf8("提示"), QString::fromUtf8("你选择的区域太小，无法设置为考号填涂区域"),
                QMessageDialog::Ok);
            return QModelIndex();
        }
        return schema->addTiantuKaohao(pageIndex(pageRow, 9), m);
    }
    return QModelIndex();
}

// The new element carries the frame at once, so that its "编辑" answers the
// next click; nothing added leaves nothing current.
void kaoHaoEditView::selectKaohaoType(int type, MatrixInfo& matrix)
{
    const QModelIndex added = addChosen(type, matrix);
    kuangXuanTool.setCurrentIndex(QModelIndex());
    kuangXuanTool.setCurrentIndex(added);
}

// The new element is added before the old one goes, so that a refused or
// unknown choice leaves the teacher's element in place.
void kaoHaoEditView::changeKaohaoType(int type, MatrixInfo& matrix, QModelIndex index)
{
    QModelIndex added = addChosen(type, matrix);
    if (!added.isValid()) {
        kuangXuanTool.setCurrentIndex(QModelIndex());
        requestLayout(false, false);
        return;
    }
    if (index.isValid() && index != added) {
        int row = added.row();
        if (index.parent() == added.parent() && index.row() < row)
            --row;
        const QModelIndex parent = added.parent();
        removeElement(index);
        added = schema->index(row, 0, parent);
    }
    kuangXuanTool.setCurrentIndex(added);
    requestLayout(false, false);
}

void kaoHaoEditView::switchIndexType(QModelIndex index)
{
    const int column = columnOf(index);
    SCHEMA_PAGE* page = currentPageRecord();
    const SCHEMA_RECT* element = nullptr;
    if (page && index.row() >= 0) {
        const size_t row = size_t(index.row());
        if (column == 9 && row < page->tiantukaohao.size())
            element = &page->tiantukaohao[row];
        else if (column == 5 && row < page->matrixsColumn5.size())
            element = &page->matrixsColumn5[row];
        else if (column == 13 && row < page->codes.size())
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
        schema->setAreaEditMode(index, 1);
    requestLayout(false, false);
}

void kaoHaoEditView::save(QModelIndex index)
{
    if (schema)
        schema->setAreaEditMode(index, 0);
    requestLayout(false, false);
}

void kaoHaoEditView::del(QModelIndex index)
{
    if (index.isValid())
        removeElement(index);
    requestLayout(false, false);
}

SCHEMA_MATRIX* kaoHaoEditView::blockAt(const QModelIndex& index) const
{
    const int column = columnOf(index);
    SCHEMA_PAGE* page = currentPageRecord();
    if (!page || index.row() < 0 || int(index.internalId() >> 8) != pageRow)
        return nullptr;
    const size_t row = size_t(index.row());
    if (column == 9 && row < page->tiantukaohao.size())
        return &page->tiantukaohao[row];
    if (column == 5 && row < page->matrixsColumn5.size())
        return &page->matrixsColumn5[row];
    return nullptr;
}

MatrixInfo kaoHaoEditView::blockInfo(const SCHEMA_MATRIX& b) const
{
    MatrixInfo m;
    m.centerX = b.centerx;
    m.centerY = b.centery;
    m.width = b.width;
    m.height = b.height;
    m.matrix.x = int(b.centerx - b.width / 2);
    m.matrix.y = int(b.centery - b.height / 2);
    m.matrix.cols = b.nCols;
    m.matrix.optionWidth = b.optionWidth;
    m.matrix.colGap = gapOf(b.width, b.nCols, b.optionWidth);
    m.matrix.rows = b.nRows;
    m.matrix.optionHeight = b.optionHeight;
    m.matrix.rowGap = gapOf(b.height, b.nRows, b.optionHeight);
    m.direction = b.direction;
    const QString options = QString::fromUtf8(b.options);
    if (!options.isEmpty())
        m.options = options.split(QLatin1Char(','));
    return m;
}

void kaoHaoEditView::setFormat(QModelIndex index)
{
    SCHEMA_MATRIX* block = blockAt(index);
    if (block && schema) {
        block->editMode = 2;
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
        schema->setAreaEditMode(index, 2);
    }
    requestLayout(false, false);
}

bool kaoHaoEditView::applyFormat(const QModelIndex& index, int arrangement, int digits, int w, int h)
{
    SCHEMA_MATRIX* block = blockAt(index);
    if (!block || !schema)
        return false;
    block->editMode = 0;
    if (arrangement == 0) {
        block->direction = 1;
        block->nCols = digits;
        block->nRows = 10;
    } else if (arrangement == 1) {
        block->direction = 0;
        block->nCols = 10;
        block->nRows = digits;
    }
    block->optionWidth = float(w);
    block->optionHeight = float(h);
    MatrixInfo m = blockInfo(*block);
    if (columnOf(index) == 9) {
        schema->modifyTiantuKaohao(index, m);
    } else {
        schema->setModified(true);
        emit schema->dataChanged(schema->index(index.row(), 0, index.parent()),
                                 schema->index(index.row(), 5, index.parent()), {});
    }
    return true;
}

void kaoHaoEditView::modifyKaohao(int arrangement, int digits, int bubbleWidth, int bubbleHeight)
{
    const QModelIndex current = kuangXuanTool.currentIndex();
    // A live change with an empty field: wait for a usable value.
    if (digits >= 1 && bubbleWidth >= 1 && bubbleHeight >= 1 &&
        applyFormat(current, arrangement, digits, bubbleWidth, bubbleHeight))
        schema->setAreaEditMode(current, 2);
    requestLayout(false, false);
}

void kaoHaoEditView::setFormatOk(int arrangement, int digits, int bubbleWidth, int bubbleHeight)
{
    const QModelIndex current = kuangXuanTool.currentIndex();
    if (blockAt(current)) {
        if (digits < 1 || bubbleWidth < 1 || bubbleHeight < 1) {
            ask(this, QString::fromUtf8("提示"), QString::fromUtf8("考号位数和填涂框的宽、高都必须大于0"),
                QMessageDialog::Ok);
        } else if (applyFormat(current, arrangement, digits, bubbleWidth, bubbleHeight)) {
            leaveFormatMode();
        }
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
        schema->setAreaEditMode(current, 0);
        leaveFormatMode();
    }
    requestLayout(false, false);
}

// A bubble block keeps its size; the dragged frame gives its new centre,
// kept so that the whole block stays on the page.
void kaoHaoEditView::moveIndex(QModelIndex index, QRect rect)
{
    if (columnOf(index) != 9 || !schema)
        return;
    SCHEMA_MATRIX* block = blockAt(index);
    if (!block || block->width > float(imageWidth) || block->height > float(imageHeight))
        return;
    const double cx = rect.x() + rect.width() / 2.0;
    const double cy = rect.y() + rect.height() / 2.0;
    const double left = std::clamp(cx - block->width / 2.0, 0.0, double(imageWidth) - block->width);
    const double top = std::clamp(cy - block->height / 2.0, 0.0, double(imageHeight) - block->height);
    MatrixInfo m = blockInfo(*block);
    m.matrix.x = int(left);
    m.matrix.y = int(top);
    m.centerX = float(m.matrix.x + block->width / 2.0);
    m.centerY = float(m.matrix.y + block->height / 2.0);
    schema->modifyTiantuKaohao(index, m);
    requestLayout(false, false);
}

int kaoHaoEditView::updateElementGeometry(const QModelIndex& index, const QRect& imageRect)
{
    const int column = columnOf(index);
    if (column == 13)
        return RegionView::updateElementGeometry(index, imageRect);
    if (column != 5 || !schema)
        return 0;
    SCHEMA_MATRIX* block = blockAt(index);
    if (!block)
        return 0;
    QRect r = imageRect;
    const Frame frame = checkFrame(r);
    if (frame == Frame::Ignored)
        tellTooSmall();
    if (frame != Frame::Ok)
        return 1;
    block->centerx = float(r.x() + r.width() / 2.0);
    block->centery = float(r.y() + r.height() / 2.0);
    block->width = float(r.width());
    block->height = float(r.height());
    if (block->nCols > 0 && block->width < float(block->nCols) * block->optionWidth)
        block->optionWidth = block->width / float(block->nCols);
    if (block->nRows > 0 && block->height < float(block->nRows) * block->optionHeight)
        block->optionHeight = block->height / float(block->nRows);
    schema->setModified(true);
    emit schema->dataChanged(schema->index(index.row(), 0, index.parent()),
                             schema->index(index.row(), 5, index.parent()), {});
    return 0;
}

void kaoHaoEditView::originalImg_2()
{
    if (ask(nullptr, QStringLiteral("Kitra"), QString::fromUtf8("恢复初始状态后,将还原当前所有设置操作,是否确定恢复?"),
            QMessageDialog::Ok | QMessageDialog::Cancel) != QMessageDialog::Ok)
        return;
    if (schema && currentPageRecord())
        for (int column : {13, 9, 16}) {
            const QModelIndex parent = pageIndex(pageRow, column);
            const int rows = schema->rowCount(parent);
            if (rows > 0)
                schema->removeRows(0, rows, parent);
        }
    kuangXuanTool.setCurrentIndex(QModelIndex());
    setZoom(1.0);
}
