#pragma once
// The column of page thumbnails at the right of a wizard step page: one row
// per template page, in page order, so that row n and page n of the step's
// view stand for the same sample image.
//
// GUI thread only.
#include <QStringList>

class QListWidget;

// Rebuilds the rows from the image paths: icon view, icons of 80 % of the
// list's width by 19.4 % of its height (each product truncated), the image
// scaled to exactly that size without smoothing. A path that cannot be read
// still gets its row, with an empty picture. Row 0 becomes current when
// there is one; its currentRowChanged tells the view.
void fillStepPageList(QListWidget* list, const QStringList& paths);

// n >= 0: drops path n (when there is one) and row n with any item widget.
void removeStepPage(QListWidget* list, QStringList& paths, int n);
