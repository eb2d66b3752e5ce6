#pragma once
// CorrectionCommitter: the commit of a corrected paper, without a window.
// It cuts the paper's crops into the crop folder, puts them into cloud
// storage, posts the correction report to the marking server and, once the
// server took it, asks the server to mark the paper handled. The page that
// hands it a paper hears the outcome by signal.
//
// Threads: the object lives on the GUI thread, with the network access
// manager it is given. The cutting and the uploads run on a worker thread of
// its own, so a slow store never holds the window; the two requests then run
// asynchronously on the GUI thread, each bounded by the transfer deadline of
// config.ini and read only up to the bound of a JSON answer. One commit at a
// time.
#include "correctionrecords.h"
#include "errorstudentpaper.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;

// Where a commit's crops go and who may receive the session: what the
// client's start-up settled, handed in by the window that builds the service.
struct CorrectionCloud {
    std::string bucketName;
    std::string objectUrlPrefix;  // the bucket's public address, put before a key
    QStringList trustedUploadHosts;
};

class CorrectionCommitter : public QObject {
    Q_OBJECT
public:
    CorrectionCommitter(CorrectionCloud cloud, QNetworkAccessManager* manager, QObject* parent = nullptr);
    // Stops a commit under way after the upload in flight (bounded by the
    // transfer deadline) and waits for its thread; no signal follows.
    ~CorrectionCommitter() override;

    // Starts the commit of the paper at list row `row`, on copies of the paper
    // and its entries. False, and nothing starts, while another commit runs.
    bool start(int row, const ErrorStudentPaper& paper, const std::vector<TimuHandleInfo>& entries);
    bool busy() const { return busy_; }

    // The crop folder: "uploadYichangImg/" in the program's folder, private to
    // the user, emptied and refilled by every commit.
    static QString cropFolder();
    // Puts one file into the bucket; one retry after 50 ms. Any thread.
    bool uploadToYunService(const std::string& key, const std::string& path) const;

signals:
    // The commit of row ended, whatever the outcome; another may start. It
    // comes before the notice of that end.
    void finished(int row);
    // A message for the teacher, captioned title.
    void notice(const QString& title, const QString& text);
    // The server took the report of row and marked the paper handled.
    void handled(int row);

private:
    struct Job;
    struct Prepared;
    // On the worker thread: crops, uploads and the report text.
    Prepared prepare(const Job& job) const;
    void prepared(int row, const Prepared& result);
    // The report's reply: accepted, the server is asked to mark the paper.
    void UploadFinished2(QNetworkReply* reply, int row, const Prepared& p);
    // The marking's reply: the outcome for the teacher and the paper's row.
    void finished_upload3(QNetworkReply* reply, int row);
    // The JSON object of a finished reply. False, with the commit ended, when
    // the reply failed (the teacher is told why) or holds no JSON object.
    bool takeReply(QNetworkReply* reply, int row, QJsonObject& object);
    // Ends the commit of row and, with a title, tells the teacher.
    void end(int row, const QString& title = QString(), const QString& text = QString());
    void joinWorker();

    CorrectionCloud cloud_;
    QPointer<QNetworkAccessManager> manager_;
    bool busy_ = false;
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};
