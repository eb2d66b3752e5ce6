/*
 * Gives a main window a translucent background, then draws the shadow on top of the base painting.
 */
#include "qshadowwidget.h"

#include "shadowpainter.h"

QShadowWidget::QShadowWidget(QWidget* parent) : QMainWindow(parent, Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void QShadowWidget::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (isMaximized() || isMinimized())
        return;
    crestal::paintShadow(this);
}
