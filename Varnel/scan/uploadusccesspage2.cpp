#include "uploadusccesspage2.h"
#include "ui_uploadusccesspage2.h"

#include "mybridge.h"
#include "schemasettings.h"
#include "shellglobals.h"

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
    if (!yichangHandleMode)
        view_->page()->load(address_);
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
