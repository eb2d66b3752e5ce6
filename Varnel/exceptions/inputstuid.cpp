/*
 * Turns a typed exam number into one student and merges the chosen papers into that student. An
 * edit clears the held student and starts a lookup; an accepted answer fills held_, sets found_
 * and puts the student's name where the number stood. Confirming checks that state against the box
 * again, counts the papers' pages and then calls the store. A successful merge closes the dialog,
 * while a refused one leaves it open with the same papers for another try.
 */
#include "inputstuid.h"

#include "exceptionresources.h"
#include "exceptiontext.h"
#include "qmessagedialog.h"
#include "qmovewindowmanager.h"
#include "scanlogic.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

inputStuID::inputStuID(int subject, const std::vector<long>& paperIds, ScanLogic* logic, QWidget* parent)
    : QWidget(parent), subject_(subject), paperIds_(paperIds), logic_(logic),
      lookup_(new StudentLookup(StudentLookup::ByExamNumber, this)), title_(new QWidget(this)), lineEdit_(nullptr),
      wrong_(nullptr)
{
    initExceptionResources();
    setObjectName(QStringLiteral("inputStuID"));
    setWindowTitle(QStringLiteral("inputStuID"));
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    resize(340, 179);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    title_->setObjectName(QStringLiteral("widget"));
    title_->setMinimumHeight(25);
    title_->setFixedHeight(25);
    title_->setAttribute(Qt::WA_StyledBackground);
    title_->setStyleSheet(QStringLiteral("background-color: rgb(50, 150, 250);"));
    auto* caption = new QLabel(QStringLiteral("Kitra"), title_);
    caption->setObjectName(QStringLiteral("label_2"));
    caption->setGeometry(10, 4, 60, 18);
    caption->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    auto* cross = new QPushButton(title_);
    cross->setObjectName(QStringLiteral("pushButton"));
    cross->setGeometry(314, 3, 24, 16);
    cross->setFlat(true);
    cross->setStyleSheet(QStringLiteral("border-image: url(:/Varnel/Resources/弹窗叉号白色.svg);"));
    layout->addWidget(title_);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget_2"));
    // The selector relies on the object name set just above. It keeps the border on the body
    // alone; without it the labels and buttons inside would take the border too.
    body->setStyleSheet(QStringLiteral(
        "QWidget#widget_2{border-left:1px solid rgb(220,220,220);border-bottom:1px solid rgb(220,220,220);"
        "border-right:1px solid rgb(220,220,220);}"));
    auto* label = new QLabel(QString::fromUtf8("考生信息:"), body);
    label->setObjectName(QStringLiteral("label_3"));
    label->setGeometry(14, 30, 84, 20);
    lineEdit_ = new QLineEdit(body);
    lineEdit_->setObjectName(QStringLiteral("lineEdit"));
    lineEdit_->setGeometry(100, 30, 180, 20);
    lineEdit_->setPlaceholderText(QString::fromUtf8("输入考号信息"));
    wrong_ = new QLabel(QString::fromUtf8("考号有误"), body);
    wrong_->setObjectName(QStringLiteral("label_4"));
    wrong_->setGeometry(150, 70, 60, 16);
    wrong_->setStyleSheet(QStringLiteral("color: rgb(255, 85, 0);"));
    auto* ok = new QPushButton(QString::fromUtf8("确定"), body);
    ok->setObjectName(QStringLiteral("pushButton_2"));
    ok->setGeometry(100, 102, 75, 23);
    ok->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);color: rgb(50, 150, 250);"
                                     "border:1px solid rgb(85, 170, 255);border-radius:10px;padding:2px 4px;"));
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), body);
    cancel->setObjectName(QStringLiteral("pushButton_3"));
    cancel->setGeometry(200, 102, 75, 23);
    cancel->setStyleSheet(QStringLiteral(
        "background-color: rgb(85, 170, 255);color: rgb(255, 255, 255);border-radius:10px;padding:2px 4px;"));
    layout->addWidget(body, 1);
    wrong_->hide();

    // The title bar drags the dialog.
    title_->installEventFilter(new QMoveWindowManager(this));
    connect(cross, &QPushButton::clicked, this, &QWidget::close);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // textEdited fires for typing but not for setText. With textChanged, the name written by
    // answered() would come back here and drop the student just found.
    connect(lineEdit_, &QLineEdit::textEdited, this, &inputStuID::kaohaoChangeHandler);
    connect(ok, &QPushButton::clicked, this, &inputStuID::hebing);
    // Enter in the box confirms, as "确定" does.
    connect(lineEdit_, &QLineEdit::returnPressed, this, &inputStuID::hebing);
    connect(lookup_, &StudentLookup::answered, this, &inputStuID::answered);
}

