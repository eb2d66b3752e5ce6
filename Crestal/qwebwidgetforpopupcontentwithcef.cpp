/*
 * Shows web sub-pages over a tab page and keeps the path to them in three parallel lists of ids,
 * captions and urls. push_back() only records a level; loading happens when gotoId() or viewTo()
 * moves to one. Both cut the levels above their target, and gotoId() reaches viewTo() by way of
 * the joined captions. Level 0 loads nothing here.
 */
#include "qwebwidgetforpopupcontentwithcef.h"

#include "qseesionexpirehandler.h"
#include "webbridge.h"

#include <QUrl>
#include <QWebChannel>
#include <QWebEngineDownloadItem>
#include <QWebEngineView>

QWebWidgetForPopupContentWithCef::QWebWidgetForPopupContentWithCef(QWidget* parent)
    : QNavigateContentWidget(parent), channel_(new QWebChannel)
{
    widget_cef = crestal::setUpWebWidget(this, "QWebWidgetForPopupContentWithCef", QSize(400, 300), channel_);
}

QWebWidgetForPopupContentWithCef::~QWebWidgetForPopupContentWithCef()
{
    // The view goes first because its page still refers to the channel.
    delete widget_cef;
    widget_cef = nullptr;
    delete channel_;
}

QString QWebWidgetForPopupContentWithCef::currentId() const
{
    return ids_.isEmpty() ? QString() : ids_.last();
}

void QWebWidgetForPopupContentWithCef::sessionExpire()
{
    if (sessionExpireHandler)
        sessionExpireHandler->seesionExpire();
}

// Drops levels from all three lists together, so one index stays valid in each. With four levels,
// level 1 leaves two; -1 empties the lists.
void QWebWidgetForPopupContentWithCef::truncateAbove(int level)
{
    while (labels_.size() > level + 1) {
        labels_.removeLast();
        urls_.removeLast();
        ids_.removeLast();
    }
}

void QWebWidgetForPopupContentWithCef::push_back(QString id, QString label, QString url)
{
    ids_ << id;
    labels_ << label;
    urls_ << url;
    emit viewChangedTo(location());
}

// With needLoad and a level beneath, goes to the id below the top and loads it: from ids a, b, c
// it moves to b. Otherwise it drops the top level without loading, and a single remaining level
// leaves the stack empty.
void QWebWidgetForPopupContentWithCef::pop_back(bool needLoad)
{
    if (needLoad && labels_.size() > 1) {
        if (labels_.size() == 2)
            emit requestRefreshParent();
        gotoId(ids_.at(ids_.size() - 2));
        return;
    }
    if (!labels_.isEmpty())
        truncateAbove(labels_.size() - 2);
    emit viewChangedTo(location());
}

void QWebWidgetForPopupContentWithCef::pop_back()
{
    pop_back(false);
}

void QWebWidgetForPopupContentWithCef::gotoId(QString id)
{
    // The first match counts, so a repeated id leads to the lowest level that has it.
    const int level = ids_.indexOf(id);
    if (level < 0)
        return;
    if (level == 0)
        emit requestRefreshParent();
    truncateAbove(level);
    const QString uri = location();
    emit viewChangedTo(uri);
    viewTo(uri);
}

void QWebWidgetForPopupContentWithCef::viewTo(const QString& uri, bool& cancel)
{
    // Runs the overridable one-argument form, then tells the caller that the move is not
    // cancelled.
    viewTo(uri);
    cancel = false;
}

void QWebWidgetForPopupContentWithCef::viewTo(const QString& uri)
{
    const QStringList parts = uri.split('\\');
    if (labels_.isEmpty())
        return;
    // Finds the last level up to which the uri and the stack agree. With captions A, B, C and a
    // uri of A, B, X, matched ends at 1: C is dropped and B's url is loaded. A different first
    // caption changes nothing.
    int matched = -1;
    while (matched + 1 < parts.size() && matched + 1 < labels_.size() &&
           parts.at(matched + 1) == labels_.at(matched + 1))
        ++matched;
    if (matched < 0)
        return;
    // The flag stays set once refreshParent() has been called, so each later return to level 0
    // through here asks for a refresh.
    if (matched == 0 && refreshParent_)
        emit requestRefreshParent();
    truncateAbove(matched);
    if (matched > 0)
        widget_cef->load(QUrl(urls_.at(matched)));
}

void QWebWidgetForPopupContentWithCef::refreshParent()
{
    refreshParent_ = true;
}

void QWebWidgetForPopupContentWithCef::reload()
{
    widget_cef->reload();
}

void QWebWidgetForPopupContentWithCef::loadFinished(bool)
{
    if (!widget_cef->page()->webChannel())
        return;
    widget_cef->page()->setWebChannel(channel_, 0);
    widget_cef->page()->runJavaScript(crestal::shortReloadScript());
}

void QWebWidgetForPopupContentWithCef::downloadHandler(QWebEngineDownloadItem* download)
{
    QString path;
    if (download && crestal::askSavePath(this, download, path)) {
        download->setPath(path);
        download->accept();
    }
}
