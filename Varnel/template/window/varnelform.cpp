/*
 * Builds the wizard window's widget tree in code: a header with exam labels and step buttons, a
 * stack of eight pages and a bottom bar with two buttons. setupUi creates the objects and stores
 * those the window needs in the form's fields, which are null until it has run. The helpers in the
 * unnamed namespace give labels, lines, gaps and buttons their common look. Texts are set near the
 * end by retranslateUi, and the exam texts among them are placeholders until the window fills in
 * real data. Parents, layouts and the stack take ownership of the widgets, so nothing is deleted
 * here.
 */
#include "varnelform.h"

#include "adjustpage.h"
#include "imglistpage.h"
#include "loadingpage.h"
#include "qminmaxwindowwidget.h"
#include "setkaohaopage.h"
#include "setquekaopage.h"
#include "setsubjectlablepage.h"
#include "settimuareapage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A style sheet without a selector also reaches child widgets, so header parts would otherwise
// paint an inherited background. Alpha 0 lets the bar behind them show through.
const char* const kTransparent = "background-color: rgba(255, 255, 255, 0);";

// A negative weight leaves the font's default untouched. On Qt's 0 to 99 scale, 50 is normal and
// 75 is bold.
QFont yahei(int points, int weight = -1)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(points);
    if (weight >= 0)
        font.setWeight(weight);
    return font;
}

// The background roles are fully transparent in the three colour groups. Active and Inactive share
// the same white text, so the header does not dim when the window loses focus; disabled text turns
// grey.
QPalette headerPalette()
{
    QPalette p;
    const QColor clear(255, 255, 255, 0);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Button, clear);
        p.setColor(g, QPalette::Base, clear);
        p.setColor(g, QPalette::Window, clear);
    }
    p.setColor(QPalette::Active, QPalette::WindowText, QColor(255, 255, 255));
    p.setColor(QPalette::Inactive, QPalette::WindowText, QColor(255, 255, 255));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    return p;
}

QLabel* headerLabel(QWidget* parent, const char* name, const QFont& font, Qt::Alignment align)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumSize(0, 0);
    l->setFont(font);
    l->setPalette(headerPalette());
    l->setStyleSheet(QString::fromLatin1(kTransparent));
    l->setAlignment(align);
    // The width may give way when the bar gets narrow, while the height stays at what the font
    // needs.
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return l;
}

QFrame* headerLine(QWidget* parent, const char* name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setMinimumSize(0, 20);
    // A plain frame is drawn in the foreground colour, which headerPalette makes white; this gives
    // a flat vertical separator 2 pixels wide.
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Plain);
    f->setLineWidth(2);
    f->setPalette(headerPalette());
    f->setStyleSheet(QString::fromLatin1(kTransparent));
    f->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return f;
}

// The width is exact and takes no part in sharing out spare room, unlike stretch().
QSpacerItem* fixedGap(int w)
{
    return new QSpacerItem(w, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

// The 40 is just the preferred width; the Expanding policy makes the item take up spare room in
// its row.
QSpacerItem* stretch()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The size is fixed at the given width by 40 pixels, so a longer caption does not widen the
// button. The look is a complete style sheet, and setting another one later replaces it whole.
QPushButton* stepButton(QWidget* parent, const char* name, int width, const QString& look)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setFixedSize(width, 40);
    b->setFont(yahei(13));
    // Only the step plate pictures are drawn, never the style's bevel.
    b->setFlat(true);
    b->setStyleSheet(look);
    return b;
}

// Look of a step that is not the current one: near-white text over its picture. For
// "no2-white.svg" the sheet holds url(:/Varnel/Resources/no2-white.svg).
QString otherLook(const char* picture)
{
    return QStringLiteral("background-color: rgba(255, 255, 255, 0);\nimage: url(:/Varnel/Resources/%1);\ncolor: "
                          "rgb(250, 250, 250);")
        .arg(QString::fromLatin1(picture));
}

QPushButton* bottomButton(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The radius of 20 below is half of this height of 40, which makes the ends half circles.
    // Change the two together.
    b->setMinimumSize(112, 40);
    b->setFont(yahei(13));
    b->setStyleSheet(
        QStringLiteral("background-color: rgb(85, 170, 255);\ncolor: rgb(255, 255, 255);\nborder-radius:20px;"));
    return b;
}

}  // namespace

