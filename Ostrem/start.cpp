/*
 * Drives the launcher window through a chain of asynchronous steps. The constructor builds the
 * widgets, installs a message receiver and requests the protocol registration; the answer reaches
 * onMessage(), which on success starts a host lookup, followed by a TCP probe that ends in
 * serverReached() or networkFailed(). Alongside, a timer calls follow() to poll the client and the
 * installed version. Both paths meet in stage_ and clientRuns_, from which showStatus() derives
 * the status line. claimSingleInstance() has to succeed before a window is made.
 */
#include "start.h"

#include "platform/qsharedblock.h"
#include "qmessagedialog.h"
#include "settingskeys.h"
#include "tovick.h"
#include "windowmessages.h"

#include "platform/qtmessages.h"
#include "platform/system.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

const char* const kNoNetwork =
    "background-image:url(:/start/Resources/noNetwork1.png);background-color: rgba(255, 255, 255,0);";
const char* const kHasNetwork =
    "background-image:url(:/start/Resources/hasNetwork1.png);background-color: rgba(255, 255, 255,0);";
constexpr int kFollowIntervalMs = 1000;

// The settings are opened anew on each call, so that follow() notices a version written while the
// window is open.
QString installedVersion()
{
    QSettings ini(QString::fromStdString(platform::configIniPath()), QSettings::IniFormat);
    return ini.value(QString::fromLatin1(settings::GLOBAL::client_version.path().c_str())).toString();
}

// A successful attach is the whole test. The detach follows at once because a block still held
// here would make the client seem to run after it had ended.
bool clientRunning()
{
    QSharedBlock client(QString::fromLatin1(start::kClientKey));
    const bool runs = client.attach();
    client.detach();
    return runs;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& style,
                  const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setStyleSheet(style);
    return label;
}

// An empty family leaves the application's default font family in place.
QFont pointFont(int points, const QString& family = QString())
{
    QFont font;
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPointSize(points);
    return font;
}

}  // namespace

// Kept outside the anonymous namespace because Q_INIT_RESOURCE declares an external function that
// has to belong to the global namespace.
static int loadStartResources()
{
    Q_INIT_RESOURCE(start);
    return 0;
}

const char* const start::kClientKey = "VARNELEXE00594869";

// The file is opened and closed for each line, so a line does not wait in a buffer for the next
// one. A folder or file that cannot be opened drops the line silently.
void startLog(const QString& text)
{
    QDir folder(QString::fromStdString(platform::programFolder()));
    if (!folder.mkpath(QStringLiteral("log1")))
        return;
    QFile file(folder.filePath(QStringLiteral("log1/log_log.txt")));
    if (file.open(QIODevice::Append))
        file.write((QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd HH:mm:ss] ")) + text).toUtf8() +
                   "\r\n");
}

// The claim rests on the caller's block object, which therefore has to live as long as the program
// runs; main() keeps it in a local declared before the window.
bool claimSingleInstance(QSharedBlock& block)
{
    if (block.attach()) {
        block.lock();
        static_cast<char*>(block.data())[0] = 1;
        block.unlock();
        // This copy ends: it must not keep the block alive for the next start.
        block.detach();
        QMessageDialog::information(QStringLiteral("提示"), QStringLiteral("程序已经运行!"), QMessageDialog::Ok);
        return false;
    }
    // A holder that crashed holds nothing: create() starts the block afresh.
    block.create(1);
    return true;
}

