#pragma once
// ScanDirectionPage2: the scan-order dialog as the scanning window shows it:
// a frameless, translucent overlay over the whole window that darkens it
// and centres the settings panel (ScanDirectionPage, object name "widget").
// Closing it only hides it; the window keeps and reuses it.
#include <QDialog>

namespace Ui {
class ScanDirectionPage2;
}

class ScanDirectionPage2 : public QDialog {
    Q_OBJECT
public:
    explicit ScanDirectionPage2(QWidget* parent = nullptr);
    ~ScanDirectionPage2() override;

protected:
    // The veil: black at alpha 50 over the overlay's rectangle.
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::ScanDirectionPage2* ui;
};
