#pragma once
// The base of a tab page that asks its host to open a navigated page over it.
// The host shows `contenWidget` over the tab page with `uri` as its location;
// `top_margin` says whether to leave the navigation bar's strip free.
#include "crestal_api.h"

#include <QWidget>

class QNavigateContentWidget;

class CRESTAL_API QTabPageWidget : public QWidget {
    Q_OBJECT
public:
    explicit QTabPageWidget(QWidget* parent = nullptr);

signals:
    void shortCutOperateRequest();
    void popupRequest(const QString& uri, QNavigateContentWidget* contenWidget, bool top_margin = true);
};
