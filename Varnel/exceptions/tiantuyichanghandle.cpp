/*
 * Shows the filled-in answers of one paper in a table, lets the teacher correct them, and saves
 * them, clears the exception or deletes the paper. Three vectors run in parallel by question:
 * answers_ holds the records for the store, editors_ the table's answer widgets, and loaded_ the
 * answers as last loaded or saved. Editor changes flow into answers_ through slot_updateNum, while
 * comparing editors_ with loaded_ tells whether anything is unsaved. A successful action ends with
 * a signal carrying row_, so the owner can move on.
 */
#include "tiantuyichanghandle.h"

#include "exceptiontext.h"
#include "mytableitem3.h"
#include "scanlogic.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using exceptiontext::kitraMessage;

tiantuYichangHandle::tiantuYichangHandle(QWidget* parent)
    : QWidget(parent), deleteButton_(new QPushButton(QString::fromUtf8("删除"), this)),
      normalButton_(new QPushButton(QString::fromUtf8("设为正常"), this)),
      saveButton_(new QPushButton(QString::fromUtf8("保存并提交"), this)),
      filled_(new QLabel(QStringLiteral("0"), this)), total_(new QLabel(QStringLiteral("0"), this)),
      table_(new QTableWidget(this))
{
    deleteButton_->setObjectName(QStringLiteral("pushButton_delete"));
    normalButton_->setObjectName(QStringLiteral("pushButton_setNormal"));
    saveButton_->setObjectName(QStringLiteral("pushButton_savecommit"));
    filled_->setObjectName(QStringLiteral("label_2"));
    total_->setObjectName(QStringLiteral("label_4"));
    table_->setObjectName(QStringLiteral("tableWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QWidget(this);
    top->setFixedHeight(40);
    auto* topRow = new QHBoxLayout(top);
    for (QPushButton* button : {deleteButton_, normalButton_}) {
        button->setFont(QFont(QString::fromUtf8("微软雅黑"), 12));
        button->setStyleSheet(QStringLiteral("color: rgb(50, 150, 250);border:none;"));
        topRow->addWidget(button);
    }
    layout->addWidget(top);
    auto* count = new QWidget(this);
    count->setFixedHeight(50);
    auto* countRow = new QHBoxLayout(count);
    countRow->addWidget(new QLabel(QString::fromUtf8("已填涂数量："), count));
    filled_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    countRow->addWidget(filled_);
    countRow->addWidget(new QLabel(QStringLiteral("/"), count));
    countRow->addWidget(total_);
    countRow->addStretch();
    saveButton_->setFixedSize(110, 34);
    saveButton_->setFlat(true);
    saveButton_->setFont(QFont(QString::fromUtf8("微软雅黑"), 12));
    saveButton_->setStyleSheet(QStringLiteral(
        "color: rgb(255, 255, 255);background-color: rgb(50, 150, 250);border-radius:6px;padding:2px 4px;"));
    countRow->addWidget(saveButton_);
    layout->addWidget(count);
    table_->setColumnCount(3);
    table_->setHorizontalHeaderLabels(
        {QString::fromUtf8("题号"), QString::fromUtf8("题型"), QString::fromUtf8("填涂结果")});
    table_->setFrameShape(QFrame::NoFrame);
    table_->setShowGrid(false);
    table_->setWordWrap(true);
    table_->horizontalHeader()->setDefaultSectionSize(80);
    table_->verticalHeader()->hide();
    table_->setStyleSheet(QStringLiteral(
        "QHeaderView::section{font: bold 14px \"微软雅黑\";color:black;height:46px;background:#F8F8F8;border:none;}"
        "QTableWidget::item{font: 14px \"微软雅黑\";color:rgba(0,0,0,0.65);border-top:1px solid #E8E8E8;"
        "border-bottom:1px solid #E8E8E8;}"));
    layout->addWidget(table_, 1);

    // The three buttons are the only way to finish a paper; the bool that saveAndSubmit returns is
    // for direct callers and is dropped here.
    connect(deleteButton_, &QPushButton::clicked, this, &tiantuYichangHandle::deleteItem);
    connect(normalButton_, &QPushButton::clicked, this, &tiantuYichangHandle::setNormal);
    connect(saveButton_, &QPushButton::clicked, this, &tiantuYichangHandle::saveAndSubmit);
}

// The loop stops at the shorter vector, so emptying either one means "nothing to save": with ten
// editors and no loaded answers it makes no round and returns false. setNormal and deleteItem rely
// on this.
bool tiantuYichangHandle::edited() const
{
    for (size_t i = 0; i < editors_.size() && i < loaded_.size(); ++i)
        if (editors_[i]->getAnswer() != loaded_[i])
            return true;
    return false;
}

// The question about unsaved edits must come before anything else, because save writes with the
// members of the paper still shown. The dialog result 2 counts as consent, here and in deleteItem.
void tiantuYichangHandle::loadPaper(int subject, int paperId, int row)
{
    // Edits of the paper shown so far are saved or dropped by the teacher.
    if (edited() && logic_ && kitraMessage(QString::fromUtf8("当前答题卡的填涂结果已修改，是否保存？"), 3, this) == 2)
        save();
    // From here on the members describe the new paper, and the old edits can no longer be saved.
    subject_ = subject;
    paperId_ = paperId;
    row_ = row;
    table_->clearContents();
    answers_.clear();
    loaded_.clear();
    editors_.clear();
    // Without a logic object answers_ stays empty, so the table gets no rows and both counts show
    // 0.
    if (logic_)
        logic_->GetKeGuantiAnswerResultByPaperID(subject, paperId, answers_);
    table_->setRowCount(static_cast<int>(answers_.size()));
    for (size_t i = 0; i < answers_.size(); ++i) {
        const KEGUANTI_INFO& answer = answers_[i];
        const int r = static_cast<int>(i);
        auto* name = new QTableWidgetItem(exceptiontext::local(answer.question_name));
        // Only the types 1, 11 and 4 have a label; another type leaves the cell blank, but its row
        // and editor are still made.
        const char* type = answer.question_type == 1 ? "单选题"
            : answer.question_type == 11             ? "多选题"
            : answer.question_type == 4              ? "判断题"
                                                     : "";
        auto* kind = new QTableWidgetItem(QString::fromUtf8(type));
        for (QTableWidgetItem* cell : {name, kind}) {
            // The question's name and type are for reading only; changes are made in the editor of
            // the third column.
            cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            cell->setTextAlignment(Qt::AlignCenter);
        }
        table_->setItem(r, 0, name);
        table_->setItem(r, 1, kind);
        auto* editor = new myTableItem3(answer.question_type, answer.option_count, answer.answer, table_);
        connect(editor, &myTableItem3::sig_updateState, this, &tiantuYichangHandle::slot_updateNum);
        // The table takes ownership of the editor. editors_ only borrows the pointers, so it has
        // to be emptied whenever the table's contents are replaced.
        table_->setCellWidget(r, 2, editor);
        editors_.push_back(editor);
        // The baseline is what the editor returns, not the stored text. If the editor writes an
        // answer in another form, that alone does not count as an edit.
        loaded_.push_back(editor->getAnswer());
        table_->setRowHeight(r, 46);
    }
    slot_updateNum();
    table_->show();
}

// Runs on each editor change, after a load and before a save. It copies the editors' answers into
// answers_ and counts those that are not empty: 20 questions with 2 left blank show 18 / 20.
void tiantuYichangHandle::slot_updateNum()
{
    int filled = 0;
    for (size_t i = 0; i < editors_.size() && i < answers_.size(); ++i) {
        answers_[i].answer = editors_[i]->getAnswer();
        if (!answers_[i].answer.empty())
            ++filled;
    }
    filled_->setText(QString::number(filled));
    total_->setText(QString::number(answers_.size()));
}

// Callers must have checked logic_. On failure loaded_ keeps the old answers, so edited stays true
// and the teacher is asked again before another paper replaces this one.
bool tiantuYichangHandle::save()
{
    slot_updateNum();
    const int result = logic_->SetKeGuantiAnswerResultByPaperID(subject_, paperId_, answers_);
    if (result != 0) {
        kitraMessage(QString::fromUtf8("保存失败，修改未保存!"), 2, this);
        return false;
    }
    // What was just stored becomes the new baseline, so edited returns false until the next
    // change.
    loaded_.clear();
    for (myTableItem3* editor : editors_)
        loaded_.push_back(editor->getAnswer());
    return true;
}

// A paperId_ of 0 means that no paper is loaded. The signal goes out only after the store has
// accepted the answers.
bool tiantuYichangHandle::saveAndSubmit()
{
    if (!logic_ || paperId_ == 0)
        return false;
    if (!save())
        return false;
    emit setNormalTiantuyichang(row_);
    return true;
}

// Removes the paper's exception without writing the answers in the editors to the store.
void tiantuYichangHandle::setNormal()
{
    if (!logic_ || paperId_ == 0)
        return;
    if (logic_->DeleteUnAnswerError(subject_, paperId_) == 0) {
        // Emptied before the signal: a receiver may load the next paper at once, and loadPaper
        // must not ask about edits of a paper that is done.
        loaded_.clear();
        editors_.clear();
        emit setNormalTiantuyichang(row_);
    } else {
        kitraMessage(QString::fromUtf8("删除失败!"), 2, this);
    }
}

void tiantuYichangHandle::deleteItem()
{
    if (!logic_ || paperId_ == 0)
        return;
    if (kitraMessage(QString::fromUtf8("确定要删除这份答题卡吗？\r\n  删除后不可恢复!"), 3, this) != 2)
        return;
    // The vectors are emptied only on success; after a failure the paper stays open with its
    // edits.
    if (logic_->IgnorePaper(subject_, paperId_) == 0) {
        loaded_.clear();
        editors_.clear();
        emit deleteTiantuyichang(row_);
    } else {
        kitraMessage(QString::fromUtf8("删除失败!"), 2, this);
    }
}

// Shares the width 20/20/60. The casts round down, so the columns never exceed it: a width of 333
// gives 66, 66 and 199, together 331.
void tiantuYichangHandle::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    table_->setColumnWidth(0, static_cast<int>(w * 0.2));
    table_->setColumnWidth(1, static_cast<int>(w * 0.2));
    table_->setColumnWidth(2, static_cast<int>(w * 0.6));
}
