/*
 * Turns a plain dialog into a frameless, translucent one and paints the shadow after the base
 * class has painted.
 */
#include "qshadowdialog.h"

#include "shadowpainter.h"

QShadowDialog::QShadowDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

void QShadowDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    crestal::paintShadow(this);
}
