#include "kaohaochongfuwidget2.h"

#include "exceptiontext.h"

#include <QTreeWidget>
#include <QVBoxLayout>

kaohaoChongfuWidget2::kaohaoChongfuWidget2(QWidget* parent) : QWidget(parent), tree_(new QTreeWidget(this))
{
    registerExceptionTypeMeta();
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
    for (const SCAN_KAOHAOCHONGTU_RESULT& group : groups) {
        const QString code = group.papers.empty() ? QString() : exceptiontext::local(group.papers.front().student_code);
        auto* top = new QTreeWidgetItem(tree_, QStringList(QString::fromUtf8("考号:%1").arg(code)));
        for (const SCAN_RESULT_INFO& paper : group.papers) {
            QString text = exceptiontext::local(paper.name);
            if (paper.ret_upload == 2)
                text += QString::fromUtf8(" (已上传)");
            new QTreeWidgetItem(top, QStringList(text));
        }
        top->setExpanded(true);
    }
}

void kaohaoChongfuWidget2::selectPaper(int group, int index)
{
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
    delete top->takeChild(index);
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
