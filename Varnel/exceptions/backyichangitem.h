#pragma once
// backYichangItem: one row of the manual-correction page's paper list: the
// student's name and exam number, the handled mark "(已处理)" (label_3, shown
// by the page once the paper's correction was accepted) and a "去处理"
// button that asks the page to open the paper at the row's position.
//
// GUI thread only.
#include "errorstudentpaper.h"

#include <QWidget>

namespace Ui {
class backYichangItem;
}

class backYichangItem : public QWidget {
    Q_OBJECT
public:
    // index: the paper's position in the page's list, fixed for the row's life.
    backYichangItem(int index, const ErrorStudentPaper& paper, QWidget* parent = nullptr);
    ~backYichangItem() override;

    int index() const { return index_; }
    // The handled mark "(已处理)".
    void setHandled(bool handled);
    bool isHandled() const;

public slots:
    void handleIt();

signals:
    void gotoHandle(int index);

private:
    Ui::backYichangItem* ui;
    int index_ = 0;
};
