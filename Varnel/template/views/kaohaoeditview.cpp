/*
 * Draws the exam-number elements of a page over its image and turns a newly dragged frame into a
 * proposal for the type chooser. The constructor wires the framing tool's signals to this view's
 * handlers, so a click on a button painted here comes back as a signal such as edit, save or
 * delete. Which buttons are painted depends on the editMode stored in each element, so the page
 * record is the state shared by painting and editing. Framing a new area stores nothing by itself:
 * the frame goes only to the chooser.
 */
#include "kaohaoeditview.h"

#include "qmessagedialog.h"
#include "regionpainters.h"
#include "schemamodel.h"
#include "writelog.h"

#include <QLabel>
#include <QPainter>

namespace {

// Element kinds a new exam-number frame may not overlap.
bool blocksExamNumber(int kind)
{
    // A kind not listed here falls to the default and does not block a new frame, so a new kind
    // that must block has to be added.
    switch (kind) {
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 16:
    case 17:
    case 18:
        return true;
    default:
        return false;
    }
}

const QColor kTabFill(50, 150, 250, 255);
const QColor kButtonFill(100, 100, 100, 255);

// Title tab and buttons under one element, by its edit mode; "编辑" under
// the current element only, where a click reaches it. The row never begins
// left of the page (buttonInRow), as the tool's hit test expects.
void drawTabAndButtons(QPainter& painter, const QRectF& box, const SCHEMA_RECT& e, bool bubbleBlock, bool current)
{
    // An editMode other than 0 or 1 gets neither tab nor buttons.
    if (e.editMode == 0) {
        const char* title = e.RectType == 1 ? "条形码/二维码" : "考号填涂区域";
        // The box is already zoomed, while the tab and button sizes are fixed, so they stay
        // equally large at every zoom.
        drawButton(painter, QRectF(box.left(), box.top() - 20, 100, 20), QString::fromUtf8(title), kTabFill);
        if (current)
            drawButton(painter, buttonInRow(box, 50, 50, 50), QString::fromUtf8("编辑"), kButtonFill);
    } else if (e.editMode == 1) {
        // The row width follows from the buttons, which join without gaps: 240 - 70 = 170, 170 -
        // 70 = 100, 100 - 50 = 50. Without the format button the row starts at 170. A changed
        // button width must be carried into the offsets and into this total.
        const int row = bubbleBlock ? 240 : 170;
        if (bubbleBlock)
            drawButton(painter, buttonInRow(box, 240, 70, row), QString::fromUtf8("设置格式"), kButtonFill);
        // A bar-code area can be switched too, so its button is shown as well.
        drawButton(painter, buttonInRow(box, 170, 70, row), QString::fromUtf8("切换类型"), kButtonFill);
        drawButton(painter, buttonInRow(box, 100, 50, row), QString::fromUtf8("删除"), kButtonFill);
        drawButton(painter, buttonInRow(box, 50, 50, row), QString::fromUtf8("保存"), kButtonFill);
    }
}

}  // namespace

kaoHaoEditView::kaoHaoEditView(QWidget* parent) : RegionView(parent)
{
    editsBlocks = true;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("kaoHaoEditView"));
    setWindowTitle(QStringLiteral("kaoHaoEditView"));
    labelImg->setGeometry(80, 100, 54, 12);
    labelImg->setText(QStringLiteral("TextLabel"));
    labelImg->setMouseTracking(true);
    connect(&kuangXuanTool, &QKuangXuanTool::currentIndexChanged, this, &kaoHaoEditView::selectIndexChangedHandler);
    connect(&kuangXuanTool, &QKuangXuanTool::setEditMode, this, &kaoHaoEditView::changeToEditMode);
    connect(&kuangXuanTool, &QKuangXuanTool::switchType, this, &kaoHaoEditView::switchIndexType);
    connect(&kuangXuanTool, &QKuangXuanTool::del, this, &kaoHaoEditView::del);
    connect(&kuangXuanTool, &QKuangXuanTool::save, this, &kaoHaoEditView::save);
    connect(&kuangXuanTool, &QKuangXuanTool::setFormat, this, &kaoHaoEditView::setFormat);
    connect(&kuangXuanTool, &QKuangXuanTool::move, this, &kaoHaoEditView::moveIndex);
}

kaoHaoEditView::~kaoHaoEditView()
{
    // Done in the body, while the base part of the view still exists.
    kuangXuanTool.detach();
}

QVector<int> kaoHaoEditView::hitColumns() const
{
    return {PageColumn::NumberCodes, PageColumn::Unassigned, PageColumn::NumberBubbles, PageColumn::NumberCodes};
}

