#pragma once
// yichangSubject: the exception summary's subject card: the subject's name
// and six rows, one per exception group, with the paper counts the store
// gives; with no exception at all, the empty notice instead of the rows.
#include <QList>
#include <QString>
#include <QWidget>

namespace Ui {
class yichangSubject;
}
class QGridLayout;
class ScanPageHost;
class yichangSubjectItem;

class yichangSubject : public QWidget {
    Q_OBJECT
public:
    yichangSubject(int subject, QString subjectName, ScanPageHost* host, QWidget* parent = nullptr);
    ~yichangSubject() override;

    void initItems();
    // Replaces the six rows with new ones read afresh from the store. The old
    // rows go with deleteLater: a refresh may run inside a row's own click.
    void refresh();

    int subjectId() const { return subject_; }
    const QList<yichangSubjectItem*>& items() const { return items_; }
    // The six group titles, in group order.
    static QString groupTitle(int group);

private:
    Ui::yichangSubject* ui;
    ScanPageHost* host_;
    int subject_;
    QString subjectName_;
    QGridLayout* grid_ = nullptr;
    QList<yichangSubjectItem*> items_;
};
