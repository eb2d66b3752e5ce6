#pragma once
// scaningSubjectWidget: the console of one subject inside the scanning window.
// Mode 0 is the scanning console (batch rows saomiaoItem; reading answer
// sheets from a folder or a scanner; recognition start, pause and resume;
// batch deletion). Mode 2 is the upload console (batch tiles uploadItem;
// upload start, pause and resume; auto upload). No other mode is built.
//
// Every console connects to the same signals of its host, the scanning
// window that builds it (handed in at construction); each handler first checks that the
// message names its own subject and that the console is in the mode the
// message concerns, and returns at once otherwise. The logic library is
// reached only through the host's scanLogic().
//
// The state of the start and read buttons is kept in their texts ("开始识别",
// "暂停识别", "开始上传", "暂停上传", "自动上传中…", "开始扫描"): a click compares
// the text with these literals to decide whether it starts, pauses or resumes.
//
// GUI thread only. Message boxes are modal and run nested event loops, inside
// which further messages of the library reach the console.
#include "scanlogic.h"
#include "schemarecords.h"
#include "storerecords.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QFileDialog;
class QGridLayout;
class ScanPageHost;
class loadingPage;
class saomiaoItem;
class uploadItem;
struct FILE_INFO_MSG;
struct IMG_UPLOAD_TASK;
struct SCANER_INFO_PROGRESS;
struct SCAN_FILE_PROGRESS;

namespace Ui {
class scaningSubjectWidget;
}

class scaningSubjectWidget : public QWidget {
    Q_OBJECT
public:
    enum Mode { ModeScan = 0, ModeUpload = 2 };

    // host: the scanning window whose signals the console follows and whose
    // logic library and handle it uses; it outlives the console.
    // mode: 0 scanning console, 2 upload console; openScan: the subject may
    // be scanned (else the read button is disabled); templateName: shown
    // beside "扫描模板:". An upload console built while auto upload is on
    // starts its subject's upload at once.
    scaningSubjectWidget(ScanPageHost* host, int mode, int subjectId, QString subjectName, bool openScan,
                         QWidget* parent = nullptr, QString templateName = QString());
    ~scaningSubjectWidget() override;

    int getSubjectId() const { return subjectId; }
    int getMode() const { return mode; }
    // 0 picture mode: the start button shows and the read button reads
    // "读取答题卡"; 1 scanner mode: the start button hides and the read button
    // reads "开始扫描"; other values change nothing.
    void setSaomiaoMode(int readingMode);
    // Switches the console to mode 2 for the subject and rebuilds its tiles.
    void setUploadSubject(SubjectInfo subject);
    // Rebuilds the upload tiles from the store (mode 2).
    void initUploadItems();
    // Runs the start button as a click would (the upload list's automatic
    // start on its return); logs "startSaomiaoAuto" and the subject id.
    void startSaomiaoAuto();
    // True while no recognition run of the subject is under way.
    bool getSaomiaoOver() const { return saomiaoOver; }
    bool getOpenScan() const { return openScan; }
    bool isOpenScan() const { return openScan; }
    // True from construction until the console starts its subject's upload,
    // and again once that upload reported its end.
    bool isUploadFinished() const { return uploadOver; }
    // Whether closing now would leave papers behind (mode 2): papers stored
    // but not uploaded while auto upload is on or an upload run is under way.
    // A run under way whose papers cannot be counted counts as unfinished.
    bool hasUnfinishedUpload() const;

    // Whether some batch row reads exactly this folder.
    bool hasPiciFolder(QString folder) const;
    // Whether a batch that is not in state 0 may be deleted with force: it
    // lists at most two papers, or its first listed paper was not uploaded.
    // False when the store could not be asked.
    bool canForceDelete(int batch);
    saomiaoItem* findSaomiaoItem(int batch) const;
    const QList<saomiaoItem*>& batchRows() const { return saomiaoItems; }
    const QList<uploadItem*>& uploadRows() const { return uploadItems; }

    // Checks of a folder chosen in picture mode; the empty text when it may
    // be imported, else the box's "title|text". Checks the images directly in
    // the folder (at most 500), the names of all files of the tree (one
    // length) and the images of the whole tree against the template's pages
    // (a multiple; a template of 0 pages refuses every folder).
    static QString checkAnswerSheetFolder(const QString& folder, int templatePages);

    // Makes dialog the folder dialog of picture mode: folders are chosen,
    // and the answer-sheet images of the folder shown are listed too.
    static void prepareFolderDialog(QFileDialog& dialog);
    // The folder dialog of picture mode; tests put a chooser of their own
    // here. Arguments: parent, start folder; an empty result cancels.
    static std::function<QString(QWidget*, const QString&)> folderChooser;

