#include "cbriscadlg.h"

#include "cpushbutton.h"
#include "installfolder.h"
#include "packagerules.h"
#include "settingskeys.h"
#include "updatekit.h"

#include "platform/system.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSettings>

namespace {

constexpr int kWidth = 446;
constexpr int kHeight = 360;
// A version reply is a few hundred bytes; a server that sends more is not
// one to trust with the rest.
constexpr qint64 kMaxVersionReply = 1 << 20;
constexpr qint64 kDownloadBuffer = 256 * 1024;

QString settingText(QSettings& ini, const settings::Key& key)
{
    return ini.value(QString::fromLatin1(key.path().c_str()), QString::fromLatin1(key.profileDefault)).toString();
}

}  // namespace

// The pictures are in this static library, which the linker would drop
// without a reference.
static int loadBriscaResources()
{
    Q_INIT_RESOURCE(brisca);
    return 0;
}

CBriscaDlg::CBriscaDlg(const UpdaterOptions& options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint),
      options_(options), network_(new QNetworkAccessManager(this)),
      background_((loadBriscaResources(), QStringLiteral(":/Brisca/res/update.png")))
{
    setObjectName(QStringLiteral("CBriscaDlg"));
    setWindowTitle(QStringLiteral("Sorvani学管系统自动更新程序"));
    setWindowIcon(QIcon(QStringLiteral(":/Brisca/res/logo.png")));
    setFixedSize(kWidth, kHeight);
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setMask(QRegion(7, 5, kWidth - 14, kHeight - 10));

    minimiseButton_ = new CPushButton(MinimiseButton, QStringLiteral(":/Brisca/res/sx.png"), this);
    minimiseButton_->setObjectName(QStringLiteral("minimiseButton"));
    minimiseButton_->setGeometry(kWidth - 67, 5, 30, 30);
    closeButton_ = new CPushButton(CloseButton, QStringLiteral(":/Brisca/res/gb.png"), this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setGeometry(kWidth - 37, 5, 30, 30);
    connect(minimiseButton_, &CPushButton::pushButtonClicked, this, &CBriscaDlg::pushButtonClicked);
    connect(closeButton_, &CPushButton::pushButtonClicked, this, &CBriscaDlg::pushButtonClicked);
    connect(this, &CBriscaDlg::pushButtonClicked, this, &CBriscaDlg::onButton, Qt::QueuedConnection);
    // Errors are posted: they are handled after the step that found them.
    connect(this, &CBriscaDlg::updateError, this, &CBriscaDlg::onError, Qt::QueuedConnection);

    animation_ = new QLabel(this);
    animation_->setObjectName(QStringLiteral("animation"));
    animation_->setGeometry(70, 200, 275, 13);
    movie_ = new QMovie(QStringLiteral(":/Brisca/res/f.gif"), QByteArray(), this);
    animation_->setMovie(movie_);
    movie_->start();
}

CBriscaDlg::~CBriscaDlg()
{
    if (versionReply_)
        versionReply_->abort();
    if (downloadReply_)
        downloadReply_->abort();
}

QString CBriscaDlg::folder() const
{
    return QString::fromStdString(platform::programFolder());
}

void CBriscaDlg::log(const QString& text) const
{
    updatekit::appendLog(folder(), QStringLiteral("updater: ") + text);
}

const char* const CBriscaDlg::kVersionFile = "version.txt";

QString CBriscaDlg::textForError(int code, const QString& detail)
{
    switch (code) {
    case NoAnswer:
    case DownloadFailed:
    case VersionRefused:
        return QStringLiteral("网络连接异常，请检查网络连接(%1)。").arg(code);
    case Unreadable:
        return QStringLiteral("解压文件错误，请稍后再试。");
    case NotStarted:
        return QStringLiteral("启动应用程序失败，请重启运行。");
    case PackageRefused:
        return QStringLiteral("更新包未通过校验，已拒绝安装。");
    case NotWritable:
        return QString::fromStdString(installfolder::unwritableText(detail.toStdString()));
    default:
        return QString();
    }
}

bool CBriscaDlg::barRunning() const
{
    return movie_->state() == QMovie::Running;
}

QString CBriscaDlg::shownText() const
{
    return errorFlag_ ? errorText_ : QStringLiteral("客户端更新中...");
}

void CBriscaDlg::start()
{
    // Everything below writes into the installation: temp.zip, update,
    // tempExe, the log. A folder that cannot be written is said at once.
    const std::string unwritable = installfolder::unwritablePath(folder().toStdString());
    if (!unwritable.empty()) {
        fail(NotWritable, QStringLiteral("the installation cannot be written: ") + QString::fromStdString(unwritable),
             QString::fromStdString(unwritable));
        return;
    }
    QSettings ini(QString::fromStdString(platform::configIniPath()), QSettings::IniFormat);
    const QString serverUrlUpdate = settingText(ini, settings::GLOBAL::server_url_update);
    const QString originalVersion = settingText(ini, settings::GLOBAL::original_client_version);
    const QString clientKey = QString::fromLatin1(settings::GLOBAL::client_version.path().c_str());
    hasClientVersion_ = ini.contains(clientKey);
    clientVersion_ = ini.value(clientKey).toString();
    const QString keyText = settingText(ini, settings::GLOBAL::update_public_key).trimmed();
    if (!keyText.isEmpty()) {
        publicKey_ = brisca::decodePublicKey(keyText);
        // A key that is set but unreadable refuses every package rather
        // than letting unsigned ones through.
        if (publicKey_.isEmpty())
            publicKey_ = QByteArray(1, '\0');
    }

    serverUrl_ = QUrl(serverUrlUpdate);
    const QUrl url = brisca::versionRequestUrl(serverUrlUpdate);
    if (!url.isValid()) {
        fail(0, QStringLiteral("server_url_update is no http(s) address: ") + serverUrlUpdate);
        return;
    }
    emit updateStatus(Checking);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    request.setTransferTimeout(options_.transferTimeoutMs);
    versionReply_ = network_->post(request, brisca::versionRequestBody(originalVersion));
    connect(versionReply_, &QNetworkReply::readyRead, this, [this] {
        if (versionReply_ && versionReply_->bytesAvailable() > kMaxVersionReply)
            versionReply_->abort();
    });
    connect(versionReply_, &QNetworkReply::finished, this, &CBriscaDlg::onVersionFinished);
}

void CBriscaDlg::fail(int code, const QString& logText, const QString& detail)
{
    // An installation that cannot be written gets nothing written into it.
    if (code == NotWritable)
        updatekit::tellConsole(QStringLiteral("updater: ") + textForError(code, detail) + QStringLiteral(" (") +
                               logText + QLatin1Char(')'));
    else
        log(logText);
    errorDetail_ = detail;
    emit updateStatus(Idle);
    emit updateError(code);
}

void CBriscaDlg::failWrite(int otherwise, const QString& logText)
{
    const std::string unwritable = installfolder::unwritablePath(folder().toStdString());
    if (unwritable.empty())
        fail(otherwise, logText);
    else
        fail(NotWritable, logText, QString::fromStdString(unwritable));
}

void CBriscaDlg::onVersionFinished()
{
    QNetworkReply* reply = versionReply_;
    if (!reply)
        return;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        fail(0, QStringLiteral("no reply to the version request: ") + reply->errorString());
        return;
    }
    if (status != 200 || reply->error() != QNetworkReply::NoError) {
        fail(3, QStringLiteral("version request answered %1: %2").arg(status).arg(reply->errorString()));
        return;
    }
    const brisca::VersionReply answer = brisca::parseVersionReply(reply->readAll());
    if (!answer.success) {
        fail(3, QStringLiteral("version reply without success"));
        return;
    }
    if (hasClientVersion_ && answer.versionNumber == clientVersion_) {
        emit updateStatus(Launching);
        log(QStringLiteral("启动应用程序"));
        if (!handOver(folder() + QStringLiteral("/Ostrem")))
            fail(4, QStringLiteral("launcher did not start"));
        return;
    }
    log(QStringLiteral("version %1 offered, installed %2").arg(answer.versionNumber, clientVersion_));
    offeredVersion_ = answer.versionNumber;
    startDownload(QUrl(answer.fileUrl), answer.fileSignature);
}

