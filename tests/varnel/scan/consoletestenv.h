/*
 * SetUp builds one window and resets the widget's static state; console() then makes widgets on
 * that window's page host, and callsOf() cuts the shared call log down to what one action added.
 * The free functions build store records and reach a console's children by object name. A console
 * held in a local of the test body is destroyed before TearDown drops the window it was built on.
 */
#pragma once
// Subject consoles on a recorded scanning window: each console is handed the
// window, the process-wide console state starts as at program start, and the
// folder dialog answers with `chosenFolder`.
#include "scantestenv.h"

#include "saomiaoitem.h"
#include "scaningsubjectwidget.h"
#include "scanmainwnd.h"
#include "schemamodel.h"
#include "uploaditem.h"

#include "windowmessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class ConsoleTestEnv : public ScanTestEnv {
protected:
    void SetUp() override
    {
        ScanTestEnv::SetUp();
        window = loadedRecordedWindow();
        scaningSubjectWidget::scanServerStarted = false;
        scaningSubjectWidget::uploadServerStarted = false;
        scaningSubjectWidget::autoUploadState = Qt::Checked;
        // The chooser is static and captures this fixture, so SetUp sets it afresh. It reads
        // chosenFolder when called, so a test may set the folder after making the console.
        scaningSubjectWidget::folderChooser = [this](QWidget*, const QString&) { return chosenFolder; };
        // Drops what loading the window logged.
        calls.clear();
    }
    void TearDown() override
    {
        window.reset();
        ScanTestEnv::TearDown();
    }

    std::unique_ptr<scaningSubjectWidget> console(int mode, int subject = 7, bool openScan = true)
    {
        auto made = std::make_unique<scaningSubjectWidget>(window->pageHost(), mode, subject, QString::fromUtf8("数学"),
                                                           openScan, nullptr, QString::fromUtf8("主模板"));
        made->show();
        return made;
    }
    // The subject's template has this many pages in the window's model.
    void setTemplatePages(int subject, int pages)
    {
        SCHEMA schema;
        schema.loadedSubjectId = subject;
        // Default-constructed pages: just their number is set.
        schema.pages.resize(size_t(pages));
        window->schemaModel()->getSubjectSchemas().push_back(schema);
    }
    // The calls made by action, without the store's queries.
    std::vector<std::string> callsOf(const std::function<void()>& action)
    {
        // Marks a position instead of clearing, so the earlier log survives. With 3 calls before
        // and 5 after, entries 3 and 4 are examined.
        const size_t mark = calls.size();
        action();
        std::vector<std::string> made;
        for (size_t i = mark; i < calls.size(); ++i)
            if (calls[i].rfind("GetUploadRusult", 0) != 0 && calls[i] != "GetScannerList")
                made.push_back(calls[i]);
        return made;
    }

    std::unique_ptr<ScanMainWnd> window;
    QString chosenFolder;
};

inline FILE_INFO batchInfo(int id, int total, int done = 0, int uploadState = 0)
{
    FILE_INFO info;
    info.folder_id = id;
    info.total = total;
    info.done = done;
    info.state = 2;
    info.upload_state = uploadState;
    info.file_path = "/data/batch" + std::to_string(id);
    info.create_time = "2020-05-12 10:11:12";
    return info;
}

inline FILE_INFO_MSG batchMessage(int subject, int id, int total)
{
    FILE_INFO_MSG msg;
    // Assigns the base part alone; subject is set separately.
    static_cast<FILE_INFO&>(msg) = batchInfo(id, total, /*done*/ 3);
    msg.subject = subject;
    return msg;
}

template <typename T = QWidget>
T* part(QWidget* console, const char* name)
{
    // EXPECT does not end the test, so a missing name or wrong type still returns null to the
    // caller.
    T* found = console->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline QString startText(QWidget* console)
{
    return part<QPushButton>(console, "pushButton_start")->text();
}

inline void clickStart(QWidget* console)
{
    // Emits the signal directly; click() would do nothing on a disabled button.
    emit part<QPushButton>(console, "pushButton_start")->clicked(false);
}

using Calls = std::vector<std::string>;
