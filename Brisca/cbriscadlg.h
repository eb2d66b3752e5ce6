#pragma once
// The updater's window: a frameless dialog that asks the update server for
// the newest client once more, and either starts the launcher (same version)
// or downloads, checks and unpacks the package into `update` and hands over
// to a copy of the copy-and-run program in `tempExe`. A failure shows its
// text in red and the dialog stays until the teacher closes it.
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

    explicit CBriscaDlg(const UpdaterOptions& options = UpdaterOptions(), QWidget* parent = nullptr);
    ~CBriscaDlg() override;

    // Reads config.ini beside the program and sends the version request.
    void start();

    bool hasError() const { return errorFlag_; }
    int errorCode() const { return errorCode_; }
    QString errorText() const { return errorText_; }
    // The text the dialog shows now.
    QString shownText() const;
    static QString textForError(int code);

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
    void fail(int code, const QString& logText);
    void startDownload(const QUrl& url, const QString& signature);
    void finishPackage();
    bool handOver(const QString& program);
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
