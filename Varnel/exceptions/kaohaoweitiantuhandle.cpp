/*
 * Settles one paper whose exam number is missing, unknown or duplicated, by binding it to a
 * student, letting it replace an uploaded paper, or deleting it. A load call sets the paper's ids,
 * position and type; these decide which store call runs and which signal reports the result.
 * Typing, or a card picked in the search panel, starts a lookup whose answer fills held_ and
 * found_, and shibieClick acts on that student. Signals sent by moveOn may lead to another load,
 * so whatever is needed afterwards must be copied first.
 */
#include "kaohaoweitiantuhandle.h"

#include "exceptionresources.h"
#include "exceptiontext.h"
#include "scanlogic.h"
#include "searchkaohaowidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

kaohaoWeitiantuHandle::kaohaoWeitiantuHandle(QWidget* parent)
    : QWidget(parent), lookup_(new StudentLookup(StudentLookup::ByExamNumber, this)),
      listWidget_(new QListWidget(this)), title_(new QLabel(QString::fromUtf8("输入考号"), this)),
      searchButton_(new QPushButton(this)), lineEdit_(new QLineEdit(this)),
      notFound_(new QLabel(QString::fromUtf8("考号不存在,请重新输入"), this)),
      deleteButton_(new QPushButton(QString::fromUtf8("删除"), this)),
      bindButton_(new QPushButton(QString::fromUtf8("识别并继续"), this)), search_(new searchKaohaoWidget(this)),
      bottom_(new QSpacerItem(20, 58, QSizePolicy::Minimum, QSizePolicy::Expanding))
{
    registerExceptionTypeMeta();
    initExceptionResources();
    listWidget_->setObjectName(QStringLiteral("listWidget"));
    searchButton_->setObjectName(QStringLiteral("pushButton"));
    lineEdit_->setObjectName(QStringLiteral("lineEdit"));
    notFound_->setObjectName(QStringLiteral("label_2"));
    deleteButton_->setObjectName(QStringLiteral("pushButton_del"));
    bindButton_->setObjectName(QStringLiteral("pushButton_3"));
    search_->setObjectName(QStringLiteral("widget_search"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    listWidget_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(listWidget_);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(10, 0, 10, 0);
    QFont bold(QString::fromUtf8("微软雅黑"), 12);
    bold.setBold(true);
    title_->setFont(bold);
    head->addWidget(title_);
    head->addStretch();
    searchButton_->setFixedSize(24, 24);
    searchButton_->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 0);"));
    searchButton_->setIcon(QIcon(QStringLiteral(":/Varnel/Resources/查.png")));
    searchButton_->setIconSize(QSize(24, 24));
    searchButton_->setToolTip(QString::fromUtf8("按姓名查找考生"));
    head->addWidget(searchButton_);
    layout->addLayout(head);
    lineEdit_->setMinimumHeight(34);
    lineEdit_->setPlaceholderText(QString::fromUtf8("请输入正确的考号"));
    auto* input = new QHBoxLayout;
    input->setContentsMargins(10, 0, 10, 0);
    input->addWidget(lineEdit_);
    layout->addLayout(input);
    notFound_->setFont(QFont(QString::fromUtf8("微软雅黑"), 10));
    notFound_->setStyleSheet(QStringLiteral("color: rgb(255, 85, 0);"));
    auto* note = new QHBoxLayout;
    note->setContentsMargins(10, 0, 10, 0);
    note->addWidget(notFound_);
    layout->addLayout(note);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 0);
    deleteButton_->setMaximumWidth(50);
    deleteButton_->setFont(QFont(QString::fromUtf8("微软雅黑"), 12));
    deleteButton_->setStyleSheet(
        QStringLiteral("background-color: rgba(255, 255, 255, 0);color: rgb(50, 150, 250);border:none;"));
    bindButton_->setFixedSize(110, 34);
    bindButton_->setFont(QFont(QString::fromUtf8("微软雅黑"), 12));
    bindButton_->setStyleSheet(
        QStringLiteral("border-radius:17px;color: rgb(255, 255, 255);background-color:  rgb(50, 150, 250);"));
    buttons->addWidget(deleteButton_);
    buttons->addStretch();
    buttons->addWidget(bindButton_);
    layout->addLayout(buttons);
    layout->addWidget(search_, 1);
    // The spacer stays the last item, and the layout owns it from here on. showInputView and
    // search resize it to pass the free height between the input controls and the search panel.
    layout->addItem(bottom_);
    notFound_->hide();
    search_->hide();

    connect(searchButton_, &QPushButton::clicked, this, &kaohaoWeitiantuHandle::search);
    connect(bindButton_, &QPushButton::clicked, this, &kaohaoWeitiantuHandle::shibieClick);
    connect(listWidget_, &QListWidget::currentRowChanged, this, &kaohaoWeitiantuHandle::listChange);
    // clicked carries a checked flag that a direct connection would pass on as cover, so the
    // lambda fixes the argument.
    connect(deleteButton_, &QPushButton::clicked, this, [this] { ignoreClick(false); });
    connect(search_, &searchKaohaoWidget::setKaohao, this, &kaohaoWeitiantuHandle::inputKaohao);
    connect(lineEdit_, &QLineEdit::textEdited, this, &kaohaoWeitiantuHandle::kaohaoChangeHandler);
    connect(lookup_, &StudentLookup::answered, this, &kaohaoWeitiantuHandle::answered);
}

