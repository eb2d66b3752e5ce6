// The template window's construction, its header data and the outcome of
// the template load.
#include "varnel.h"

#include "adjustpage.h"
#include "imglistpage.h"
#include "imgrotateview.h"
#include "kaohaoeditview.h"
#include "loadingpage.h"
#include "qapplicationconfig.h"
#include "qmessagedialog.h"
#include "qminmaxwindowwidget.h"
#include "schemamodel.h"
#include "schemasettings.h"
#include "setkaohaopage.h"
#include "setquekaopage.h"
#include "setsubjectlablepage.h"
#include "settimuareapage.h"
#include "settimuareaview.h"
#include "shellglobals.h"
#include "showdatikapage.h"
#include "templateresources.h"
#include "writelog.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>

// Held as a replaceable function object, so the modal dialog can be swapped out without touching
// the code that calls it. The default lets several files be picked at once and returns their paths
// in one list.
std::function<QStringList(QWidget*, const QString&, const QString&, const QString&)> Varnel::fileChooser =
    [](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
    };

// The order matters: resources before the form, the model before the views that take it, and the
// signal connections before requestExamInfo, which can start the model's load within this very
// call.
Varnel::Varnel(QWidget* parent) : QMainWindow(parent)
{
    // The form's icon and style sheets name pictures under :/Varnel/Resources, so these must be
    // registered before setupUi.
    initTemplateResources();
    ui.setupUi(this);
    // setWindowFlags replaces the whole set, hence the OR with the current flags. Frameless drops
    // the native title bar, so widget_sysbutton is given the window to control.
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);
    ui.widget_sysbutton->setControlWidget(this);
    // There is nothing to save yet; loadSchemaSuccessedHandler shows the button again.
    ui.pushButton_save->hide();

    // Created without a parent, so Qt does not delete it together with the window.
    schemaModel = new SchemaModel();
    schemaModel->setNetworkManager(manager);
    schemaModel->clearSchema();
    connect(schemaModel, &SchemaModel::information, this, [this](const QString& title, const QString& text) {
        QMessageDialog::information(this, title, text, 2, QMap<int, QString>());
    });

    // The five step views work on the same model object, so the steps share one template instead
    // of passing copies along.
    ui.setKaoHaoPage->getView()->setModel(schemaModel);
    ui.setTimuAreaPage->getView()->setModel(schemaModel);
    ui.page_setQuekao->getView()->setModel(schemaModel);
    ui.adjustPage->getView()->setModel(schemaModel);
    ui.SetSubjectLabepage->getView()->setModel(schemaModel);
    ui.page_loading->setText(QStringLiteral("模板加载中。。。"));
    ui.setTimuAreaPage->setSchemaModel(schemaModel);
    // Until the model says whether a stored template came, images would meet
    // a model without a work folder or mix with the stored pages.
    showLoading(QStringLiteral("模板加载中。。。"));

    connect(ui.pushButton_shangchuandatika, &QPushButton::clicked, this, &Varnel::shangChuanDaTiKa);
    connect(this, &Varnel::imgSelected, this, &Varnel::imgSelectedHandler);
    connect(ui.pushButton_save, &QPushButton::clicked, this, &Varnel::SaveHandler);
    connect(ui.pushButton_3, &QPushButton::clicked, this, &Varnel::switchToSetKaohaoPage3);
    connect(ui.pushButton_5, &QPushButton::clicked, this, &Varnel::switchToSetTimuPage5);
    connect(ui.pushButton_4, &QPushButton::clicked, this, &Varnel::switchToSetSubjectLabel4);
    connect(ui.pushButton_2, &QPushButton::clicked, this, &Varnel::switchToAdjustPage2);
    connect(ui.pushButton_switchShangChuanDaTiKa, &QPushButton::clicked, this, &Varnel::switchAddDatikaPage);
    connect(ui.pushButton_6, &QPushButton::clicked, this, &Varnel::switchToOtherSetPage6);
    connect(ui.imgListPage, &ImgListPage::delPage, this, &Varnel::delPage);
    connect(ui.adjustPage, &AdjustPage::imgChange, this, &Varnel::updateImg);
    // These two handlers end the loading page set above: success goes on to the image list,
    // failure to the first page.
    connect(schemaModel, &SchemaModel::loadSchemaFailure, this, &Varnel::loadSchemaFailureHandler);
    connect(schemaModel, &SchemaModel::loadSchemaSuccessed, this, &Varnel::loadSchemaSuccessedHandler);
    connect(schemaModel, &SchemaModel::hideMinganqu, this, &Varnel::hideMinganqu);
    connect(schemaModel, &SchemaModel::sgnSaveMubanFinished, this, [this] { ui.pushButton_save->setEnabled(true); });

    // Without tracking, move events arrive only while a button is held, and the resize cursor
    // could not follow a hovering pointer.
    setMouseTracking(true);
    // The header bar is a child widget that receives its own mouse events; the filter lets the
    // window see them first.
    ui.widget->installEventFilter(this);

    requestExamInfo();
}

