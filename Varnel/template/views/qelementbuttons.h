#pragma once
// The 28 x 28 picture buttons that the select tool lays on an element's
// top-right corner: delete, and edit (which nothing shows yet). Borderless
// on a transparent background; the owner uses clicked() and destroyed().
#include <QPushButton>

class QElementDeleteButton : public QPushButton {
    Q_OBJECT
public:
    explicit QElementDeleteButton(QWidget* parent = nullptr);
};

class QElementEditButton : public QPushButton {
    Q_OBJECT
public:
    explicit QElementEditButton(QWidget* parent = nullptr);
};

// Registers the views' pictures with Qt (the views are a static library).
void initRegionViewResources();
