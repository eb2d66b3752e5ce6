#pragma once
// simplePaperList: a plain list of papers (student, class and exam number,
// as plain text) that reports the current row with the list's exception
// type. The lists of the exam-number and fill-exception groups build on it
// until those groups get their own rows.
#include "exceptiontypemeta.h"

#include <QWidget>

#include <vector>

class QListWidget;

class simplePaperList : public QWidget {
    Q_OBJECT
public:
    simplePaperList(EXCEPTION_TYPE type, QWidget* parent = nullptr);

    void setPapers(const std::vector<SCAN_RESULT_INFO>& papers);
    // Makes row current when it is a row of the list; otherwise nothing.
    void selectRow(int row);
    int count() const;

signals:
    // A click or key on a row (not a fill or selectRow).
    void selectChanged(int row, EXCEPTION_TYPE type);

public slots:
    // The current row, -1 without one.
    int currentListIndex();

protected:
    QListWidget* list_;
    EXCEPTION_TYPE type_;
};
