#pragma once
// Lays a navigation bar and its page over a host widget, wires them together
// and removes both (and itself) when the user goes back to the first level.
// The host owns both widgets meanwhile; a bar or page deleted earlier by
// someone else is only forgotten. GUI thread only.
#include "crestal_api.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QNavigateBar;
class QNavigateContentWidget;
class QWidget;

class CRESTAL_API QNavigateBarManager : public QObject {
    Q_OBJECT
public:
    static constexpr int margin_top = 32;  // the bar's strip above the page

    enum SizePoliy {
        BelowBar = 0,   // the page starts below the bar's strip
        WholeHost = 1,  // the page covers the host and the bar lies over it
    };

    QNavigateBarManager(QNavigateContentWidget* content, const QString& uri, QNavigateBar* bar, QWidget* parent);
    ~QNavigateBarManager() override;

    void setSizePoliy(SizePoliy policy);
    // Stacks the page under `widget`, then raises `widget` and the bar over it.
    void contentStackUnder(QWidget* widget);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void viewChangedHandler(const QString& uri);
    void destroyed_content(QObject*);
    void destroyed_navigateBar(QObject*);

signals:
    void navigateDestroyed();

private:
    QWidget* host() const;
    void tearDown();

    QPointer<QNavigateBar> bar_;
    QPointer<QNavigateContentWidget> content_;
    QString home_;
    bool active_ = false;
    int policy_ = BelowBar;
};
