/*
 * Turns mouse input on a sheet page into crop rectangles held in image pixels, and paints page and
 * blocks back through one shared offset and scale. A drag in ModeCut ends in a new block of the
 * current question entry; a press in ModeSelect looks for an existing one and puts the selection
 * box over it, whose later moves come back through cutdlgChange. The current question, page,
 * sub-question and block are integers owned outside and reached by pointer, so they are written
 * before sigRCchange tells listeners to read them. Bind them and set curPage before setPaper,
 * because loading reads the page number.
 */
#include "manuashibielimgcut.h"
#include "ui_manuashibielimgcut.h"

#include "correctionresources.h"
#include "qregionselectdlg.h"
#include "writelog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBandGreen(22, 174, 105);

}  // namespace

manuashibielimgcut::manuashibielimgcut(QWidget* parent) : QWidget(parent), ui(new Ui::manuashibielimgcut)
{
    initCorrectionResources();
    ui->setupUi(this);
    regionBox = new QregionSelectDlg(this);
    connect(regionBox, &QregionSelectDlg::poschange, this, &manuashibielimgcut::cutdlgChange);
    regionBox->hide();
    ui->toolButton_close->hide();
}

manuashibielimgcut::~manuashibielimgcut()
{
    // The generated form object is no QObject child, so Qt's parent ownership does not free it.
    delete ui;
}

QWidget* manuashibielimgcut::closeButton() const
{
    return ui->toolButton_close;
}

// Only the pointer is kept. While it is null no blocks are drawn and mouse presses are ignored, so
// no drag can begin.
void manuashibielimgcut::setTimuList(std::vector<TimuHandleInfo>* list)
{
    timus = list;
}

void manuashibielimgcut::bindCurrent(int* timu, int* page, int* sub, int* block)
{
    curTimu = timu;
    curPage = page;
    curSub = sub;
    curBlock = block;
}

void manuashibielimgcut::setPaper(const ErrorStudentPaper* value)
{
    paper = value;
    loadImage();
}

void manuashibielimgcut::loadImage()
{
    // Both results are cleared first, so a missing page or failed load cannot leave the previous
    // sheet on view. Only a listed page whose file fails to load sets unreadable; a page number
    // out of range just gives an empty area.
    image = QImage();
    unreadable.clear();
    const int page = current(curPage);
    if (paper && page >= 0 && page < paper->images.size()) {
        QImage loaded(paper->images[page].path);
        if (!loaded.isNull())
            image = loaded.convertToFormat(QImage::Format_RGB32);
        else
            unreadable = paper->images[page].path;
    }
    hideSelection();
    update();
}

void manuashibielimgcut::setCutMode(int mode)
{
    mode_ = mode;
    hideSelection();
    emit modeChanged(mode);
}

void manuashibielimgcut::zoomImage(int step)
{
    // The clamp on the offset runs only while panning, so an offset kept from a larger zoom could
    // push a smaller image out of view. Zoom factors multiply: two steps of 2 from 1.0 give 1.21.
    offset = QPoint(0, 0);
    if (step == 2)
        scale *= 1.1;
    else if (step == 1)
        scale /= 1.1;
    else
        scale = 1.0;
    update();
}

bool manuashibielimgcut::rotateImage()
{
    offset = QPoint(0, 0);
    const int page = current(curPage);
    // An unreadable page has a null image and stops here, so its file is not overwritten.
    if (image.isNull() || !paper || page < 0 || page >= paper->images.size()) {
        update();
        return false;
    }
    // A quarter turn moves whole pixels, so the fast transformation needs no smoothing.
    const QImage turned = image.transformed(QTransform().rotate(90), Qt::FastTransformation);
    // The file is what the commit cuts from: view, file and blocks turn
    // together or not at all.
    if (!turned.save(paper->images[page].path)) {
        writeLog("rotateImage: cannot write " + paper->images[page].path.toStdString());
        update();
        return false;
    }
    // The height before the turn is needed for the blocks, so it is read before image is replaced.
    const int height = image.height();
    if (timus) {
        for (TimuHandleInfo& entry : *timus) {
            for (CutBlock& block : entry.cutBlocks) {
                if (block.page != page)
                    continue;
                const QRect r = block.rect;
                // The old bottom edge becomes the new left edge and the old x the new y. With an
                // old height of 1000, a block at (100, 200) sized 300x50 goes to x = 1000 - 200 -
                // 50 = 750, y = 100, sized 50x300.
                block.rect = QRect(height - r.y() - r.height(), r.x(), r.height(), r.width());
            }
        }
    }
    image = turned.convertToFormat(QImage::Format_RGB32);
    hideSelection();
    update();
    return true;
}

