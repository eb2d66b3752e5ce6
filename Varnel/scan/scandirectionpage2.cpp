/*
 * Wraps the settings panel in a frameless dialog, hands it the logic library and paints the veil
 * behind it.
 */
#include "scandirectionpage2.h"
#include "ui_scandirectionpage2.h"

#include <QPainter>

ScanDirectionPage2::ScanDirectionPage2(ScanLogic* logic, QWidget* parent)
    : QDialog(parent), ui(new Ui::ScanDirectionPage2)
{
    ui->setupUi(this);
    ui->widget->setScanLogic(logic);
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // paintEvent's alpha needs this: an opaque window would not show what lies behind it.
    setAttribute(Qt::WA_TranslucentBackground);
}

ScanDirectionPage2::~ScanDirectionPage2()
{
    delete ui;
}

void ScanDirectionPage2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 50));
}
