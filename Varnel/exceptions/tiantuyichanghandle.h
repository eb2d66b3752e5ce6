#pragma once
// tiantuYichangHandle: the handler panel of the fill-exception group: every
// objective question of the shown paper with the answer the recognition
// read, editable; "保存并提交" writes the answers and clears the exception,
// "设为正常" clears it without saving, "删除" deletes the paper after asking.
// Edits are never dropped silently: a failed save keeps them, and showing
// another paper first offers to save them.
#include "storerecords.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class ScanLogic;
class myTableItem3;

class tiantuYichangHandle : public QWidget {
    Q_OBJECT
public:
    explicit tiantuYichangHandle(QWidget* parent = nullptr);

    void setScanLogic(ScanLogic* logic) { logic_ = logic; }
    void loadPaper(int subject, int paperId, int row);
    int paperId() const { return paperId_; }
    const std::vector<KEGUANTI_INFO>& answers() const { return answers_; }
    // Whether the answers in the table differ from those loaded.
    bool edited() const;

signals:
    void deleteTiantuyichang(int row);
    void setNormalTiantuyichang(int row);

public slots:
    void deleteItem();
    void setNormal();
    // False when the store did not take the answers (they stay in the table).
    bool saveAndSubmit();
    void slot_updateNum();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool save();

    ScanLogic* logic_ = nullptr;
    QPushButton* deleteButton_;
    QPushButton* normalButton_;
    QPushButton* saveButton_;
    QLabel* filled_;  // label_2
    QLabel* total_;   // label_4
    QTableWidget* table_;
    int subject_ = 0;
    int paperId_ = 0;
    int row_ = -1;
    std::vector<KEGUANTI_INFO> answers_;
    std::vector<std::string> loaded_;
    std::vector<myTableItem3*> editors_;
};