namespace Ui {

// Works from the outside in: central widget, header, page stack, bottom bar, then the texts. Call
// it once per window and before touching any field.
void VarnelClass::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("VarnelClass"));
    // The size for the normal state; the wizard window sets itself to maximised right after this
    // setup.
    window->resize(1263, 720);
    window->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    window->setWindowIcon(QIcon(QStringLiteral(":/Varnel/Resources/logo3.png")));
    window->setStyleSheet(QString());

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    centralWidget->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    verticalLayout = new QVBoxLayout(centralWidget);
    // Without spacing and margins the header, the stack and the bottom bar touch one another and
    // reach the window's borders.
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    widget = new QWidget(centralWidget);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    widget->setMinimumHeight(120);
    // Has Qt paint the background given by the style sheet on this plain widget.
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(QStringLiteral(
        "background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:1, stop:0 rgba(10, 10, 10, 255), stop:1 "
        "rgba(220, 220, 220, 255));\nbackground-color: rgb(50, 150, 250);"));
    auto* verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);

    auto* horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(0);
    // The -1 leaves the bottom margin at the layout's default instead of fixing it.
    horizontalLayout_2->setContentsMargins(20, 0, 20, -1);
    const QFont fontA = yahei(14, 75);
    const QFont fontB = yahei(13, 50);
    const QFont fontC = yahei(13);
    label = new QLabel(widget);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedSize(56, 36);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 255);\nimage: url(:/Varnel/Resources/logo.svg);"));
    label_2 = headerLabel(widget, "label_2", fontA, Qt::AlignCenter);
    line = headerLine(widget, "line");
    label_3 = headerLabel(widget, "label_3", fontA, Qt::AlignCenter);
    const Qt::Alignment leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    label_4 = headerLabel(widget, "label_4", fontB, leftMiddle);
    label_5 = headerLabel(widget, "label_5", fontB, leftMiddle);
    label_6 = headerLabel(widget, "label_6", fontB, leftMiddle);
    label_7 = headerLabel(widget, "label_7", fontB, leftMiddle);
    label_8 = headerLabel(widget, "label_8", fontB, leftMiddle);
    // Not made by headerLabel, because its style sheet has to carry the picture and a widget holds
    // one sheet at a time.
    label_9 = new QLabel(widget);
    label_9->setObjectName(QStringLiteral("label_9"));
    label_9->setMinimumSize(42, 42);
    label_9->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label_9->setStyleSheet(QStringLiteral("image: url(:/Varnel/Resources/默认头像-白色.svg);"));
    label_10 = headerLabel(widget, "label_10", fontC, Qt::AlignRight | Qt::AlignVCenter);
    line_2 = headerLine(widget, "line_2");
    widget_sysbutton = new QMinMaxWindowWidget(widget);
    widget_sysbutton->setObjectName(QStringLiteral("widget_sysbutton"));
    widget_sysbutton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    horizontalLayout_2->addWidget(label);
    horizontalLayout_2->addWidget(label_2);
    horizontalLayout_2->addItem(fixedGap(20));
    horizontalLayout_2->addWidget(line);
    horizontalLayout_2->addItem(fixedGap(20));
    horizontalLayout_2->addWidget(label_3);
    // This stretch and the one after label_8 share the spare width, which keeps the exam labels
    // between the title and the user: 300 spare pixels give about 150 on either side.
    horizontalLayout_2->addItem(stretch());
    horizontalLayout_2->addWidget(label_4);
    // Gaps are items of their own and stay when a label is hidden. With label_5 hidden by
    // setExamInfo, label_4 and label_6 stand 50 + 50 = 100 pixels apart.
    horizontalLayout_2->addItem(fixedGap(50));
    horizontalLayout_2->addWidget(label_5);
    horizontalLayout_2->addItem(fixedGap(50));
    horizontalLayout_2->addWidget(label_6);
    horizontalLayout_2->addItem(fixedGap(50));
    horizontalLayout_2->addWidget(label_7);
    horizontalLayout_2->addItem(fixedGap(50));
    horizontalLayout_2->addWidget(label_8);
    horizontalLayout_2->addItem(stretch());
    horizontalLayout_2->addWidget(label_9);
    horizontalLayout_2->addWidget(label_10);
    horizontalLayout_2->addItem(fixedGap(20));
    horizontalLayout_2->addWidget(line_2);
    horizontalLayout_2->addItem(fixedGap(20));
    horizontalLayout_2->addWidget(widget_sysbutton);
    verticalLayout_2->addLayout(horizontalLayout_2);

    auto* horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(6);
    // Equal expanding spacers at both ends centre the step buttons. These take 162 + 4 x 180 + 144
    // = 1026 pixels, and five gaps of 6 bring that to 1056, which fits the normal width of 1263.
    horizontalLayout_3->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Step 1 starts with a look of its own, blue text on a different picture, as it is the step
    // the wizard begins with; the others start with otherLook.
    pushButton_switchShangChuanDaTiKa =
        stepButton(widget, "pushButton_switchShangChuanDaTiKa", 162,
                   QStringLiteral("background-color: rgba(255, 255, 255, 0);\ncolor: rgb(50, 150, 250);\nimage: "
                                  "url(:/Varnel/Resources/jiantou1.svg);"));
    pushButton_2 = stepButton(widget, "pushButton_2", 180, otherLook("no2-white.svg"));
    pushButton_3 = stepButton(widget, "pushButton_3", 180, otherLook("no3-white.svg"));
    pushButton_4 = stepButton(widget, "pushButton_4", 180, otherLook("no4-white.svg"));
    pushButton_5 = stepButton(widget, "pushButton_5", 180, otherLook("no5-white.svg"));
    pushButton_6 = stepButton(widget, "pushButton_6", 144, otherLook("no6-white.png"));
    for (QPushButton* b :
         {pushButton_switchShangChuanDaTiKa, pushButton_2, pushButton_3, pushButton_4, pushButton_5, pushButton_6})
        horizontalLayout_3->addWidget(b);
    horizontalLayout_3->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout_3);
    verticalLayout->addWidget(widget);

    stackedWidget = new QStackedWidget(centralWidget);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setCursor(Qt::ArrowCursor);
    stackedWidget->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    // The pages are created without a parent; addWidget below hands them to the stack, which then
    // owns them.
    page = new FirstPage();
    page->setObjectName(QStringLiteral("page"));
    page->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    imgListPage = new ImgListPage();
    imgListPage->setObjectName(QStringLiteral("imgListPage"));
    adjustPage = new AdjustPage();
    adjustPage->setObjectName(QStringLiteral("adjustPage"));
    // The leading :: is needed inside namespace Ui, where the bare name could find the form class
    // Ui::SetKaohaoPage instead of the page.
    setKaoHaoPage = new ::SetKaohaoPage();
    setKaoHaoPage->setObjectName(QStringLiteral("setKaoHaoPage"));
    SetSubjectLabepage = new ::SetSubjectLablePage();
    SetSubjectLabepage->setObjectName(QStringLiteral("SetSubjectLabepage"));
    setTimuAreaPage = new ::SetTimuAreaPage();
    setTimuAreaPage->setObjectName(QStringLiteral("setTimuAreaPage"));
    page_setQuekao = new ::SetQuekaoPage();
    page_setQuekao->setObjectName(QStringLiteral("page_setQuekao"));
    page_loading = new ::loadingPage();
    page_loading->setObjectName(QStringLiteral("page_loading"));
    // This order must match the enum Varnel::Page, because the window switches pages by index:
    // page is 0 (FirstPageIndex), setTimuAreaPage 5 (TimuArea), page_loading 7 (Loading). The list
    // type is spelled out because the pointers have different classes and no common type could be
    // deduced.
    for (QWidget* p : std::initializer_list<QWidget*>{page, imgListPage, adjustPage, setKaoHaoPage, SetSubjectLabepage,
                                                      setTimuAreaPage, page_setQuekao, page_loading})
        stackedWidget->addWidget(p);
    verticalLayout->addWidget(stackedWidget);

    frame = new QFrame(centralWidget);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    frame->setMinimumHeight(60);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Raised);
    auto* horizontalLayout = new QHBoxLayout(frame);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);
    // With a spacer at either end the buttons stay centred, also when the window hides
    // pushButton_save and one is left.
    horizontalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_shangchuandatika = bottomButton(frame, "pushButton_shangchuandatika");
    pushButton_save = bottomButton(frame, "pushButton_save");
    horizontalLayout->addWidget(pushButton_shangchuandatika);
    horizontalLayout->addWidget(pushButton_save);
    horizontalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(frame);

    window->setCentralWidget(centralWidget);
    retranslateUi(window);
    pushButton_switchShangChuanDaTiKa->setDefault(false);
    // Index 4 does not last: the window's constructor moves on to the loading page through
    // showLoading.
    stackedWidget->setCurrentIndex(4);
}

