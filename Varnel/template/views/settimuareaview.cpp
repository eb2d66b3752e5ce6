/*
 * Turns frames drawn on a page into stored areas, resizes existing ones and paints them. The
 * constructor routes the box tool's signals to this view's slots. A frame reaches createObj, which
 * converts it to image pixels, checks it, and has an edit add either a choice row or an unassigned
 * area, depending on choiceFramingIdle. A changed selection comes in through
 * selectIndexChangedHandler. Records stay in image pixels and are scaled by the zoom when painted.
 * The step page is reached through page, which is null until setStepPage has supplied it.
 */
#include "settimuareaview.h"

#include "areaedits.h"
#include "qmessagedialog.h"
#include "schemamodel.h"
#include "timuareapainters.h"

#include <QLabel>
#include <QPainter>

namespace {

// Element kinds a new question area may not overlap.
bool blocksQuestionArea(int kind)
{
    // Kinds not listed fall to the default and do not block, so a new kind has to be added here
    // before frames will respect it.
    switch (kind) {
    case 7:
    case 8:
    case 9:
    case 11:
    case 16:
    case 17:
    case 18:
        return true;
    default:
        return false;
    }
}

}  // namespace

setTimuAreaView::setTimuAreaView(QWidget* parent) : RegionView(parent)
{
    editsBlocks = true;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("setTimuAreaView"));
    setWindowTitle(QStringLiteral("setTimuAreaView"));
    labelImg->setGeometry(80, 80, 51, 16);
    labelImg->setText(QStringLiteral("TextLabel"));
    // The tool hit-tests the painted buttons and reports a click as one of these signals, with the
    // index of the area it belongs to.
    connect(&kuangXuanTool, &QKuangXuanTool2::setEditMode, this, &setTimuAreaView::changeToEditMode);
    connect(&kuangXuanTool, &QKuangXuanTool2::del, this, &setTimuAreaView::del);
    connect(&kuangXuanTool, &QKuangXuanTool2::save, this, &setTimuAreaView::save);
    connect(&kuangXuanTool, &QKuangXuanTool2::addTimu, this, &setTimuAreaView::addTimu);
    connect(&kuangXuanTool, &QKuangXuanTool2::clear, this, &setTimuAreaView::clear);
    connect(&kuangXuanTool, &QKuangXuanTool2::currentIndexChanged, this, &setTimuAreaView::selectIndexChangedHandler);
}

setTimuAreaView::~setTimuAreaView()
{
    // Done while the view is still whole: the tool is a member, destroyed right after this body
    // and before the RegionView base.
    kuangXuanTool.detach();
}

QVector<int> setTimuAreaView::hitColumns() const
{
    // These eight columns are all in overlapColumns as well, which adds the locating marks, number
    // and absent marks and Matrices16.
    return {PageColumn::Objective, PageColumn::Unassigned, PageColumn::PaperTypeMarks, PageColumn::ChoiceRows,
            PageColumn::Clips,     PageColumn::FillIns,    PageColumn::Matrices17,     PageColumn::OptionalAnswers};
}

QVector<int> setTimuAreaView::overlapColumns() const
{
    return {PageColumn::LocatePoints, PageColumn::Objective,     PageColumn::Unassigned,     PageColumn::LocateCrosses,
            PageColumn::LocateAreas,  PageColumn::NumberBubbles, PageColumn::AbsentMarks,    PageColumn::PaperTypeMarks,
            PageColumn::ChoiceRows,   PageColumn::NumberCodes,   PageColumn::Clips,          PageColumn::FillIns,
            PageColumn::Matrices16,   PageColumn::Matrices17,    PageColumn::OptionalAnswers};
}

QPoint setTimuAreaView::imageToViewport(const QPoint& p) const
{
    // Scales first and then takes off the scroll offset, which is in screen pixels. The cast drops
    // the fraction: x 101 at zoom 0.5 with offset 20 is 30.5 and becomes 30.
    return QPoint(int(p.x() * zoom() - horizontalOffset()), int(p.y() * zoom() - verticalOffset()));
}

QModelIndex setTimuAreaView::indexOfId(int nID, int column) const
{
    return schema ? edits::indexOfId(*schema, nID, column) : QModelIndex();
}

int setTimuAreaView::rectTypeOf(const QModelIndex& index) const
{
    // Every record starts with the rectangle part; only its fields are read.
    const int column = columnOf(index);
    if (column < 0 || !schema)
        return -1;
    // The parent of an element's index is its page, so the parent's row picks the page and the
    // index's own row the record.
    SCHEMA_PAGE& p = schema->schema().pages[size_t(index.parent().row())];
    const size_t row = size_t(index.row());
    // A row past the end of the list answers -1. A negative row becomes a huge size_t and fails
    // the same test.
    auto pick = [row](auto& list) -> int { return row < list.size() ? list[row].RectType : -1; };
    switch (column) {
    case PageColumn::Objective:
        return pick(p.keguantiMatrix);
    case PageColumn::Unassigned:
        return pick(p.matrixsColumn5);
    case PageColumn::PaperTypeMarks:
        return pick(p.matrixsColumn11);
    case PageColumn::ChoiceRows:
        return pick(p.xuanzuoti);
    case PageColumn::Clips:
        return pick(p.clips);
    case PageColumn::FillIns:
        return pick(p.clips2);
    case PageColumn::Matrices16:
        return pick(p.matrixsColumn16);
    case PageColumn::Matrices17:
        return pick(p.matrixsColumn17);
    case PageColumn::OptionalAnswers:
        return pick(p.matrixsXuanZuoTi);
    default:
        return -1;
    }
}

