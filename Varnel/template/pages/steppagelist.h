#pragma once
// The column of page thumbnails at the right of a wizard step page: one row
// per template page, in page order, so that row n and page n of the step's
// view stand for the same sample image.
//
// GUI thread only.
#include <QStringList>

class QListWidget;
class QPixmap;
class QSize;
class QString;

// Rebuilds the rows from the image paths: icon view, icons of 80 % of the
// list's width by 19.4 % of its height (each product truncated), each image
// a thumbnail (thumbnailOf) in that box. A path that cannot be read still
// gets its row, with an empty picture. Row 0 becomes current when there is
// one; its currentRowChanged tells the view.
void fillStepPageList(QListWidget* list, const QStringList& paths);

// The image at path scaled smoothly to fit box, its proportions kept (a page
// is never squashed to the box's shape); null when it cannot be read.
QPixmap thumbnailOf(const QString& path, const QSize& box);
// The same for an image already decoded.
QPixmap thumbnailOf(const QPixmap& image, const QSize& box);

// n >= 0: drops path n (when there is one) and row n with any item widget.
void removeStepPage(QListWidget* list, QStringList& paths, int n);
