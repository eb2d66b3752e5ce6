#pragma once
// tupianWeishibieHandle: the first panel of the handling page's handler
// stack, shown until the page first shows a paper. Nothing hands it a paper,
// so its two buttons stay disabled and do nothing: without a paper there is
// nothing to delete and no folder to open.
#include "exceptiontypemeta.h"

#include <QWidget>

namespace Ui {
class tupianWeishibieHandle;
}
class ScanLogic;

class tupianWeishibieHandle : public QWidget {
    Q_OBJECT
public:
    explicit tupianWeishibieHandle(QWidget* parent = nullptr);
    ~tupianWeishibieHandle() override;
    void setScanLogic(ScanLogic* logic) { logic_ = logic; }

signals:
    void ignoreItem(int row, EXCEPTION_TYPE type);

public slots:
    void openPath();
    void ignore();

private:
    bool holdsPaper() const { return paperId_ > 0 && !imagePath_.isEmpty(); }

    Ui::tupianWeishibieHandle* ui;
    ScanLogic* logic_ = nullptr;
    int subjectId_ = 0;
    int paperId_ = 0;  // 0: no paper
    int row_ = -1;
    QString imagePath_;
};
