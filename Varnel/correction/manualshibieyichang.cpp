// The manual-correction page: its form, the paper list, opening a paper, the
// question and option rows, the tools and the right-hand panel of crop blocks
// and optional sub-questions. The commit is in manualcommit.cpp.
#include "manualshibieyichang.h"

#include "backyichangitem.h"
#include "correctioncommitter.h"
#include "correctionresources.h"
#include "keguantiitem.h"
#include "keguantioption.h"
#include "manuashibielimgcut.h"
#include "qmessagedialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Captions by zero-based page index. The array length has to match the seven page buttons that
// setupForm creates.
const char* const kPageTexts[7] = {"第一页", "第二页", "第三页", "第四页", "第五页", "第六页", "第七页"};
const QColor kChosenGrey(150, 150, 150);

QFont kaiti(int points, bool bold = false)
{
    QFont font(QString::fromUtf8("楷体"), points);
    // 75 is the bold weight on QFont's 0 to 99 scale.
    if (bold)
        font.setWeight(75);
    return font;
}

// Builds a tool of fixed size, 44 by 44. The picture is set as a border image, which stretches it
// over the whole box, and the text is emptied so that nothing is drawn over it. The file names
// hold Chinese characters, hence the UTF-8 conversion.
QToolButton* imageTool(QWidget* parent, const char* name, const char* picture)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(44, 44);
    button->setMaximumSize(44, 44);
    button->setStyleSheet(
        QStringLiteral("border-image: url(:/new/exchandle/Resources/exchandle/%1);").arg(QString::fromUtf8(picture)));
    button->setText(QString());
    return button;
}

// Empties a row list, deleting each row widget later (a row may be the
// sender of the click being handled).
void clearRows(QListWidget* list)
{
    while (list->count() > 0) {
        QListWidgetItem* item = list->item(0);
        if (QWidget* row = list->itemWidget(item)) {
            list->removeItemWidget(item);
            row->deleteLater();
        }
        // takeItem hands the item over to the caller, so it has to be deleted here. The remaining
        // rows move up, which is why row 0 is taken until the list is empty.
        delete list->takeItem(0);
    }
}

}  // namespace

manualshibieyichang::manualshibieyichang(QWidget* parent) : QWidget(parent)
{
    // Comes before setupForm, whose style sheets already name pictures from these resources. The
    // connections below need the widgets that setupForm creates, and showListView hides what
    // belongs to an open paper, so the page starts with the paper list.
    initCorrectionResources();
    setupForm();
    connect(form.widget_img, &manuashibielimgcut::sigRCchange, this, &manualshibieyichang::curRcChange);
    connect(form.toolButton_back, &QToolButton::clicked, this, &manualshibieyichang::back);
    connect(form.toolButton_commit, &QToolButton::clicked, this, &manualshibieyichang::commitClicked);
    connect(form.widget_img, &manuashibielimgcut::modeChanged, this, &manualshibieyichang::showModeHint);
    setAttribute(Qt::WA_DeleteOnClose);
    showListView();
}

// The cloud kit belongs to the client's start-up, which set it up for the
// whole process; the page leaves it alone.
manualshibieyichang::~manualshibieyichang() = default;

