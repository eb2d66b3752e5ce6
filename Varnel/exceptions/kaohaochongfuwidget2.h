#pragma once
// kaohaoChongfuWidget2: the duplicate exam numbers (group 4) as a tree: one
// top row per exam number, its papers below. Reports (group, index) of the
// paper the teacher clicks; removePaper drops a paper, and the group's row
// with its last paper.
#include "exceptiontypemeta.h"

#include <QWidget>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class kaohaoChongfuWidget2 : public QWidget {
    Q_OBJECT
public:
    explicit kaohaoChongfuWidget2(QWidget* parent = nullptr);

    void setGroups(const std::vector<SCAN_KAOHAOCHONGTU_RESULT>& groups);
    void selectPaper(int group, int index);
    void removePaper(int group, int index);
    int groupCount() const;
    int paperCount(int group) const;

signals:
    void selectChanged(int group, int index, EXCEPTION_TYPE type);

private:
    QTreeWidget* tree_;
};
