#pragma once
// manualshibieyichang: page 7 of the scanning window, on which a teacher
// corrects by hand, one by one, the answer-exception papers that the logic
// library downloaded: sets objective answers, frames crop blocks of written
// answers on the sheet pages, marks which sub-questions of an optional
// question were answered, and commits: the crops go to cloud storage and the
// correction report to the marking server; the paper's row then reads
// "(已处理)".
//
// The page owns the papers and their question entries for its whole life,
// each at a fixed address, so the crop editor's pointers into the open paper
// stay valid while more papers arrive.
//
// GUI thread only. The commit is its service's (CorrectionCommitter), handed
// in by the window: the page gives it the open paper and shows what it
// reports; the window stays free while the service cuts, uploads and posts.
#include "correctionrecords.h"
#include "errorstudentpaper.h"
#include "schemarecords.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QLabel;
class QListWidget;
class QNetworkReply;
class QToolButton;
class CorrectionCommitter;
class backYichangItem;
class manuashibielimgcut;

class manualshibieyichang : public QWidget {
    Q_OBJECT
public:
    explicit manualshibieyichang(QWidget* parent = nullptr);
    ~manualshibieyichang() override;

    // Stores the exam's question list and shows the paper list.
    void setTimuInfo(const std::vector<TimuInfo>& questions);
    // Adds the paper as a list row and builds its question entries.
    void addErrorPaper(const ErrorStudentPaper& paper);
    // The service that commits the page's papers; the page does not own it.
    void setCommitter(CorrectionCommitter* service);

    int paperCount() const { return int(papers.size()); }
    const ErrorStudentPaper& paper(int row) const { return *papers[row]; }
    std::vector<TimuHandleInfo>& timuList(int row) { return *paperTimus[row]; }
    backYichangItem* paperRow(int row) const;
    int currentPaper() const { return curPaper; }
    int currentTimu() const { return curTimu; }
    int currentPage() const { return curPage; }
    int currentSub() const { return curSub; }
    int currentBlock() const { return curBlock; }
    manuashibielimgcut* editor() const { return form.widget_img; }

public slots:
    void ClickButton();
    void slotDohandle(int index, int type);
    void slotAnswerchange(int index, std::vector<int> answer);
    void curRcChange();
    void handleItem(int row);
    void back();
    // Hands the open paper to the commit service; false when there is no
    // paper or service, or a commit still runs. The outcome is reported by the
    // service and shown by the page.
    bool commit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Form {
        manuashibielimgcut* widget_img = nullptr;
        QListWidget* listWidget_option = nullptr;
        QWidget* widget_left = nullptr;
        QWidget* layoutWidget = nullptr;
        QWidget* layoutWidget1 = nullptr;
        QWidget* widget_stuList = nullptr;
        QButtonGroup* buttonGroup = nullptr;
        QLabel* lable_title = nullptr;
        QToolButton* toolButton_keguanti = nullptr;
        QListWidget* listWidget_keguanti = nullptr;
        QToolButton* toolButton_zhuguanti = nullptr;
        QListWidget* listWidget_zhuguanti = nullptr;
        QToolButton* toolButton_back = nullptr;
        QToolButton* toolButton_commit = nullptr;
        QToolButton* toolButton_drag = nullptr;
        QToolButton* toolButton_rotate = nullptr;
        QToolButton* toolButton_roomin = nullptr;
        QToolButton* toolButton_roomout = nullptr;
        QToolButton* toolButton_roomno = nullptr;
        QToolButton* pageButtons[7] = {};
        QLabel* lable_title_2 = nullptr;
        QListWidget* listWidget = nullptr;
    };
    void setupForm();
    void showListView();
    void checkPageButton();
    TimuHandleInfo* openEntry();
    void selectBlock(const CutBlock& block);
    void endCommit();
    // A box captioned title with text; OK only.
    void tell(const QString& title, const QString& text);

    Form form;
    std::vector<std::unique_ptr<ErrorStudentPaper>> papers;
    std::vector<TimuInfo> timuInfos;
    int curPaper = -1;
    std::vector<std::unique_ptr<std::vector<TimuHandleInfo>>> paperTimus;
    int curTimu = 0;
    int curPage = 0;
    int curSub = 0;
    int curBlock = 0;
    QPointer<CorrectionCommitter> committer;
};
