#pragma once
// A breadcrumb: the location's levels (joined by "\") as a row of buttons,
// each lying 35 pixels over the start of the next; a click on an earlier
// level goes back to it. GUI thread only.
#include "crestal_api.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QNavigateButton;

class CRESTAL_API QNavigateBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int hh = 35;  // overlap of each button over the one before it

    explicit QNavigateBar(QWidget* parent = nullptr);

    // Lays the buttons out from left to right.
    void updateGeometrys();

    QList<QNavigateButton*> buttons() const { return buttons_; }
    QStringList levels() const { return levels_; }

public slots:
    // Shows `uri`: keeps the buttons of the leading levels it shares with the
    // location shown now and replaces the rest. An empty text changes nothing.
    void NavigateTo(const QString& uri);
    void navigateButtonClicked();

signals:
    // Before a click navigates; a receiver sets `cancel` to refuse.
    void requestViewTo(const QString& uri, bool& cancel);
    // After the bar shows a new location. A click sends it twice.
    void viewChanged(const QString& uri);

private:
    QList<QNavigateButton*> buttons_;
    QStringList levels_;
    QString requested_;
};
