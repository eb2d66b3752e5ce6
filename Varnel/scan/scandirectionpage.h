#pragma once
// ScanDirectionPage: the white panel of the scan-order dialog. The teacher
// chooses whether the pages of one answer sheet leave the scanner in the
// template's order (正向扫描, 0) or reversed (逆向扫描, 1); 确认 hands the
// choice to the logic library, 取消 and the close button leave it as it was.
// The panel does not read the order back: it shows the choice it was left
// with. It can be dragged inside its overlay by its title bar.
//
// GUI thread only; reaches the logic library through the ScanLogic its window
// hands in.
#include <QPoint>
#include <QWidget>

class ScanLogic;

namespace Ui {
class ScanDirectionPage;
}

class ScanDirectionPage : public QWidget {
    Q_OBJECT
public:
    explicit ScanDirectionPage(QWidget* parent = nullptr);
    ~ScanDirectionPage() override;

    // Where 确认 sends the order; without it 确认 only closes.
    void setScanLogic(ScanLogic* logic) { logic_ = logic; }

public slots:
    // Close the panel's window (the overlay).
    void closeIt();
    // Sends 0 (正向扫描 checked) or 1 through SetScanType, then closes.
    void clickOK();
    // Closes; the order stays as it was.
    void clickCancel();

protected:
    // Drags the panel while the left button, pressed on the title bar, is
    // held; every other event goes on unhandled.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::ScanDirectionPage* ui;
    ScanLogic* logic_ = nullptr;
    bool dragging = false;
    QPoint pressGlobal;    // where the left button went down, global
    QPoint pressPosition;  // the panel's frame corner then, in its parent
};
