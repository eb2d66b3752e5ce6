#include "settimuareaview.h"

#include "qmessagedialog.h"
#include "schemamodel.h"
#include "timuareapainters.h"

#include <QLabel>
#include <QPainter>

namespace {

// Element kinds a new question area may not overlap.
bool blocksQuestionArea(int kind)
{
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

template <class T>
int rowOfId(const std::vector<T>& list, int nID)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].nID == nID)
            return int(i);
    return -1;
}

}  // namespace

setTimuAreaView::setTimuAreaView(QWidget* parent) : RegionView(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("setTimuAreaView"));
    setWindowTitle(QStringLiteral("setTimuAreaView"));
    labelImg->setGeometry(80, 80, 51, 16);
    labelImg->setText(QStringLiteral("TextLabel"));
    connect(&kuangXuanTool, &QKuangXuanTool2::setEditMode, this, &setTimuAreaView::changeToEditMode);
    connect(&kuangXuanTool, &QKuangXuanTool2::del, this, &setTimuAreaView::del);
    connect(&kuangXuanTool, &QKuangXuanTool2::save, this, &setTimuAreaView::save);
    connect(&kuangXuanTool, &QKuangXuanTool2::addTimu, this, &setTimuAreaView::addTimu);
    connect(&kuangXuanTool, &QKuangXuanTool2::clear, this, &setTimuAreaView::clear);
    connect(&kuangXuanTool, &QKuangXuanTool2::currentIndexChanged, this, &setTimuAreaView::selectIndexChangedHandler);
}

setTimuAreaView::~setTimuAreaView()
{
    kuangXuanTool.detach();
}

QVector<int> setTimuAreaView::hitColumns() const
{
    return {4, 5, 11, 12, 14, 15, 17, 18};
}

