#include "uploadusccesspage2.h"
#include "ui_uploadusccesspage2.h"

#include "mybridge.h"
#include "schemasettings.h"
#include "shellglobals.h"
#include "writelog.h"

#include <QLabel>

#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

QString queryValue(const settings::Key& key)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(readSetting(key)));
}

}  // namespace

uploadUsccessPage2::uploadUsccessPage2(QWidget* parent) : QWidget(parent), ui(new Ui::uploadUsccessPage2)
{
    ui->setupUi(this);
    new QVBoxLayout(this);
    address_ = uploadListAddress();
}

uploadUsccessPage2::~uploadUsccessPage2()
{
    // Deleted here, not later: a view still alive when the application
    // releases the web engine's profile at exit brings the process down.
    if (view_) {
        view_->page()->setWebChannel(nullptr);
        delete view_;
    }
    delete ui;
}

void uploadUsccessPage2::reload()
{
    if (view_) {
        if (failure_)
            failure_->hide();
        view_->show();
        view_->reload();
        return;
    }
    view_ = new QWebEngineView(this);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    layout()->addWidget(view_);
    // The channel is in place before the first load, so that the server's
    // page finds "mybridge" as soon as it starts.
    channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("mybridge"), mybridge::getInstance());
    view_->page()->setWebChannel(channel);
    // A web engine that cannot run its page leaves the client running: the
    // page says so in place of the list.
    connect(view_->page(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                writeLog("upload list page: the web engine's page process ended (" + std::to_string(int(status)) +
                         ", " + std::to_string(code) + ")");
                showEngineFailure();
            });
    if (!yichangHandleMode)
        view_->page()->load(address_);
}

void uploadUsccessPage2::showEngineFailure()
{
    if (!failure_) {
        failure_ = new QLabel(
            QString::fromUtf8("上传成功列表暂时无法显示：网页组件未能启动，请重新打开此页或重启程序。"), this);
        failure_->setObjectName(QStringLiteral("label_engineFailure"));
        failure_->setAlignment(Qt::AlignCenter);
        failure_->setWordWrap(true);
        layout()->addWidget(failure_);
    }
    if (view_)
        view_->hide();
    failure_->show();
}

QUrl uploadUsccessPage2::uploadListAddress()
{
    const QString text =
        QStringLiteral("%1/api/upload-list?exam_id=%2&school_id=%3&token=%4&subject_id=%5")
            .arg(readSetting(settings::GLOBAL::server_url), queryValue(settings::paperInfo::exam_id),
                 queryValue(settings::scanAnswerCard::school_id), queryValue(settings::SESSIONID::session_id),
                 queryValue(settings::scanAnswerCard::subject_id));
    return QUrl(text, QUrl::TolerantMode);
}