QPoint manuashibielimgcut::toImage(const QPoint& p) const
{
    // Inverse of the painter's translate and scale. With offset -20 and scale 1.1, widget x 92
    // gives 112 / 1.1 = 101.8, cut to 101. The cast drops the fraction, so a trip to image pixels
    // and back can differ slightly.
    return QPoint(int((p.x() - offset.x()) / scale), int((p.y() - offset.y()) / scale));
}

QPoint manuashibielimgcut::toWidget(const QPoint& q) const
{
    return QPoint(int(q.x() * scale) + offset.x(), int(q.y() * scale) + offset.y());
}

QRect manuashibielimgcut::toImage(const QRect& r) const
{
    return QRect(toImage(r.topLeft()), toImage(r.bottomRight()));
}

QRect manuashibielimgcut::toWidget(const QRect& r) const
{
    return QRect(toWidget(r.topLeft()), toWidget(r.bottomRight()));
}

QRect manuashibielimgcut::clipped(const QRect& imageRect) const
{
    // With no image the result is empty, which callers take as "no block", so nothing is stored
    // against a page that is not loaded.
    if (image.isNull())
        return QRect();
    return imageRect.normalized().intersected(QRect(QPoint(0, 0), image.size()));
}

TimuHandleInfo* manuashibielimgcut::currentEntry() const
{
    // An unbound question pointer gives no entry here, whereas current() would read it as 0 and
    // pick the first question. The returned pointer goes into the vector and holds only until that
    // vector is resized.
    if (!timus || !curTimu || *curTimu < 0 || *curTimu >= int(timus->size()))
        return nullptr;
    return &(*timus)[*curTimu];
}

void manuashibielimgcut::placeCloseButton(const QRect& r, int size)
{
    const int bottom = r.top() - 1;
    // The button sits just above the rectangle, flush with its right edge. For top 100, right 299
    // and size 30 it spans (269, 69) to (299, 99).
    ui->toolButton_close->setGeometry(QRect(QPoint(r.right() - size, bottom - size), QPoint(r.right(), bottom)));
    ui->toolButton_close->show();
    ui->toolButton_close->raise();
}

void manuashibielimgcut::hideSelection()
{
    regionBox->hide();
    ui->toolButton_close->hide();
}

void manuashibielimgcut::showCurBlock()
{
    if (!timus)
        return;
    for (const TimuHandleInfo& entry : *timus) {
        for (const CutBlock& block : entry.cutBlocks) {
            // A block is identified by all four values together; the first match wins, and without
            // a match neither the box nor the signal is touched.
            if (block.timuIndex == current(curTimu) && block.page == current(curPage) &&
                block.id == current(curBlock) && block.subIndex == current(curSub)) {
                const QRect r = toWidget(block.rect);
                regionBox->setGeometry(r.adjusted(-2, -2, 2, 2));
                regionBox->show();
                regionBox->raise();
                regionBox->setFocus();
                placeCloseButton(r, 30);
                emit sigRCchange();
                return;
            }
        }
    }
}

void manuashibielimgcut::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!unreadable.isEmpty()) {
        // The page's file is there in the paper but cannot be read.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromUtf8("图片无法读取：%1").arg(unreadable));
        return;
    }
    // Translating before scaling keeps offset in widget pixels, as toImage and toWidget assume.
    // From here on drawing is in image pixels, pen widths included, so frames grow thicker with
    // zoom.
    painter.translate(offset);
    painter.scale(scale, scale);
    if (!image.isNull())
        painter.drawImage(0, 0, image);
    if (dragging && mode_ == ModeCut) {
        QPen band(QBrush(kBandGreen), 2);
        band.setDashPattern({2, 2});
        painter.setPen(band);
        painter.setBrush(Qt::NoBrush);
        // Drag points are kept in widget pixels and must be converted, since the painter is
        // already scaled. Normalizing allows a drag in any direction.
        painter.drawRect(QRect(toImage(startPoint), toImage(endPoint)).normalized());
    }
    if (!timus)
        return;
    painter.setPen(QPen(QBrush(Qt::green), 2));
    painter.setBrush(Qt::NoBrush);
    for (const TimuHandleInfo& entry : *timus)
        for (const CutBlock& block : entry.cutBlocks)
            if (block.page == current(curPage) && entry.blockShown(block))
                painter.drawRect(block.rect);
}

