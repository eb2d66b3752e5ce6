#pragma once
// A frameless dialog with a translucent background, a white body inset 6
// pixels and a painted shadow around it. Layouts inside keep margins of 6.
#include "crestal_api.h"

#include <QDialog>

class CRESTAL_API QShadowDialog : public QDialog {
    Q_OBJECT
public:
    explicit QShadowDialog(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
