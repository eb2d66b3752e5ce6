/*
 * Ties the lifetime of a bar and its page to the location shown. Page moves reach the bar through
 * viewChangedTo, bar clicks ask the page through viewTo, and each viewChanged of the bar is
 * compared with the first level. Reaching that level runs tearDown, which the destructor also runs
 * if it has not happened yet; active_ keeps it to one run.
 */
#include "qnavigatebarmanager.h"

#include "qnavigatebar.h"
#include "qnavigatecontentwidget.h"

#include <QEvent>
#include <QResizeEvent>

QNavigateBarManager::QNavigateBarManager(QNavigateContentWidget* content, const QString& uri, QNavigateBar* bar,
                                         QWidget* parent)
    : QObject(parent), bar_(bar), content_(content), home_(uri.split('\\').value(0))
{
    parent->installEventFilter(this);
    connect(content, &QNavigateContentWidget::viewChangedTo, bar, &QNavigateBar::NavigateTo);
    connect(content, &QObject::destroyed, this, &QNavigateBarManager::destroyed_content);
    connect(bar, &QNavigateBar::requestViewTo, content, &QNavigateContentWidget::viewTo);
    connect(bar, &QNavigateBar::viewChanged, this, &QNavigateBarManager::viewChangedHandler);
    connect(bar, &QObject::destroyed, this, &QNavigateBarManager::destroyed_navigateBar);
    active_ = true;
    content->setParent(parent);
    bar->setParent(parent);
    content->setGeometry(0, margin_top, parent->width(), parent->height() - margin_top);
    // Stacking works between siblings only, so both widgets get the host as parent first.
    // setParent also hides a widget, hence the show calls.
    content->stackUnder(bar);
    content->show();
    bar->move(0, 0);
    bar->NavigateTo(uri);
    bar->raise();
    bar->show();
}

QNavigateBarManager::~QNavigateBarManager()
{
    if (active_)
        tearDown();
}

QWidget* QNavigateBarManager::host() const
{
    return qobject_cast<QWidget*>(parent());
}

void QNavigateBarManager::setSizePoliy(SizePoliy policy)
{
    // Setting the policy already in force leaves the page's geometry alone.
    if (int(policy) == policy_)
        return;
    policy_ = policy;
    QWidget* h = host();
    if (!content_ || !h)
        return;
    if (policy == BelowBar)
        content_->setGeometry(0, margin_top, h->width(), h->height() - margin_top);
    else if (policy == WholeHost)
        content_->setGeometry(0, 0, h->width(), h->height());
}

void QNavigateBarManager::contentStackUnder(QWidget* widget)
{
    if (!widget)
        return;
    if (content_)
        content_->stackUnder(widget);
    widget->raise();
    if (bar_)
        bar_->raise();
}

bool QNavigateBarManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize && content_) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        content_->resize(size.width(), size.height() - margin_top);
    }
    // The host still has to handle its own resize, so the event is passed on.
    return false;
}

void QNavigateBarManager::viewChangedHandler(const QString& uri)
{
    // A click sends viewChanged twice, and the second one arrives after tearDown; active_ stops it
    // here.
    if (!active_ || uri != home_)
        return;
    tearDown();
    deleteLater();
}

void QNavigateBarManager::tearDown()
{
    // Cleared first, so that a signal raised while the widgets go away cannot start a second
    // removal.
    active_ = false;
    for (QWidget* w : {static_cast<QWidget*>(bar_.data()), static_cast<QWidget*>(content_.data())}) {
        if (!w)
            continue;
        w->hide();
        w->setParent(nullptr);
        // This can run inside a signal of the bar itself, whose click handler still has code to
        // run, so deletion waits for the event loop.
        w->deleteLater();
    }
    emit navigateDestroyed();
}

void QNavigateBarManager::destroyed_content(QObject*)
{
    content_ = nullptr;
}

void QNavigateBarManager::destroyed_navigateBar(QObject*)
{
    bar_ = nullptr;
}
