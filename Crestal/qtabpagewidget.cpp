/*
 * Hands the parent to QWidget; the signals need nothing more.
 */
#include "qtabpagewidget.h"

QTabPageWidget::QTabPageWidget(QWidget* parent) : QWidget(parent) {}