// The flag and the student are reset together, so found_ never stands for a student already
// cleared. The text box and a running lookup are left alone.
void kaohaoWeitiantuHandle::dropStudent()
{
    found_ = false;
    held_ = LookedUpStudent();
}

// The strip's sizes follow the panel's height at each load.
void kaohaoWeitiantuHandle::showImages(const std::vector<std::string>& images, bool announce)
{
    // A blocker built on null blocks nothing. With announce set, selecting the first row below
    // therefore runs listChange and reports the first page; otherwise the list is refilled
    // silently.
    const QSignalBlocker quiet(announce ? nullptr : listWidget_);
    listWidget_->clear();
    images_ = images;
    const int width = listWidget_->width();
    const int height = this->height();
    listWidget_->setIconSize(QSize(static_cast<int>(0.8 * width), static_cast<int>(0.2 * height - 4)));
    listWidget_->setViewMode(QListView::IconMode);
    listWidget_->setSpacing(static_cast<int>(0.09 * width));
    listWidget_->setStyleSheet(QStringLiteral("QListWidget::item:selected{border:1px solid rgb(50, 150, 250);}"));
    listWidget_->setResizeMode(QListView::Adjust);
    listWidget_->setMovement(QListView::Static);
    const QSize cell(static_cast<int>(0.8 * width), static_cast<int>(0.2 * height));
    for (const std::string& path : images_) {
        auto* item = new QListWidgetItem(listWidget_);
        item->setSizeHint(cell);
        item->setTextAlignment(Qt::AlignLeft);
        QImage image(exceptiontext::local(path));
        // An unreadable image still gets its row, only without a picture, so that row numbers keep
        // matching the indexes of images_.
        if (!image.isNull())
            item->setIcon(QPixmap::fromImage(image.scaled(cell, Qt::IgnoreAspectRatio)));
    }
    // Several pages share one height, whatever their number. At a panel height of 800 one page
    // gets 160 + 50 = 210 pixels, while two or ten get (160 + 40) * 2 = 400. An empty list takes
    // the one-page height.
    const int strip =
        images_.size() > 1 ? static_cast<int>((0.2 * height + 40) * 2) : static_cast<int>(0.2 * height + 50);
    listWidget_->setFixedHeight(strip);
    if (!images_.empty())
        listWidget_->setCurrentRow(0);
}

void kaohaoWeitiantuHandle::loadPaper(int subject, int row, EXCEPTION_TYPE type, int paperId,
                                      const std::vector<std::string>& images)
{
    lookup_->cancel();  // an answer for the former paper counts no more
    subjectId_ = subject;
    paperId_ = paperId;
    paperRow_ = row;
    type_ = type;
    groupIndex_ = groupRow_ = -1;
    // With no uploaded number, shibieClick always takes the update path for this paper and does
    // not read replacedPaperId_.
    uploadedKaohao_.clear();
    search_->setSubjectId(subject);
    showImages(images, false);
    showInputView();
    dropStudent();
    // clear() emits no textEdited, so emptying the box starts no lookup.
    lineEdit_->clear();
}

