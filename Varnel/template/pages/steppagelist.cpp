#include "steppagelist.h"

#include <QImage>
#include <QListWidget>
#include <QPixmap>

void fillStepPageList(QListWidget* list, const QStringList& paths)
{
    list->clear();
    list->setViewMode(QListView::IconMode);
    const int w = list->width(), h = list->height();
    const QSize icon(int(w * 0.8), int(h * 0.194));
    list->setIconSize(icon);
    list->setSpacing(int(w * 0.09));
    list->setResizeMode(QListView::Adjust);
    for (const QString& path : paths) {
        const QImage image(path);
        const QPixmap picture = image.isNull()
            ? QPixmap()
            : QPixmap::fromImage(image.scaled(icon, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        auto* item = new QListWidgetItem(QIcon(picture), QString());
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
        QListWidgetItem* item = list->takeItem(n);
        list->removeItemWidget(item);
        delete item;
    }
}
