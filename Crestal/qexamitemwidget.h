#pragma once
// A small card showing one exam (name, code, creation date, creator) with a
// selected and an unselected look.
#include "crestal_api.h"

#include <QWidget>

class QLabel;

class CRESTAL_API QExamItemWidget : public QWidget {
    Q_OBJECT
public:
    explicit QExamItemWidget(QWidget* parent = nullptr);

    void setExamInfo(QString examName, QString examCode, QString createDate, QString creator);
    void setIsSelected(bool selected);

private:
    QLabel* label_examName = nullptr;
    QLabel* label_examCode = nullptr;
    QLabel* label_createDate = nullptr;
    QLabel* label_creator = nullptr;
};