start::start(QWidget* parent) : QWidget(parent)
{
    loadStartResources();
    setObjectName(QStringLiteral("startClass"));
    setWindowTitle(QStringLiteral("start"));
    setWindowIcon(QIcon(QStringLiteral(":/start/Resources/logo3.png")));
    setFixedSize(751, 512);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Child widgets inherit this white background, which is why the labels and the button each set
    // a transparent one of their own.
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);

    widget1_ = new QWidget(this);
    widget1_->setObjectName(QStringLiteral("widget1"));
    widget1_->setGeometry(0, 0, 751, 401);
    // Scoped to widget1 itself, so that the labels on it do not repeat the picture.
    widget1_->setStyleSheet(QStringLiteral("#widget1{background-image: url(:/start/Resources/背景.png);}"));
    widget1_->setAttribute(Qt::WA_StyledBackground);
    makeLabel(widget1_, "label", QRect(20, 20, 54, 20),
              QStringLiteral("background-color: rgba(255, 255, 255, 0);\nimage: url(:/start/Resources/logo3.png);"));
    // Wide enough for a version of any length the server gives.
    label_2_ = makeLabel(widget1_, "label_2", QRect(100, 20, 300, 20),
                         QStringLiteral("background-color: rgba(255, 255, 255,0);color: rgb(255, 255, 255);"),
                         versionTextFor(installedVersion()));
    label_2_->setFont(pointFont(12, QStringLiteral("新宋体")));
    // Created without text on purpose: follow() takes an empty label_4_ as the sign that it has
    // not filled in the labels yet.
    label_4_ = makeLabel(widget1_, "label_4", QRect(70, 140, 607, 41),
                         QStringLiteral("background-color: rgba(255, 255, 255,0);\ncolor: rgb(255, 255, 255);"));
    label_4_->setFont(pointFont(20));
    label_5_ = makeLabel(widget1_, "label_5", QRect(170, 200, 387, 31),
                         QStringLiteral("background-color: rgba(255, 255, 255, 0);\ncolor: rgb(255, 255, 255);"));
    label_5_->setFont(pointFont(24));
    pushButton_ = new QPushButton(widget1_);
    pushButton_->setObjectName(QStringLiteral("pushButton"));
    pushButton_->setGeometry(701, 20, 20, 20);
    pushButton_->setIcon(QIcon(QStringLiteral(":/start/Resources/111.svg")));
    pushButton_->setIconSize(QSize(18, 18));
    pushButton_->setFlat(true);
    // Starts with the picture that matches hasNetwork_ being false, until a probe succeeds.
    label_6_ = makeLabel(widget1_, "label_6", QRect(450, 80, 211, 211),
                         QStringLiteral("background-image: url(:/start/Resources/noNetwork1.png);\n"
                                        "background-color: rgba(255, 255, 255,0);"));
    label_6_->setAutoFillBackground(false);
    label_6_->setScaledContents(false);
    label_6_->setWordWrap(false);
    label_3_ = makeLabel(this, "label_3", QRect(70, 450, 611, 50),
                         QStringLiteral("background-color: rgba(255, 255, 255, 0);"));
    QFont statusFont = pointFont(14);
    statusFont.setBold(true);
    label_3_->setFont(statusFont);
    label_3_->setAlignment(Qt::AlignCenter);

    connect(pushButton_, &QPushButton::clicked, this, &start::closeSelf);
    pushButton_->setStyleSheet(QStringLiteral("background-color:transparent;"));

    // The probe goes to the marking server itself: the network counts as
    // working when the teacher's server can be reached.
    QSettings ini(QString::fromStdString(platform::configIniPath()), QSettings::IniFormat);
    const settings::Key& key = settings::GLOBAL::server_url;
    const QUrl server(
        ini.value(QString::fromLatin1(key.path().c_str()), QString::fromLatin1(key.profileDefault)).toString());
    probeHost_ = server.host();
    // A port written in the address wins: https with :8443 gives 8443, https without a port gives
    // 443, and other schemes without one give 80.
    probePort_ = server.port(server.scheme() == QLatin1String("https") ? 443 : 80);

    followTimer_ = new QTimer(this);
    connect(followTimer_, &QTimer::timeout, this, &start::follow);
    followTimer_->start(kFollowIntervalMs);
    // Fills the labels now instead of one interval later. It writes to label_2_ to label_5_, so
    // they must all exist by this point.
    follow();

    // The receiver must exist before SetRegExe() is called, since the outcome is delivered to this
    // window handle. The labels and the probe's host and port are set by then too, as onMessage()
    // uses them.
    const HWND hwnd = platform::registerQtReceiver(
        this, [this](UINT msg, WPARAM wParam, LPARAM lParam) { return onMessage(msg, wParam, lParam); });
    const QString clientPath =
        QDir::toNativeSeparators(QString::fromStdString(platform::programFolder()) + QStringLiteral("/Varnel"));
    SetRegExe(hwnd, platform::utf8ToLocal(clientPath.toStdString()));
}

start::~start() = default;

QString start::statusText() const
{
    return label_3_->text();
}

QString start::versionText() const
{
    return label_2_->text();
}

QString start::versionTextFor(const QString& version)
{
    return version.isEmpty() ? QStringLiteral("Kitra") : QStringLiteral("KitraV") + version;
}

// Starting a running timer restarts it, so the next look comes a full ms milliseconds after this
// call.
void start::setFollowInterval(int ms)
{
    followTimer_->start(ms);
}

// An unchanged text returns early, so repeated calls from showStatus() do not emit stateChanged()
// again.
void start::setStatus(const QString& text)
{
    if (label_3_->text() == text)
        return;
    label_3_->setText(text);
    emit stateChanged();
}