// Loads a paper of a duplicate group, known by group and index instead of a row. The uploaded code
// and the replaced paper's id belong together: the id is used when the student found has that very
// code.
void kaohaoWeitiantuHandle::loadChongtuPaper(int subject, int group, int index, EXCEPTION_TYPE type, int paperId,
                                             const std::vector<std::string>& images, const QString& uploadedCode,
                                             int replacedId)
{
    lookup_->cancel();
    subjectId_ = subject;
    groupIndex_ = group;
    groupRow_ = index;
    type_ = type;
    paperId_ = paperId;
    uploadedKaohao_ = exceptiontext::bytes(uploadedCode);
    replacedPaperId_ = replacedId;
    search_->setSubjectId(subject);
    // This call announces the first page at once through listChange, which reads type_,
    // groupIndex_ and groupRow_. They must be set before it, or the signal would carry the former
    // paper's position.
    showImages(images, true);
    dropStudent();
    lineEdit_->clear();
}

void kaohaoWeitiantuHandle::listChange(int row)
{
    // Clearing the list can report row -1, which names no page.
    if (row < 0 || row >= static_cast<int>(images_.size()))
        return;
    const QString path = exceptiontext::local(images_[row]);
    // A duplicate is reported by its group and index, leaving the path alone to tell the page;
    // other types send the paper's row and the page's row.
    if (type_ == EXCEPTION_KAOHAO_CONFLICT)
        emit imgListChange(path, type_, groupIndex_, groupRow_);
    else
        emit imgListChange(path, type_, paperRow_, row);
}

void kaohaoWeitiantuHandle::kaohaoChangeHandler()
{
    if (applying_)
        return;
    // The box changed: whatever was held belongs to another text.
    dropStudent();
    // The lookup takes the subject of the loaded paper, so a load has to come before typing.
    lookup_->start(subjectId_, lineEdit_->text());
}

void kaohaoWeitiantuHandle::answered(const QString& value, int outcome, const QJsonArray& data)
{
    if (value != lineEdit_->text())
        return;  // the box moved on meanwhile
    // The "not found" label is not shown here. It appears when shibieClick refuses, so a
    // half-typed number raises no warning.
    if (outcome != StudentLookup::Accepted || data.isEmpty()) {
        dropStudent();  // failed, refused and empty answers leave "not found"
        return;
    }
    applying_ = true;
    held_ = StudentLookup::studentOf(data);
    // Binding needs both the id and the card. If either is empty the whole student is dropped
    // below and the typed text stays in the box.
    found_ = !held_.id.empty() && !held_.card.empty();
    if (found_) {
        lineEdit_->setText(exceptiontext::local(held_.name));
        notFound_->hide();
    } else {
        held_ = LookedUpStudent();
    }
    applying_ = false;
}

void kaohaoWeitiantuHandle::message(const char* text)
{
    exceptiontext::kitraMessage(QString::fromUtf8(text), 2, this);
}

// Reports that the current paper is done with, in the form its type needs. cover matters for
// duplicates alone, where true says that the replaced paper went as well; the other signal does
// not carry it.
void kaohaoWeitiantuHandle::moveOn(bool cover)
{
    if (type_ == EXCEPTION_KAOHAO_CONFLICT)
        emit ignoreKaohaoChongtuItem(groupIndex_, groupRow_, EXCEPTION_KAOHAO_CONFLICT, cover);
    else
        emit ignoreItem(paperRow_, type_);
}

