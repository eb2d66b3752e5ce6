#pragma once
// lookScanResultWidget: the papers of one scan batch with their upload
// results, ten a page, with a class filter, a search box and page buttons;
// page 5 of the scanning window. Failed papers can be queued for upload
// again, one row at a time or all at once. "返回" hands control back to the
// window's upload list (backToUploadListPage).
//
// Every list, count and change goes through the window's ScanLogic
// (the ScanLogic its window hands in); the view keeps only the page it shows: table
// row i shows m_uploadResults[i].
//
// GUI thread only; every library call blocks until the store has answered.
#include "storerecords.h"

#include <QString>
#include <QWidget>

#include <vector>

class QPushButton;
class ScanLogic;
namespace Ui {
class lookScanResultWidget;
}

class lookScanResultWidget : public QWidget {
    Q_OBJECT
public:
    explicit lookScanResultWidget(QWidget* parent = nullptr);
    ~lookScanResultWidget() override;

    // Opens the view on a batch: page 1, the batch's classes in the filter
    // ("全部" first), the search box's text kept, and the head's labels.
    void initUploadListByPiciID(int subjectId, int piciId, DATABASE_STATE state, QString subjectName);
    // Reloads the table with one page of the filtered papers; class and key
    // are passed to the library as they stand (an empty class is all).
    void updateSuploadList(int page, QString className, QString key);
    // Shows as many page buttons as there are pages (at most ten), slides
    // their numbers so that the current page's button is among them, and
    // checks it.
    void updatePageButtons();

    // The status cell of a paper in a batch of the given upload state.
    // "上传成功" only for an uploaded paper; a paper not yet uploaded waits,
    // whatever state the batch was listed with.
    static QString statusText(const UPLOAD_DETAILED& paper, DATABASE_STATE state);

    int currentPage() const { return m_curPage; }
    int pageCount() const { return m_totolPage; }

public slots:
    // Emits backToUploadListPage; after a re-upload, then makes the batch
    // uploadable again.
    void back();
    void search(QString key);
    void classChange(int index);
    void pageLeft();
    void pageRight();
    void slot_gotoPage();
    // Queues every failed paper of the batch again; the failed rows read
    // "等待上传" only when the library took the request.
    void reUpload();
    // A row's re-upload was taken: that paper's row reads "等待上传".
    void updateText(int paperId);

signals:
    void backToUploadListPage(int subjectId, bool reUpload);

protected:
    void resizeEvent(QResizeEvent* event) override;

public:
    // The logic library's calls the page makes; set by its window.
    void setScanLogic(ScanLogic* logic) { logic_ = logic; }

private:
    ScanLogic* logic() const { return logic_; }
    // The class passed to the library: empty while "全部" is chosen.
    QString filterClass() const;
    QString searchKey() const;
    // updateSuploadList for m_curPage with the current filter, then the
    // page buttons.
    void refresh();
    void markWaiting(int row);

    Ui::lookScanResultWidget* ui;
    ScanLogic* logic_ = nullptr;
    int m_subjectId = 0;
    int m_piciId = 0;
    DATABASE_STATE m_state = DATABASE_NOT_UPLOADED;
    int m_curPage = 0;
    int m_totolPage = 0;
    int m_pageSize = 10;
    bool m_isReUpload = false;
    QPushButton* m_pageButtons[10] = {};
    int m_firstPage = 0;
    int m_showPageCount = 0;
    std::vector<UPLOAD_DETAILED> m_uploadResults;
};
