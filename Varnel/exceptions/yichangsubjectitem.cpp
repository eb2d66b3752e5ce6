/*
 * Shows one group's count and connects its buttons to three actions: opening the group through a
 * signal to the host, starting an upload in the library, and exporting images to an archive.
 * Upload progress comes back through host signals that carry a subject, and followsUpload lets
 * only the rows concerned react. Without a host the row still displays its count, but its buttons
 * have no effect.
 */
#include "yichangsubjectitem.h"
#include "ui_yichangsubjectitem.h"

#include "exceptiongroups.h"
#include "exceptionresources.h"
#include "exceptiontext.h"
#include "qmessagedialog.h"
#include "scanlogic.h"
#include "scanpagehost.h"

#include <QFileDialog>
#include <QMovie>

namespace {

bool hasUploadButton(int group)
{
    const ExceptionGroup* g = exceptionGroup(group);
    return g && g->uploads;
}

}  // namespace

std::function<QString(QWidget*, const QString&)> yichangSubjectItem::saveFileChooser = [](QWidget* parent,
                                                                                          const QString& proposed) {
    return QFileDialog::getSaveFileName(parent, QString::fromUtf8("导出异常文件"), proposed,
                                        QString::fromUtf8("异常答题卡(*.zip)"));
};

yichangSubjectItem::yichangSubjectItem(int group, int count, int groups, int subject, QString title,
                                       QString subjectName, ScanPageHost* host, QWidget* parent)
    : QWidget(parent), ui(new Ui::yichangSubjectItem), host_(host), group_(group), count_(count), groups_(groups),
      subject_(subject), title_(std::move(title)), subjectName_(std::move(subjectName))
{
    initExceptionResources();
    ui->setupUi(this);
    // An empty group has nothing to open or export. The upload button is left alone, since an
    // upload is started for the subject and not for this group.
    if (count_ <= 0) {
        ui->pushButton->setEnabled(false);
        ui->pushButton_download->setEnabled(false);
    } else {
        ui->pushButton_download->setEnabled(true);
    }
    ui->label_text->setText(title_);
    ui->label_text_num->setText(QString::fromUtf8("数量:%1份").arg(count_));

    movie_ = new QMovie(QStringLiteral(":/Varnel/Resources/uploading.gif"), QByteArray(), this);
    ui->label_2->setMovie(movie_);
    ui->label_2->hide();
    // The animation runs from the start while its label is hidden, so an upload only has to show
    // the label.
    movie_->start();
    ui->label->hide();

    if (const ExceptionGroup* g = exceptionGroup(group_))
        ui->label_img->setStyleSheet(QStringLiteral("image: url(%1);").arg(QString::fromUtf8(g->icon)));
    ui->pushButton_2->setVisible(hasUploadButton(group_));
    // Replaces the plain count set above: 2 groups with 5 papers read "数量:2组5份".
    if (group_ == 4)
        ui->label_text_num->setText(QString::fromUtf8("数量:%1组%2份").arg(groups_).arg(count_));

    connect(ui->pushButton, &QPushButton::clicked, this, &yichangSubjectItem::lookAndHandleYichang);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &yichangSubjectItem::uploadYichang);
    connect(ui->pushButton_download, &QPushButton::clicked, this, &yichangSubjectItem::uploadYichangToLocal);
    if (host_) {
        // Queued: the window rebuilds the card (deleting this row) when it
        // switches pages, which must not happen inside this row's own click.
        connect(this, &yichangSubjectItem::lookYichang, host_, &ScanPageHost::switchToyichangDetailPage,
                Qt::QueuedConnection);
        // These signals reach the rows of every group, so the slots filter by subject and group.
        // Qt drops the connections when a row is deleted.
        connect(host_, &ScanPageHost::updateYichangUploadNum, this, &yichangSubjectItem::updateYichangUploadNum);
        connect(host_, &ScanPageHost::updateYichangUploadOver, this, &yichangSubjectItem::updateYichangUploadOver);
    }
}

yichangSubjectItem::~yichangSubjectItem()
{
    delete ui;
}

