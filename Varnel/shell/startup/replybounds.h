#pragma once
// Bounds one reply of a server: it is aborted when it has not finished
// within its deadline (a deadline for the whole reply, not a time-out that
// starts again at each byte), or as soon as it brings or announces more than
// its limit of bytes, so that a server that trickles or floods neither holds
// a request for ever nor fills the memory. The body is taken from the reply
// as it arrives, so the network thread never holds much more than it.
//
// GUI thread (the thread of the reply).
#include <QByteArray>
#include <QString>

class QNetworkReply;

// The bound of a JSON answer of the marking server: none comes near it.
constexpr qint64 kJsonReplyLimit = 1 << 20;

// Arms the bounds on a reply that was just sent.
void boundReply(QNetworkReply* reply, int deadlineMs, qint64 limit = kJsonReplyLimit);
// The whole-reply deadline of config.ini ([network] requestDeadline).
int replyDeadlineMs();
// Once the reply finished: empty when it ended well, else why it failed, in
// words for the teacher ("服务器响应超时", "服务器回复过长", or the reply's
// own error text).
QString replyFailure(QNetworkReply* reply);
// Once the reply finished well: its body, at most the limit.
QByteArray replyBody(QNetworkReply* reply);
