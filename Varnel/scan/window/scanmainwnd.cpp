// The scanning window: construction, header, get-exam request, tool-button
// totals, page slots and closing.
#include "scanmainwnd.h"
#include "ui_scanmainwnd.h"

#include "clientstartup.h"
#include "correctioncommitter.h"
#include "lookscanresultwidget.h"
#include "manualshibieyichang.h"
#include "qapplicationconfig.h"
#include "qmessagedialog.h"
#include "qmovewindowmanager.h"
#include "scandirectionpage2.h"
#include "schemamodel.h"
#include "schemasettings.h"
#include "shellglobals.h"
#include "writelog.h"
#include "yichanghandlepage.h"
#include "yichangmainpage.h"

#include "platform/qtmessages.h"

#include <QCloseEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

const char* const kHighlight = "background-color:rgb(214,234,254);";
const char* const kPlain = "background-color:rgb(255,255,255);";

// A missing key, or a value that is not a string, gives an empty text; a number in the reply is
// not converted.
QString jsonText(const QJsonObject& data, const char* key)
{
    return data.value(QLatin1String(key)).toString();
}

// The window as its pages see it: each call goes to the window, and the
// window raises the library's progress on the host, so a page never needs
// the window's own class.
class WindowPageHost final : public ScanPageHost {
public:
    // The window is the parent, so the host is deleted with the window's other children. By then
    // the window's own members are gone, so a page must not call the host from its destructor.
    explicit WindowPageHost(ScanMainWnd* window) : ScanPageHost(window), window_(window) {}

    ScanLogic* scanLogic() const override { return window_->scanLogic(); }
    HWND hwnd() const override { return window_->hwnd(); }
    int getTemplatePageCount(int subject) override { return window_->getTemplatePageCount(subject); }
    void listScanners(QObject* receiver, std::function<void(const std::vector<SCANNER_INFO>&)> done) override
    {
        window_->listScanners(receiver, std::move(done));
    }
    void showUploadSuccessWeb() override { window_->showUploadSuccessWeb(); }
    void switchToyichangDetailPage(int subject, int kind) override
    {
        window_->switchToyichangDetailPage(subject, kind);
    }
    void getUploadDataByPiciID(int batch, int subject, DATABASE_STATE state) override
    {
        window_->getUploadDataByPiciID(batch, subject, state);
    }
    void updateToolBtnNum() override { window_->updateToolBtnNum(); }

private:
    ScanMainWnd* window_;
};

}  // namespace

