#pragma once
// Rounded blue bar with "value/total" (scan-batch and upload rows); see progressbarpainter.h for the design it shares.
#include <QWidget>

class myProcessBar1 : public QWidget {
    Q_OBJECT
public:
    explicit myProcessBar1(QWidget* parent = nullptr);

    void setValue(int value, int total);
    int value() const { return value_; }
    int total() const { return total_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_;
    int total_;
};
