#pragma once
// Varnel: the template wizard window of the template mode. It leads the
// teacher through six steps: load the sample sheet images, level them, frame
// the exam number, the subject labels, the question areas and the other
// marks, and save. It owns the template's one SchemaModel (never released:
// it lives until the process ends), keeps the untouched and working copies
// of the sample images (folders muban and mubanAfterXuanzhuan of the program
// folder), asks the marking server for the exam's header data, decides
// which step may be entered and what a step must hold before it is left, and
// hands the finished template to the model's upload.
//
// Frameless and maximised: the header bar drags it, a 3-pixel band along its
// borders resizes it (the suite's one edge rule); a maximised window stays.
//
// GUI thread only. The get-exam request is asynchronous; the template upload
// waits in a nested event loop, with the loading page shown meanwhile.
#include "varnelform.h"

#include "qframelessedges.h"

#include "schemarecords.h"

#include <QMainWindow>
#include <QPoint>
#include <QStringList>

#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

class SchemaModel;
struct StartupResult;

class Varnel : public QMainWindow {
    Q_OBJECT
public:
    // The stack's pages, by index.
    enum Page { FirstPageIndex = 0, ImgList, Adjust, Kaohao, SubjectLabel, TimuArea, Quekao, Loading };
    // The most sample images a template takes.
    static constexpr int kMaxImages = 8;
    // The highest scanning density taken, in dots per inch.
    static constexpr float kMaxDensity = 300.0f;

    explicit Varnel(QWidget* parent = nullptr);
    ~Varnel() override;

    void setExamInfo(QString examName, QString examId, QString subjectName, QString subjectId, QString templateName,
                     QString userName, QString version);
    // The window of the template mode as the start-up opens it: built, kept
    // in templateWnd, its header filled from the launch, shown. The caller
    // owns it.
    static Varnel* openFromLaunch(const StartupResult& start);

    // The file chooser of "上传答题卡" (parent, caption, start folder, filter;
    // an empty list cancels). Tests put their own here.
    static std::function<QStringList(QWidget*, const QString&, const QString&, const QString&)> fileChooser;

    // Inspection, for tests and screenshots.
    Ui::VarnelClass& form() { return ui; }
    SchemaModel* model() const { return schemaModel; }
    QStringList originalImages() const { return originalImagePaths; }
    QStringList levelledImages() const { return levelledImagePaths; }
    int resizeRegionValue() const { return int(frame.edge()); }
    bool isLoading() const { return loading; }
    // A sample image decoded in colour; empty when it cannot be read.
    static cv::Mat readSampleImage(const QString& path);
    // Sets the resize region and the cursor for a pointer at a screen position.
    void updateResizeRegion(const QPoint& globalPos) { frame.hover(globalPos); }
    // Whether the template's pages hold what step 3, 4 or 5 needs (6: all
    // three, each failing one saying so).
    bool checkStepData(const std::vector<SCHEMA_PAGE>& pages, int step);

signals:
    void imgSelected(QStringList list);

public slots:
    void shangChuanDaTiKa();
    void imgSelectedHandler(QStringList files);
    void SaveHandler();
    void switchToSetKaohaoPage3();
    void switchToSetTimuPage5();
    void switchToSetSubjectLabel4();
    void switchToAdjustPage2();
    void switchAddDatikaPage();
    void switchToOtherSetPage6();
    void delPage(int n);
    void updateImg(int id, QString path);
    void loadSchemaFailureHandler();
    void loadSchemaSuccessedHandler();
    void finished_getExamInfo();
    void hideMinganqu();

protected:
    // With changes not saved to the server the teacher is asked first; a
    // termination request closes without asking.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Copies the decoded images into both folders under names of their own;
    // false (nothing listed) when a copy cannot be written.
    bool prepareTemplateFolders(const QStringList& files, const std::vector<cv::Mat>& images);
    void requestExamInfo();
    bool optionalQuestionsValid();
    // Gives step `current` (1 to 6) its current look and the others theirs.
    void setStepLooks(int current, bool backgroundImageForStep3 = false);
    void markStep(int step, bool current);
    // The loading page over the steps while the model works (load, save).
    void showLoading(const QString& text);
    void hideLoading(int page);
    // Adds thumbnails for the listed working copies from `first` on.
    void addThumbnails(int first);
    bool stepsReached(int last) const;
    bool needImages();

    // Moving and resizing by the frameless rule: a 3-pixel band (the edge
    // pixel and two inside) resizes, the surface and the header bar drag.
    QFramelessMover frame{this, 3};
    SchemaModel* schemaModel = nullptr;
    Ui::VarnelClass ui;
    QStringList originalImagePaths;
    QStringList levelledImagePaths;
    bool loading = false;
    // What the header shows, in setExamInfo's order: the exam reply keeps
    // what it does not name, and the version the start-up gave.
    QStringList header;
    QString launchVersion;
};
