#pragma once
// StudentLookup: the exception pages' requests for students on the marking
// server: by exam number (GET api/get-student, at most one student) and by a
// search text (GET api/search, a list). One routine builds both requests
// (query values percent-encoded as UTF-8, the session id as "token" header)
// and reads both replies.
//
// An object keeps at most one request pending: a new one aborts the older,
// and a request that has not answered after timeoutMs is aborted and
// reported as failed. Only the latest request's answer is reported, with
// the text it was sent for, so an answer can never be mistaken for that of
// a later edit.
//
// GUI thread only; requests go through the client's one network manager.
#include <QByteArray>
#include <QJsonArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <string>
#include <vector>

class QNetworkAccessManager;
class QTimer;

// The student a get-student reply names; texts in the local 8-bit encoding,
// as the logic library takes them.
struct LookedUpStudent {
    std::string id;
    std::string card;
    std::string name;
    std::string className;
    int schoolId = 0;
};

// One candidate of a search reply.
struct SearchedStudent {
    QString name;
    QString className;
    QString card;
};

class StudentLookup : public QObject {
    Q_OBJECT
public:
    enum Kind { ByExamNumber, BySearchText };
    enum Outcome { Failed, Refused, Accepted };

    static constexpr int kTimeoutMs = 10000;

    StudentLookup(Kind kind, QObject* parent = nullptr);
    ~StudentLookup() override;

    // The request's URL for a subject and a value, from the settings.
    static QUrl requestUrl(Kind kind, int subject, const QString& value);
    // Reads a finished reply's error and body: data is the "data" array of
    // an accepted reply (empty otherwise).
    static Outcome readReply(QNetworkReply::NetworkError error, const QByteArray& body, QJsonArray& data);
    // "success" as a whole word of the message: "query success" is, and
    // "unsuccessful" and "Success" are not.
    static bool saysSuccess(const QString& message);
    static LookedUpStudent studentOf(const QJsonArray& data);  // the first element
    static std::vector<SearchedStudent> searchedOf(const QJsonArray& data);

    // Sends the request for value, aborting one still pending.
    void start(int subject, const QString& value);
    // Aborts the pending request, if any; nothing is reported for it.
    void cancel();
    bool pending() const { return !reply_.isNull(); }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

signals:
    // The latest request's answer: the value it was sent for, the outcome
    // and, when accepted, the "data" array.
    void answered(const QString& value, int outcome, const QJsonArray& data);

private:
    void finished();

    Kind kind_;
    QPointer<QNetworkReply> reply_;
    QString value_;
    QTimer* timer_;
    int timeoutMs_ = kTimeoutMs;
};
