#pragma once
// inputStuID: the frameless dialog that gives image-exception papers to one
// student: the teacher types the exam number, the dialog looks it up on the
// marking server at every edit and shows the student's name in its place;
// "确定" merges the papers into that student in the store and reports
// MergeSuccess. The held student always belongs to the text in the box:
// an edit drops it, and only an answer to the latest lookup that names a
// student sets it. Papers without pages are never merged.
#include "studentlookup.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class ScanLogic;

class inputStuID : public QWidget {
    Q_OBJECT
public:
    inputStuID(int subject, const std::vector<long>& paperIds, ScanLogic* logic, QWidget* parent = nullptr);

    bool found() const { return found_; }

signals:
    void MergeSuccess(int subject, int unused);

public slots:
    void kaohaoChangeHandler();
    void hebing();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void answered(const QString& value, int outcome, const QJsonArray& data);

    int subject_;
    std::vector<long> paperIds_;
    ScanLogic* logic_;
    StudentLookup* lookup_;
    bool found_ = false;
    LookedUpStudent held_;
    QWidget* title_;
    QLineEdit* lineEdit_;
    QLabel* wrong_;  // label_4
};
