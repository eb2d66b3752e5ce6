#pragma once
// Flat teal bar on white with "value人/total人" (upload progress rows).
#include "paintedprogressbar.h"

class myProcessBar3 : public PaintedProgressBar {
    Q_OBJECT
public:
    explicit myProcessBar3(QWidget* parent = nullptr);
};