void start::follow()
{
    const QString version = versionTextFor(installedVersion());
    const bool runs = clientRunning();
    // At the first call the version already matches and clientRuns_ may rightly be false; without
    // the label_4_ test, the two client labels would then stay blank.
    if (version == label_2_->text() && runs == clientRuns_ && !label_4_->text().isEmpty())
        return;
    label_2_->setText(version);
    clientRuns_ = runs;
    label_4_->setText(runs ? QStringLiteral("客户端运行中,在使用完成前") : QStringLiteral("客户端未运行"));
    label_5_->setText(runs ? QStringLiteral("请勿关闭") : QStringLiteral("请从阅卷网页打开"));
    showStatus();
    // Emitted here as well because the version or the client labels can change while the status
    // line keeps its text, as in stage NetworkDown.
    emit stateChanged();
}

void start::showStatus()
{
    switch (stage_) {
    // Nothing is known yet, so the line stays as it is, empty at first.
    case Stage::Registering:
        break;
    case Stage::RegistrationFailed:
        setStatus(QStringLiteral("提示:注册失败"));
        break;
    case Stage::Registered:
        setStatus(QStringLiteral("提示:注册成功"));
        break;
    case Stage::NetworkDown:
        setStatus(QStringLiteral("提示:当前网络异常,请检查网络连接是否断开"));
        break;
    // This is the one stage where the client's state shows in the status line; in the others, the
    // stage alone decides the text.
    case Stage::NetworkUp:
        setStatus(clientRuns_ ? QStringLiteral("提示:客户端程序已被用户启用,请去操作页面完成任务")
                              : QStringLiteral("提示:注册成功"));
        break;
    }
}

void start::setNetworkPicture(bool network)
{
    hasNetwork_ = network;
    label_6_->setStyleSheet(QString::fromLatin1(network ? kHasNetwork : kNoNetwork));
    emit stateChanged();
}

void start::closeSelf()
{
    close();
}

LRESULT start::onMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg != WM_URL_PROTOCOL_REGISTERED)
        return 0;
    // Zero in wParam means success. A failure ends the chain here: no lookup or probe follows, and
    // the picture stays as it was.
    if (intptr_t(wParam) != 0) {
        startLog(QStringLiteral("nativeEvent02"));
        stage_ = Stage::RegistrationFailed;
        showStatus();
        return 0;
    }
    startLog(QStringLiteral("nativeEvent01"));
    stage_ = Stage::Registered;
    showStatus();
    QHostInfo::lookupHost(probeHost_, this, SLOT(onLookupHost(QHostInfo)));
    return 0;
}

void start::onLookupHost(const QHostInfo& info)
{
    startLog(QStringLiteral("onLookupHost"));
    // A lookup can finish without an error and still bring no address, and first() below needs at
    // least one.
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        networkFailed(info.errorString());
        return;
    }
    // A name that resolves says little on its own (a loopback or cached
    // name always does): the server's port must answer too.
    probe_ = new QTcpSocket(this);
    probeTimer_ = new QTimer(this);
    probeTimer_->setSingleShot(true);
    connect(probe_, &QTcpSocket::connected, this, &start::serverReached);
    connect(probe_, &QAbstractSocket::errorOccurred, this, [this] { networkFailed(probe_->errorString()); });
    connect(probeTimer_, &QTimer::timeout, this, [this] { networkFailed(QStringLiteral("no answer in time")); });
    // The limit is read at this moment, so setProbeTimeout() has an effect only if called before
    // the lookup answers. It covers the connection attempt, not the lookup.
    probeTimer_->start(probeTimeoutMs_);
    probe_->connectToHost(info.addresses().first(), quint16(probePort_));
}

void start::networkFailed(const QString& why)
{
    // After a failed lookup neither the timer nor the socket may exist yet, hence the two null
    // checks.
    if (probeTimer_)
        probeTimer_->stop();
    if (probe_) {
        // Disconnected before the abort, so that no further signal of this socket can report a
        // second outcome. Deletion is deferred because this may be running inside one of the
        // socket's own signals.
        probe_->disconnect(this);
        probe_->abort();
        probe_->deleteLater();
        probe_ = nullptr;
    }
    startLog(QStringLiteral("onLookupHost1"));
    qDebug() << "Lookup failed:" << why;
    stage_ = Stage::NetworkDown;
    showStatus();
    setNetworkPicture(false);
}

// Runs only from the socket's connected signal, so the timer and socket both exist. The accepted
// connection is the whole proof; no data is sent before it is dropped.
void start::serverReached()
{
    probeTimer_->stop();
    probe_->disconnect(this);
    probe_->abort();
    probe_->deleteLater();
    probe_ = nullptr;
    startLog(QStringLiteral("onLookupHost2"));
    stage_ = Stage::NetworkUp;
    // Refreshes clientRuns_ before the NetworkUp text is chosen from it. follow() returns early
    // when nothing changed, so showStatus() must still be called for the new stage.
    follow();
    showStatus();
    setNetworkPicture(true);
}
