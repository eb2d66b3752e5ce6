/*
 * Attaches a watcher to a reply as its child, which collects the body and aborts the reply when it
 * is late or too long. replyFailure and replyBody find the watcher again by its object name, so
 * they must be called while the reply still exists. A reply without a watcher is read directly.
 */
#include "replybounds.h"

#include "settingskeys.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// The bounds of one reply, a child of the reply.
class ReplyBounds : public QObject {
public:
    ReplyBounds(QNetworkReply* reply, int deadlineMs, qint64 limit) : QObject(reply), reply_(reply), limit_(limit)
    {
        setObjectName(QStringLiteral("replyBounds"));
        // What the network thread may read ahead of us.
        reply->setReadBufferSize(readAhead());
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { giveUp("服务器响应超时"); });
        // Slots run in the order they were connected, so a handler that a caller connects to
        // finished after boundReply finds the body complete.
        connect(reply, &QNetworkReply::finished, this, [this] {
            deadline_.stop();
            take();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            // Set again: a request that started at once did not hear the
            // first setting.
            reply_->setReadBufferSize(readAhead());
            // Stays false when the server announces no length; take() then finds the excess by
            // counting.
            bool known = false;
            const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > limit_)
                giveUp("服务器回复过长");
        });
        connect(reply, &QNetworkReply::readyRead, this, &ReplyBounds::take);
        deadline_.start(deadlineMs);
    }

    static ReplyBounds* of(QNetworkReply* reply)
    {
        // The class has no Q_OBJECT, so it is looked up as a plain QObject by name and then cast;
        // without a watcher the result is null.
        return dynamic_cast<ReplyBounds*>(reply->findChild<QObject*>(QStringLiteral("replyBounds")));
    }

    QString failure;
    QByteArray body;

private:
    // Must exceed the limit, or the one byte too many that take() looks for could not arrive.
    qint64 readAhead() const { return limit_ + (64 << 10); }
    // Takes what arrived; one byte beyond the limit gives the reply up.
    void take()
    {
        if (!failure.isEmpty())
            return;
        // With a limit of 10 and 10 bytes taken, this asks for 1 more, and its arrival proves the
        // excess. body never passes the limit without failure being set, so the count stays above
        // zero.
        body += reply_->read(limit_ + 1 - body.size());
        if (body.size() > limit_)
            giveUp("服务器回复过长");
    }
    void giveUp(const char* reason)
    {
        if (!failure.isEmpty())
            return;
        // Set before abort(), which emits finished at once: take() then returns early, and the
        // finished handlers already see the reason.
        failure = QString::fromUtf8(reason);
        body.clear();
        if (!reply_->isFinished())
            reply_->abort();
    }

    QNetworkReply* reply_;
    qint64 limit_;
    QTimer deadline_;
};

}  // namespace

void boundReply(QNetworkReply* reply, int deadlineMs, qint64 limit)
{
    if (reply && !reply->isFinished())
        new ReplyBounds(reply, deadlineMs, limit);
}

int replyDeadlineMs()
{
    return settings::readNetworkLimits().deadlineSeconds * 1000;
}

QString replyFailure(QNetworkReply* reply)
{
    // The watcher's reason goes first, since an aborted reply itself reports only that it was
    // cancelled.
    if (ReplyBounds* bounds = ReplyBounds::of(reply))
        if (!bounds->failure.isEmpty())
            return bounds->failure;
    return reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
}

QByteArray replyBody(QNetworkReply* reply)
{
    if (ReplyBounds* bounds = ReplyBounds::of(reply))
        return bounds->body;
    return reply->read(kJsonReplyLimit);
}