// Builds the widget tree in code. The geometries of the left panel, the image editor and the
// option list are only starting values that resizeEvent replaces. The two tool rows at the top
// keep theirs, and the paper list is placed again by setTimuInfo.
void manualshibieyichang::setupForm()
{
    setObjectName(QStringLiteral("manualshibieyichang"));
    resize(1399, 661);
    setWindowTitle(QStringLiteral("manualshibieyichang"));
    setStyleSheet(QStringLiteral("QToolButton{border:none; background: rgba(255, 255, 255, 0);}"));

    form.widget_img = new manuashibielimgcut(this);
    form.widget_img->setObjectName(QStringLiteral("widget_img"));
    form.widget_img->setGeometry(560, 70, 551, 551);
    form.widget_img->setStyleSheet(QStringLiteral("border:1px;\n"));

    form.listWidget_option = new QListWidget(this);
    form.listWidget_option->setObjectName(QStringLiteral("listWidget_option"));
    form.listWidget_option->setGeometry(1120, 70, 256, 551);

    form.widget_left = new QWidget(this);
    form.widget_left->setObjectName(QStringLiteral("widget_left"));
    form.widget_left->setGeometry(10, 20, 241, 631);
    auto* verticalLayout = new QVBoxLayout(form.widget_left);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    form.lable_title = new QLabel(QString::fromUtf8("答题异常处理"), form.widget_left);
    form.lable_title->setObjectName(QStringLiteral("lable_title"));
    form.lable_title->setFont(kaiti(20, true));
    form.lable_title->setAlignment(Qt::AlignCenter);
    form.lable_title->setLayoutDirection(Qt::LeftToRight);
    verticalLayout->addWidget(form.lable_title);
    form.toolButton_keguanti = new QToolButton(form.widget_left);
    form.toolButton_keguanti->setObjectName(QStringLiteral("toolButton_keguanti"));
    form.toolButton_keguanti->setText(QString::fromUtf8("客观题"));
    form.toolButton_keguanti->setFont(kaiti(14));
    verticalLayout->addWidget(form.toolButton_keguanti);
    form.listWidget_keguanti = new QListWidget(form.widget_left);
    form.listWidget_keguanti->setObjectName(QStringLiteral("listWidget_keguanti"));
    verticalLayout->addWidget(form.listWidget_keguanti);
    form.toolButton_zhuguanti = new QToolButton(form.widget_left);
    form.toolButton_zhuguanti->setObjectName(QStringLiteral("toolButton_zhuguanti"));
    form.toolButton_zhuguanti->setText(QString::fromUtf8("主观题"));
    form.toolButton_zhuguanti->setFont(kaiti(14));
    verticalLayout->addWidget(form.toolButton_zhuguanti);
    form.listWidget_zhuguanti = new QListWidget(form.widget_left);
    form.listWidget_zhuguanti->setObjectName(QStringLiteral("listWidget_zhuguanti"));
    verticalLayout->addWidget(form.listWidget_zhuguanti);
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    form.toolButton_back = new QToolButton(form.widget_left);
    form.toolButton_back->setObjectName(QStringLiteral("toolButton_back"));
    form.toolButton_back->setText(QString::fromUtf8("返回重选"));
    form.toolButton_back->setMinimumSize(40, 25);
    horizontalLayout->addWidget(form.toolButton_back);
    form.toolButton_commit = new QToolButton(form.widget_left);
    form.toolButton_commit->setObjectName(QStringLiteral("toolButton_commit"));
    form.toolButton_commit->setText(QString::fromUtf8("保存提交"));
    form.toolButton_commit->setMinimumSize(40, 25);
    horizontalLayout->addWidget(form.toolButton_commit);
    verticalLayout->addLayout(horizontalLayout);

    form.layoutWidget = new QWidget(this);
    form.layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    form.layoutWidget->setGeometry(360, 0, 281, 46);
    auto* horizontalLayout_2 = new QHBoxLayout(form.layoutWidget);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    form.toolButton_drag = imageTool(form.layoutWidget, "toolButton_drag", "拖拽未点击.png");
    form.toolButton_rotate = imageTool(form.layoutWidget, "toolButton_rotate", "顺时针未点击.png");
    form.toolButton_roomin = imageTool(form.layoutWidget, "toolButton_roomin", "放大未点击.png");
    form.toolButton_roomout = imageTool(form.layoutWidget, "toolButton_roomout", "缩小未点击.png");
    form.toolButton_roomno = imageTool(form.layoutWidget, "toolButton_roomno", "还原未点击.png");
    for (QToolButton* tool : {form.toolButton_drag, form.toolButton_rotate, form.toolButton_roomin,
                              form.toolButton_roomout, form.toolButton_roomno})
        horizontalLayout_2->addWidget(tool);

    form.layoutWidget1 = new QWidget(this);
    form.layoutWidget1->setObjectName(QStringLiteral("layoutWidget1"));
    form.layoutWidget1->setGeometry(650, 10, 521, 29);
    auto* horizontalLayout_3 = new QHBoxLayout(form.layoutWidget1);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    form.buttonGroup = new QButtonGroup(this);
    form.buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    // Checking one page button unchecks the others, so checkPageButton only has to check the
    // current one.
    form.buttonGroup->setExclusive(true);
    for (int i = 0; i < 7; ++i) {
        auto* button = new QToolButton(form.layoutWidget1);
        button->setObjectName(QStringLiteral("toolButton_%1").arg(i + 1));
        button->setCheckable(true);
        button->setMinimumSize(50, 25);
        button->setFont(kaiti(18));
        button->setStyleSheet(QStringLiteral("QToolButton{border-width:1px;}"
                                             "QToolButton:hover{background-color: rgb(207, 207, 207);}"
                                             "QToolButton:checked{background-color: rgb(132, 132, 132);}"));
        button->setText(QString::fromUtf8(kPageTexts[i]));
        form.buttonGroup->addButton(button);
        horizontalLayout_3->addWidget(button);
        form.pageButtons[i] = button;
    }
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    form.label_modeHint = new QLabel(this);
    form.label_modeHint->setObjectName(QStringLiteral("label_modeHint"));
    form.label_modeHint->setStyleSheet(QStringLiteral("color: rgb(50, 150, 250);"));
    form.label_modeHint->hide();

    form.widget_stuList = new QWidget(this);
    form.widget_stuList->setObjectName(QStringLiteral("widget_stuList"));
    form.widget_stuList->setGeometry(260, 20, 274, 621);
    auto* verticalLayout_2 = new QVBoxLayout(form.widget_stuList);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(10);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    form.lable_title_2 = new QLabel(QString::fromUtf8("答题异常处理"), form.widget_stuList);
    form.lable_title_2->setObjectName(QStringLiteral("lable_title_2"));
    form.lable_title_2->setFont(kaiti(20, true));
    form.lable_title_2->setAlignment(Qt::AlignCenter);
    form.lable_title_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    verticalLayout_2->addWidget(form.lable_title_2);
    form.listWidget = new QListWidget(form.widget_stuList);
    form.listWidget->setObjectName(QStringLiteral("listWidget"));
    form.listWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout_2->addWidget(form.listWidget);

    // The five tools and seven page buttons share one slot, which tells them apart by sender(). A
    // new tool needs a branch there, since its last branch takes the sender for a page button.
    for (QToolButton* tool : {form.toolButton_drag, form.toolButton_rotate, form.toolButton_roomin,
                              form.toolButton_roomout, form.toolButton_roomno})
        connect(tool, &QToolButton::clicked, this, &manualshibieyichang::ClickButton);
    for (QToolButton* button : form.pageButtons)
        connect(button, &QToolButton::clicked, this, &manualshibieyichang::ClickButton);
}

