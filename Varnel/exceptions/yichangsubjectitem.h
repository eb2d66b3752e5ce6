#pragma once
// yichangSubjectItem: one cell of the exception summary's subject card: one
// exception group of one subject with its icon, title and paper count. It
// opens the group on the handling page, starts the upload of merged papers
// (groups 0 and 5) and follows it, and exports the group's page images to a
// zip file the teacher chooses.
//
// GUI thread only. The upload runs in the logic library and reports through
// its host's signals; a row may be rebuilt while it runs.
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace Ui {
class yichangSubjectItem;
}
class QMovie;
class ScanPageHost;

class yichangSubjectItem : public QWidget {
    Q_OBJECT
public:
    yichangSubjectItem(int group, int count, int groups, int subject, QString title, QString subjectName,
                       ScanPageHost* host, QWidget* parent = nullptr);
    ~yichangSubjectItem() override;

    // The export mask of a group index (0 129, 1 512, 2 16, 3 32, 4 64, 5 256).
    static int exportMaskOfGroup(int group);
    // Asks for the export's target (parent, proposed name); empty: cancelled.
    // The platform's save dialog by default; tests put their own in place.
    static std::function<QString(QWidget*, const QString&)> saveFileChooser;
    // The archive "异常答题卡_<subject>_<title>" with a subject name that
    // cannot leave the folder entry: "/", "\" and ".." become "_".
    static QString archiveName(const QString& subjectName, const QString& title);
    // Writes the images into a new archive at target, under one folder
    // named folder, each entry dated with its image's time; same-named
    // images get "_2", "_3", ... before their extension. The archive is
    // written as target + ".part" and renamed over target when whole, so an
    // earlier file of that name stays until then and no broken archive ever
    // carries the name. Returns the problems for the teacher (empty: all
    // written) and, when asked, the number of images exported.
    static QString exportImages(const std::vector<std::string>& images, const QString& target, const QString& folder,
                                int* exported = nullptr);

signals:
    void lookYichang(int subject, int group);

public slots:
    void lookAndHandleYichang();
    void uploadYichang();
    void updateYichangUploadNum(int subject, int uploaded);
    void updateYichangUploadOver(int subject);
    void uploadYichangToLocal();

private:
    // Whether this row shows the merged-paper upload of its subject.
    bool followsUpload(int subject) const;

    Ui::yichangSubjectItem* ui;
    ScanPageHost* host_;
    QMovie* movie_ = nullptr;
    int group_;
    int count_;
    int groups_;
    int subject_;
    QString title_;
    QString subjectName_;
};
