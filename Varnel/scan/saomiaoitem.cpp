/*
 * Fills a batch tile from its constructor arguments and turns clicks into actions: the picture
 * opens the batch folder on the desktop, while the delete button only emits delItem and leaves the
 * removal to whoever listens.
 */
#include "saomiaoitem.h"
#include "ui_saomiaoitem.h"

#include "varnelresources.h"
#include "writelog.h"

#include <QDesktopServices>
#include <QUrl>

saomiaoItem::saomiaoItem(int batch_, int subject_, int total_, int state_, int uploadState_, QString createTime_,
                         QString folder_, int kind_, int finished_, QWidget* parent)
    : QWidget(parent), batch(batch_), subject(subject_), total(total_), state(state_), uploadState(uploadState_),
      createTime(createTime_), folder(folder_), kind(kind_)
{
    writeLog("saomiaoItem create");
    writeLog(uploadState);
    initVarnelResources();
    ui = new Ui::saomiaoItem;
    ui->setupUi(this);
    finished = finished_;
    ui->label->setText(QString::fromUtf8("\r\n 批次:%1\r\n\r\n 查看文件").arg(batch));
    ui->label_2->setText(timeText(createTime));
    // finished must be set by now, as setJindu draws the members and not its arguments.
    setJindu(finished, total);
    connect(ui->label, &CustomerQlabel::clicked, this, &saomiaoItem::getScanPath);
    connect(ui->pushButton_del, &QPushButton::clicked, this, &saomiaoItem::clickDel);
}

saomiaoItem::~saomiaoItem()
{
    delete ui;
}

QString saomiaoItem::timeText(const QString& createTime)
{
    QString text = QStringLiteral("    ") + createTime;
    // The four leading blanks ensure that a blank is found. "d t" becomes "    d\r\n     t", the
    // fifth blank being the original one; text without a blank breaks inside the lead.
    text.insert(text.lastIndexOf(QLatin1Char(' ')), QStringLiteral("\r\n    "));
    return text;
}

void saomiaoItem::setJindu(int, int)
{
    ui->widget->setValue(finished, total);
}

void saomiaoItem::getScanPath()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void saomiaoItem::clickDel()
{
    emit delItem(batch);
}
