#pragma once
// A progress bar painted in one of the client's bar styles
// (progressbarpainter.h): a filled share of its width with "value/total"
// over it. The client's bars differ only in their style, their starting
// numbers and, for the subject console's bar, what rides on the filled end.
#include "progressbarpainter.h"

#include <QWidget>

class PaintedProgressBar : public QWidget {
    Q_OBJECT
public:
    void setValue(int value, int total);
    int value() const { return value_; }
    int total() const { return total_; }

protected:
    PaintedProgressBar(const progressbar::Style& style, int value, int total, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    // Called after each paint with the filled width.
    virtual void filledPainted(int filled) {}

private:
    const progressbar::Style style_;
    int value_;
    int total_;
};
