/*
 * Fills the update form and turns its buttons into the dialog's result codes. The version line
 * stays hidden until setOfferedVersion gets a version.
 */
#include "updatedlg.h"

#include "qmovewindowmanager.h"
#include "ui_updatedlg.h"
#include "varnelresources.h"

#include <QStringList>

UpdateDlg::UpdateDlg(QString changeLog, bool forced, QWidget* parent) : QDialog(parent), ui(new Ui::UpdateDlg)
{
    initVarnelResources();
    ui->setupUi(this);
    auto* mover = new QMoveWindowManager(this, QRect());
    ui->widget_head->installEventFilter(mover);

    setWindowFlags(Qt::FramelessWindowHint);
    // QDialog lets the Enter key press an auto-default button; without this, Enter could minimise
    // or close the dialog.
    for (QPushButton* b : {ui->pushButton, ui->pushButton_2}) {
        b->setDefault(false);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(ui->pushButton, &QPushButton::clicked, this, &UpdateDlg::hideMe);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &UpdateDlg::closeMe);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &UpdateDlg::jumpMe);
    connect(ui->pushButton_4, &QPushButton::clicked, this, &UpdateDlg::cancleMe);
    connect(ui->pushButton_5, &QPushButton::clicked, this, &UpdateDlg::updateMe);

    ui->label->setText(changeLogText(changeLog));
    ui->label_version->hide();
    if (forced)
        ui->widget_bottom->hide();
}

UpdateDlg::~UpdateDlg()
{
    delete ui;
}

QString UpdateDlg::changeLogText(const QString& changeLog)
{
    const QString crlf = QStringLiteral("\r\n");
    // The log "a\r\nb" gives the three parts "更新内容：", "a" and "b", and each gets two line ends,
    // the second making the empty line. A lone "\n" does not split.
    QStringList parts = QStringLiteral("更新内容：\r\n%1").arg(changeLog).split(crlf, Qt::KeepEmptyParts);
    for (QString& part : parts)
        part += crlf + crlf;
    return parts.join(QString());
}

QString UpdateDlg::offeredVersionText(const QString& version)
{
    return QStringLiteral("发现新版本：%1").arg(version);
}

void UpdateDlg::setOfferedVersion(const QString& version)
{
    ui->label_version->setText(offeredVersionText(version));
    ui->label_version->setVisible(!version.isEmpty());
}

void UpdateDlg::hideMe()
{
    showMinimized();
}

void UpdateDlg::closeMe()
{
    // Closing a visible QDialog rejects it, so exec() gives Later, as cancleMe does.
    close();
}

void UpdateDlg::jumpMe()
{
    done(SkipVersion);
}

void UpdateDlg::cancleMe()
{
    reject();
}

void UpdateDlg::updateMe()
{
    accept();
}