// Hides the widgets of an open paper but leaves curPaper and the current question, page and block
// as they are. Painting and mouse handling therefore go by whether widget_img is hidden, not by
// curPaper alone.
void manualshibieyichang::showListView()
{
    form.widget_left->hide();
    for (QToolButton* button : form.pageButtons)
        button->hide();
    for (QToolButton* tool : {form.toolButton_drag, form.toolButton_rotate, form.toolButton_roomin,
                              form.toolButton_roomno, form.toolButton_roomout})
        tool->hide();
    form.listWidget_option->hide();
    form.widget_stuList->show();
    form.widget_img->hide();
    form.label_modeHint->hide();
}

// Returns to the paper list and stores the questions. addErrorPaper builds a paper's entries from
// the questions stored at that time, so this has to run before papers are added; papers already in
// the list keep their entries.
void manualshibieyichang::setTimuInfo(const std::vector<TimuInfo>& questions)
{
    showListView();
    const QRect g = rect();
    // The list's height follows the page's current height: at 661 pixels the last row is 660, so
    // the list reaches down to 650.
    form.widget_stuList->setGeometry(QRect(QPoint(10, 40), QPoint(250, g.bottom() - 10)));
    // back() passes timuInfos itself, and there is nothing to copy then.
    if (&questions != &timuInfos)
        timuInfos = questions;
    update();
}