QVector<int> setTimuAreaView::overlapColumns() const
{
    return {3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
}

QToolBase* setTimuAreaView::toolOfType(int type)
{
    return type == 4 ? nullptr : RegionView::toolOfType(type);
}

QRect setTimuAreaView::visualRect(const QModelIndex& index) const
{
    if (SchemaModel::kindOf(index) == 5)
        return QRect();
    return RegionView::visualRect(index);
}

QModelIndexList setTimuAreaView::indexesInRect(const QRect& rect)
{
    return elementsInRect(rect);
}

QPoint setTimuAreaView::imageToViewport(const QPoint& p) const
{
    return QPoint(int(p.x() * zoom() - horizontalOffset()), int(p.y() * zoom() - verticalOffset()));
}

QModelIndex setTimuAreaView::indexOfId(int nID, int column) const
{
    if (!schema)
        return QModelIndex();
    const std::vector<SCHEMA_PAGE>& pages = schema->schema().pages;
    for (size_t p = 0; p < pages.size(); ++p) {
        int row = -1;
        switch (column) {
        case 4:
            row = rowOfId(pages[p].keguantiMatrix, nID);
            break;
        case 5:
            row = rowOfId(pages[p].matrixsColumn5, nID);
            break;
        case 12:
            row = rowOfId(pages[p].xuanzuoti, nID);
            break;
        case 14:
            row = rowOfId(pages[p].clips, nID);
            break;
        case 15:
            row = rowOfId(pages[p].clips2, nID);
            break;
        case 18:
            row = rowOfId(pages[p].matrixsXuanZuoTi, nID);
            break;
        default:
            return QModelIndex();
        }
        if (row >= 0)
            return schema->index(row, 0, pageIndex(int(p), column));
    }
    return QModelIndex();
}

int setTimuAreaView::rectTypeOf(const QModelIndex& index) const
{
    // Every record starts with the rectangle part; only its fields are read.
    const int column = columnOf(index);
    if (column < 0 || !schema)
        return -1;
    SCHEMA_PAGE& p = schema->schema().pages[size_t(index.parent().row())];
    const size_t row = size_t(index.row());
    auto pick = [row](auto& list) -> int { return row < list.size() ? list[row].RectType : -1; };
    switch (column) {
    case 4:
        return pick(p.keguantiMatrix);
    case 5:
        return pick(p.matrixsColumn5);
    case 11:
        return pick(p.matrixsColumn11);
    case 12:
        return pick(p.xuanzuoti);
    case 14:
        return pick(p.clips);
    case 15:
        return pick(p.clips2);
    case 16:
        return pick(p.matrixsColumn16);
    case 17:
        return pick(p.matrixsColumn17);
    case 18:
        return pick(p.matrixsXuanZuoTi);
    default:
        return -1;
    }
}

void setTimuAreaView::createObj(QRect* rect)
{
    if (!rect || !schema || pageRow < 0 || curType() != 11)
        return;
    const QRect framed = *rect;
    QRect r = viewportRectToImage(framed);
    if (checkFrame(r) != Frame::Ok)
        return;
    if (choiceFramingIdle && refuseOverlap(framed, blocksQuestionArea))
        return;
    MatrixInfo m = oneCellBlock(float(r.x() + r.width() / 2), float(r.y() + r.height() / 2), float(r.width()),
                                float(r.height()), r.x(), r.y());
    if (!choiceFramingIdle) {
        choiceFramingIdle = true;
        m.answerKind = false;
        m.idCount = 0;
        QModelIndex added = schema->addXuanzuotiMatrix(pageIndex(pageRow, 12), m);
        requestLayout(false, false);
        emit createXanzuoTiantuOver(added, r.width(), r.height());
        return;
    }
    const QModelIndex added = schema->addMatrixColumn5(pageIndex(pageRow, 5), m);
    kuangXuanTool.setCurrentIndex(added);
}

// A frame drag is judged before anything is stored: too small or too wide
// leaves the area as it was (answer 1), never deletes it.
int setTimuAreaView::updateElementGeometry(const QModelIndex& index, const QRect& imageRect)
{
    const int column = columnOf(index);
    if (column < 0 || !schema)
        return 0;
    const bool inPlace = column == 5 || column == 16 || column == 17 || column == 18;
    if (!inPlace)
        return RegionView::updateElementGeometry(index, imageRect);
    QRect r = imageRect;
    const Frame frame = checkFrame(r);
    if (frame == Frame::Ignored)
        tellTooSmall();
    if (frame != Frame::Ok)
        return 1;
    SCHEMA_MATRIX* m = column == 18 ? recordAt<SCHEMA_MATRIX_XUANZUOTI>(index) : recordAt<SCHEMA_MATRIX>(index);
    if (!m)
        return 0;
    m->centerx = float(r.x() + r.width() / 2.0);
    m->centery = float(r.y() + r.height() / 2.0);
    m->width = float(r.width());
    m->height = float(r.height());
    if (m->nCols > 0 && float(m->nCols) * m->optionWidth > m->width)
        m->optionWidth = m->width / float(m->nCols);
    if (m->nRows > 0 && float(m->nRows) * m->optionHeight > m->height)
        m->optionHeight = m->height / float(m->nRows);
    schema->setModified(true);
    emit schema->dataChanged(schema->index(index.row(), 0, index.parent()),
                             schema->index(index.row(), 5, index.parent()), {});
    return 0;
}

void setTimuAreaView::paintPage(QPainter& painter, const SCHEMA_PAGE& p)
{
    const double z = zoom();
    const SchemaModel& model = *schema;
    const QPen redPen(QColor(191, 73, 48, 153));
    drawClipAreas(model, painter, p.clips, z, QBrush(QColor(110, 245, 160, 51)), redPen, currentRowIn(14));
    drawClipAreas(model, painter, p.clips2, z, QBrush(QColor(158, 172, 252, 51)), redPen, currentRowIn(15));
    drawMatrixAreas(
        model, painter, p.keguantiMatrix, z, QBrush(QColor(109, 205, 242, 51)), QBrush(QColor(0, 165, 228, 153)),
        QPen(QBrush(QColor(255, 0, 0, 192)), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin), currentRowIn(4));
    drawMatrixAreas(model, painter, p.matrixsColumn5, z, QBrush(QColor(0, 0, 0, 51)), QBrush(QColor(0, 235, 88, 153)),
                    QPen(QColor(255, 255, 255, 255)), currentRowIn(5));
    drawMatrixAreas(model, painter, p.matrixsColumn17, z, QBrush(QColor(110, 245, 160, 51)),
                    QBrush(QColor(0, 235, 88, 153)), QPen(QColor(0, 165, 228, 255)), currentRowIn(17));
    drawXuanzuotiAnswerAreas(model, painter, p.matrixsXuanZuoTi, z, QBrush(QColor(110, 245, 160, 51)),
                             QBrush(QColor(110, 245, 160, 51)), redPen, currentRowIn(18));
    drawMatrixAreas(model, painter, p.xuanzuoti, z, QBrush(QColor(255, 215, 115, 51)),
                    QBrush(QColor(255, 139, 115, 153)), QPen(QColor(0, 0, 255, 128)), currentRowIn(12));
}

void setTimuAreaView::selectIndexChangedHandler(QModelIndex index)
{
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
        page->showPageList(0, 0);
        page->showPropertyPanel(300, 300);
    }
}
