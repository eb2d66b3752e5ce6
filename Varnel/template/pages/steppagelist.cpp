/*
 * Builds and trims the thumbnail column for the wizard steps, keeping rows and image paths in step
 * so that a row number can serve as a page number.
 */
#include "steppagelist.h"

#include <QImage>
#include <QListWidget>
#include <QPixmap>

void fillStepPageList(QListWidget* list, const QStringList& paths)
{
    list->clear();
    list->setViewMode(QListView::IconMode);
    // Measured once: a list of 250 by 600 gives icons of 200 by 116 and a spacing of 22. A later
    // resize rearranges the rows but does not rescale the icons.
    const int w = list->width(), h = list->height();
    const QSize icon(int(w * 0.8), int(h * 0.194));
    list->setIconSize(icon);
    list->setSpacing(int(w * 0.09));
    list->setResizeMode(QListView::Adjust);
    for (const QString& path : paths) {
        auto* item = new QListWidgetItem(QIcon(thumbnailOf(path, icon)), QString());
        item->setSizeHint(icon);
        item->setTextAlignment(Qt::AlignLeft);
        list->addItem(item);
    }
    if (list->count() > 0)
        list->setCurrentRow(0);
}

void removeStepPage(QListWidget* list, QStringList& paths, int n)
{
    if (n < 0)
        return;
    if (n < paths.size())
        paths.removeAt(n);
    if (n < list->count()) {
        // takeItem passes ownership to the caller, so the item has to be deleted here.
        QListWidgetItem* item = list->takeItem(n);
        list->removeItemWidget(item);
        delete item;
    }
}

QPixmap thumbnailOf(const QPixmap& image, const QSize& box)
{
    if (image.isNull() || box.isEmpty())
        return QPixmap();
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap thumbnailOf(const QString& path, const QSize& box)
{
    return thumbnailOf(QPixmap::fromImage(QImage(path)), box);
}
