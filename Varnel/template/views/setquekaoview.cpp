/*
 * Turns a rectangle dragged over a template page into elements of that page, and draws the
 * elements this view handles. createObj takes the frame in viewport coordinates, maps it to the
 * page image, clips and checks it, and then acts on the current type. Types 1 and 2 search the
 * image inside the frame, while types 3, 4 and 7 store the frame itself. New elements enter the
 * model through the edits functions. Type 1 runs through two virtual methods, so a subclass can
 * replace its overlap check and its search and keep the rest of the path.
 */
#include "setquekaoview.h"

#include "imageutil.h"
#include "qmessagedialog.h"
#include "regionpainters.h"
#include "schemamodel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Element kinds an absent mark may not overlap: the bubble matrices.
bool isMatrixKind(int kind)
{
    // Kinds not listed, such as 10 or 12, answer false, so an absent mark may be framed over them.
    switch (kind) {
    case 7:
    case 8:
    case 9:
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

// Position and size carry over unchanged, but QRect counts its last pixel as inside: x 10 with
// width 5 gives right() 14, not 15.
std::vector<QRect> toQRects(const std::vector<cv::Rect>& rects)
{
    std::vector<QRect> out;
    for (const cv::Rect& r : rects)
        out.emplace_back(r.x, r.y, r.width, r.height);
    return out;
}

}  // namespace

SetQuekaoView::SetQuekaoView(QWidget* parent) : RegionView(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SetQuekaoView"));
    setWindowTitle(QStringLiteral("SetQuekaoView"));
    // The tool only signals a deletion; the view's inherited del slot handles it.
    connect(&kuangXuanTool, &QKuangXuanTool3::del, this, &SetQuekaoView::del);
}

SetQuekaoView::~SetQuekaoView()
{
    // The tool is a member of this class and is destroyed before the RegionView base, so it is
    // detached while the view's own members still exist.
    kuangXuanTool.detach();
}

QVector<int> SetQuekaoView::hitColumns() const
{
    return {PageColumn::LocatePoints, PageColumn::LocateCrosses, PageColumn::LocateAreas, PageColumn::AbsentMarks,
            PageColumn::SensitiveAreas};
}

QVector<int> SetQuekaoView::overlapColumns() const
{
    // Wider than hitColumns: elements that cannot be picked here still count as overlap. The order
    // matters, since the first column with a hit is the one hitColumn() reports.
    return {PageColumn::NumberCodes,    PageColumn::LocatePoints,   PageColumn::SubjectPoints,
            PageColumn::Objective,      PageColumn::Unassigned,     PageColumn::LocateCrosses,
            PageColumn::LocateAreas,    PageColumn::NumberBubbles,  PageColumn::AbsentMarks,
            PageColumn::PaperTypeMarks, PageColumn::ChoiceRows,     PageColumn::NumberCodes,
            PageColumn::Clips,          PageColumn::FillIns,        PageColumn::Matrices16,
            PageColumn::Matrices17,     PageColumn::OptionalAnswers};
}

bool SetQuekaoView::pointFrameFree(const QRect& viewportRect)
{
    if (indexesInRect(viewportRect).isEmpty())
        return true;
    // hitColumn() is valid here only because indexesInRect has just run and recorded the column of
    // its hit.
    const char* text = hitColumn() == 21 ? "你选择的区域与学科标识页的定位点区域重叠" : "你选择的区域重叠";
    ask(nullptr, QString::fromUtf8("提示"), QString::fromUtf8(text), QMessageDialog::Ok);
    return false;
}

void SetQuekaoView::addFilledPoints(const QRect& r)
{
    std::vector<cv::Rect> rects;
    // r is in image coordinates and already clipped by createObj. One frame can yield several
    // points, all added in one call.
    ImageUtil::FindFilledRects(pageImage(), r.x(), r.y(), r.width(), r.height(), rects);
    if (rects.empty()) {
        ask(nullptr, QString::fromUtf8("提示"),
            QString::fromUtf8("框选的区域内没有找到定位点，请框选答题卡上印刷的黑色定位点"), QMessageDialog::Ok);
        return;
    }
    edits::addLocatePoints(*schema, pageRow, toQRects(rects));
}

void SetQuekaoView::mousePressEvent(QMouseEvent* event)
{
    // (-1, -1) means no drag to judge: a type is chosen or another button was pressed.
    pressedAt = curType() == 0 && event->button() == Qt::LeftButton ? event->pos() : QPoint(-1, -1);
    RegionView::mousePressEvent(event);
}

void SetQuekaoView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint from = pressedAt;
    // Cleared before anything else runs, so one press can lead to at most one message.
    pressedAt = QPoint(-1, -1);
    RegionView::mouseReleaseEvent(event);
    // A plain click frames nothing and is no question; a drag is.
    if (curType() != 0 || from.x() < 0 || pageRow < 0 || !schema ||
        (event->pos() - from).manhattanLength() < QApplication::startDragDistance())
        return;
    ask(nullptr, QString::fromUtf8("提示"),
        QString::fromUtf8("请先在右上方选择要框选的类型（如缺考标记、定位点、定位区），再在答题卡上框选"),
        QMessageDialog::Ok);
}

