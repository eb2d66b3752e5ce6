/*
 * Builds the two faces of the wizard's first step: a page with only a notice, and a page that
 * shows the loaded images as thumbnails under a hint strip. The thumbnails sit outside the Qt
 * layout: addPage collects them, layoutPages then sizes, places and shows them, and refreshPages
 * loads their pictures. The list of thumbnails and the list of paths run in parallel by index, and
 * removePage rebuilds the first from the second before it tells the rest of the wizard.
 */
#include "imglistpage.h"

#include "qmessagedialog.h"
#include "schemamodel.h"
#include "showdatikapage.h"
#include "templateresources.h"
#include "writelog.h"

#include "platform/system.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const char* const kHint =
    "操作提示：请按页面顺序上传答题卡模板图片，完成后点击保存跳到下一页；若模板包含多张图片，请注意不要漏传。";
const char* const kHintBack = "background-color: rgb(240, 244, 250);";
const char* const kHintIcon = "background-color: rgb(240, 244, 250);\ncolor: rgb(51, 51, 51);\nimage: "
                              "url(:/Varnel/Resources/提示.svg);";
constexpr int kPerRow = 4;

QFont yahei(int points)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(points);
    return font;
}

QLabel* hintPart(QWidget* parent, const char* name, const char* style)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QString::fromUtf8(style));
    return l;
}

}  // namespace