void setTimuAreaView::createObj(QRect* rect)
{
    if (!rect || !schema || pageRow < 0 || curType() != 11)
        return;
    // The overlap test takes the frame in viewport pixels while the record is built from r in
    // image pixels, so both are kept.
    const QRect framed = *rect;
    QRect r = viewportRectToImage(framed);
    if (checkFrame(r) != Frame::Ok)
        return;
    // Tested for ordinary areas only; the frame of a choice row is accepted even where it
    // overlaps.
    if (choiceFramingIdle && refuseOverlap(framed, blocksQuestionArea))
        return;
    // The centre is computed in whole pixels before the cast: x 100 with width 51 gives 125, not
    // 125.5.
    MatrixInfo m = oneCellBlock(float(r.x() + r.width() / 2), float(r.y() + r.height() / 2), float(r.width()),
                                float(r.height()), r.x(), r.y());
    if (!choiceFramingIdle) {
        // Set back before the signal goes out, so one request covers one frame and the next frame
        // is an ordinary area again.
        choiceFramingIdle = true;
        QModelIndex added = edits::addChoiceRow(*schema, pageRow, m);
        requestLayout(false, false);
        // The signal takes the index by reference, so it needs the named variable. The selection
        // is not changed on this path.
        emit createXanzuoTiantuOver(added, r.width(), r.height());
        return;
    }
    kuangXuanTool.setCurrentIndex(edits::addUnassignedArea(*schema, pageRow, m));
}

// A frame drag is judged before anything is stored: too small or too wide
// leaves the area as it was (answer 1), never deletes it.
int setTimuAreaView::updateElementGeometry(const QModelIndex& index, const QRect& imageRect)
{
    const int column = columnOf(index);
    if (column < 0 || !schema)
        return 0;
    // These columns are changed here through setBlockRect; the remaining ones go to the base
    // class.
    const bool inPlace = column == PageColumn::Unassigned || column == PageColumn::Matrices16 ||
        column == PageColumn::Matrices17 || column == PageColumn::OptionalAnswers;
    if (!inPlace)
        return RegionView::updateElementGeometry(index, imageRect);
    QRect r = imageRect;
    const Frame frame = checkFrame(r);
    if (frame == Frame::Ignored)
        tellTooSmall();
    if (frame != Frame::Ok)
        return 1;
    // Each list must be read with its own record type. The optional-answer record then converts to
    // its SCHEMA_MATRIX base, which holds the rectangle.
    SCHEMA_MATRIX* m = column == PageColumn::OptionalAnswers ? recordAt<SCHEMA_MATRIX_XUANZUOTI>(index)
                                                             : recordAt<SCHEMA_MATRIX>(index);
    if (m)
        edits::setBlockRect(*schema, index, *m, r);
    return 0;
}

void setTimuAreaView::paintPage(QPainter& painter, const SCHEMA_PAGE& p)
{
    // Needs a template: schema is dereferenced here without a test.
    const double z = zoom();
    const SchemaModel& model = *schema;
    const QPen redPen(QColor(191, 73, 48, 153));
    // Later lists are painted over earlier ones, so choice rows end on top. Alpha 51 of 255 covers
    // 20 percent and 153 covers 60 percent, which lets the page show through.
    drawClipAreas(model, painter, p.clips, z, QBrush(QColor(110, 245, 160, 51)), redPen,
                  currentRowIn(PageColumn::Clips));
    drawClipAreas(model, painter, p.clips2, z, QBrush(QColor(158, 172, 252, 51)), redPen,
                  currentRowIn(PageColumn::FillIns));
    drawMatrixAreas(model, painter, p.keguantiMatrix, z, QBrush(QColor(109, 205, 242, 51)),
                    QBrush(QColor(0, 165, 228, 153)),
                    QPen(QBrush(QColor(255, 0, 0, 192)), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin),
                    currentRowIn(PageColumn::Objective));
    drawMatrixAreas(model, painter, p.matrixsColumn5, z, QBrush(QColor(0, 0, 0, 51)), QBrush(QColor(0, 235, 88, 153)),
                    QPen(QColor(255, 255, 255, 255)), currentRowIn(PageColumn::Unassigned));
    drawMatrixAreas(model, painter, p.matrixsColumn17, z, QBrush(QColor(110, 245, 160, 51)),
                    QBrush(QColor(0, 235, 88, 153)), QPen(QColor(0, 165, 228, 255)),
                    currentRowIn(PageColumn::Matrices17));
    // Area and bubbles share one brush, so a bubble stands out just by being filled twice: two
    // layers of 20 percent cover 36 percent.
    drawXuanzuotiAnswerAreas(model, painter, p.matrixsXuanZuoTi, z, QBrush(QColor(110, 245, 160, 51)),
                             QBrush(QColor(110, 245, 160, 51)), redPen, currentRowIn(PageColumn::OptionalAnswers));
    drawMatrixAreas(model, painter, p.xuanzuoti, z, QBrush(QColor(255, 215, 115, 51)),
                    QBrush(QColor(255, 139, 115, 153)), QPen(QColor(0, 0, 255, 128)),
                    currentRowIn(PageColumn::ChoiceRows));
}

void setTimuAreaView::selectIndexChangedHandler(QModelIndex index)
{
    // With no area selected the selection falls back to the page itself, so the view keeps a valid
    // page to show.
    selectIndex(index.isValid() ? index : currentPageIndex());
}

void setTimuAreaView::closePanel()
{
    if (page) {
        page->showPropertyPanel(0, 0);
        page->showPageList(150, 1000);
    }
}

void setTimuAreaView::openPanel()
{
    if (page) {
        // The list gives up its room before the panel takes it; closePanel goes the opposite way.
        page->showPageList(0, 0);
        page->showPropertyPanel(300, 300);
    }
}
