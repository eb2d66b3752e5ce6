/*
 * Shows the template's page images over a view with a thumbnail list and lets the user turn each
 * page until it is level. Every page has an original image, a working copy and a total turn in
 * degrees, kept in three lists that share one index. A turn is always made afresh from the
 * original with the new total, so repeated small turns do not wear the picture down. After a
 * successful turn or restore the view and thumbnail are reloaded and imgChange tells the
 * listeners. Call setImgList before initPageList, which fills the thumbnails from the stored
 * paths.
 */
#include "adjustpage.h"

#include "cvmatqimage.h"
#include "imagefile.h"
#include "imgrotateview.h"
#include "melvar_api.h"
#include "qmessagedialog.h"
#include "schemamodel.h"
#include "steppagelist.h"
#include "templateresources.h"
#include "writelog.h"

#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Stored as UTF-8 bytes, so it has to be read with fromUtf8 when the label is made.
const char* const kHint =
    "操作提示：请对照网格调整图片，完成后点击保存将跳到下一页；若模板包含多张图片，请注意每页都需要进行水平矫正";

QFont hintFont()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(12);
    return font;
}

QPushButton* toolButton(QWidget* parent, const char* name, const char* picture, const char* hover, const char* tip)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(24, 22);
    b->setFlat(true);
    b->setToolTip(QString::fromUtf8(tip));
    // Both picture names go in through a single arg call, so a percent sign in the first could not
    // be taken for the second placeholder.
    b->setStyleSheet(QStringLiteral("QPushButton{background-image: url(:/Varnel/Resources/%1);background-repeat: "
                                    "no-repeat;border:none;}QPushButton:hover{background-image: "
                                    "url(:/Varnel/Resources/%2);}")
                         .arg(QString::fromUtf8(picture), QString::fromUtf8(hover)));
    return b;
}

// Brings an angle into 0 to 359. The remainder of a negative number is negative in C++, hence the
// 360 added: -1 gives 359, -450 gives -90 and then 270, and 450 gives 90.
int normalised(int degrees)
{
    return ((degrees % 360) + 360) % 360;
}

}  // namespace

QString AdjustPage::levelledFolder()
{
    // The program folder arrives in the system's local 8-bit encoding, not UTF-8.
    return QString::fromLocal8Bit(platform::programFolder().c_str()) + QStringLiteral("/mubanAfterXuanzhuan");
}

AdjustPage::AdjustPage(QWidget* parent) : QWidget(parent)
{
    initTemplateResources();
    // Has to come before the validator and the connections, which use the widgets it creates.
    buildForm();
    // turnBy reaches the imaging call only through this member, so another function with the same
    // parameters can take its place. A result of 0 means success.
    rotator = [](const std::string& src, const std::string& dst, bool autoDetect, float angle) {
        return api_img_rotate(src, dst, autoDetect, angle);
    };
    // Negative angles turn anticlockwise, as the 1- and 90-degree buttons do.
    lineEdit_xuanzhuanjiaodu_2->setValidator(new QIntValidator(-360, 360, this));

    const QString folder = levelledFolder();
    writeLog(folder.toLocal8Bit().toStdString());
    // The old folder goes before a new one is made, so working copies do not outlive the next
    // AdjustPage. If the folder cannot be made, that is logged and the page still opens.
    SchemaModel::removeFolder(folder);
    if (!QDir().mkpath(folder))
        writeLog("mubanAfterXuanzhuan creat fail");

    // This signal also comes when code changes the row, which is how initPageList gets the first
    // page shown.
    connect(listWidget, &QListWidget::currentRowChanged, this, &AdjustPage::listViewChange);
    connect(pushButton_leftRotate1, &QPushButton::clicked, this, &AdjustPage::leftRotate1);
    connect(pushButton_rightRotate1, &QPushButton::clicked, this, &AdjustPage::rightRotate1);
    connect(pushButton_leftRotate90, &QPushButton::clicked, this, &AdjustPage::leftRotate90);
    connect(pushButton_rightRotate90, &QPushButton::clicked, this, &AdjustPage::rightRotate90);
    connect(lineEdit_xuanzhuanjiaodu_2, &QLineEdit::returnPressed, this, &AdjustPage::savestabuyEditinfo);
    connect(pushButton_original2, &QPushButton::clicked, this, &AdjustPage::original2);
    // The zoom and original-size buttons go straight to the view; they touch neither the image
    // files nor the stored turns.
    connect(pushButton_zoomIn, &QPushButton::clicked, view, &ImgRotateView::zommInImg);
    connect(pushButton_zoomOut, &QPushButton::clicked, view, &ImgRotateView::zommOutImg);
    connect(pushButton_original1, &QPushButton::clicked, view, &ImgRotateView::originalImg);
}

