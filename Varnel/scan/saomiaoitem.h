#pragma once
// saomiaoItem: the tile of one scan batch on the scanning console: a folder
// picture with the batch number (a click opens the batch's image folder), the
// batch's creation time, a bar of recognised against total images and a
// delete button. The tile keeps the batch's counts and states; the console
// updates the counts and then calls setJindu. The tile never talks to the
// logic library and holds no pointer to the console. GUI thread only.
#include <QString>
#include <QWidget>

namespace Ui {
class saomiaoItem;
}

class saomiaoItem : public QWidget {
    Q_OBJECT
public:
    // kind: always 0, the batch tile of the scanning console. createTime is
    // the store's "date time" text, folder the batch's image folder.
    saomiaoItem(int batch, int subject, int total, int state, int uploadState, QString createTime, QString folder,
                int kind, int finished, QWidget* parent = nullptr);
    ~saomiaoItem() override;

    int getPiciID() const { return batch; }
    int getSubjectID() const { return subject; }
    QString getFolderPath() const { return folder; }
    QString getCreateTime() const { return createTime; }
    int getFinishNum() const { return finished; }
    void setFinishNum(int count) { finished = count; }
    int getTotalNum() const { return total; }
    void setTotalNum(int count) { total = count; }
    int getUploadState() const { return uploadState; }
    int getState() const { return state; }
    // Repaints the bar with the stored counts; the arguments are not used.
    void setJindu(int finishedArg = 0, int totalArg = 0);

    // "    date\r\n     time": four blanks in front, a line break at the last
    // blank of the result.
    static QString timeText(const QString& createTime);

signals:
    void delItem(int batch);

public slots:
    void getScanPath();
    void clickDel();

private:
    Ui::saomiaoItem* ui = nullptr;
    int batch = 0;
    int subject = 0;
    int total = 0;
    int finished = 0;
    int state = 0;
    int uploadState = 0;
    QString createTime;
    QString folder;
    int kind = 0;
};