void CBriscaDlg::startDownload(const QUrl& url, const QString& signature)
{
    if (!brisca::sameOrigin(url, serverUrl_)) {
        fail(PackageRefused,
             QStringLiteral("package address refused (not the update server): ") + url.toDisplayString());
        return;
    }
    if (!publicKey_.isEmpty() && signature.isEmpty()) {
        fail(PackageRefused, QStringLiteral("package refused: the reply carries no file_signature"));
        return;
    }
    packageSignature_ = signature;
    const QString zipPath = folder() + QStringLiteral("/temp.zip");
    // A fresh file, never one reached through a link left in its place.
    QFile::remove(zipPath);
    package_.setFileName(zipPath);
    if (!package_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        failWrite(Unreadable, QStringLiteral("cannot create temp.zip: ") + package_.errorString());
        return;
    }
    received_ = 0;
    oversized_ = false;
    emit updateStatus(Downloading);
    QNetworkRequest request(url);
    request.setTransferTimeout(options_.transferTimeoutMs);
    downloadReply_ = network_->get(request);
    // Bounded buffering: the package goes to disk as it arrives.
    downloadReply_->setReadBufferSize(kDownloadBuffer);
    connect(downloadReply_, &QNetworkReply::metaDataChanged, this, [this] {
        if (!downloadReply_)
            return;
        const QVariant length = downloadReply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > options_.maxPackageBytes) {
            oversized_ = true;
            downloadReply_->abort();
        }
    });
    connect(downloadReply_, &QNetworkReply::readyRead, this, &CBriscaDlg::onDownloadData);
    connect(downloadReply_, &QNetworkReply::finished, this, &CBriscaDlg::onDownloadFinished);
}