// The model stays: it lives until the process ends.
Varnel::~Varnel() = default;

// Both ways out lead to initTimuInfo: directly when there is no manager, otherwise through
// finished_getExamInfo once the request ends.
void Varnel::requestExamInfo()
{
    // Encoding keeps a value from breaking the query apart: an id of "a&b" goes out as "a%26b" and
    // does not start a new parameter.
    auto encoded = [](const settings::Key& key) {
        return QString::fromLatin1(QUrl::toPercentEncoding(readSetting(key)));
    };
    // One arg call with four strings fills the places in a single pass. Chained calls would take
    // the "%26" of an encoded value for another place marker.
    const QString url =
        QStringLiteral("%1/api/get-exam?exam_id=%2&subject_id=%3&tid=%4")
            .arg(readSetting(settings::GLOBAL::server_url), encoded(settings::paperInfo::exam_id),
                 encoded(settings::createTemplate::subject_id), encoded(settings::createTemplate::templateID));
    // With no request there is no finished signal, so the model has to be started here or the
    // loading page would wait for nothing.
    if (!manager) {
        writeLog("requestExamInfo: no network access manager");
        schemaModel->initTimuInfo();
        return;
    }
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("token", readSetting(settings::SESSIONID::session_id).toLocal8Bit());
    QNetworkReply* reply = manager->get(request);
    // finished is emitted after errors too, so the handler also runs when the server cannot be
    // reached.
    connect(reply, &QNetworkReply::finished, this, &Varnel::finished_getExamInfo);
}

void Varnel::finished_getExamInfo()
{
    // sender() is null when the slot is called directly; the function then goes straight on to
    // initTimuInfo.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply) {
        if (reply->error() == QNetworkReply::NoError) {
            const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
            if (doc.isObject()) {
                const QJsonObject data = doc.object().value(QStringLiteral("data")).toObject();
                // A value the reply leaves out keeps what the launch showed.
                auto text = [&](const char* key, int shown) {
                    // Going through QVariant accepts numbers and strings alike: 12 and "12" both
                    // give "12". A missing key gives an empty string, and header[shown] then
                    // stands in if the header has been filled.
                    const QString value = data.value(QLatin1String(key)).toVariant().toString();
                    return value.isEmpty() && shown < header.size() ? header[shown] : value;
                };
                // The exam id comes from the settings, not from the reply, and the version given
                // at launch goes before the stored one.
                setExamInfo(text("examName", 0), readSetting(settings::paperInfo::exam_id), text("subjectName", 2),
                            text("subjectId", 3), text("templateName", 4), text("userName", 5),
                            launchVersion.isEmpty() ? readSetting(settings::GLOBAL::client_version) : launchVersion);
            }
        }
        // The reply is still emitting its signal here, so deletion has to wait for the event loop.
        reply->deleteLater();
    }
    // Reached after a network error or an unusable body as well: the header data is optional, the
    // template load is not.
    schemaModel->initTimuInfo();
}