// Keeps the papers and their entries, so answers and blocks entered so far are there again when
// the paper is reopened.
void manualshibieyichang::back()
{
    setTimuInfo(timuInfos);
}

// Gives nullptr for a row outside the list, or when the row's widget is not a backYichangItem, so
// callers have to test the result.
backYichangItem* manualshibieyichang::paperRow(int row) const
{
    if (row < 0 || row >= form.listWidget->count())
        return nullptr;
    return qobject_cast<backYichangItem*>(form.listWidget->itemWidget(form.listWidget->item(row)));
}

// The list row, papers and paperTimus share one index: the row takes papers.size() before the
// push, so the first paper gets 0. Anything that adds or removes a paper has to change all three
// alike.
void manualshibieyichang::addErrorPaper(const ErrorStudentPaper& paper)
{
    auto* item = new QListWidgetItem(form.listWidget);
    auto* row = new backYichangItem(int(papers.size()), paper, form.listWidget);
    connect(row, &backYichangItem::gotoHandle, this, &manualshibieyichang::handleItem);
    item->setSizeHint(QSize(60, 60));
    form.listWidget->setItemWidget(item, row);
    row->setHandled(false);
    // The paper and its entries are held by pointer, so their addresses stay the same when the
    // vectors grow. The image editor is given those addresses in handleItem and would otherwise be
    // left with stale ones after another paper is added.
    papers.push_back(std::make_unique<ErrorStudentPaper>(paper));
    paperTimus.push_back(std::make_unique<std::vector<TimuHandleInfo>>(buildTimuList(timuInfos)));
}

// Opens the paper of a list row: clears the previous question rows, shows the working widgets,
// hands the paper and its entries to the image editor and builds one row per question. A row
// outside the list changes nothing.
void manualshibieyichang::handleItem(int row)
{
    if (row < 0 || row >= int(papers.size()))
        return;
    clearRows(form.listWidget_keguanti);
    clearRows(form.listWidget_zhuguanti);
    clearRows(form.listWidget_option);

    const ErrorStudentPaper& paper = *papers[row];
    form.widget_left->show();
    // The page buttons were hidden by showListView, so only those with an image are shown here: a
    // paper of three images gets the first three buttons.
    for (int n = 0; n < 7; ++n)
        if (paper.images.size() > n)
            form.pageButtons[n]->show();
    for (QToolButton* tool : {form.toolButton_drag, form.toolButton_rotate, form.toolButton_roomin,
                              form.toolButton_roomno, form.toolButton_roomout})
        tool->show();
    form.listWidget_option->show();
    form.widget_stuList->hide();

    curTimu = curPage = curSub = curBlock = 0;
    // The editor gets the addresses of these four members, so page and editor work on one shared
    // position. They are reset to 0 first, so that a position from the previous paper is not
    // carried over.
    form.widget_img->bindCurrent(&curTimu, &curPage, &curSub, &curBlock);
    form.widget_img->setPaper(&paper);
    form.widget_img->show();
    curPaper = row;
    std::vector<TimuHandleInfo>& entries = *paperTimus[row];
    form.widget_img->setTimuList(&entries);

    for (const TimuHandleInfo& entry : entries) {
        auto* question = new keguantiItem;
        question->setTimu(entry.index, entry.kind, QString::fromStdString(entry.timuNo), timuKindName(entry.kind));
        connect(question, &keguantiItem::sigDoHandle, this, &manualshibieyichang::slotDohandle);
        // The kind decides the list: from KindFillIn on, a question goes to the subjective list
        // and gets no option row. A lower kind goes to the objective list and also gets a row of
        // option buttons below.
        QListWidget* list = entry.kind >= KindFillIn ? form.listWidget_zhuguanti : form.listWidget_keguanti;
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(QSize(190, 45));
        list->setItemWidget(item, question);
        if (entry.kind < KindFillIn) {
            auto* option = new keguantioption;
            // prepare has to run before the size hint is set, since it returns the height that
            // fits the number of options.
            const QSize size = option->prepare(entry);
            connect(option, &keguantioption::sigAnswerchange, this, &manualshibieyichang::slotAnswerchange);
            auto* optionItem = new QListWidgetItem(form.listWidget_option);
            optionItem->setSizeHint(size);
            form.listWidget_option->setItemWidget(optionItem, option);
        }
    }
    checkPageButton();
    update();
    // Set last, when curPaper, the entries and the visible editor are in place, because
    // showModeHint reads them when the mode changes.
    form.widget_img->setCutMode(manuashibielimgcut::ModeSelect);
    form.widget_img->update();
}