void SetQuekaoView::createObj(QRect* rect)
{
    if (!rect || !schema || pageRow < 0)
        return;
    // Both forms are kept: the hit tests need viewport coordinates, the search and the model image
    // coordinates. At zoom 0.5 and scroll 100, viewport x 50 becomes image x (50 + 100) / 0.5 =
    // 300.
    const QRect framed = *rect;
    QRect r = mapToImage(framed);
    // checkFrame clips r in place and shows its own messages, so a refused frame ends here
    // silently.
    if (checkFrame(r) != Frame::Ok)
        return;
    const int type = curType();
    if (type == 1 && !pointFrameFree(framed))
        return;
    if (type == 7) {
        const QModelIndexList hits = indexesInRect(framed);
        if (!hits.isEmpty() && isMatrixKind(SchemaModel::kindOf(hits.first()))) {
            ask(nullptr, QString::fromUtf8("提示"), QString::fromUtf8("你选择的区域重叠"), QMessageDialog::Ok);
            return;
        }
    }
    switch (type) {
    case 1:
        addFilledPoints(r);
        break;
    case 2: {
        std::vector<CvCross> crosses;
        ImageUtil::FindCrossMarks(pageImage(), r.x(), r.y(), r.width(), r.height(), crosses);
        // A first cross with a negative x counts as nothing found, just like an empty list.
        if (!crosses.empty() && crosses.front().x >= 0)
            edits::addLocateCrosses(*schema, pageRow, crosses);
        else
            ask(nullptr, QString::fromUtf8("提示"),
                QString::fromUtf8("框选的区域内没有找到交叉点，请框选答题卡上印刷的十字交叉点"), QMessageDialog::Ok);
        break;
    }
    case 3:
        edits::addLocateArea(*schema, pageRow, r);
        break;
    case 4:
        edits::addSensitiveArea(*schema, pageRow, r);
        break;
    case 7: {
        // One absent mark per page: a second frame adds nothing.
        const EditResult added = edits::addAbsentMark(*schema, pageRow, r);
        if (added.selects)
            kuangXuanTool.setCurrentIndex(added.select);
        break;
    }
    default:
        break;
    }
}

void SetQuekaoView::paintPage(QPainter& painter, const SCHEMA_PAGE& page)
{
    const double z = zoom();
    const QPen thin(QColor(191, 73, 48, 153), 1);
    // Later calls paint over earlier ones, so absent marks end up on top. An alpha of 51 out of
    // 255 is 20 percent, which lets the print show through.
    drawRectAreas(painter, page.locatePoints, z, QBrush(QColor(255, 44, 0, 204)), thin);
    drawRectAreas(painter, page.locateAreas, z, QBrush(QColor(61, 90, 244, 51)), thin);
    drawRectAreas(painter, page.minganAreas, z, QBrush(QColor(255, 255, 128, 51)), thin);
    drawCrossAreas(painter, page.locateCrosses, z, QBrush(QColor(61, 90, 244, 51)),
                   QPen(QBrush(QColor(191, 73, 48, 255)), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    drawMatrixAreas(painter, page.quekaobiaoji, z, QBrush(QColor(110, 131, 244, 51)), QBrush(QColor(0, 37, 232, 153)),
                    QPen(QColor(0, 165, 228, 255), 1));
}
