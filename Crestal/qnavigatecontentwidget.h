#pragma once
// The base of a page that the navigation bar navigates. The bar asks viewTo
// before it goes to another level (set `cancel` to refuse); a page that moves
// on by itself tells the bar with viewChangedTo.
#include "crestal_api.h"

#include <QWidget>

class CRESTAL_API QNavigateContentWidget : public QWidget {
    Q_OBJECT
public:
    explicit QNavigateContentWidget(QWidget* parent = nullptr);

public slots:
    // Accepts every location.
    virtual void viewTo(const QString& uri, bool& cancel);

signals:
    void viewChangedTo(QString uri);
};