void manualshibieyichang::checkPageButton()
{
    // setChecked does not emit clicked, so this marks the page without running ClickButton and
    // loading the image again.
    if (curPage >= 0 && curPage < 7)
        form.pageButtons[curPage]->setChecked(true);
}

// Gives the entry being worked on, or nullptr when no paper is open or curTimu lies outside its
// entries. curTimu is used as a position in the vector, so an entry's index has to equal its place
// there.
TimuHandleInfo* manualshibieyichang::openEntry()
{
    if (curPaper < 0 || curPaper >= int(paperTimus.size()))
        return nullptr;
    std::vector<TimuHandleInfo>& entries = *paperTimus[curPaper];
    if (curTimu < 0 || curTimu >= int(entries.size()))
        return nullptr;
    return &entries[curTimu];
}

// Makes a question current. Objective kinds show the option list, while the others hide it, which
// uncovers the strip at the right where paintEvent draws the block and sub-question squares.
void manualshibieyichang::slotDohandle(int index, int type)
{
    update();
    // Assigned before setCutMode, because the hint for cutting names the question that openEntry
    // finds through curTimu.
    curTimu = index;
    if (type > KindTrueFalse) {
        form.listWidget_option->hide();
        // An optional question starts in select mode: its blocks belong to a sub-question, which
        // has to be chosen first and then opened for cutting with its own "去切图" button. The other
        // kinds here can be cut at once.
        form.widget_img->setCutMode(type == KindOptional ? manuashibielimgcut::ModeSelect
                                                         : manuashibielimgcut::ModeCut);
    } else {
        form.listWidget_option->show();
        form.widget_img->setCutMode(manuashibielimgcut::ModeSelect);
    }
}

void manualshibieyichang::slotAnswerchange(int index, std::vector<int> answer)
{
    if (curPaper >= 0 && curPaper < int(paperTimus.size())) {
        // The answer is stored in the paper's entries, which commit() hands to the service and
        // from which prepare fills the row when the paper is opened again. The option row itself
        // keeps only a copy.
        for (TimuHandleInfo& entry : *paperTimus[curPaper]) {
            if (entry.index == index) {
                entry.answer = answer;
                break;
            }
        }
    }
    form.widget_img->setCutMode(manuashibielimgcut::ModeSelect);
}

// Brings the page in line with the current question: the right-hand panel is repainted, and the
// option list is visible only for objective kinds. With no open entry the list stays as it is.
void manualshibieyichang::curRcChange()
{
    update();
    if (TimuHandleInfo* entry = openEntry())
        form.listWidget_option->setVisible(entry->kind < KindFillIn);
}

void manualshibieyichang::ClickButton()
{
    manuashibielimgcut* editor = form.widget_img;
    // The tools change the view, not the task: a teacher who zooms, turns
    // or leafs while cutting goes on cutting. The hand toggles panning.
    const int mode = editor->mode();
    QObject* button = sender();
    if (button == form.toolButton_drag) {
        // The mode in use before panning is kept for the way back: from ModeCut, the first click
        // stores ModeCut and starts panning, and the second returns to ModeCut. It is stored only
        // on entering, so ModePan is never stored as the mode to return to.
        if (mode == manuashibielimgcut::ModePan) {
            editor->setCutMode(modeBeforePan);
        } else {
            modeBeforePan = mode;
            editor->setCutMode(manuashibielimgcut::ModePan);
        }
        curRcChange();
        editor->update();
        return;
    }
    editor->setCutMode(mode);  // the selection box goes with the old view
    if (button == form.toolButton_rotate) {
        // A failed rotation is reported only when there is an image. Without one there was nothing
        // to turn, and the click stays silent.
        if (!editor->rotateImage() && !editor->pageImage().isNull())
            tell(QString::fromUtf8("提示"), QString::fromUtf8("旋转后的图片无法保存，图片未旋转"));
    } else if (button == form.toolButton_roomin) {
        editor->zoomImage(2);
    } else if (button == form.toolButton_roomout) {
        editor->zoomImage(1);
    } else if (button == form.toolButton_roomno) {
        editor->zoomImage(0);
    } else {
        for (int i = 0; i < 7; ++i) {
            if (button == form.pageButtons[i]) {
                // Has to be set before loadImage, which takes no page argument and works from the
                // position shared through bindCurrent.
                curPage = i;
                editor->loadImage();
            }
        }
    }
    curRcChange();
    editor->update();
}

