/*
 * Adds a picture label to the painted bar: the constructor loads the rocket and sizes the label to
 * it, and filledPainted moves the label along as the bar fills.
 */
#include "myprocessbar2.h"

#include "ui_myprocessbar2.h"
#include "varnelresources.h"

namespace {
constexpr int kBarHeight = 20;
constexpr int kRocketTop = 30;
constexpr int kTextTop = 5;
constexpr int kTextBandDivisor = 4;
}  // namespace

myProcessBar2::myProcessBar2(QWidget* parent)
    : PaintedProgressBar({true, true, false, QColor(238, 238, 238), QColor(50, 150, 250), "%1/%2", kBarHeight, kTextTop,
                          kTextBandDivisor},
                         0, 0, parent),
      ui(new Ui::myProcessBar2)
{
    initVarnelResources();
    ui->setupUi(this);
    QPixmap rocket(QStringLiteral(":/Varnel/Resources/小火箭.png"));
    ui->label->setPixmap(rocket);
    ui->label->resize(rocket.size());
}

myProcessBar2::~myProcessBar2()
{
    delete ui;
}

void myProcessBar2::filledPainted(int filled)
{
    // The filled width becomes the label's x, so 120 puts its left edge at 120.
    ui->label->move(filled, kRocketTop);
}