// Wider than hitColumns: it also takes in columns that paintPage does not draw, such as locating
// points and objective questions.
QVector<int> kaoHaoEditView::overlapColumns() const
{
    return {
        PageColumn::NumberCodes,    PageColumn::LocatePoints, PageColumn::Objective,     PageColumn::Unassigned,
        PageColumn::LocateCrosses,  PageColumn::LocateAreas,  PageColumn::NumberBubbles, PageColumn::AbsentMarks,
        PageColumn::PaperTypeMarks, PageColumn::ChoiceRows,   PageColumn::NumberCodes,   PageColumn::Clips,
        PageColumn::FillIns,        PageColumn::Matrices16,   PageColumn::Matrices17,    PageColumn::OptionalAnswers};
}

void kaoHaoEditView::logLoad(const char* line, const QString& value)
{
    // Copied to a string so that the comparison is by content, not by pointer. A rebuild logs its
    // value even when that is empty; other lines leave out an empty value.
    const std::string text(line);
    if (text == "RebuildPage") {
        writeLog("kaoHaoEditView::RebuildPage");
        writeLog(value.toStdString());
    } else if (!value.isEmpty()) {
        writeLog(line);
        writeLog(value.toStdString());
    } else {
        writeLog(line);
    }
}

void kaoHaoEditView::deletePage() {}

// An invalid index means that no element is current. The page itself is then selected, and the
// format dialog is closed with the list width restored, since setFormat had set it to 0.
void kaoHaoEditView::selectIndexChangedHandler(QModelIndex index)
{
    if (index.isValid()) {
        selectIndex(index);
        return;
    }
    selectIndex(currentPageIndex());
    if (stepPage) {
        stepPage->showPropertyDlg(false, false, 0, 0, 0, 0);
        stepPage->setListWidth(150, 1000);
    }
}

void kaoHaoEditView::createObj(QRect* rect)
{
    if (!rect || !schema || pageRow < 0 || curType() != 11)
        return;
    // Both forms are needed: the overlap test takes the frame as drawn, the size check and the new
    // block take image pixels.
    const QRect framed = *rect;
    QRect r = mapToImage(framed);
    // Any result but Ok ends the attempt without a message from this function, unlike
    // updateElementGeometry, which reports an ignored frame.
    if (checkFrame(r) != Frame::Ok)
        return;
    if (refuseOverlap(framed, blocksExamNumber))
        return;
    // One cell over the frame, its centre exact so that the bar-code area
    // made from it covers the frame pixel for pixel.
    const MatrixInfo m = oneCellBlock(float(r.x() + r.width() / 2.0), float(r.y() + r.height() / 2.0), float(r.width()),
                                      float(r.height()), r.x(), r.y());
    // Handwritten bubbles are what most sheets carry; the chooser falls back
    // to the bar code where the frame cannot hold them.
    if (stepPage)
        stepPage->openTypeChooser(m, 0, QModelIndex());
}

void kaoHaoEditView::paintPage(QPainter& painter, const SCHEMA_PAGE& page)
{
    const double z = zoom();
    const int currentCode = currentRowIn(PageColumn::NumberCodes);
    const int currentBlock = currentRowIn(PageColumn::NumberBubbles);
    for (size_t i = 0; i < page.codes.size(); ++i) {
        const SCHEMA_CODE& code = page.codes[i];
        painter.save();
        const QRectF box = elementBox(code, z);
        // The brush stays set for the second drawRect, so the translucent fill is laid twice: one
        // layer of 51/255 covers 20%, two cover 36%.
        painter.setBrush(QColor(50, 150, 250, 51));
        painter.drawRect(box);
        painter.setPen(QColor(255, 255, 255, 255));
        painter.drawRect(box);
        drawTabAndButtons(painter, box, code, false, int(i) == currentCode);
        painter.restore();
    }
    for (size_t i = 0; i < page.tiantukaohao.size(); ++i) {
        const SCHEMA_MATRIX& block = page.tiantukaohao[i];
        painter.save();
        const QRectF box = elementBox(block, z);
        painter.fillRect(box, QColor(255, 215, 115, 51));
        drawTabAndButtons(painter, box, block, block.RectType == 0, int(i) == currentBlock);
        for (const QRectF& cell : matrixCells(block, z))
            painter.fillRect(cell, QColor(255, 133, 0, 153));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QColor(0, 165, 228, 255));
        const QVector<QRectF> cells = matrixCells(block, z);
        // Cells run row by row, so the first nCols of them give the left edge of each column.
        // Direction 1 outlines whole columns over the full height of the box.
        if (block.direction == 1) {
            for (int k = 0; k < block.nCols && k < cells.size(); ++k)
                painter.drawRect(QRectF(cells[k].x(), box.y(), block.optionWidth * z, box.height()));
        } else if (block.direction == 0) {
            // Direction 0 outlines whole rows, taking the first cell of each: with 10 columns
            // these are cells 0, 10, 20 and so on. The nCols test keeps a block without columns
            // from being indexed.
            for (int j = 0; j < block.nRows && block.nCols > 0; ++j)
                painter.drawRect(QRectF(box.x(), cells[j * block.nCols].y(), box.width(), block.optionHeight * z));
        }
        painter.restore();
    }
}