// Runs on each mode change of the editor. Cutting and panning get a text, while any other mode
// leaves the text empty, which hides the label.
void manualshibieyichang::showModeHint(int mode)
{
    QString hint;
    if (mode == manuashibielimgcut::ModeCut) {
        const TimuHandleInfo* entry = openEntry();
        QString name = entry ? QString::fromStdString(entry->timuNo) : QString();
        // For an optional question the hint names the sub-question that curSub points to. When
        // none matches, the number of the whole question stays.
        if (entry && entry->kind == KindOptional) {
            for (const SubTimu& sub : entry->subTimus)
                if (sub.subIndex == curSub)
                    name = QString::fromStdString(sub.name);
        }
        hint = QString::fromUtf8("切图：在图片上按住鼠标拖出第%1题的作答区域").arg(name);
    } else if (mode == manuashibielimgcut::ModePan) {
        hint = QString::fromUtf8("拖动：按住鼠标移动图片；再点拖动按钮回到原来的操作");
    }
    form.label_modeHint->setText(hint);
    // isHidden is tested rather than isVisible, because a widget not explicitly hidden still
    // counts as invisible while its window is not shown.
    form.label_modeHint->setVisible(!hint.isEmpty() && !form.widget_img->isHidden());
}

// Lays out three columns from the page size, each placed from the one before. At 1399 by 661, the
// left panel spans x 10 to 250, the image 260 to 1128 and the option list 1138 to 1388, all down
// to y 650. The hint takes y 40 to 58, just above the image.
void manualshibieyichang::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect g = rect();
    const QRect left(QPoint(g.left() + 10, g.top() + 40), QPoint(g.left() + 250, g.bottom() - 10));
    form.widget_left->setGeometry(left);
    const QRect image(QPoint(left.right() + 10, g.top() + 60), QPoint(g.right() - 270, g.bottom() - 10));
    form.widget_img->setGeometry(image);
    form.label_modeHint->setGeometry(
        QRect(QPoint(image.left(), image.top() - 20), QPoint(image.right(), image.top() - 2)));
    form.listWidget_option->setGeometry(
        QRect(QPoint(image.right() + 10, image.top()), QPoint(image.right() + 260, image.bottom())));
}

