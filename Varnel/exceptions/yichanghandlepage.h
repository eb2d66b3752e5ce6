#pragma once
// yichangHandlePage: page 4 of the scanning window, where the teacher works
// through one subject's exception papers one at a time: the paper's page
// image (zoom, quarter turns, page buttons), a line describing it, and the
// handler panel of its group. The page loads every exception paper of the
// subject into six groups (0 image, 1 subject, 2 exam number not filled,
// 3 not found, 4 duplicate, 5 fill), reloads after each fix a panel
// reports, and returns to the summary when nothing is left.
//
// GUI thread only; every logic-library call is synchronous.
#include "exceptiontypemeta.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

namespace Ui {
class yichangHandlePage;
}
class ScanLogic;

class yichangHandlePage : public QWidget {
    Q_OBJECT
public:
    explicit yichangHandlePage(QWidget* parent = nullptr);
    ~yichangHandlePage() override;

    // The logic library's calls; set by the window before initData.
    void setScanLogic(ScanLogic* logic);
    // Loads the subject's exceptions and shows the group of kind (an
    // EXCEPTION_TYPE bit; other values keep the current group). pageCount,
    // the subject's template pages, is not needed.
    void initData(int subject, int kind, int pageCount = 0);

    // The next exception after (row, index, kind) on the lists as loaded:
    // false when there is none. For kind 64, row is the duplicate group.
    bool findNextException(int row, int index, int kind, int& nextRow, int& nextIndex, int& nextKind) const;

    int subjectId() const { return subjectId_; }
    int currentGroup() const { return currentGroup_; }
    double zoomFactor() const { return zoomFactor_; }
    QString currentImagePath() const { return currentImagePath_; }
    const std::vector<SCAN_RESULT_INFO>& exceptionList(int list) const { return exceptionLists_[list]; }
    const std::vector<SCAN_KAOHAOCHONGTU_RESULT>& conflictGroups() const { return conflictGroups_; }

signals:
    void returnMianPage();
    // A paper was settled here (bound, corrected, set normal, or the last of
    // a duplicate group): it may be uploaded.
    void sgnUploadhandledData();

public slots:
    void fanhui();
    void yichangItemChange(int row, EXCEPTION_TYPE kind);
    void gotoNext(int row, EXCEPTION_TYPE kind);
    void imgListChange(QString path, EXCEPTION_TYPE kind, int a, int b);
    void kaohaoChongtuItemChange(int group, int index);
    void kaohaoChongtuGotoNext(int group, int index, EXCEPTION_TYPE kind, bool cover);
    void zommInImg();
    void zommOutImg();
    void originalImg();
    void right90();
    void updateUI(int subject, EXCEPTION_TYPE kind);
    void changeExceptionType(int item);
    void hebingYichang();
    void ignoreAllYichangByType();
    void checkStateChange();
    void changePgae();
    void deleteTiantuyichang(int row);
    void setNormalTiantuyichang(int row);
    void setNormalSubjectExc(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list of group g (0 to 3, 5), or null for group 4.
    std::vector<SCAN_RESULT_INFO>* listOfGroup(int group);
    int groupOfKind(int kind) const;
    std::vector<std::string> imagesOf(int group, const SCAN_RESULT_INFO& paper);
    // Loads path into the image buffer and shows it at its natural size.
    void showImage(const QString& path);
    void showBuffer(const QImage& image, const QString& path);
    void applyZoom();
    void setPageButtons(int pages);
    void updateConflictItem();
    int conflictPaperCount() const;
    void connectToolBox(bool on);
    // Clears one exception bit of every paper of a list ("全部设为正常").
    void setListNormal(int list, int (ScanLogic::*clear)(int, long), const QString& question);

    Ui::yichangHandlePage* ui;
    ScanLogic* logic_ = nullptr;
    int subjectId_ = 0;
    int currentGroup_ = 0;
    // Lists of the states 1, 512, 16, 32 and 256, in this order.
    std::vector<SCAN_RESULT_INFO> exceptionLists_[5];
    std::vector<SCAN_KAOHAOCHONGTU_RESULT> conflictGroups_;
    double zoomFactor_ = 1.0;
    QString currentImagePath_;
    QImage imageBuffer_;
    bool toolBoxConnected_ = false;
};
