#pragma once
// The column that holds the question-area property panel.
#include <QWidget>

class propertyParentWidget : public QWidget {
    Q_OBJECT
public:
    explicit propertyParentWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};
