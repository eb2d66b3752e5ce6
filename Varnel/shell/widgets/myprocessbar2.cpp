#include "myprocessbar2.h"

#include "progressbarpainter.h"
#include "ui_myprocessbar2.h"
#include "varnelresources.h"

#include <QPainter>

namespace {
constexpr int kBarHeight = 20;
constexpr int kRocketTop = 30;
constexpr int kTextTop = 5;
constexpr int kTextBandDivisor = 4;
}  // namespace

myProcessBar2::myProcessBar2(QWidget* parent) : QWidget(parent), ui(new Ui::myProcessBar2)
{
    initVarnelResources();
    ui->setupUi(this);
    value_ = 0;
    total_ = 0;
    QPixmap rocket(QStringLiteral(":/Varnel/Resources/小火箭.png"));
    ui->label->setPixmap(rocket);
    ui->label->resize(rocket.size());
}

myProcessBar2::~myProcessBar2()
{
    delete ui;
}

void myProcessBar2::setValue(int value, int total)
{
    value_ = value;
    total_ = total;
    update();
}

void myProcessBar2::paintEvent(QPaintEvent*)
{
    static const progressbar::Style style{true,    true,       false,    QColor(238, 238, 238), QColor(50, 150, 250),
                                          "%1/%2", kBarHeight, kTextTop, kTextBandDivisor};
    QPainter painter(this);
    const int filled = progressbar::paint(painter, size(), value_, total_, style);
    ui->label->move(filled, kRocketTop);
}
