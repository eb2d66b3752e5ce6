/*
 * Leaves cancel untouched, so a page without its own viewTo permits navigation.
 */
#include "qnavigatecontentwidget.h"

QNavigateContentWidget::QNavigateContentWidget(QWidget* parent) : QWidget(parent) {}

void QNavigateContentWidget::viewTo(const QString&, bool&) {}