// Calling this again puts the placeholders back into the header labels, so setExamInfo would have
// to follow to restore the real exam data.
void VarnelClass::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(QStringLiteral("Varnel"));
    label->setText(QString());
    label_2->setText(QStringLiteral("KitraV1.0"));
    label_3->setText(QStringLiteral("模板设置"));
    label_4->setText(QStringLiteral("考试名称：11111111111"));
    label_5->setText(QStringLiteral("考试ID：11111"));
    label_6->setText(QStringLiteral("科目：语文"));
    label_7->setText(QStringLiteral("科目ID：111"));
    label_8->setText(QStringLiteral("当前模板：11"));
    label_9->setText(QString());
    label_10->setText(QStringLiteral("姓名"));
    // The leading spaces in the step captions are deliberate layout: button text is centred, so
    // they push the words to the right over the picture.
    pushButton_switchShangChuanDaTiKa->setText(QStringLiteral("    上传答题卡"));
    pushButton_2->setText(QStringLiteral("      图片水平矫正"));
    pushButton_3->setText(QStringLiteral("  设置考区号"));
    pushButton_4->setText(QStringLiteral("    设置学科标识"));
    pushButton_5->setText(QStringLiteral("     设置题目区域"));
    pushButton_6->setText(QStringLiteral("    其他设置"));
    pushButton_shangchuandatika->setText(QStringLiteral("上传答题卡"));
    pushButton_save->setText(QStringLiteral("保存"));
}

}  // namespace Ui
