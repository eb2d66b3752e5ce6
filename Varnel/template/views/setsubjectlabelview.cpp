/*
 * Adapts the absent-mark view to framing subject points, reusing the base class's createObj and
 * replacing only the type 1 check and search. Painting and clicking are narrowed to subject points
 * and absent marks. The overlap test still walks the base class's columns, so elements not painted
 * here can refuse a frame.
 */
#include "setsubjectlabelview.h"

#include "imageutil.h"
#include "qmessagedialog.h"
#include "regionpainters.h"
#include "schemamodel.h"

#include <QLabel>
#include <QPainter>

SetSubjectLabelView::SetSubjectLabelView(QWidget* parent) : SetQuekaoView(parent)
{
    setObjectName(QStringLiteral("SetSubjectLabelView"));
    setWindowTitle(QStringLiteral("SetSubjectLabelView"));
    labelImg->setGeometry(170, 110, 54, 12);
}

// Only what this view paints can be hit: a click on blank paper must not
// pick (or delete through an unseen tag) a locating mark of another step.
QVector<int> SetSubjectLabelView::hitColumns() const
{
    return {PageColumn::SubjectPoints, PageColumn::AbsentMarks};
}

bool SetSubjectLabelView::isRemovableColumn(int column) const
{
    // The ranges compare column numbers, so they depend on the order of the PageColumn values: a
    // column inserted inside a range becomes removable too.
    return (column >= PageColumn::LocatePoints && column <= PageColumn::LocateAreas) ||
        (column >= PageColumn::NumberBubbles && column <= PageColumn::OptionalAnswers) ||
        column == PageColumn::SubjectPoints;
}

bool SetSubjectLabelView::pointFrameFree(const QRect& viewportRect)
{
    if (indexesInRect(viewportRect).isEmpty())
        return true;
    // Locating points are not painted in this view, so the longer text explains why a frame on
    // seemingly empty paper is refused.
    const char* text = hitColumn() == 3 ? "你选择的区域与其他设置页的定位点区域重叠" : "你选择的区域重叠";
    ask(nullptr, QString::fromUtf8("提示"), QString::fromUtf8(text), QMessageDialog::Ok);
    return false;
}

void SetSubjectLabelView::addFilledPoints(const QRect& r)
{
    std::vector<cv::Rect> rects;
    ImageUtil::FindFilledRects(pageImage(), r.x(), r.y(), r.width(), r.height(), rects);
    if (rects.empty()) {
        ask(nullptr, QString::fromUtf8("提示"),
            QString::fromUtf8("框选的区域内没有找到学科标识，请框选答题卡上已填涂的学科标识"), QMessageDialog::Ok);
        return;
    }
    // Converted by hand because the base view's helper sits in an unnamed namespace of its own
    // source file.
    std::vector<QRect> points;
    for (const cv::Rect& b : rects)
        points.emplace_back(b.x, b.y, b.width, b.height);
    edits::addSubjectPoints(*schema, pageRow, points);
}

void SetSubjectLabelView::paintPage(QPainter& painter, const SCHEMA_PAGE& page)
{
    const double z = zoom();
    drawRectAreas(painter, page.subjectPoints, z, QBrush(QColor(255, 44, 0, 204)), QPen(QColor(191, 73, 48, 153)));
    drawMatrixAreas(painter, page.quekaobiaoji, z, QBrush(QColor(110, 131, 244, 51)), QBrush(QColor(0, 37, 232, 153)),
                    QPen(QColor(0, 165, 228, 255)));
}

void SetSubjectLabelView::originalImg_2()
{
    // Any answer other than Ok leaves the page as it is.
    if (ask(nullptr, QStringLiteral("Kitra"), QString::fromUtf8("恢复初始状态后,将还原当前所有设置操作,是否确定恢复?"),
            QMessageDialog::Ok | QMessageDialog::Cancel) != QMessageDialog::Ok)
        return;
    // Through the model, so that views and tools hear of the removal and the
    // template counts as changed.
    if (schema)
        edits::clearPageColumns(*schema, pageRow, {PageColumn::SubjectPoints}, false);
    // The tool's current element may be one of the points just removed, so its index is emptied.
    kuangXuanTool.setCurrentIndex(QModelIndex());
    originalImg();
}