// The position in header is what finished_getExamInfo falls back on: 0 exam name, 2 subject name,
// up to 5 user name. Change both together. An id that is not a number reaches the model as 0,
// since toInt gives 0 on failure.
void Varnel::setExamInfo(QString examName, QString examId, QString subjectName, QString subjectId, QString templateName,
                         QString userName, QString version)
{
    header = QStringList{examName, examId, subjectName, subjectId, templateName, userName, version};
    ui.label_4->setText(QStringLiteral("考试名称:%1").arg(examName));
    ui.label_5->setText(QStringLiteral("考试ID:%1").arg(examId));
    // The two ids are filled in but kept out of sight; their labels stay in the header's layout.
    ui.label_5->hide();
    ui.label_6->setText(QStringLiteral("科目:%1").arg(subjectName));
    ui.label_7->setText(QStringLiteral("科目ID:%1").arg(subjectId));
    ui.label_7->hide();
    ui.label_8->setText(QStringLiteral("当前模板:%1").arg(templateName));
    ui.label_2->setText(QStringLiteral("KitraV%1").arg(version));
    ui.label_10->setText(QStringLiteral("%1").arg(userName));
    // The package the save writes names the exam and the subject by these.
    schemaModel->setExamData(examId.toInt(), examName, subjectId.toInt(), subjectName, schemaModel->getCourseCode());
}

// Sets the flag and the page together; hideLoading is the counterpart that has to follow, or
// isLoading stays true.
void Varnel::showLoading(const QString& text)
{
    loading = true;
    ui.page_loading->setText(text);
    ui.stackedWidget->setCurrentIndex(Loading);
}

void Varnel::hideLoading(int page)
{
    loading = false;
    ui.stackedWidget->setCurrentIndex(page);
}

// Thumbnails are numbered from 1 while the list counts from 0: with first = 2 and four paths,
// pages 3 and 4 are added. A first at or past the end adds none.
void Varnel::addThumbnails(int first)
{
    for (int i = first; i < levelledImagePaths.size(); ++i)
        ui.imgListPage->addPage(new ShowDatikaPage(i + 1, levelledImagePaths[i], ui.imgListPage));
}

void Varnel::loadSchemaSuccessedHandler()
{
    const QStringList paths = schemaModel->getPageImagePaths();
    ui.setTimuAreaPage->setTimuInfoList(schemaModel->getTimuInfoList());
    hideLoading(ImgList);
    if (!paths.isEmpty()) {
        std::vector<cv::Mat> images;
        QString unreadable;
        // An unreadable image stays in the vector as an empty matrix, so images[i] still belongs
        // to paths[i]. The log names just the first such path.
        for (const QString& path : paths) {
            images.push_back(readSampleImage(path));
            if (images.back().empty() && unreadable.isEmpty())
                unreadable = path;
        }
        if (!unreadable.isEmpty())
            writeLog("loadSchemaSuccessed: page image cannot be read: " + unreadable.toLocal8Bit().toStdString());
        // Must come before addThumbnails, which reads the list of working copies.
        prepareTemplateFolders(paths, images);
        addThumbnails(0);
    }
    ui.stackedWidget->setCurrentIndex(ImgList);
    setStepLooks(1);
    ui.pushButton_save->show();
    ui.imgListPage->layoutPages();
    ui.imgListPage->refreshPages();
    schemaModel->refreshUsedQuestions();
    // A stored template opens with steps 2 to 6 marked as reached, so the teacher need not walk
    // through them in order again.
    for (int step = 2; step <= 6; ++step)
        schemaModel->setStepReached(step, true);
}

// The work folder is set before hideLoading opens the first page, so images chosen there meet a
// model that has one.
void Varnel::loadSchemaFailureHandler()
{
    int number = -1;
    QString path;
    schemaModel->createWorkDir(number, path);
    schemaModel->setWorkDir(number, path);
    hideLoading(FirstPageIndex);
    ui.setTimuAreaPage->setTimuInfoList(schemaModel->getTimuInfoList());
}

void Varnel::closeEvent(QCloseEvent* event)
{
    // The termination flag is tested first, so a requested shutdown is not held up by the
    // question, even with unsaved changes.
    if (terminationRequested || !schemaModel->isModified()) {
        event->accept();
        return;
    }
    const int answer = QMessageDialog::information(
        this, QStringLiteral("Kitra"), QString::fromUtf8("模板尚未保存，关闭后本次的修改将丢失，确定要关闭吗？"),
        QMessageDialog::Ok | QMessageDialog::Cancel, QMap<int, QString>());
    // Any answer other than Ok keeps the window open.
    if (answer == QMessageDialog::Ok)
        event->accept();
    else
        event->ignore();
}

void Varnel::hideMinganqu()
{
    ui.page_setQuekao->hideMinganquBtn();
}

void Varnel::updateImg(int id, QString path)
{
    schemaModel->updatePageImage(id, path);
}
