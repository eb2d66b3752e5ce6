#pragma once
// ScanMainWnd: the client's window in the scanning mode (0) and the
// exception-handling mode (1). Frameless and maximised; a header with the
// exam, a navigation column of three tool buttons and a stack of nine pages.
// It owns the run's template model, receives the logic library's window
// messages on its handle (hwnd()) and turns them into its signals, and moves
// and resizes itself without a system frame.
//
// GUI thread only. The library's messages arrive on the GUI thread; message
// boxes are modal and run nested event loops, inside which further messages
// and slots are handled.
#include "errorstudentpaper.h"
#include "qframelessedges.h"
#include "scanlogic.h"
#include "scanpagehost.h"
#include "schemarecords.h"
#include "storerecords.h"

#include "platform/wintypes.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <future>
#include <list>
#include <memory>
#include <vector>

class QNetworkReply;
class QMoveWindowManager;
class ScanDirectionPage2;
class SchemaModel;
struct FILE_INFO_MSG;
struct IMG_UPLOAD_TASK;
struct SCANER_INFO_PROGRESS;
struct SCAN_FILE_PROGRESS;

namespace platform {
class QtMessageReceiver;
}
namespace Ui {
class ScanMainWnd;
}

class ScanMainWnd : public QWidget {
    Q_OBJECT
public:
    // The edges of the controls library's frameless rule.
    using ResizeEdge = QFramelessEdges::Edge;
    enum Page {
        PageLoading = 0,
        PageRead = 1,
        PageEmpty = 2,
        PageYichang = 3,
        PageYichangDetail = 4,
        PageSuccessDetail = 5,
        PageUpload = 6,
        PageManual = 7,
        PageUploadWeb = 8,
    };

    // logic: the library's calls; null binds them to the library's exports.
    // Sends the get-exam request (and in mode 1 the exception-mode start).
    explicit ScanMainWnd(int mode, QWidget* parent = nullptr, std::unique_ptr<ScanLogic> logic = nullptr);
    // Stops the library's scan server and then its upload server.
    ~ScanMainWnd() override;

    int mode() const { return mode_; }
    SchemaModel* schemaModel() const { return model; }
    // The logic library's calls, for the window's pages and consoles.
    ScanLogic* scanLogic() const { return logic.get(); }
    // The handle the library's workers post and send to.
    HWND hwnd() const;
    // The window as its pages reach it; a child of the window.
    ScanPageHost* pageHost() const { return pageHost_; }

    // Lists the scanners on a thread of its own (SANE may take seconds to
    // probe its backends) and hands the list to done on the GUI thread, unless
    // receiver went away meanwhile. The window waits for a probe under way
    // before it stops the library.
    void listScanners(QObject* receiver, std::function<void(const std::vector<SCANNER_INFO>&)> done);

    void setExamInfo(QString examName, QString examId, QString userName, QString schoolName, QString schoolId,
                     QString version, QString subjectName);
    // Pages of the subject's template in the model's template list (the last
    // entry of the subject wins); 0 without one.
    int getTemplatePageCount(int subject);
    void showUploadSuccessWeb();
    // The exception bit that a row of the exception overview stands for.
    static int exceptionMaskOfKind(int kind);
    // Deletes the folder and what it holds; never a folder above it. False
    // for an empty path; true when it does not exist.
    bool removeFolder(QString path);

    // The receiver of the library's messages (1085 to 1110). Frees the
    // records handed over with posted messages, never a sender's own record.
    // Always false: the message is never consumed.
    bool handleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

    ResizeEdge resizeEdge() const { return frame.edge(); }
    void updateResizeEdge(const QPoint& globalPos) { frame.hover(globalPos); }

public slots:
    void switchPageScan();
    void switchToReadDatikaPage();
    void switchToyichangPage();
    void switchToyichangDetailPage(int subject, int kind);
    void switchToUploadPage();
    void getUploadDataByPiciID(int batch, int subject, DATABASE_STATE state);
    void switchToUploadListPage(int subject, bool reUpload);
    void setScanDirection();
    void finished_getExamInfo();
    void updateToolBtnNum();
    void finished_getExamInfoInYichangHandle();
    void finished_getTimuInfoInYichangHandle();

signals:
    // The library's progress is raised on the page host (pageHost()), where
    // the pages hear it. For the manual-correction page: the exam's question
    // list of the exception mode, and each downloaded paper (the page keeps
    // its copies).
    void timuInfoReady(const std::vector<TimuInfo>& questions);
    void errorPaperDownloaded(const ErrorStudentPaper& paper);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // True when neither scanning nor uploading runs; the consoles answer it.
    virtual bool noTaskRunning() const;
    // Whether the scanning page has finished scanning.
    virtual bool isScanOver() const;

private:
    void getExamInfo();
    void getExamInfoInYichangHandle();
    void sendGetTimuInfoInYichangHandle();
    // GET with the session's "token" header; finished() goes to slot.
    QNetworkReply* sendTokenGet(const QString& url, void (ScanMainWnd::*slot)());
    // setExamInfo from a get-exam reply; false when it held no JSON object.
    bool fillHeaderFromReply(QNetworkReply* reply);
    void refreshExceptionTotal();
    void refreshUploadTotal();
    void highlightCells(int active, bool othersPlain);
    // The header's title follows the page shown: scanning, exceptions or
    // manual correction.
    void showTitleOf(int page);
    void showNavigation(bool shown);
    void handleAlert(WPARAM code, LPARAM batch);
    void handleErrorStudent(WPARAM wParam);
    QString downloadFolder() const;

    int mode_ = 0;
    std::unique_ptr<ScanLogic> logic;
    SchemaModel* model = nullptr;
    Ui::ScanMainWnd* ui = nullptr;
    ScanPageHost* pageHost_ = nullptr;
    platform::QtMessageReceiver* receiver = nullptr;
    QMoveWindowManager* titleMover = nullptr;
    // Built at the first opening, then reused; a child of this window.
    ScanDirectionPage2* scanDirection = nullptr;
    // Scanner probes under way or done; waited for before the library stops.
    std::list<std::future<void>> scannerProbes;

    // Moving and resizing by the frameless rule: a 3-pixel band (the edge
    // pixel and two inside) resizes, the surface and the header drag.
    QFramelessMover frame{this, 3};
};

// The one scanning window (set by the client's start-up): shellglobals.h.