void CBriscaDlg::onDownloadData()
{
    if (!downloadReply_ || !downloadReply_->isOpen() || !package_.isOpen())
        return;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = downloadReply_->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        received_ += n;
        if (received_ > options_.maxPackageBytes) {
            oversized_ = true;
            downloadReply_->abort();
            return;
        }
        if (package_.write(buffer, n) != n) {
            package_.close();
            downloadReply_->abort();
            return;
        }
    }
}

void CBriscaDlg::onDownloadFinished()
{
    QNetworkReply* reply = downloadReply_;
    if (!reply)
        return;
    reply->deleteLater();
    const bool written = package_.isOpen();
    if (written && !oversized_)
        onDownloadData();
    const bool flushed = package_.isOpen() && package_.flush();
    package_.close();
    const QString zipPath = package_.fileName();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString why;
    if (oversized_)
        why = QStringLiteral("package larger than %1 bytes").arg(options_.maxPackageBytes);
    else if (status == 0)
        why = QStringLiteral("no reply to the download: ") + reply->errorString();
    else if (status != 200 || reply->error() != QNetworkReply::NoError)
        why = QStringLiteral("download answered %1: %2").arg(status).arg(reply->errorString());
    if (!why.isEmpty()) {
        QFile::remove(zipPath);
        fail(oversized_ ? PackageRefused : status == 0 ? NoAnswer : DownloadFailed, why);
        return;
    }
    if (!written || !flushed) {
        QFile::remove(zipPath);
        failWrite(Unreadable, QStringLiteral("cannot write temp.zip"));
        return;
    }
    finishPackage();
}