FirstPage::FirstPage(QWidget* parent) : QWidget(parent)
{
    initTemplateResources();
    setObjectName(QStringLiteral("FirstPage"));
    resize(879, 460);
    setWindowTitle(QStringLiteral("FirstPage"));
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout();
    head->setObjectName(QStringLiteral("horizontalLayout"));
    head->setSpacing(0);
    head->setContentsMargins(0, 0, 0, 0);
    QLabel* l3 = hintPart(this, "label_3", kHintBack);
    l3->setMinimumSize(21, 60);
    QLabel* l = hintPart(this, "label",
                         "background-color: rgb(240, 244, 250);\nimage: "
                         "url(:/Varnel/Resources/提示.svg);\ncolor: rgb(51, 51, 51);");
    l->setFixedSize(14, 60);
    l->setFont(yahei(12));
    QLabel* l5 = hintPart(this, "label_5", kHintBack);
    l5->setMinimumWidth(10);
    QLabel* l4 = hintPart(this, "label_4", "background-color: rgb(240, 244, 250);\ncolor: rgb(51, 51, 51);");
    l4->setFont(yahei(12));
    l4->setText(QString::fromUtf8(kHint));
    head->addWidget(l3, 10);
    head->addWidget(l, 7);
    head->addWidget(l5, 6);
    head->addWidget(l4, 433);
    outer->addLayout(head);

    // An expanding spacer on each side keeps the notice between them as the window grows, both
    // down the page and across the row.
    auto* body = new QVBoxLayout();
    body->setSpacing(0);
    body->addItem(new QSpacerItem(20, 158, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* notice = new QLabel(QStringLiteral("未上传答题卡模板图片"), this);
    notice->setObjectName(QStringLiteral("label_2"));
    notice->setMinimumSize(200, 28);
    notice->setFont(yahei(14));
    row->addWidget(notice);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    body->addLayout(row);
    body->addItem(new QSpacerItem(20, 208, QSizePolicy::Minimum, QSizePolicy::Expanding));
    outer->addLayout(body);
}

// The program folder arrives as bytes in the local encoding, so it is decoded that way; a folder
// name with non-ASCII characters would be garbled otherwise.
QString ImgListPage::originalFolder()
{
    return QString::fromLocal8Bit(platform::programFolder().c_str()) + QStringLiteral("/muban");
}

ImgListPage::ImgListPage(QWidget* parent) : QWidget(parent)
{
    initTemplateResources();
    setObjectName(QStringLiteral("ImgListPage"));
    resize(1028, 300);
    setWindowTitle(QStringLiteral("ImgListPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout();
    head->setObjectName(QStringLiteral("horizontalLayout"));
    head->setSpacing(0);
    head->setContentsMargins(0, 0, 0, 0);
    QLabel* l2 = hintPart(this, "label_2", kHintBack);
    l2->setFixedWidth(21);
    l2->setMinimumHeight(60);
    headLabel = hintPart(this, "label", kHintIcon);
    headLabel->setText(QStringLiteral("<html><head/><body><p><br/></p></body></html>"));
    QFont agency(QStringLiteral("Agency FB"));
    agency.setPointSize(16);
    headLabel->setFont(agency);
    headLabel->setFixedWidth(14);
    headLabel->setMinimumHeight(60);
    QLabel* l3 = hintPart(this, "label_3", kHintBack);
    l3->setMinimumSize(10, 60);
    QLabel* l4 = hintPart(this, "label_4", "background-color: rgb(240, 244, 250);\ncolor: rgb(51, 51, 51);");
    l4->setFont(yahei(12));
    l4->setText(QString::fromUtf8(kHint));
    head->addWidget(l2);
    head->addWidget(headLabel);
    head->addWidget(l3);
    head->addWidget(l4, 1);
    outer->addLayout(head);
    // Takes up the free height so that the hint strip stays at the top. The thumbnails are moved
    // by hand into this area.
    outer->addItem(new QSpacerItem(20, 235, QSizePolicy::Minimum, QSizePolicy::Expanding));

    const QString folder = originalFolder();
    // Emptying comes before mkpath, so the folder exists and starts without copies of an earlier
    // run. Copies must therefore be written only after this page is built. mkpath also succeeds
    // when the folder is already there.
    SchemaModel::removeFolder(folder);
    if (!QDir().mkpath(folder))
        writeLog("muban creat fail");
}

// Only appends: the thumbnail has no place and no picture until layoutPages and refreshPages run.
// A null page is ignored.
void ImgListPage::addPage(ShowDatikaPage* page)
{
    if (page)
        thumbnails.append(page);
}

// Sizes are measured once, at the first call that finds a thumbnail; with an empty list the loop
// does not run and the measuring waits for a later call.
void ImgListPage::layoutPages()
{
    for (int i = 0; i < thumbnails.size(); ++i) {
        ShowDatikaPage* t = thumbnails[i];
        if (!sized) {
            pageW = width();
            pageH = height();
        }
        // A share of the page size kept from the first layout. At 1028 by 300 this asks for 243 by
        // 105, the fractions being cut off.
        t->resize(int(pageW * 0.237), int(pageH * 0.352));
        if (!sized) {
            // Read back after the resize, so the spacing follows the size the widget really took,
            // which its own size limits may have changed.
            thumbW = thumbnails[0]->frameGeometry().width();
            thumbH = thumbnails[0]->frameGeometry().height();
            headH = headLabel->frameGeometry().height();
            sized = true;
        }
        // Rows of four, each row starting where the one above ends; a
        // template of more than eight pages (a stored one) takes more rows.
        const int rowNo = i / kPerRow;
        // With a thumbnail width of 243, index 5 falls in row 1, column 1: x is 20 + 263 = 283,
        // and y is the strip's height plus one thumbnail height plus 5.
        t->move(20 + (i % kPerRow) * (thumbW + 20), headH + rowNo * thumbH + 5);
        t->show();
    }
}

void ImgListPage::refreshPages()
{
    for (ShowDatikaPage* t : thumbnails)
        t->showImg();
}

void ImgListPage::resetView()
{
    for (ShowDatikaPage* t : thumbnails)
        t->clearImg();
}

// The index is zero-based, while the thumbnails are numbered from 1. Any answer other than 2
// leaves everything as it was. Thumbnail pointers fetched earlier through getThumbnails must not
// be kept across this call, since all widgets are replaced.
void ImgListPage::removePage(int a)
{
    if (QMessageDialog::information(this, QStringLiteral("Kitra"),
                                    QStringLiteral("删除模板图片后，将清空相应的模板数据,确认要删除吗?"), 3,
                                    QMap<int, QString>()) != 2)
        return;
    if (a < 0 || a >= thumbnails.size())
        return;
    // The path list is set separately through setImgList and may be shorter than the thumbnail
    // list, hence its own bound.
    if (a < imgPaths.size())
        imgPaths.removeAt(a);
    // The thumbnail that asked is still inside its own slot: every old one
    // goes once control is back in the event loop.
    for (ShowDatikaPage* t : thumbnails) {
        t->hide();
        t->deleteLater();
    }
    thumbnails.clear();
    // Rebuilding from the remaining paths closes the gap in the numbers: after index 1 of three
    // pages goes, the old third page becomes number 2.
    for (int j = 0; j < imgPaths.size(); ++j)
        thumbnails.append(new ShowDatikaPage(j + 1, imgPaths[j], this));
    // Emitted once both lists are already reduced, so a directly connected slot that calls
    // getImgList sees the pages that remain.
    emit delPage(a);
    layoutPages();
    refreshPages();
}
