#pragma once
// The launcher's window: has the logic library register the orvo: protocol
// for the client beside it, then tells whether that worked, whether the
// marking server can be reached and whether the client runs. It never starts
// the client itself (the marking server's page does, through the protocol).
// The installed version and whether the client runs are followed for as long
// as the window is open: an update or a client started or ended later shows.
#include "platform/wintypes.h"

#include <QHostInfo>
#include <QWidget>

class QLabel;
class QPushButton;
class QTcpSocket;
class QTimer;

class start : public QWidget {
    Q_OBJECT
public:
    // The client's own single-instance key: attachable exactly while it runs.
    static const char* const kClientKey;

    explicit start(QWidget* parent = nullptr);
    ~start() override;

    QString statusText() const;
    bool showsNetwork() const { return hasNetwork_; }
    bool showsClientRunning() const { return clientRuns_; }
    // The header's product and version text ("KitraV" and the installed version).
    QString versionText() const;
    // How long the reachability probe of the marking server may take.
    void setProbeTimeout(int ms) { probeTimeoutMs_ = ms; }
    // How often the client and the installed version are looked at.
    void setFollowInterval(int ms);

    // The header text for an installed version ("Kitra" when none is recorded).
    static QString versionTextFor(const QString& version);

public slots:
    void closeSelf();
    void onLookupHost(const QHostInfo& info);

signals:
    // The status line or the picture changed (for whoever watches the states).
    void stateChanged();

private:
    LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void setStatus(const QString& text);
    void setNetworkPicture(bool network);
    void networkFailed(const QString& why);
    void serverReached();
    // Looks at the client's block and the recorded version again.
    void follow();
    void showStatus();

    QWidget* widget1_;
    QLabel* label_2_;
    QLabel* label_3_;
    QLabel* label_4_;
    QLabel* label_5_;
    QLabel* label_6_;
    QPushButton* pushButton_;
    QString probeHost_;
    int probePort_ = 80;
    int probeTimeoutMs_ = 5000;
    bool hasNetwork_ = false;
    QTcpSocket* probe_ = nullptr;
    QTimer* probeTimer_ = nullptr;
    // What the status line tells, in order of weight.
    enum class Stage { Registering, RegistrationFailed, Registered, NetworkDown, NetworkUp };
    Stage stage_ = Stage::Registering;
    bool clientRuns_ = false;
    QTimer* followTimer_ = nullptr;
};

// The launcher's trace lines, appended to log1/log_log.txt in its folder:
// the client's log, in the same format.
void startLog(const QString& text);

// The single-instance step of the program's start: true when this copy may
// go on (it now holds the block), false when another copy runs (its byte is
// set to 1 and the message has been shown).
class QSharedBlock;
bool claimSingleInstance(QSharedBlock& block);
