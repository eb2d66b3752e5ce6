#pragma once
// uploadListPage: page 6 of the scanning window, the upload console
// (scaningSubjectWidget, mode 2) of the model's current subject with its
// batch tiles. The window rebuilds the console, asks it to reload for the
// current subject, starts its upload as the start button would, and asks
// whether an upload is still under way before it closes.
//
// The page makes no server request and shows no message. GUI thread only.
#include <QPointer>
#include <QWidget>

class QScrollArea;
class ScanPageHost;
class SchemaModel;
class scaningSubjectWidget;

namespace Ui {
class uploadListPage;
}

class uploadListPage : public QWidget {
    Q_OBJECT
public:
    explicit uploadListPage(QWidget* parent = nullptr);
    ~uploadListPage() override;

    // The host of the console this page builds (the scanning window); set
    // by the window before the first build.
    void setHost(ScanPageHost* host) { host_ = host; }

    // Replaces the console with a new one for the model's current subject
    // (the first subject when none matches; none for an empty list). Does
    // not change the model's current subject.
    void setSubject(SchemaModel* model);
    // Hands the record of the model's current subject to the console, which
    // reloads its tiles and start button; nothing when no record matches or
    // there is no console.
    void refreshSubject();
    // Starts, resumes or pauses the console's upload exactly as a click on
    // its start button does; nothing without a console.
    void startAutoUpload();
    // False while closing would leave papers of the console's subject
    // behind: stored but not uploaded while auto upload is on, or an upload
    // the console started has not finished (a pause does not finish it).
    bool isUploadIdle() const;

    scaningSubjectWidget* console() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::uploadListPage* ui;
    ScanPageHost* host_ = nullptr;
    SchemaModel* model = nullptr;
    // The page's own area, above the form's and in no layout: resizeEvent
    // sizes it.
    QScrollArea* scrollArea = nullptr;
    QPointer<scaningSubjectWidget> console_;
};
