#pragma once
// scaningPage: page 1 of the scanning window, where the teacher reads answer
// sheets and follows their recognition. A borderless scroll area holding the
// scanning console (scaningSubjectWidget, mode 0) of the model's current
// subject; each build replaces the console. The window asks the page whether
// a recognition is still under way before it closes or opens the scan-order
// dialog.
//
// GUI thread only.
#include <QPointer>
#include <QWidget>

class QScrollArea;
class ScanPageHost;
class QVBoxLayout;
class SchemaModel;
class scaningSubjectWidget;

namespace Ui {
class scaningPage;
}

class scaningPage : public QWidget {
    Q_OBJECT
public:
    explicit scaningPage(QWidget* parent = nullptr);
    ~scaningPage() override;

    // The host of the console this page builds (the scanning window); set
    // by the window before the first build.
    void setHost(ScanPageHost* host) { host_ = host; }

    // Builds a new console for the model's current subject (the first
    // subject when none matches); the previous console and its content go.
    // An empty subject list leaves the page empty, without a console.
    void initWidget(SchemaModel* model);
    // False only while the console's subject is open for scanning and its
    // recognition has not finished (a pause does not finish it).
    bool isSaomiaoOver() const;

    scaningSubjectWidget* console() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Lets style sheets set on the page paint its background.
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::scaningPage* ui;
    ScanPageHost* host_ = nullptr;
    QScrollArea* scrollArea = nullptr;
    QVBoxLayout* pageLayout = nullptr;  // made by the first build
    QPointer<scaningSubjectWidget> console_;
};
