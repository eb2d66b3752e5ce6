/*
 * Mirrors the duplicate groups as a two-level tree in which positions serve as keys: a top row's
 * index is the group and a child's index is the paper. Clicks report that pair, and selectPaper
 * and removePaper take it back, so the caller's own lists must drop entries in step with the tree.
 */
#include "kaohaochongfuwidget2.h"

#include "kaohaochongfuitem00.h"

#include <QTreeWidget>
#include <QVBoxLayout>

kaohaoChongfuWidget2::kaohaoChongfuWidget2(QWidget* parent) : QWidget(parent), tree_(new QTreeWidget(this))
{
    registerExceptionTypeMeta();
    tree_->setObjectName(QStringLiteral("treeWidget"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(tree_);
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        QTreeWidgetItem* top = item->parent();
        if (!top)
            return;  // an exam number's own row names no paper
        emit selectChanged(tree_->indexOfTopLevelItem(top), top->indexOfChild(item), EXCEPTION_KAOHAO_CONFLICT);
    });
}

void kaohaoChongfuWidget2::setGroups(const std::vector<SCAN_KAOHAOCHONGTU_RESULT>& groups)
{
    const QSignalBlocker quiet(tree_);
    tree_->clear();
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(false);
    tree_->setStyleSheet(
        QStringLiteral("QTreeWidget::item:selected{background: rgb(50, 150, 250); color: rgb(255, 255, 255); }"));
    for (size_t g = 0; g < groups.size(); ++g) {
        auto* top = new QTreeWidgetItem(tree_, QStringList(QString::fromUtf8(" 第%1组").arg(g + 1)));
        int number = 0;
        for (const SCAN_RESULT_INFO& paper : groups[g].papers) {
            auto* child = new QTreeWidgetItem(top);
            // An uploaded paper does not advance the count: upload values 0, 2, 0 give the rows
            // "1", "已存在", "2".
            if (paper.ret_upload != 2)
                ++number;
            tree_->setItemWidget(
                child, 0, new kaohaoChongfuItem00(paper.name, paper.student_code, number, paper.ret_upload, tree_));
            child->setSizeHint(0, QSize(100, 60));
        }
        top->setExpanded(true);
    }
    tree_->show();
    if (QTreeWidgetItem* first = tree_->topLevelItem(0))
        if (first->childCount() > 0)
            tree_->setCurrentItem(first->child(0));
}

void kaohaoChongfuWidget2::selectPaper(int group, int index)
{
    // topLevelItem returns null for a group out of range, so one test covers a negative group and
    // one past the end.
    QTreeWidgetItem* top = tree_->topLevelItem(group);
    if (!top || index < 0 || index >= top->childCount())
        return;
    const QSignalBlocker quiet(tree_);
    tree_->setCurrentItem(top->child(index));
}

void kaohaoChongfuWidget2::removePaper(int group, int index)
{
    QTreeWidgetItem* top = tree_->topLevelItem(group);
    if (!top || index < 0 || index >= top->childCount())
        return;
    // takeChild only detaches the row, so it has to be deleted here.
    delete top->takeChild(index);
    // An emptied group gives up its row, and the groups after it move up by one: group 2 becomes
    // group 1. Indexes kept from before the call are then out of date.
    if (top->childCount() == 0)
        delete tree_->takeTopLevelItem(group);
}

int kaohaoChongfuWidget2::groupCount() const
{
    return tree_->topLevelItemCount();
}

int kaohaoChongfuWidget2::paperCount(int group) const
{
    QTreeWidgetItem* top = tree_->topLevelItem(group);
    return top ? top->childCount() : 0;
}