// Mode 0 loads the subjects and scans; mode 1 goes straight to the correction page. A null
// scanLogic makes the window bind the real library itself, while one handed in is used instead.
ScanMainWnd::ScanMainWnd(int mode, QWidget* parent, std::unique_ptr<ScanLogic> scanLogic)
    : QWidget(parent), mode_(mode), logic(std::move(scanLogic))
{
    // Qt::Window keeps this a window of its own even when it is given a parent.
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowState(Qt::WindowMaximized);
    ui = new Ui::ScanMainWnd;
    ui->setupUi(this);

    if (!logic)
        logic = makeTovickScanLogic();
    // The model has no parent, so the destructor deletes it by hand. It gets only a plain pointer
    // to the logic, which the window goes on owning.
    model = new SchemaModel;
    model->setNetworkManager(manager);
    model->setLogicLibrary(logic.get());
    connect(model, &SchemaModel::information, this, [](const QString& title, const QString& text) {
        QMessageDialog::information(title, text, QMessageDialog::Ok);
    });
    // The library's workers reach this window by its handle from here on.
    receiver = new platform::QtMessageReceiver(this, [this](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        handleWindowMessage(msg, wParam, lParam);
        // Every message is answered with 0. A worker that sends instead of posting waits until the
        // handler has returned.
        return 0;
    });

    // The pages get what they use of the window handed in here. The host is
    // made after the form, so the pages (and their consoles) go before it.
    pageHost_ = new WindowPageHost(this);
    // The hosts must be in place before the first build: uploadListPage, for one, passes its host
    // to the console it constructs in setSubject.
    ui->page_read->setHost(pageHost_);
    ui->page_upload->setHost(pageHost_);
    ui->page_successDetail->setScanLogic(logic.get());
    ui->page_yichang->setHost(pageHost_);
    ui->page_yichangDetail->setScanLogic(logic.get());
    // The correction page commits through a service of the window's, with the
    // cloud target the start-up settled.
    ui->page_manual_shibie->setCommitter(
        new CorrectionCommitter({bucketName, objectUrlPrefix, allowedUploadHosts()}, manager, this));

    // The answer arrives through the event loop, so it cannot come before this constructor has
    // made the connections below.
    getExamInfo();

    ui->pushButton_2->hide();
    ui->comboBox_saomiaoMode->hide();
    ui->widget_sysbutton->setControlWidget(this);
    ui->widget_select->hide();
    setMouseTracking(true);
    // The header drags the window; this window's filter keeps the shared
    // pressed state of the frameless handling.
    titleMover = new QMoveWindowManager(this);
    ui->widget->installEventFilter(titleMover);
    // Qt runs the filter installed last first, so the window's filter sees a header event before
    // the move manager does.
    ui->widget->installEventFilter(this);

    connect(model, &SchemaModel::loadMubanOverAndSwitchView, this, &ScanMainWnd::switchPageScan);
    connect(ui->toolButton_readDatika, &QToolButton::clicked, this, &ScanMainWnd::switchToReadDatikaPage);
    connect(ui->toolButton_yichang, &QToolButton::clicked, this, &ScanMainWnd::switchToyichangPage);
    connect(ui->toolButton_shangchuan, &QToolButton::clicked, this, &ScanMainWnd::switchToUploadPage);
    connect(ui->pushButton, &QPushButton::clicked, this, &ScanMainWnd::setScanDirection);
    connect(ui->page_successDetail, &lookScanResultWidget::backToUploadListPage, this,
            &ScanMainWnd::switchToUploadListPage);
    // The correction page gets the question list and then each downloaded
    // paper of the exception mode.
    connect(this, &ScanMainWnd::timuInfoReady, ui->page_manual_shibie, &manualshibieyichang::setTimuInfo);
    connect(this, &ScanMainWnd::errorPaperDownloaded, ui->page_manual_shibie, &manualshibieyichang::addErrorPaper);
    connect(ui->page_yichangDetail, &yichangHandlePage::returnMianPage, this, &ScanMainWnd::switchToyichangPage);
    connect(ui->page_yichangDetail, &yichangHandlePage::sgnUploadhandledData, pageHost_,
            &ScanPageHost::sgnStartBatchUpload);

    ui->widget_2->hide();
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, &ScanMainWnd::showTitleOf);
    // The signal only reports later changes, so the title of the page shown at the start is set by
    // hand.
    showTitleOf(ui->stackedWidget->currentIndex());

    // Comes last, so the page change already reaches showTitleOf and the later question list
    // already has the correction page as its listener.
    if (mode_ == 1) {
        ui->stackedWidget->setCurrentIndex(PageManual);
        getExamInfoInYichangHandle();
    }
}

ScanMainWnd::~ScanMainWnd()
{
    // The global may point to another window by now, and that one must stay reachable.
    if (scanMainWnd == this)
        scanMainWnd = nullptr;
    // No message may reach the handler while the members it uses go away.
    receiver->close();
    // A scanner probe still uses the library; its answer, posted to this
    // window, is dropped with it.
    for (std::future<void>& probe : scannerProbes)
        probe.wait();
    // Both services stop while the logic still exists; as a member it is released only after this
    // destructor's body.
    logic->StopScanServer();
    logic->StopUploadSever();
    delete ui;
    // The model lets go of the library before it is deleted, so its own teardown cannot call into
    // it.
    model->setLogicLibrary(nullptr);
    delete model;
}