void manuashibielimgcut::mousePressEvent(QMouseEvent* event)
{
    if (!timus)
        return;
    if (mode_ == ModePan || mode_ == ModeCut) {
        startPoint = endPoint = event->pos();
        dragging = true;
        return;
    }
    const QPoint point = toImage(event->pos());
    // The first entry that reports a hit wins where blocks overlap. Its question, sub-question and
    // block id become current, so later moves and deletion act on the block that was pressed.
    for (const TimuHandleInfo& entry : *timus) {
        CutBlock block;
        if (!entry.hitCutBlock(point, current(curPage), block))
            continue;
        if (curTimu)
            *curTimu = block.timuIndex;
        if (curSub)
            *curSub = block.subIndex;
        if (curBlock)
            *curBlock = block.id;
        const QRect r = toWidget(block.rect);
        regionBox->setGeometry(r.adjusted(-2, -2, 2, 2));
        regionBox->show();
        regionBox->raise();
        regionBox->setFocus();
        placeCloseButton(r, 30);
        emit sigRCchange();
        return;
    }
    hideSelection();
}

void manuashibielimgcut::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    if (mode_ == ModePan) {
        endPoint = event->pos();
        offset += endPoint - startPoint;
        // Each move adds only the distance since the last event, so the start point follows the
        // mouse.
        startPoint = endPoint;
        // Keeps the image from leaving a gap at the widget's edges. An image 1000 wide in a widget
        // of 600 may have an offset from -400 to 0; one that fits stays at 0.
        const auto clamp = [](int value, double imageSize, int widgetSize) {
            if (imageSize <= widgetSize)
                return 0;
            const int least = int(widgetSize - imageSize);
            return std::min(0, std::max(least, value));
        };
        offset.setX(clamp(offset.x(), image.width() * scale, width()));
        offset.setY(clamp(offset.y(), image.height() * scale, height()));
        update();
    } else if (mode_ == ModeCut) {
        endPoint = event->pos();
        update();
    }
}

void manuashibielimgcut::mouseReleaseEvent(QMouseEvent* event)
{
    dragging = false;
    if (mode_ != ModeCut || !timus)
        return;
    endPoint = event->pos();
    // The frame grows by 2 widget pixels on each side. A drag from (200, 150) to (100, 100) gives
    // corners (98, 98) and (202, 152), whatever its direction.
    const QRect framed(QPoint(std::min(startPoint.x(), endPoint.x()) - 2, std::min(startPoint.y(), endPoint.y()) - 2),
                       QPoint(std::max(startPoint.x(), endPoint.x()) + 2, std::max(startPoint.y(), endPoint.y()) + 2));
    const QRect cut = clipped(toImage(framed));
    // Each switch to ModeCut gives one frame; the next press selects again.
    mode_ = ModeSelect;
    // A frame beside the image would crop nothing: no block for it.
    if (cut.isEmpty()) {
        hideSelection();
        update();
        return;
    }
    const QRect boxRect = toWidget(cut);
    regionBox->setGeometry(boxRect);
    regionBox->show();
    regionBox->raise();
    regionBox->setFocus();
    if (TimuHandleInfo* entry = currentEntry()) {
        // The new id is made current before the signal, so listeners and later box moves find this
        // block.
        const int id = entry->addCutBlock(current(curTimu), current(curPage), cut, current(curSub));
        if (curBlock)
            *curBlock = id;
        emit sigRCchange();
    }
    placeCloseButton(boxRect.adjusted(2, 2, -2, -2), 30);
    update();
}

void manuashibielimgcut::cutdlgChange()
{
    // When a block is selected the box is drawn 2 pixels larger on each side, so that margin comes
    // off before the geometry is turned back into a block rectangle.
    QRect shrunk = regionBox->geometry().adjusted(2, 2, -2, -2);
    regionBox->show();
    regionBox->raise();
    regionBox->setFocus();
    if (TimuHandleInfo* entry = currentEntry()) {
        // The current id may name a block already removed; then no rectangle is stored and no
        // signal goes out.
        if (entry->cutBlock(current(curBlock))) {
            // A box moved off the page keeps only the part on it; one moved
            // wholly beside it is no block any more.
            const QRect cut = clipped(toImage(shrunk));
            if (cut.isEmpty()) {
                entry->removeCutBlock(current(curBlock));
                hideSelection();
                update();
                emit sigRCchange();
                return;
            }
            entry->setCutBlockRect(current(curBlock), cut);
            emit sigRCchange();
        }
    }
    update();
    placeCloseButton(shrunk, 25);
}

void manuashibielimgcut::closeCutdlg()
{
    hideSelection();
    if (TimuHandleInfo* entry = currentEntry()) {
        // The block is looked up by the current id within the current question's entry, so both
        // integers must still name the selected block.
        entry->removeCutBlock(current(curBlock));
        update();
        if (parentWidget())
            parentWidget()->update();
    }
}
