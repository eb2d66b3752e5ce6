/*
 * Turns a search text into a clickable list of students and hands the chosen one's exam number to
 * the owner. The box's searchByKey starts a lookup, its answer fills hits_ and builds one row for
 * each hit, and a row's button sends its index back through selectOneStu, which emits the card.
 * hits_ and the rows must change together, because a row knows its student only by position.
 */
#include "searchkaohaowidget.h"

#include "mysearchwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The texts go straight into the labels; only the index is kept, so the row cannot name its
// student without the list that made it.
studentItem::studentItem(int index, const QString& name, const QString& className, const QString& card, QWidget* parent)
    : QWidget(parent), index_(index)
{
    setObjectName(QStringLiteral("studentItem"));
    setFixedSize(197, 80);
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QString values[] = {name, className, card};
    const char* names[] = {"label", "label_2", "label_3"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(values[i], this);
        label->setObjectName(QLatin1String(names[i]));
        // The texts come from the server. With QLabel's default format, a name such as "<b>Li</b>"
        // could be shown as markup instead of as written.
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
    }
    row->addLayout(texts);
    auto* use = new QPushButton(QString::fromUtf8("选用"), this);
    use->setObjectName(QStringLiteral("pushButton"));
    use->setFixedWidth(40);
    use->setStyleSheet(QStringLiteral("background-color: rgb(87, 107, 149);color: rgb(255, 255, 255);"));
    row->addWidget(use);
    outer->addLayout(row);
    connect(use, &QPushButton::clicked, this, &studentItem::clickXuanyong);
}

void studentItem::clickXuanyong()
{
    emit selectStu(index_);
}

searchKaohaoWidget::searchKaohaoWidget(QWidget* parent)
    : QWidget(parent), lookup_(new StudentLookup(StudentLookup::BySearchText, this)), box_(new mySearchWidget(this)),
      heading_(new QLabel(QString::fromUtf8("最佳匹配"), this)), message_(new QLabel(this)),
      scrollArea_(new QScrollArea(this)), list_(new QListWidget)
{
    box_->setObjectName(QStringLiteral("lineEdit"));
    heading_->setObjectName(QStringLiteral("label_2"));
    message_->setObjectName(QStringLiteral("label"));
    scrollArea_->setObjectName(QStringLiteral("scrollArea"));
    list_->setObjectName(QStringLiteral("listWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, layout->contentsMargins().right(), 0);
    layout->addWidget(box_);
    layout->addWidget(heading_);
    layout->addWidget(message_, 0, Qt::AlignHCenter);
    layout->addWidget(scrollArea_, 1);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    // list_ was created without a parent; setWidget makes the scroll area its owner, so it is
    // destroyed with this widget.
    scrollArea_->setWidget(list_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet(
        QStringLiteral("QListWidget::item:selected{background: rgb(50, 150, 250); color: rgb(255, 255, 255); "
                       "border-radius:4px}QListWidget::item{border:0.5px dotted #DADADB; }"));
    // Until the first answer only the search box is seen; answered decides which of the three
    // appears.
    heading_->hide();
    message_->hide();
    scrollArea_->hide();
    box_->setPlaceholder(QString::fromUtf8("在这里输入您想要查询的考生姓名"));
    connect(box_, &mySearchWidget::searchByKey, this, &searchKaohaoWidget::startSearch);
    connect(lookup_, &StudentLookup::answered, this, &searchKaohaoWidget::answered);
}

void searchKaohaoWidget::clearRows()
{
    list_->clear();
}

void searchKaohaoWidget::resetSearch()
{
    // Cancelled first, so that an answer still on its way cannot fill the list again after the
    // reset.
    lookup_->cancel();
    list_->hide();
    heading_->hide();
    box_->clear();
    hits_.clear();
    clearRows();
}

void searchKaohaoWidget::startSearch(QString str)
{
    // The rows stand for the hits: both go when a search starts.
    hits_.clear();
    clearRows();
    // Without a network manager the lookup reports the failure before start returns, so answered
    // can run inside this call. The old rows must therefore be gone already.
    lookup_->start(subject_, str);
}

// The value can be ignored because the lookup reports only its latest request. A failed and a
// refused request look the same to the teacher: the no-match message, with heading and list
// hidden.
void searchKaohaoWidget::answered(const QString& /*value*/, int outcome, const QJsonArray& data)
{
    clearRows();
    if (outcome != StudentLookup::Accepted) {
        hits_.clear();
        message_->setText(QString::fromUtf8("无匹配数据，请重新搜索"));
        message_->show();
        heading_->hide();
        scrollArea_->hide();
        return;
    }
    hits_ = StudentLookup::searchedOf(data);
    heading_->show();
    scrollArea_->show();
    // Row i carries index i into hits_. With three hits the rows hold 0, 1 and 2, and a click on
    // the last emits hits_[2].card, so hits_ must not be reordered while the rows exist.
    for (size_t i = 0; i < hits_.size(); ++i) {
        auto* item = new QListWidgetItem(list_);
        item->setSizeHint(QSize(60, 60));
        auto* row = new studentItem(static_cast<int>(i), hits_[i].name, hits_[i].className, hits_[i].card, list_);
        connect(row, &studentItem::selectStu, this, &searchKaohaoWidget::selectOneStu);
        list_->setItemWidget(item, row);
    }
    list_->show();
    message_->hide();
}

void searchKaohaoWidget::selectOneStu(int index)
{
    if (index < 0 || index >= static_cast<int>(hits_.size()))
        return;  // a row of a search that is gone
    emit setKaohao(hits_[index].card);
}
