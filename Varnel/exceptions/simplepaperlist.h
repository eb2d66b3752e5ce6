#pragma once
// simplePaperList: a list of text rows, one a paper, that reports a click
// on a row with the list's exception type; fills and selectRow report
// nothing. The lists of the unfilled and not-found exam numbers and of the
// fill exceptions are such lists, each with its own row text.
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
    // The row text of a paper (texts from the store are plain text here).
    virtual QString rowText(const SCAN_RESULT_INFO& paper) const = 0;

    QListWidget* list_;
    EXCEPTION_TYPE type_;
};
