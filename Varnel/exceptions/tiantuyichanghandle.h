#pragma once
// tiantuYichangHandle: the handler panel of the fill-exception group. It
// holds the shown paper; correcting its answers comes with the answer
// editor rows.
#include <QWidget>

class QLabel;
class ScanLogic;

class tiantuYichangHandle : public QWidget {
    Q_OBJECT
public:
    explicit tiantuYichangHandle(QWidget* parent = nullptr);

    void setScanLogic(ScanLogic* logic) { logic_ = logic; }
    void loadPaper(int subject, int paperId, int row);
    int paperId() const { return paperId_; }

signals:
    void deleteTiantuyichang(int row);
    void setNormalTiantuyichang(int row);

private:
    ScanLogic* logic_ = nullptr;
    QLabel* info_;
    int subject_ = 0;
    int paperId_ = 0;
    int row_ = -1;
};
