/*
 * Shows one of several empty-state variants by swapping the picture and the sentence of a single
 * form; each setter goes through setVariant.
 */
#include "noticepage1.h"

#include "ui_noticepage1.h"
#include "varnelresources.h"

noticePage1::noticePage1(QWidget* parent) : QWidget(parent), ui(new Ui::noticePage1)
{
    // Registered before setupUi, so that pictures the form itself names can be found.
    initVarnelResources();
    ui->setupUi(this);
}

noticePage1::~noticePage1()
{
    delete ui;
}

void noticePage1::setVariant(const char* picture, const char* text)
{
    ui->label->setStyleSheet(QStringLiteral("image: url(:/Varnel/Resources/%1);").arg(QString::fromUtf8(picture)));
    ui->label_2->setText(QString::fromUtf8(text));
}

void noticePage1::setNoScanSuccessData()
{
    setVariant("空白情况5.png", "当前科目暂无扫描成功数据");
}

void noticePage1::setNoUploadData()
{
    setVariant("空白情况8.png", "当前科目暂无可上传数据");
}

void noticePage1::setNoYichangData()
{
    setVariant("空白情况3.png", "当前科目暂无扫描异常数据");
}