// Builds the form by hand: a head bar with hint, angle field and buttons, and below it the image
// view beside the thumbnails. The widgets get a parent, so Qt deletes them with the page.
void AdjustPage::buildForm()
{
    setObjectName(QStringLiteral("AdjustPage"));
    resize(1189, 658);
    setWindowTitle(QStringLiteral("AdjustPage"));
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("widget_head"));
    head->setMinimumHeight(60);
    head->setStyleSheet(QStringLiteral("background-color: rgb(240, 244, 250);"));
    auto* row = new QHBoxLayout(head);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    label_2 = new QLabel(head);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setMinimumSize(21, 60);
    label_3 = new QLabel(head);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setFixedSize(14, 60);
    label_3->setStyleSheet(QStringLiteral(
        "background-color: rgb(240, 244, 250);\nimage: url(:/Varnel/Resources/提示.svg);\ncolor: rgb(51, 51, 51);"));
    label_5 = new QLabel(head);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setMinimumSize(10, 60);
    label_6 = new QLabel(QString::fromUtf8(kHint), head);
    label_6->setObjectName(QStringLiteral("label_6"));
    label_6->setFont(hintFont());
    label_6->setStyleSheet(QStringLiteral("color: rgb(51, 51, 51);"));
    label_4 = new QLabel(QStringLiteral("旋转"), head);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setFont(hintFont());
    lineEdit_xuanzhuanjiaodu_2 = new QLineEdit(head);
    lineEdit_xuanzhuanjiaodu_2->setObjectName(QStringLiteral("lineEdit_xuanzhuanjiaodu_2"));
    lineEdit_xuanzhuanjiaodu_2->setMinimumSize(0, 28);
    lineEdit_xuanzhuanjiaodu_2->setMaximumSize(60, 28);
    lineEdit_xuanzhuanjiaodu_2->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    label = new QLabel(QStringLiteral("°"), head);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumSize(5, 34);
    label->setMaximumHeight(34);
    pushButton_leftRotate1 =
        toolButton(head, "pushButton_leftRotate1", "逆时针1度.svg", "逆时针1度选中.svg", "逆时针旋转1°");
    pushButton_rightRotate1 =
        toolButton(head, "pushButton_rightRotate1", "顺时针1度.svg", "顺时针1度选中.svg", "顺时针旋转1°");
    pushButton_leftRotate90 =
        toolButton(head, "pushButton_leftRotate90", "逆时针90度.svg", "逆时针90度 选中.svg", "逆时针旋转90°");
    pushButton_rightRotate90 =
        toolButton(head, "pushButton_rightRotate90", "顺时针90度.svg", "顺时针90度 蓝色.svg", "顺时针旋转90°");
    pushButton_zoomIn = toolButton(head, "pushButton_zoomIn", "放大.svg", "放大蓝色.svg", "放大");
    pushButton_zoomOut = toolButton(head, "pushButton_zoomOut", "缩小.svg", "缩小 蓝色.svg", "缩小");
    pushButton_original1 = toolButton(head, "pushButton_original1", "还原.svg", "还原 蓝色.svg", "原始大小");
    pushButton_original2 = toolButton(head, "pushButton_original2", "初始.svg", "初始选中.svg", "恢复初始状态");

    row->addWidget(label_2);
    row->addWidget(label_3);
    row->addWidget(label_5);
    row->addWidget(label_6);
    // The expanding spacer takes the spare width and pushes the angle field and the buttons to the
    // right edge.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(label_4);
    row->addItem(new QSpacerItem(6, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    row->addWidget(lineEdit_xuanzhuanjiaodu_2);
    row->addWidget(label);
    row->addItem(new QSpacerItem(12, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    // The order in this list is the order on screen, each button followed by a fixed gap.
    for (QPushButton* b :
         {pushButton_leftRotate1, pushButton_rightRotate1, pushButton_leftRotate90, pushButton_rightRotate90,
          pushButton_zoomIn, pushButton_zoomOut, pushButton_original1, pushButton_original2}) {
        row->addWidget(b);
        row->addItem(new QSpacerItem(14, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    }
    row->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    verticalLayout->addWidget(head);

    auto* body = new QHBoxLayout();
    body->setObjectName(QStringLiteral("horizontalLayout_2"));
    view = new ImgRotateView(this);
    view->setObjectName(QStringLiteral("widget"));
    view->setStyleSheet(QString());
    listWidget = new QListWidget(this);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listWidget->setTextElideMode(Qt::ElideMiddle);
    listWidget->setFlow(QListView::TopToBottom);
    listWidget->setViewMode(QListView::IconMode);
    // The stretch factors share the width 5 to 1 between the view and the thumbnails.
    body->addWidget(view, 5);
    body->addWidget(listWidget, 1);
    verticalLayout->addLayout(body);
}

// The two path lists must run in the same order, as they are paired by index. Resizing keeps the
// turns of the pages already there and starts new ones at 0: {90, 0} with a third page becomes
// {90, 0, 0}. The thumbnails do not change until initPageList runs.
void AdjustPage::setImgList(const QStringList& originals, const QStringList& levelled)
{
    originalPaths = originals;
    levelledPaths = levelled;
    turns.resize(size_t(levelledPaths.size()), 0);
}

int AdjustPage::turnOf(int i) const
{
    // An index outside the list counts as not turned.
    return i >= 0 && size_t(i) < turns.size() ? turns[size_t(i)] : 0;
}

void AdjustPage::initPageList()
{
    // Signals are held back while the list is emptied, so that clearing it does not run
    // listViewChange.
    listWidget->blockSignals(true);
    listWidget->clear();
    listWidget->blockSignals(false);
    listWidget->setViewMode(QListView::IconMode);
    // The icon size follows the list's present size, so the list should already be laid out: 200
    // by 800 pixels gives icons of 160 by 155.
    const int w = listWidget->width();
    const int h = listWidget->height();
    const QSize icon(int(w * 0.8), int(h * 0.194));
    listWidget->setIconSize(icon);
    listWidget->setSpacing(int(w * 0.09));
    listWidget->setResizeMode(QListView::Adjust);
    for (const QString& path : levelledPaths) {
        auto* item = new QListWidgetItem;
        item->setIcon(QIcon(thumbnailOf(path, icon)));
        item->setSizeHint(icon);
        item->setTextAlignment(Qt::AlignLeft);
        listWidget->addItem(item);
    }
    if (listWidget->count() > 0) {
        // Setting the row that is already current sends no signal, so in that case the page is
        // shown by a direct call.
        if (listWidget->currentRow() == 0)
            listViewChange(0);
        else
            listWidget->setCurrentRow(0);
    }
}

// Only the picture goes; the paths, turns and current index stay.
void AdjustPage::resetView()
{
    view->label()->clear();
}

void AdjustPage::listViewChange(int i)
{
    // The list reports row -1 when it has no current item.
    if (i < 0 || i >= levelledPaths.size())
        return;
    writeLog("listViewChange1");
    GirdLabel* shown = view->label();
    shown->setImgPath(levelledPaths[i]);
    cv::Mat image = viewer::readColour(levelledPaths[i]);
    const QPixmap pixmap = cvMatToQPixmap(image);
    // An image that cannot be read leaves the picture shown before and currentIndex as they were.
    if (pixmap.isNull())
        return;
    shown->setPixmap(pixmap);
    image.release();
    // The label takes the picture's full size before the scroll bars are updated, and they are set
    // to 0 last, so each page opens at its top-left corner.
    shown->resize(pixmap.size());
    shown->move(0, 0);
    shown->show();
    shown->lower();
    shown->repaint();
    currentIndex = i;
    view->updateScrollBars();
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    writeLog("listViewChange2");
}

// Adds to the page's total turn and writes the working copy again from the original. A page at 350
// turned by 20 is made with an angle of 10, not by turning the 350-degree picture once more.
void AdjustPage::turnBy(int degrees)
{
    const int r = listWidget->currentRow();
    // The row must exist in all three lists, since each is indexed with it below.
    if (r < 0 || r >= levelledPaths.size() || r >= originalPaths.size() || size_t(r) >= turns.size())
        return;
    const int turn = normalised(turns[size_t(r)] + degrees);
    const unsigned char result = rotator(originalPaths[r].toLocal8Bit().toStdString(),
                                         levelledPaths[r].toLocal8Bit().toStdString(), false, float(turn));
    if (result != 0) {
        // The working copy was not rewritten: the page keeps its turn and the
        // template keeps its image.
        writeLog("api_img_rotate failed: " + std::to_string(int(result)));
        QMessageDialog::information(this, QStringLiteral("提示"), QStringLiteral("图片旋转失败，请重新上传答题卡图片"),
                                    2, QMap<int, QString>());
        listViewChange(r);
        return;
    }
    // Stored only after the file was written, and before the signal, so a listener that asks
    // turnOf gets the angle of the new image.
    turns[size_t(r)] = turn;
    listViewChange(r);
    refreshThumbnail(r);
    emit imgChange(r, levelledPaths[r]);
}

void AdjustPage::refreshThumbnail(int r)
{
    // item() gives null for a row that does not exist, and then nothing happens.
    if (QListWidgetItem* item = listWidget->item(r))
        item->setIcon(QIcon(thumbnailOf(levelledPaths[r], listWidget->iconSize())));
}

void AdjustPage::leftRotate1()
{
    // The steps add up with earlier turns: from 0, one degree to the left is stored as 359.
    turnBy(-1);
}

void AdjustPage::rightRotate1()
{
    turnBy(1);
}

void AdjustPage::leftRotate90()
{
    turnBy(-90);
}

void AdjustPage::rightRotate90()
{
    turnBy(90);
}

// The typed angle is added to the present turn, so entering 30 twice gives 60. The validator keeps
// Return from getting here with text outside its range, and the ok flag covers text that is no
// number.
void AdjustPage::savestabuyEditinfo()
{
    bool ok = false;
    const int degrees = lineEdit_xuanzhuanjiaodu_2->text().toInt(&ok, 10);
    if (ok)
        turnBy(degrees);
}

void AdjustPage::original2()
{
    // Only the answer 2 from the dialog goes on; any other leaves the page alone.
    if (QMessageDialog::information(this, QStringLiteral("Kitra"),
                                    QStringLiteral("恢复初始状态后,将还原当前所有设置操作,是否确定恢复?"), 3,
                                    QMap<int, QString>()) != 2)
        return;
    const int r = listWidget->currentRow();
    if (r < 0 || r >= levelledPaths.size() || r >= originalPaths.size() || size_t(r) >= turns.size())
        return;
    // The untouched copy goes to a file beside the working copy first, so
    // that a failed copy leaves the working copy as it was.
    const QString target = levelledPaths[r];
    const QString fresh = target + QStringLiteral(".restore");
    // QFile::copy does not overwrite, so a file left from an earlier attempt has to go first.
    // QFile::rename does not overwrite either, which is why the next step removes the target
    // before renaming.
    QFile::remove(fresh);
    const bool copied = QFile::copy(originalPaths[r], fresh);
    const bool replaced = copied && (!QFile::exists(target) || QFile::remove(target)) && QFile::rename(fresh, target);
    if (!replaced) {
        QFile::remove(fresh);
        writeLog("original2: restore failed");
        QMessageDialog::information(this, QStringLiteral("提示"), QStringLiteral("恢复初始状态失败"), 2,
                                    QMap<int, QString>());
        listViewChange(r);
        return;
    }
    // The working copy now equals the original, so the total turn starts again at 0 and the next
    // turn counts from there.
    turns[size_t(r)] = 0;
    listViewChange(r);
    refreshThumbnail(r);
    emit imgChange(r, target);
}

// Takes the page out of all three lists at the same index, so that the pages behind it stay paired
// with their paths and turns. The image files themselves are not deleted.
void AdjustPage::delPage(int n)
{
    if (n < 0)
        return;
    if (n < levelledPaths.size())
        levelledPaths.removeAt(n);
    if (n < originalPaths.size())
        originalPaths.removeAt(n);
    if (size_t(n) < turns.size())
        turns.erase(turns.begin() + n);
    // takeItem hands the item over to the caller, who must delete it; for a missing row it gives
    // null, which delete accepts.
    delete listWidget->takeItem(n);
}
