#pragma once
// Flat teal bar on white with "value人/total人" (upload progress rows); see progressbarpainter.h for the design it
// shares.
#include <QWidget>

class myProcessBar3 : public QWidget {
    Q_OBJECT
public:
    explicit myProcessBar3(QWidget* parent = nullptr);

    void setValue(int value, int total);
    int value() const { return value_; }
    int total() const { return total_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_;
    int total_;
};