void inputStuID::kaohaoChangeHandler()
{
    // A new text: the student held for the former one goes.
    found_ = false;
    held_ = LookedUpStudent();
    lookup_->start(subject_, lineEdit_->text());
}

void inputStuID::answered(const QString& value, int outcome, const QJsonArray& data)
{
    // The answer must belong to the text now in the box: one for "1001" is ignored once the box
    // reads "10012". The edit in between has already cleared the held student, so returning here
    // leaves nobody held.
    if (value != lineEdit_->text() || outcome != StudentLookup::Accepted || data.isEmpty())
        return;  // not found: failed, refused or empty answers hold nobody
    const LookedUpStudent student = StudentLookup::studentOf(data);
    // The merge passes on both the id and the card, so a student lacking either counts as not
    // found.
    if (student.id.empty() || student.card.empty())
        return;
    held_ = student;
    found_ = true;
    lineEdit_->setText(exceptiontext::local(held_.name));  // no edit: starts no lookup
    wrong_->hide();
}

void inputStuID::hebing()
{
    // The box is compared with the name, not the number, because answered() has replaced one by
    // the other. A text that differs from the held name is refused even while found_ is set.
    if (!found_ || !logic_ || lineEdit_->text() != exceptiontext::local(held_.name)) {
        wrong_->show();
        return;
    }
    // A merge of papers without pages would store an empty paper.
    size_t pages = 0;
    // The sum runs over all papers, so one paper without pages does not stop the merge: 0 and 2
    // pages give 2 and pass, 0 and 0 are refused below. The vector is new in each round, so pages
    // of an earlier paper are not counted twice.
    for (long id : paperIds_) {
        std::vector<std::string> images;
        logic_->GetPaperByID(subject_, id, images);
        pages += images.size();
    }
    if (paperIds_.empty() || pages == 0) {
        QMessageDialog::information(this, QString::fromUtf8("提示"), QString::fromUtf8("所选答题卡没有页面，无法合并!"),
                                    QMessageDialog::Ok);
        return;
    }
    const int result =
        logic_->MergePapersToStudent(subject_, paperIds_, held_.id, held_.card, held_.name, held_.className);
    if (result == 0) {
        // Listeners hear of the merge before the dialog closes, and no member is touched after
        // close().
        emit MergeSuccess(subject_, 0);
        close();
        return;
    }
    // -1: the student already has a merged paper; the halves of one paper
    // are merged together, in one go.
    QMessageDialog::information(
        this, QString::fromUtf8("提示"),
        result == -3 ? QString::fromUtf8("所选答题卡已不存在或没有页面，合并失败!")
            : result == -1
            ? QString::fromUtf8(
                  "该考生已有标记的答题卡，合并失败!\n请按住Ctrl同时选中该考生的全部答题卡，一起标记学生。")
            : QString::fromUtf8("考号冲突，合并失败!"),
        QMessageDialog::Ok);
}

// Subtracting the dialog's own centre turns the owner's centre into a top-left corner. With the
// owner centred at (960, 540) and the dialog at 340 by 179, whose centre is (169, 89), it moves to
// (791, 451). Without a parent the position stays as it was.
void inputStuID::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opened over the middle of the window it works for, not at the screen's
    // corner.
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->frameGeometry().center() - rect().center());
}

void inputStuID::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
