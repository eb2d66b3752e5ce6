#pragma once
// weishibieListWidget: the list of the image-exception group (type 1) and,
// set to 512, of the subject-exception group. It keeps no paper records:
// row i stands for element i of the vector last given to setPapers, and the
// row's item holds the paper id as decimal text under role 257.
#include "exceptiontypemeta.h"

#include <QWidget>

#include <vector>

namespace Ui {
class weishibieListWidget;
}

class weishibieListWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int PaperIdRole = Qt::UserRole + 1;

    explicit weishibieListWidget(QWidget* parent = nullptr);
    ~weishibieListWidget() override;

    void setType(EXCEPTION_TYPE type) { type_ = type; }
    EXCEPTION_TYPE type() const { return type_; }
    // Rebuilds the rows; a non-empty list makes row 0 current (selectChanged
    // follows), and every fill ends with checkStateChangeSignal().
    void setPapers(const std::vector<SCAN_RESULT_INFO>& papers);
    // Makes row current, and the only selected one, when it is a row of the
    // list and not current yet; otherwise nothing.
    void selectRow(int row);
    // Appends the paper ids of the selected rows (several may be selected,
    // with Ctrl or Shift), in row order; false when none is selected.
    bool selectedPaperIds(std::vector<long>& ids) const;
    int count() const;

signals:
    void selectChanged(int row, EXCEPTION_TYPE type);
    void checkStateChangeSignal();

public slots:
    void listChange(int row);
    void checkStateChange();

private:
    Ui::weishibieListWidget* ui;
    EXCEPTION_TYPE type_ = EXCEPTION_NOT_RECOGNISED;
    bool filling_ = false;
};