int yichangSubjectItem::exportMaskOfGroup(int group)
{
    const ExceptionGroup* g = exceptionGroup(group);
    // An unknown group falls back to the mask of group 0.
    return (g ? *g : kExceptionGroups[0]).storedKinds;
}

void yichangSubjectItem::lookAndHandleYichang()
{
    emit lookYichang(subject_, group_);
}

void yichangSubjectItem::uploadYichang()
{
    if (!host_ || !host_->scanLogic())
        return;
    // Only 0 means that an upload has started; the counter and animation appear in that case
    // alone. -3 means there is nothing ready to upload, -2 that an upload is already running, and
    // other values are reported as a failed start.
    const int result = host_->scanLogic()->StartUpLoadPaper(host_->hwnd(), subject_);
    const QString caption = QString::fromUtf8("提示");
    if (result == -3) {
        QMessageDialog::information(caption, QString::fromUtf8("未检测到已完成分组的异常数据，请确认！"),
                                    QMessageDialog::Ok);
    } else if (result == -2) {
        QMessageDialog::information(caption, QString::fromUtf8("正在上传中"), QMessageDialog::Ok);
    } else if (result == 0) {
        ui->label->setText(QString::fromUtf8("已上传:0份"));
        ui->label->show();
        ui->label_2->show();
    } else {
        QMessageDialog::information(caption, QString::fromUtf8("上传未能启动，请稍后重试！"), QMessageDialog::Ok);
    }
}

// Rows of groups without an upload button ignore the progress signals, as do rows of another
// subject.
bool yichangSubjectItem::followsUpload(int subject) const
{
    return subject == subject_ && hasUploadButton(group_);
}

void yichangSubjectItem::updateYichangUploadNum(int subject, int uploaded)
{
    if (!followsUpload(subject))
        return;
    ui->label->setText(QString::fromUtf8("已上传:%1份").arg(uploaded));
}

void yichangSubjectItem::updateYichangUploadOver(int subject)
{
    if (!followsUpload(subject))
        return;
    // One release of the library's running mark per run: the group-0 row,
    // which every card has, gives it.
    if (group_ == 0 && host_ && host_->scanLogic())
        host_->scanLogic()->StopUpLoadPaper();
    // Only the animation goes; the label keeps the last number reported.
    ui->label_2->hide();
}

QString yichangSubjectItem::archiveName(const QString& subjectName, const QString& title)
{
    // Separators are replaced before the double dots, and each match becomes one underscore:
    // "../x" turns into ".._x" and then "__x". The title is used as it stands.
    QString subject = subjectName;
    subject.replace(QLatin1Char('/'), QLatin1Char('_'));
    subject.replace(QLatin1Char('\\'), QLatin1Char('_'));
    subject.replace(QStringLiteral(".."), QStringLiteral("_"));
    return QString::fromUtf8("异常答题卡_%1_%2").arg(subject, title);
}

void yichangSubjectItem::uploadYichangToLocal()
{
    if (!host_ || !host_->scanLogic())
        return;
    std::vector<std::string> images;
    host_->scanLogic()->GetImgesByException(subject_, exportMaskOfGroup(group_), images);
    // The same name serves as the proposed file name and as the folder inside the archive.
    const QString name = archiveName(subjectName_, title_);
    // An unset chooser gives an empty target, which is treated like a cancelled dialog: nothing is
    // written and no message appears.
    QString target = saveFileChooser ? saveFileChooser(this, name) : QString();
    if (target.isEmpty())
        return;
    // The check ignores case, so "a.ZIP" is kept and "a" becomes "a.zip".
    if (!target.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        target += QStringLiteral(".zip");
    int exported = 0;
    const QString problems = exportImages(images, target, name, &exported);
    // The teacher learns where the archive went, or why it did not.
    QMessageDialog::information(
        this, QString::fromUtf8("提示"),
        problems.isEmpty() ? QString::fromUtf8("导出完成：%1张图片已保存到\n%2").arg(exported).arg(target) : problems,
        QMessageDialog::Ok);
}