// Draws the right-hand panel and, while doing so, stores the rectangle of each square and button
// in the entry. mousePressEvent tests clicks against these rectangles, so a change of layout here
// moves the clickable areas with it. Objective questions get only the white strip and the image
// frame, as their option list covers the panel.
void manualshibieyichang::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRect strip = rect();
    strip.setLeft(strip.right() - 250);
    painter.fillRect(strip, QColor(255, 255, 255));
    TimuHandleInfo* entry = !form.widget_img->isHidden() ? openEntry() : nullptr;
    if (!entry)
        return;
    painter.drawRect(form.widget_img->geometry());
    if (entry->kind <= KindTrueFalse)
        return;
    const QRect title(QPoint(strip.left(), 40), QPoint(strip.left() + 200, 70));
    // Places square n in rows of five, 45 pixels apart. With top 80, n = 6 falls in the second row
    // and second column: y is 80 + 45 = 125 and x is 45 right of the title's left edge. Five
    // squares of size 35 end at 180 + 35 = 215, within the strip of 250.
    const auto square = [&](int n, int top, int size) {
        const int rowTop = top + 45 * (n / 5);
        const int left = title.left() + 45 * (n % 5);
        return QRect(QPoint(left, rowTop), QPoint(left + size, rowTop + size));
    };
    // Sub-question names such as "24(1)" and "去切图" fit their squares.
    QFont small = painter.font();
    small.setPointSize(8);
    const auto drawSquare = [&](const QRect& r, bool filled, const QString& text) {
        painter.setFont(small);
        painter.setBrush(filled ? QBrush(kChosenGrey) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(r, 4, 4);
        painter.drawText(r, Qt::AlignCenter, text);
    };
    if (entry->kind != KindOptional) {
        painter.drawText(title, Qt::AlignLeft | Qt::AlignBottom,
                         QString::fromUtf8("第%1题 切图分块序号").arg(QString::fromStdString(entry->timuName)));
        // The number shown is the block's place in the list, counted from 1, while the highlight
        // compares its id with curBlock. The two need not agree.
        for (int n = 0; n < int(entry->cutBlocks.size()); ++n) {
            CutBlock& block = entry->cutBlocks[n];
            block.buttonRect = square(n, title.bottom() + 10, 35);
            drawSquare(block.buttonRect, block.id == curBlock, QString::number(n + 1));
        }
        return;
    }
    painter.drawText(title, Qt::AlignLeft | Qt::AlignBottom,
                     QString::fromUtf8("第%1题 选做题目").arg(QString::fromStdString(entry->timuNo)));
    // Follows the top of the last row drawn, from which the next heading is placed 40 pixels
    // lower. One row of sub-questions at y 80 puts the first heading at 120 to 150 and its blocks
    // at 160. With six blocks the second row is at 205, so the next heading starts at 245.
    int lastTop = title.top();
    for (int n = 0; n < int(entry->subTimus.size()); ++n) {
        SubTimu& sub = entry->subTimus[n];
        sub.buttonRect = square(n, title.bottom() + 10, 35);
        drawSquare(sub.buttonRect, sub.chosen, QString::fromStdString(sub.name));
        lastTop = sub.buttonRect.top();
    }
    for (SubTimu& sub : entry->subTimus) {
        if (!sub.chosen)
            continue;
        const QRect section(QPoint(strip.left(), lastTop + 40), QPoint(strip.left() + 200, lastTop + 70));
        painter.setBrush(Qt::NoBrush);
        // drawSquare leaves the small font and its brush set on the painter, so both are put back
        // before each heading.
        painter.setFont(font());
        painter.drawText(section, Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromUtf8("%1 切图分块序号").arg(QString::fromStdString(sub.name)));
        sub.cutButtonRect =
            QRect(QPoint(section.left() + 175, section.top()), QPoint(section.left() + 215, section.bottom()));
        painter.drawRect(sub.cutButtonRect);
        painter.setFont(small);
        painter.drawText(sub.cutButtonRect, Qt::AlignCenter, QString::fromUtf8("去切图"));
        // Moves on even when the sub-question has no blocks, so that the next heading does not
        // land on this one.
        lastTop = section.top();
        // Counts only the blocks of this sub-question, so numbering and placing start again at 1
        // under each heading although the blocks share one list.
        int n = 0;
        for (CutBlock& block : entry->cutBlocks) {
            if (block.subIndex != sub.subIndex)
                continue;
            const int top = section.bottom() + 10 + 45 * (n / 5);
            const int left = section.left() + 45 * (n % 5);
            block.buttonRect = QRect(QPoint(left, top), QPoint(left + 30, top + 30));
            // A block is highlighted only when both its id and its sub-question are the current
            // ones.
            drawSquare(block.buttonRect, block.id == curBlock && sub.subIndex == curSub, QString::number(n + 1));
            lastTop = top;
            ++n;
        }
    }
}

// Makes a block current and shows it. Its page is loaded first if another one is open, because
// showCurBlock has to work on the image the block was cut from. On the same page the image is not
// loaded again.
void manualshibieyichang::selectBlock(const CutBlock& block)
{
    curSub = block.subIndex;
    curBlock = block.id;
    if (curPage != block.page) {
        curPage = block.page;
        form.widget_img->loadImage();
    }
    form.widget_img->showCurBlock();
    checkPageButton();
    update();
}

