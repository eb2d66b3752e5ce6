#pragma once
// ScanPageHost: what the scanning, upload and exception pages need of the
// window that hosts them, and nothing more. The scanning window implements it
// (ScanMainWnd::pageHost()) and raises its signals as the logic library's
// messages arrive; tests hand the pages a recording host instead of a window.
//
// GUI thread only, as the pages are.
#include "storerecords.h"
#include "windowmessages.h"

#include "platform/wintypes.h"

#include <QObject>

#include <functional>
#include <vector>

class ScanLogic;

class ScanPageHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The logic library's calls; null before the window has them.
    virtual ScanLogic* scanLogic() const = 0;
    // The handle the library's workers post and send to.
    virtual HWND hwnd() const = 0;
    // Pages of the subject's template; 0 without one.
    virtual int getTemplatePageCount(int subject) = 0;
    // Lists the scanners off the GUI thread and hands the list to done on
    // it, unless receiver went away meanwhile.
    virtual void listScanners(QObject* receiver, std::function<void(const std::vector<SCANNER_INFO>&)> done) = 0;
    virtual void showUploadSuccessWeb() = 0;
    virtual void switchToyichangDetailPage(int subject, int kind) = 0;
    virtual void getUploadDataByPiciID(int batch, int subject, DATABASE_STATE state) = 0;
    // The navigation's counts of exceptions and papers to upload are stale.
    virtual void updateToolBtnNum() = 0;

signals:
    // The library's progress, as the window hears it; records are the
    // sender's and live for the signal only.
    // result: how the import ended (INSERT_FILE_RESULT, 0 recorded).
    void insertScanFileOver(FILE_INFO_MSG* batch, int result = 0);
    void updateSaomiaojindu(SCAN_FILE_PROGRESS* progress);
    // Recognition took a stored batch: count is its papers taken, before
    // the first of them is read.
    void updateSaomiaoTaken(SCAN_FILE_PROGRESS* taken);
    void subjectSaomiaoFinish(int subject, int batch);
    void updateUploadJindu(IMG_UPLOAD_TASK* task);
    void subjectUploadFinish(int subject);
    void sgnStartBatchUpload();
    // Papers were matched to their students (or uploaded): some may go up now.
    void paperStateChanged(int subject);
    void updateYichangUploadNum(int subject, int uploaded);
    void updateYichangUploadOver(int subject);
    void startScanEr(FILE_INFO_MSG* batch);
    void ScanerStop(int subject);
    void updateSaomiaoScanerjindu(SCANER_INFO_PROGRESS* progress);
    void scanerOver(int subject);
    void sgnPauseScanning();
};
