#pragma once
// Rounded blue bar with "value/total" (scan-batch and upload rows).
#include "paintedprogressbar.h"

class myProcessBar1 : public PaintedProgressBar {
    Q_OBJECT
public:
    explicit myProcessBar1(QWidget* parent = nullptr);
};
