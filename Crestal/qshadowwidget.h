#pragma once
// A frameless main window with the painted shadow of QShadowDialog; no
// shadow while maximised or minimised, where the body fills the screen.
#include "crestal_api.h"

#include <QMainWindow>

class CRESTAL_API QShadowWidget : public QMainWindow {
    Q_OBJECT
public:
    explicit QShadowWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