void kaohaoWeitiantuHandle::shibieClick()
{
    notFound_->hide();
    // Only a student the latest lookup of this box returned is bound.
    if (!found_ || !logic_ || lineEdit_->text() != exceptiontext::local(held_.name)) {
        notFound_->show();
        return;
    }
    const LookedUpStudent student = held_;
    // The student found decides the path. With "1001" already uploaded, finding card "1001"
    // replaces that paper, while finding "1002" gives this paper the other student through the
    // update below.
    if (!uploadedKaohao_.empty() && uploadedKaohao_ == student.card) {
        const int result = logic_->ReplacePaperStudent(subjectId_, paperId_, student.card, replacedPaperId_);
        switch (result) {
        case 0:
            // The page reads the groups again and asks for the upload.
            moveOn(true);  // the replaced paper is gone too
            break;
        case -1:
            message("数据丢失,请重新扫描该答题卡!");
            break;
        case -3:
            message("请不要使用重复考号!");
            break;
        // Each refusal says what was refused: nothing of a paper is lost.
        case -4:
            message("要替换的已上传答题卡已不在本地，未能替换!");
            break;
        case -7:
            message("该考号没有已上传的答题卡，未能替换!");
            break;
        case -9:
            message("答题卡不能替换它自己!");
            break;
        case -2:
        case -5:
            message("答题卡的考号与所选考生不一致，未能替换!");
            break;
        case -6:
            message("被替换的答题卡尚未上传，未能替换!");
            break;
        case -8:
            message("没有可替换的答题卡，未能替换!");
            break;
        default:
            message("替换失败!");
            break;
        }
        // The replace path ends here whatever its result, so a refused replacement never falls
        // through to the update. A refusal also leaves the paper loaded.
        return;
    }
    const int result = logic_->UpdatePaperStudent(subjectId_, paperId_, student.id, student.card, student.name,
                                                  student.schoolId, student.className);
    switch (result) {
    case 0:
        // Sent before moveOn, while the panel still holds the settled paper.
        emit paperSettled();
        moveOn(false);
        break;
    case -1:
        message("数据丢失,请重新扫描该答题卡!");
        break;
    case -2:
        message("请不要使用重复考号!");
        break;
    case -4: {
        // The subject and the code are taken before moveOn, whose listeners may load another paper
        // and change subjectId_ and type_. The code is 1 for an unread number, 2 for an unknown
        // one and 3 for any other type, duplicates included.
        const int subject = subjectId_;
        const int code = type_ == EXCEPTION_KAOHAO_UNREAD ? 1 : type_ == EXCEPTION_KAOHAO_NOT_FOUND ? 2 : 3;
        // Unlike the other refusals, this one leaves the paper's place: the page moves on first,
        // then the message is shown, and updateUi follows once the box is closed.
        moveOn(false);
        message("您输入的考号存在重复，已产生新的重复考号异常卷!");
        emit updateUi(subject, code);
        break;
    }
    default:
        message("考号设置失败!");
        break;
    }
}

// Deletes the loaded paper after a confirmation. Button set 3 offers OK and cancel, and any result
// but 2 (OK) leaves the paper untouched. The panel moves on only when the store returns 0, so a
// failed deletion keeps the paper in view.
void kaohaoWeitiantuHandle::ignoreClick(bool cover)
{
    if (!logic_ || paperId_ == 0)
        return;
    if (exceptiontext::kitraMessage(QString::fromUtf8("确定要删除这份答题卡吗？\r\n  删除后不可恢复!"), 3, this) != 2)
        return;
    if (logic_->IgnorePaper(subjectId_, paperId_) == 0)
        moveOn(cover);
    else
        message("删除失败!");
}

// Brings back the number box and its buttons and closes the search panel. The text, the held
// student and the "not found" label are left as they are.
void kaohaoWeitiantuHandle::showInputView()
{
    lineEdit_->show();
    deleteButton_->show();
    bindButton_->show();
    // The expanding spacer takes the spare height and keeps the controls at the top. A changed
    // size counts only once the layout is invalidated, as done below.
    bottom_->changeSize(20, 58, QSizePolicy::Minimum, QSizePolicy::Expanding);
    search_->hide();
    searchButton_->setIcon(QIcon(QStringLiteral(":/Varnel/Resources/查.png")));
    searchButton_->setIconSize(QSize(24, 24));
    if (layout())
        layout()->invalidate();
}

// Works as a toggle: the same button opens the search panel and, while it is visible, leads back
// to the input view.
void kaohaoWeitiantuHandle::search()
{
    if (search_->isVisible()) {
        showInputView();
        return;
    }
    lineEdit_->hide();
    deleteButton_->hide();
    bindButton_->hide();
    search_->show();
    search_->resetSearch();
    // The spacer shrinks to nothing so that the search panel, added with stretch 1, gets the free
    // height.
    bottom_->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
    notFound_->hide();
    searchButton_->setIcon(QIcon(QStringLiteral(":/Varnel/Resources/返回.png")));
    searchButton_->setIconSize(QSize(24, 24));
    if (layout())
        layout()->invalidate();
}

void kaohaoWeitiantuHandle::inputKaohao(QString card)
{
    notFound_->hide();
    deleteButton_->show();
    bindButton_->show();
    lineEdit_->show();
    lineEdit_->setText(card);
    // setText emits no textEdited, so the lookup is started by hand, after the card is in the box
    // because the handler reads it from there. The student is not bound yet: the teacher still has
    // to confirm once the answer has come.
    kaohaoChangeHandler();
    showInputView();
}

// Leaves the search panel without clearing the input, so a student already found can still be
// confirmed.
void kaohaoWeitiantuHandle::resetInput()
{
    showInputView();
}
