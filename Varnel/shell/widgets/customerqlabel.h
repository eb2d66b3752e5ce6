#pragma once
// A label that reports a release of any mouse button on it as clicked().
#include <QLabel>

class CustomerQlabel : public QLabel {
    Q_OBJECT
public:
    explicit CustomerQlabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
