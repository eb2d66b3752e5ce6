#pragma once
// weishibieItem: one row of an image-exception list: an unrecognised
// paper's image file with "未识别", or a missing-page or merged paper's
// student, class and exam number with "缺页" or the merged paper's upload
// state. Texts from the store are shown as plain text.
#include "storerecords.h"

#include <QWidget>

namespace Ui {
class weishibieItem;
}

class weishibieItem : public QWidget {
    Q_OBJECT
public:
    weishibieItem(const SCAN_RESULT_INFO& paper, QWidget* parent = nullptr);
    ~weishibieItem() override;

signals:
    void stateChange();

public slots:
    void checkChange();

private:
    Ui::weishibieItem* ui;
};