    // Process-wide state, shared by all consoles for the life of the process.
    // SetScanHwnd and StartScanServer were called.
    static bool scanServerStarted;
    // SetUploadHwnd and StartUploadSever were called; never cleared.
    static bool uploadServerStarted;
    // The auto-upload boxes' Qt::CheckState: 2 on (the start value), 0 off.
    static int autoUploadState;
    // The auto-upload box of the scanning console (0) and of the upload
    // console (1) built last; null until built and after it went away.
    static QPointer<QCheckBox> autoUploadBoxes[2];

signals:
    // A batch or all batches were deleted; the window recounts its buttons.
    void updateToolBtnNum();

public slots:
    void addDatika();
    void delItem(int batch);
    void startSaomiao();
    void insertScanFileOver(FILE_INFO_MSG* batch, int result = 0);
    void updateSaomiaoJindu(SCAN_FILE_PROGRESS* progress);
    void updateSaomiaoTaken(SCAN_FILE_PROGRESS* taken);
    void updateUploadJindu(IMG_UPLOAD_TASK* task);
    void subjectSaomiaoFinish(int subjectID, int nBatchId);
    void subjectUploadFinish(int subject);
    void deleteAllItem();
    void startScanEr(FILE_INFO_MSG* batch);
    void ScanerStop(int subject);
    void updateSaomiaoScanerjindu(SCANER_INFO_PROGRESS* progress);
    void scanerOver(int subject);
    void changeSaomiaoMode();
    void switchTosuccessPage();
    void onStateChanged(int state);
    void clickedSheZhi();
    // -1 without a listed scanner, else the chosen scanner's source id.
    int getScanID();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void startBatchUploadAuto();
    void pauseScanningByEngine();
    // Mode 2 with auto upload on: the end of a recognition run of the
    // subject starts (or re-arms) an upload run for what is left.
    void uploadRestAfterRecognition(int subject);
    // Papers matched to their students after the last run ended would wait
    // for the next paper read or for the teacher: they start a run.
    void uploadMatchedPapers(int subject);

private:
    void connectWindow();
    ScanLogic* logic() const;
    // The scanning window's handle: the library's messages go to the window.
    HWND windowHandle() const;
    void loadBatchRows();
    void relayoutBatchRows();
    void addBatchRow(int batch, int total, int state, int uploadState, const std::string& createTime,
                     const std::string& folder, int finished);
    void removeBatchRow(saomiaoItem* row);
    void refreshBatchProgress(int subject);
    // Scanning console: "开始识别" is offered only while some batch holds
    // images not yet read; a running recognition can always be paused.
    void updateStartButton();
    void refreshUploadProgress(int subject);
    // Opens again for upload the batches that the uploader closed while
    // their last papers were still being stored, and starts a run.
    void uploadRest();
    // No batch row left: the empty page, without the batch buttons.
    void showEmptyState();
    // Logs the subject's exception line ("扫描助手提示您：…").
    void logExceptionLine();
    // Fixes the height for n rows, six to a grid line.
    void fixHeightForRows(int rows);
    void resetGrid();
    // "/scanAnswerCard/subject_id" of config.ini.
    int launchSubject() const;
    int ask(const QString& title, const QString& text, int buttons, QMap<int, QString> labels = {});
    // The scanner list of a probe of the window's arrived (scanner mode).
    void showScannerList(const std::vector<SCANNER_INFO>& list);
    // Hands the read button back if the probe took it.
    void endScannerProbe();
    // Deletes one batch in the store; false (after "删除失败!") when refused.
    bool deleteBatch(saomiaoItem* row, bool force);

    Ui::scaningSubjectWidget* ui = nullptr;
    ScanPageHost* host_ = nullptr;
    int subjectId = 0;
    QString subjectName;
    int mode = ModeScan;
    bool openScan = false;
    bool saomiaoOver = true;
    bool uploadOver = true;
    // Recognition ended while an upload run was under way: once that run
    // ends, what it left is sent by one more run.
    bool rearmAfterRun = false;
    int scannerMode = 0;
    // The latest scanner probe: an older one's answer is dropped.
    int scannerProbe = 0;
    bool scannerProbing = false;
    bool readButtonHeldByProbe = false;
    std::vector<SCANNER_INFO> scannerList;
    QList<saomiaoItem*> saomiaoItems;
    QList<uploadItem*> uploadItems;
    QGridLayout* gridLayout = nullptr;
    loadingPage* loadingWidget = nullptr;
};
