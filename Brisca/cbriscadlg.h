#pragma once
// The updater's window: a frameless dialog that asks the update server for
// the newest client once more, and either starts the launcher (same version)
// or downloads, checks and unpacks the package into `update` and hands over
// to a copy of the copy-and-run program in `tempExe`, telling it the version
// it installs. A failure shows what happened in red, stops the bar and keeps
// the dialog until the teacher closes it; the program then ends with a code
// that tells the waiting client to go on with its installed version.
#include <QDialog>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

class CPushButton;
class QLabel;
class QMovie;
class QNetworkAccessManager;
class QNetworkReply;

struct UpdaterOptions {
    // How long a request may go without a byte before it counts as lost.
    int transferTimeoutMs = 30000;
    // The largest package accepted; a bigger one is refused unread.
    qint64 maxPackageBytes = qint64(1) << 30;
};

class CBriscaDlg : public QDialog {
    Q_OBJECT
public:
    // The phases of updateStatus.
    enum Status { Idle = 0, Checking = 1, Downloading = 2, Launching = 4 };
    enum ButtonId { MinimiseButton = 256, CloseButton = 512 };
    // The failures (updateError): 0 no answer to a request, 1 the download
    // failed (an error status, cut short), 2 the package is no readable
    // archive, 3 the version reply is no success, 4 the next program did not
    // start, 5 the package was refused (signature, origin, size, an entry
    // that may not be written), 6 the installation cannot be written.
    enum Error {
        NoAnswer = 0,
        DownloadFailed = 1,
        Unreadable = 2,
        VersionRefused = 3,
        NotStarted = 4,
        PackageRefused = 5,
        NotWritable = 6
    };

    explicit CBriscaDlg(const UpdaterOptions& options = UpdaterOptions(), QWidget* parent = nullptr);
    ~CBriscaDlg() override;

    // Reads config.ini beside the program and sends the version request.
    void start();

    bool hasError() const { return errorFlag_; }
    int errorCode() const { return errorCode_; }
    QString errorText() const { return errorText_; }
    // The text the dialog shows now.
    QString shownText() const;
    // The text of a failure; detail is the path that NotWritable names.
    static QString textForError(int code, const QString& detail = QString());
    // Whether the copy-and-run program was started to install the package:
    // the client that waits for this program must then end.
    bool installStarted() const { return installStarted_; }
    // Whether the bar still moves.
    bool barRunning() const;
    // The file in tempExe through which the copy-and-run program learns the
    // version it installs.
    static const char* const kVersionFile;

signals:
    // A drawn button was clicked (its id).
    void pushButtonClicked(int id);
    // Posted to the dialog itself: a failure (codes 0 to 4) and the phase.
    void updateError(int code);
    void updateStatus(int phase);
    // The next program of the chain has been started.
    void handedOver(const QString& program);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onButton(int id);
    void onError(int code);
    void onVersionFinished();
    void onDownloadData();
    void onDownloadFinished();
    void fail(int code, const QString& logText, const QString& detail = QString());
    // NotWritable naming what cannot be written when that is the cause of a
    // failed write, else the given code.
    void failWrite(int otherwise, const QString& logText);
    void startDownload(const QUrl& url, const QString& signature);
    void finishPackage();
    bool handOver(const QString& program);
    bool writeVersionFile(const QString& path) const;
    QString folder() const;
    void log(const QString& text) const;

    UpdaterOptions options_;
    QNetworkAccessManager* network_;
    CPushButton* minimiseButton_;
    CPushButton* closeButton_;
    QLabel* animation_;
    QMovie* movie_;
    QPixmap background_;
    bool errorFlag_ = false;
    int errorCode_ = -1;
    QString errorText_;
    QString errorDetail_;
    bool installStarted_ = false;
    QString offeredVersion_;
    QPointer<QNetworkReply> versionReply_;
    QPointer<QNetworkReply> downloadReply_;
    QUrl serverUrl_;
    QString clientVersion_;
    bool hasClientVersion_ = false;
    QByteArray publicKey_;
    QString packageSignature_;
    QFile package_;
    qint64 received_ = 0;
    bool oversized_ = false;
    QPoint dragOffset_;
};
