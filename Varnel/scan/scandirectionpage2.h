#pragma once
// ScanDirectionPage2: the scan-order dialog as the scanning window shows it:
// a frameless, translucent overlay over the whole window that darkens it
// and centres the settings panel (ScanDirectionPage, object name "widget").
// Closing it only hides it; the window keeps and reuses it.
#include <QDialog>

class ScanLogic;

namespace Ui {
class ScanDirectionPage2;
}

class ScanDirectionPage2 : public QDialog {
    Q_OBJECT
public:
    // logic: where the panel's 确认 sends the order.
    explicit ScanDirectionPage2(ScanLogic* logic = nullptr, QWidget* parent = nullptr);
    ~ScanDirectionPage2() override;

protected:
    // The veil: black at alpha 50 over the overlay's rectangle.
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::ScanDirectionPage2* ui;
};