void CBriscaDlg::finishPackage()
{
    const QString zipPath = folder() + QStringLiteral("/temp.zip");
    const QString updateFolder = folder() + QStringLiteral("/update");
    QString why;
    if (publicKey_.isEmpty()) {
        log(QStringLiteral("update package is not signed (no update_public_key); origin and size checked only"));
    } else if (!brisca::verifyPackageSignature(zipPath, publicKey_, packageSignature_, &why)) {
        QFile::remove(zipPath);
        fail(PackageRefused, QStringLiteral("package refused: ") + why);
        return;
    } else {
        log(QStringLiteral("update package signature verified"));
    }
    brisca::UnpackFailure failure = brisca::UnpackFailure::None;
    const bool unpacked = brisca::unpackPackage(zipPath, updateFolder, &why, &failure);
    // Unpacked, the package is no longer needed: tens of megabytes that
    // nothing reads again.
    QFile::remove(zipPath);
    if (!unpacked) {
        const QString text = QStringLiteral("unpacking failed: ") + why;
        if (failure == brisca::UnpackFailure::Refused)
            fail(PackageRefused, text);
        else if (failure == brisca::UnpackFailure::WriteFailed)
            failWrite(Unreadable, text);
        else
            fail(Unreadable, text);
        return;
    }
    // The copy-and-run program replaces the installation's own copy, so it
    // runs from a copy of it.
    const QString tempExe = folder() + QStringLiteral("/tempExe");
    const QString copy = tempExe + QStringLiteral("/Pellan");
    const QString versionFile = tempExe + QLatin1Char('/') + QLatin1String(kVersionFile);
    const bool copied = QDir().mkpath(tempExe) && (!QFileInfo::exists(copy) || QFile::remove(copy)) &&
        QFile::copy(folder() + QStringLiteral("/Pellan"), copy) &&
        QFile::setPermissions(copy,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                  QFileDevice::ExeOther) &&
        writeVersionFile(versionFile);
    if (!copied || !handOver(copy)) {
        // Nothing half-done stays behind for a later run to pick up.
        brisca::removeTree(updateFolder);
        brisca::removeTree(tempExe);
        fail(NotStarted, QStringLiteral("copy-and-run program could not be started from tempExe"));
        return;
    }
    installStarted_ = true;
}

// The version the package brings, for the copy-and-run program to record
// once the files are in place (and only then).
bool CBriscaDlg::writeVersionFile(const QString& path) const
{
    QFile file(path);
    QFile::remove(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const QByteArray text = offeredVersion_.toUtf8() + '\n';
    return file.write(text) == text.size() && file.flush();
}

bool CBriscaDlg::handOver(const QString& program)
{
    if (!updatekit::startHandOver(program, folder()))
        return false;
    log(QStringLiteral("started ") + program);
    emit updateStatus(Idle);
    emit handedOver(program);
    accept();
    return true;
}

void CBriscaDlg::onButton(int id)
{
    if (id == MinimiseButton)
        showMinimized();
    else if (id == CloseButton)
        accept();
}

void CBriscaDlg::onError(int code)
{
    const QString text = textForError(code, errorDetail_);
    if (text.isEmpty())
        return;
    errorCode_ = code;
    errorText_ = text;
    errorFlag_ = true;
    // Nothing is under way any more: the bar says so by standing still.
    movie_->setPaused(true);
    update();
}

void CBriscaDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (background_.isNull())
        painter.fillRect(rect(), QColor(65, 188, 131));
    else
        painter.drawPixmap(0, 0, background_);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(14);
    painter.setFont(font);
    painter.setPen(errorFlag_ ? QColor(255, 0, 0) : QColor(Qt::white));
    // A long text (a folder's path) is broken into lines rather than cut.
    painter.drawText(rect().adjusted(20, 0, -20, 0), Qt::AlignCenter | Qt::TextWrapAnywhere, shownText());
}

void CBriscaDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragOffset_ = event->globalPos() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void CBriscaDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPos() - dragOffset_);
    QDialog::mouseMoveEvent(event);
}

void CBriscaDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter does nothing; Escape closes, as the close button does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