// Asks the library on a thread of its own and queues the answer back to the window's thread, where
// done runs. The probe list has no lock, so this may be called on the GUI thread only.
void ScanMainWnd::listScanners(QObject* receiver, std::function<void(const std::vector<SCANNER_INFO>&)> done)
{
    // Drops finished probes by polling with a zero wait. An unfinished one has to stay, because
    // destroying the future of a running std::async task blocks until the task ends, which would
    // freeze the GUI.
    scannerProbes.remove_if([](const std::future<void>& probe) {
        return probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // A plain pointer is enough: the destructor waits for each probe before the logic goes away.
    ScanLogic* library = logic.get();
    QPointer<QObject> target(receiver);
    // std::launch::async forces a real thread. A deferred task would never report ready to the
    // poll above and would run only when the destructor waits for it.
    scannerProbes.push_back(std::async(std::launch::async, [this, library, target, done] {
        auto list = std::make_shared<std::vector<SCANNER_INFO>>();
        try {
            library->GetScannerList(*list);
        } catch (...) {
            // A scan that threw hands over an empty list instead of a half-filled one. If the
            // exception escaped, it would stay in the future and done would never be called.
            list->clear();
        }
        QMetaObject::invokeMethod(
            this,
            [target, done, list] {
                // Tested here on the GUI thread, at the last moment, since the receiver may have
                // been deleted while the probe ran.
                if (target)
                    done(*list);
            },
            Qt::QueuedConnection);
    }));
}

HWND ScanMainWnd::hwnd() const
{
    // This is the message receiver's handle, not that of the window on screen; what arrives there
    // goes to handleWindowMessage.
    return receiver->hwnd();
}

void ScanMainWnd::setExamInfo(QString examName, QString examId, QString userName, QString schoolName, QString schoolId,
                              QString version, QString subjectName)
{
    // The two ids are filled in but their labels are hidden, so only names, user and version show.
    ui->label_4->setText(QString::fromUtf8("考试名称:%1").arg(examName));
    ui->label_5->setText(QString::fromUtf8("考试ID:%1").arg(examId));
    ui->label_5->hide();
    ui->label_7->setText(QString::fromUtf8("学校:%1").arg(schoolName));
    ui->label_8->setText(QString::fromUtf8("学校ID:%1").arg(schoolId));
    ui->label_8->hide();
    ui->label_10->setText(QStringLiteral("%1").arg(userName));
    ui->label_2->setText(QStringLiteral("KitraV%1").arg(version));
    ui->label_6->setText(QString::fromUtf8("科目:%1").arg(subjectName));
}

// Returns null, and never calls the slot, when there is no network manager. Otherwise the slot
// finds the reply through sender() and has to release it with deleteLater.
QNetworkReply* ScanMainWnd::sendTokenGet(const QString& url, void (ScanMainWnd::*slot)())
{
    if (!manager)
        return nullptr;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("token", readSetting(settings::SESSIONID::session_id).toLocal8Bit());
    QNetworkReply* reply = manager->get(request);
    // Connecting after the request was sent loses nothing, because finished is delivered through
    // the event loop.
    connect(reply, &QNetworkReply::finished, this, slot);
    return reply;
}

void ScanMainWnd::getExamInfo()
{
    const QString url =
        QStringLiteral("%1/api/get-exam?exam_id=%2&school_id=%3&subject_id=%4")
            .arg(readSetting(settings::GLOBAL::server_url),
                 QString::fromLatin1(QUrl::toPercentEncoding(readSetting(settings::paperInfo::exam_id))),
                 QString::fromLatin1(QUrl::toPercentEncoding(readSetting(settings::scanAnswerCard::school_id))))
            .arg(readSetting(settings::scanAnswerCard::subject_id).toInt());
    // A stored subject id that is missing or not a number is sent as 0.
    sendTokenGet(url, &ScanMainWnd::finished_getExamInfo);
}

// Returns false and leaves the header alone when the reply is null, failed or not a JSON object.
// An object without data still returns true and blanks the names. The body is read here and cannot
// be read again; the caller keeps the reply.
bool ScanMainWnd::fillHeaderFromReply(QNetworkReply* reply)
{
    if (!reply || reply->error() != QNetworkReply::NoError)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    if (!doc.isObject())
        return false;
    const QJsonObject data = doc.object().value(QStringLiteral("data")).toObject();
    // The exam id and version come from the settings, not from the answer.
    setExamInfo(jsonText(data, "examName"), readSetting(settings::paperInfo::exam_id), jsonText(data, "userName"),
                jsonText(data, "schoolName"), jsonText(data, "schoolId"), readSetting(settings::GLOBAL::client_version),
                jsonText(data, "subjectName"));
    return true;
}

void ScanMainWnd::finished_getExamInfo()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    fillHeaderFromReply(reply);
    if (reply)
        reply->deleteLater();
    // The subjects are loaded whatever the header request gave.
    if (mode_ == 0)
        model->getKaoshiSubjectByexamID();
}

int ScanMainWnd::getTemplatePageCount(int subject)
{
    int pages = 0;
    for (const SCHEMA& schema : model->getSubjectSchemas()) {
        // The loop does not stop at a match, so the last schema loaded for the subject decides.
        if (schema.loadedSubjectId == subject)
            pages = static_cast<int>(schema.pages.size());
    }
    return pages;
}

void ScanMainWnd::refreshExceptionTotal()
{
    // Sums every exception type of every subject: counts of 3 and 1 in one subject and 2 in
    // another show as 6.
    int total = 0;
    for (const SubjectInfo& subject : model->getSubjects()) {
        std::vector<EXCEPTION_TYPE_INFO> list;
        logic->GetExceptionInfo(subject.subject_id, list);
        writeLog("GetExceptionInfo");
        writeLog(subject.subject_id);
        writeLog(list.size());
        for (const EXCEPTION_TYPE_INFO& info : list) {
            writeLog(info.count);
            total += info.count;
        }
    }
    ui->toolButton_yichang->setNum(total);
}

void ScanMainWnd::refreshUploadTotal()
{
    int total = 0;
    for (const SubjectInfo& subject : model->getSubjects()) {
        int count = 0;
        // A subject whose count could not be read is left out, so the button then shows the total
        // of the others.
        if (logic->GetUnUploadPaperCountBySubject(subject.subject_id, count) == 0)
            total += count;
    }
    ui->toolButton_shangchuan->setNum(total);
}

void ScanMainWnd::updateToolBtnNum()
{
    refreshExceptionTotal();
    refreshUploadTotal();
}

// active: 0, 1 or 2 for widget_3, widget_4, widget_5; othersPlain: whether
// the other two cells lose their highlight.
void ScanMainWnd::highlightCells(int active, bool othersPlain)
{
    QWidget* cells[] = {ui->widget_3, ui->widget_4, ui->widget_5};
    // The active cell is coloured in either case. With othersPlain false, as switchPageScan calls
    // it, the other two keep the style they had.
    for (int i = 0; i < 3; ++i) {
        if (i == active)
            cells[i]->setStyleSheet(QLatin1String(kHighlight));
        else if (othersPlain)
            cells[i]->setStyleSheet(QLatin1String(kPlain));
    }
}

void ScanMainWnd::showTitleOf(int page)
{
    // Pages not named below, such as reading, upload and the web list, share this title.
    const char* title = "答题卡扫描";
    if (page == PageYichang || page == PageYichangDetail)
        title = "异常卷处理";
    else if (page == PageManual)
        title = "答题异常处理";
    ui->label_3->setText(QString::fromUtf8(title));
}

void ScanMainWnd::showNavigation(bool shown)
{
    // The exception mode works on its correction page alone.
    ui->widget_select->setVisible(shown && mode_ == 0);
}

// Runs when the model reports its templates loaded, and builds the three working pages from it.
// Until then the upload page has no console, so the other page slots find nothing to refresh
// there.
void ScanMainWnd::switchPageScan()
{
    writeLog("switchPageScan");
    showNavigation(true);
    ui->stackedWidget->setCurrentIndex(PageRead);
    ui->page_read->initWidget(model);
    ui->page_yichang->setSubject(model);
    ui->page_upload->setSubject(model);
    updateToolBtnNum();
    highlightCells(0, false);
}

void ScanMainWnd::switchToReadDatikaPage()
{
    showNavigation(true);
    ui->stackedWidget->setCurrentIndex(PageRead);
    ui->toolButton_shangchuan->setChecked(false);
    ui->toolButton_yichang->setChecked(false);
    highlightCells(0, true);
}

void ScanMainWnd::switchToyichangPage()
{
    showNavigation(true);
    ui->stackedWidget->setCurrentIndex(PageYichang);
    // The page is refreshed on every visit, and the button totals are read again below.
    ui->page_yichang->refresh();
    ui->toolButton_yichang->setChecked(true);
    ui->toolButton_readDatika->setChecked(false);
    ui->toolButton_shangchuan->setChecked(false);
    updateToolBtnNum();
    highlightCells(1, true);
}

int ScanMainWnd::exceptionMaskOfKind(int kind)
{
    // Turns a position into a single-bit mask: kind 1 gives 512 and kind 5 gives 256. The masks
    // are not in rising order, so a new kind belongs at the end; a kind outside 0 to 5, such as -1
    // or 6, gives 1.
    static const int masks[] = {1, 512, 16, 32, 64, 256};
    return kind >= 0 && kind < 6 ? masks[kind] : 1;
}

void ScanMainWnd::switchToyichangDetailPage(int subject, int kind)
{
    // The navigation stays hidden on the detail page; it returns with switchToyichangPage, which
    // the page's returnMianPage signal calls.
    ui->widget_select->hide();
    ui->stackedWidget->setCurrentIndex(PageYichangDetail);
    writeLog("switchToyichangDetailPage");
    writeLog(subject);
    writeLog(exceptionMaskOfKind(kind));
    writeLog(getTemplatePageCount(subject));
    ui->page_yichangDetail->initData(subject, exceptionMaskOfKind(kind), getTemplatePageCount(subject));
}

void ScanMainWnd::switchToUploadPage()
{
    showNavigation(true);
    ui->stackedWidget->setCurrentIndex(PageUpload);
    // Reloads the existing console rather than building a new one; the button totals are not read
    // again here.
    ui->page_upload->refreshSubject();
    ui->toolButton_shangchuan->setChecked(true);
    ui->toolButton_readDatika->setChecked(false);
    ui->toolButton_yichang->setChecked(false);
    highlightCells(2, true);
}

void ScanMainWnd::getUploadDataByPiciID(int batch, int subject, DATABASE_STATE state)
{
    ui->stackedWidget->setCurrentIndex(PageSuccessDetail);
    writeLog("getUploadDataByPiciID");
    writeLog(batch);
    writeLog(subject);
    writeLog(static_cast<int>(state));
    // The subject goes first here, while this method and the signal behind it take the batch
    // first; both are ints, so a mix-up would compile.
    ui->page_successDetail->initUploadListByPiciID(subject, batch, state, model->getSubjectName(subject));
}

void ScanMainWnd::switchToUploadListPage(int /*subject*/, bool reUpload)
{
    // The order matters: a new console is built, then shown and reloaded, and only then started,
    // since startAutoUpload acts on the console that is there at that moment.
    ui->page_upload->setSubject(model);
    switchToUploadPage();
    // Papers of the result list were opened for upload again.
    if (reUpload)
        ui->page_upload->startAutoUpload();
}

void ScanMainWnd::showUploadSuccessWeb()
{
    // Reloaded before it is shown; the first call is also what creates the web view.
    ui->page->reload();
    ui->stackedWidget->setCurrentIndex(PageUploadWeb);
}

bool ScanMainWnd::isScanOver() const
{
    return ui->page_read->isSaomiaoOver();
}

bool ScanMainWnd::noTaskRunning() const
{
    // Scanning and uploading must both be at rest; closeEvent asks the user otherwise.
    return isScanOver() && ui->page_upload->isUploadIdle();
}

void ScanMainWnd::setScanDirection()
{
    if (!isScanOver()) {
        QMessageDialog::information(QString::fromUtf8("Kitra提示"), QString::fromUtf8("正在扫描，请稍后！"),
                                    QMessageDialog::Ok);
        return;
    }
    // Built on first use and kept for later openings; as a child of the window it is deleted with
    // it.
    if (!scanDirection) {
        scanDirection = new ScanDirectionPage2(logic.get(), this);
        scanDirection->setAttribute(Qt::WA_ShowModal);
    }
    // Fitted at each opening, since the window may have changed size since the last one.
    scanDirection->resize(size());
    scanDirection->show();
}

void ScanMainWnd::closeEvent(QCloseEvent* event)
{
    // A termination request ends the program without a question.
    if (terminationRequested || noTaskRunning()) {
        // The termination flag is tested first, so a requested end does not depend on what the
        // pages report.
        event->accept();
        return;
    }
    const int answer = QMessageDialog::information(
        this, QStringLiteral("Kitra"), QString::fromUtf8("存在未完成的任务,关闭后将停止扫描/上传,确定要关闭吗?"),
        QMessageDialog::Ok | QMessageDialog::Cancel);
    // A termination request that came while the question was open closed
    // the question: the program ends all the same.
    if (answer == QMessageDialog::Ok || terminationRequested)
        event->accept();
    else
        event->ignore();
}
