#pragma once
// searchKaohaoWidget: finds a student by a search text (usually the name)
// on the marking server and lists the candidates under "最佳匹配", one row
// with "选用" each; the chosen student's exam number goes to the owner by
// setKaohao. Only the latest search fills the rows, and every search clears
// them first, so a row always stands for a hit of the current search.
// studentItem: one such row.
#include "studentlookup.h"

#include <QWidget>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class mySearchWidget;

class studentItem : public QWidget {
    Q_OBJECT
public:
    studentItem(int index, const QString& name, const QString& className, const QString& card,
                QWidget* parent = nullptr);

signals:
    void selectStu(int index);

public slots:
    void clickXuanyong();

private:
    int index_;
};

class searchKaohaoWidget : public QWidget {
    Q_OBJECT
public:
    explicit searchKaohaoWidget(QWidget* parent = nullptr);

    void setSubjectId(int subject) { subject_ = subject; }
    // Hides the list and the heading, empties the box and forgets the hits.
    void resetSearch();
    const std::vector<SearchedStudent>& hits() const { return hits_; }

signals:
    void setKaohao(QString card);

public slots:
    void startSearch(QString str);
    void selectOneStu(int index);

private:
    void answered(const QString& value, int outcome, const QJsonArray& data);
    void clearRows();

    StudentLookup* lookup_;
    std::vector<SearchedStudent> hits_;
    int subject_ = 0;
    mySearchWidget* box_;
    QLabel* heading_;  // label_2 "最佳匹配"
    QLabel* message_;  // label
    QScrollArea* scrollArea_;
    QListWidget* list_;
};