// Handles clicks on the squares that paintEvent drew. For an optional question the order is
// sub-question squares, then the "去切图" buttons, then blocks, and the first hit ends the search.
// Nothing happens while the paper list is shown or for objective questions.
void manualshibieyichang::mousePressEvent(QMouseEvent* event)
{
    TimuHandleInfo* entry = !form.widget_img->isHidden() ? openEntry() : nullptr;
    if (!entry || entry->kind <= KindTrueFalse)
        return;
    const QPoint point = event->pos();
    if (entry->kind != KindOptional) {
        for (const CutBlock& block : entry->cutBlocks) {
            if (block.buttonRect.contains(point)) {
                // A copy is passed, so the values selectBlock reads do not depend on the list
                // staying unchanged while the editor reacts.
                selectBlock(CutBlock(block));
                return;
            }
        }
        return;
    }
    int clicked = -1;
    int chosen = 0;
    for (int n = 0; n < int(entry->subTimus.size()); ++n) {
        SubTimu& sub = entry->subTimus[n];
        if (sub.buttonRect.contains(point)) {
            // A click toggles the choice, and the count below is taken after it in the same pass.
            // Blocks of a sub-question that is no longer chosen stay in the entry and are merely
            // not drawn.
            sub.chosen = !sub.chosen;
            clicked = n;
        }
        if (sub.chosen)
            ++chosen;
    }
    // Over the limit, the first chosen sub-question other than the clicked one is dropped. With
    // optionCount 1 and the first chosen, a click on the second makes the count 2, so the first is
    // released and the new choice stays. One click adds at most one, so dropping one is enough.
    if (chosen > entry->optionCount) {
        for (int n = 0; n < int(entry->subTimus.size()); ++n) {
            if (n != clicked && entry->subTimus[n].chosen) {
                entry->subTimus[n].chosen = false;
                break;
            }
        }
    }
    if (clicked >= 0) {
        update();
        form.widget_img->setCutMode(manuashibielimgcut::ModeSelect);
        return;
    }
    for (const SubTimu& sub : entry->subTimus) {
        // The button's rectangle remains from an earlier paint after the choice is undone, hence
        // the test for chosen.
        if (sub.chosen && sub.cutButtonRect.contains(point)) {
            curSub = sub.subIndex;
            // No block is current when cutting starts from this button. curSub has to be set
            // before the mode changes, because the hint takes the sub-question's name from it.
            curBlock = -1;
            form.widget_img->setCutMode(manuashibielimgcut::ModeCut);
            update();
            return;
        }
    }
    for (const CutBlock& block : entry->cutBlocks) {
        // blockShown is asked as well, because paintEvent skips blocks of unchosen sub-questions
        // and leaves their old rectangles in place, where they could still catch a click.
        if (entry->blockShown(block) && block.buttonRect.contains(point)) {
            selectBlock(CutBlock(block));
            return;
        }
    }
}

// Asks before committing a paper with open questions: with 20 entries of which 3 are unanswered,
// the text names 20 and 3, and only Ok goes on. A fully answered paper is committed without
// asking, and a click during a running commit is ignored.
void manualshibieyichang::commitClicked()
{
    if ((committer && committer->busy()) || curPaper < 0 || curPaper >= int(paperTimus.size()))
        return;
    const std::vector<TimuHandleInfo>& entries = *paperTimus[curPaper];
    const auto open =
        std::count_if(entries.begin(), entries.end(), [](const TimuHandleInfo& e) { return !isAnswered(e); });
    if (open > 0) {
        const QString question =
            QString::fromUtf8("本卷共%1道题，还有%2道题未作答，确定要提交吗？").arg(entries.size()).arg(open);
        if (QMessageDialog::information(this, QString::fromUtf8("提示"), question,
                                        QMessageDialog::Ok | QMessageDialog::Cancel) != QMessageDialog::Ok)
            return;
    }
    commit();
}

// Shows a message with a single Ok button. It also serves as the slot for the commit service's
// notices, so its parameters have to fit that signal.
void manualshibieyichang::tell(const QString& title, const QString& text)
{
    QMessageDialog::information(this, title, text, QMessageDialog::Ok);
}
