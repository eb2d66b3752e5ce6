/*
 * Sets up the two exam-number hint forms, each registering the picture resource before setupUi
 * looks it up and then turning itself into a hint window.
 */
#include "kaohaonotices.h"

#include "hoverhint.h"
#include "ui_kaohaohengxiangnotice.h"
#include "ui_kaohaozongxiangnotice.h"

// Q_INIT_RESOURCE may not be used inside a namespace, hence a function at global scope.
static void registerKaohaoPictures()
{
    Q_INIT_RESOURCE(kaohaopage);
}

void initKaohaoResources()
{
    static const bool done = (registerKaohaoPictures(), true);
    (void)done;
}

kaohaohengxiangnotice::kaohaohengxiangnotice(QWidget* parent) : QWidget(parent), ui(new Ui::kaohaohengxiangnotice)
{
    initKaohaoResources();
    ui->setupUi(this);
    makeHintWindow(this);
}

kaohaohengxiangnotice::~kaohaohengxiangnotice()
{
    delete ui;
}

kaohaoZongxiangNotice::kaohaoZongxiangNotice(QWidget* parent) : QWidget(parent), ui(new Ui::kaohaoZongxiangNotice)
{
    initKaohaoResources();
    ui->setupUi(this);
    makeHintWindow(this);
}

kaohaoZongxiangNotice::~kaohaoZongxiangNotice()
{
    delete ui;
}
