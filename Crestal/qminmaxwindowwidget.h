#pragma once
// The minimise, maximise/restore and close buttons of a frameless window.
// Lives on the GUI thread. The controlled window is not owned.
#include "crestal_api.h"

#include <QPointer>
#include <QWidget>

class QToolButton;

class CRESTAL_API QMinMaxWindowWidget : public QWidget {
    Q_OBJECT
public:
    explicit QMinMaxWindowWidget(QWidget* parent = nullptr);

    // Remembers the window the buttons act on and watches its Show events.
    void setControlWidget(QWidget* window);
    QWidget* controlWidget() const { return window_; }
    // Applies the maximised look (margins 0, restore icon) when the window
    // is already maximised; nothing otherwise.
    void initalizeIcons();

    void setMinVisible(bool visible);
    void setMaxVisible(bool visible);
    // The blue cross that dialogs use.
    void setCloseIcon();

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void minimizedWindow();
    void switchWindow();
    void closeWindow();

private:
    // Margins 0 (maximised) or 6 (normal) on a main window itself, or on the
    // layout of any other window.
    static void setWindowMargins(QWidget* window, int margin);
    void applyMaximisedLook();

    QToolButton* toolButtonMin = nullptr;
    QToolButton* toolButtonMax = nullptr;
    QToolButton* toolButtonClose = nullptr;
    QPointer<QWidget> window_;
    bool marginsChanged_ = false;
};
