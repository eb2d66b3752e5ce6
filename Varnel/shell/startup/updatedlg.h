#pragma once
// The dialog that offers a newer client: the server's change log and three
// choices. exec() gives 1 to update now, 0 for later (also when closed from
// the header) and 10 to skip this version. A forced update has no choices:
// the bottom strip is hidden.
#include <QDialog>

namespace Ui {
class UpdateDlg;
}

class UpdateDlg : public QDialog {
    Q_OBJECT
public:
    enum Result { Later = 0, UpdateNow = 1, SkipVersion = 10 };

    UpdateDlg(QString changeLog, bool forced, QWidget* parent = nullptr);
    ~UpdateDlg();

    // "更新内容：" and the log's lines, each followed by an empty line.
    static QString changeLogText(const QString& changeLog);
    // Names the version on offer above the change log ("发现新版本：<version>");
    // an empty version hides the line.
    void setOfferedVersion(const QString& version);
    static QString offeredVersionText(const QString& version);

public slots:
    void hideMe();
    void closeMe();
    void jumpMe();
    void cancleMe();
    void updateMe();

private:
    Ui::UpdateDlg* ui;
};
