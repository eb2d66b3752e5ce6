/*
 * Keeps the counts of one batch and turns them into label texts, a bar and the state that a click
 * asks for. The not-uploaded share is not stored but worked out as total minus uploaded minus
 * failed, so the three counts have to be set together before updateValue shows them.
 */
#include "uploaditem.h"
#include "ui_uploaditem.h"

#include "varnelresources.h"
#include "writelog.h"

uploadItem::uploadItem(int batch_, int subject_, int uploaded_, int total_, int failed_, QWidget* parent)
    : QWidget(parent), batch(batch_), subject(subject_), uploaded(uploaded_), total(total_), failed(failed_)
{
    initVarnelResources();
    ui = new Ui::uploadItem;
    ui->setupUi(this);
    ui->label->setText(QString::fromUtf8("\r\n      批次:%1     ").arg(batch));
    showCounts();
    writeLog("uploadItem init");
    // The not-uploaded count is only logged.
    ui->label_3->hide();
    ui->label_5->hide();
    logCounts();
    if (failed == 0) {
        ui->label_7->hide();
        ui->label_8->hide();
    }
    // Failed papers fill the bar too: with 6 uploaded and 1 failed of 10 it stands at 7 of 10, and
    // 3 are logged as not uploaded.
    ui->widget->setValue(uploaded + failed, total);
    connect(ui->label, &CustomerQlabel::clicked, this, &uploadItem::getDetailData);
}

uploadItem::~uploadItem()
{
    delete ui;
}

void uploadItem::showCounts()
{
    ui->label_4->setText(QString::fromUtf8("%1份").arg(uploaded));
    ui->label_5->setText(QString::fromUtf8("%1份").arg(total - uploaded - failed));
    ui->label_8->setText(QString::fromUtf8("%1份").arg(failed));
}

void uploadItem::logCounts()
{
    writeLog(QString::fromUtf8("已上传%1").arg(uploaded).toStdString());
    writeLog(QString::fromUtf8("上传失败%1").arg(failed).toStdString());
    writeLog(QString::fromUtf8("未上传%1").arg(total - uploaded - failed).toStdString());
}

void uploadItem::updateValue()
{
    ui->widget->setValue(uploaded + failed, total);
    showCounts();
    ui->label_7->setVisible(failed != 0);
    ui->label_8->setVisible(failed != 0);
    writeLog("uploadItem updateValue");
    logCounts();
}

DATABASE_STATE uploadItem::detailState() const
{
    // Tested first, so an empty batch, 0 of 0, reads as not uploaded rather than uploaded.
    if (uploaded == 0)
        return DATABASE_NOT_UPLOADED;
    if (uploaded == total)
        return DATABASE_UPLOADED;
    // Counts outside 0..total (which the store never gives) read as uploading.
    return DATABASE_UPLOADING;
}

void uploadItem::getDetailData()
{
    emit getUploadDataByPiciID(batch, subject, detailState());
}
