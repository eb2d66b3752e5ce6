#pragma once
// For the demo programs and benches of the template wizard (not tests): the
// program's data in a temporary folder, one generated 100-dpi sample page as
// the only page of a model's work folder, and the time a piece of work takes.
#include "platform/system.h"
#include "schemamodel.h"
#include "sheetgen.h"

#include <QTemporaryDir>

#include <chrono>
#include <functional>

#include <opencv2/imgcodecs.hpp>

namespace templatedemo {

// Keeps the settings, logs and work folders of a demo run in `folder`.
inline void useFolder(const QTemporaryDir& folder)
{
    qputenv("XDG_DATA_HOME", folder.filePath("data").toUtf8());
    platform::setProgramFolder(folder.path().toStdString());
}

// Milliseconds per round of `work`, over `rounds` rounds.
inline double millisecondsOf(const std::function<void()>& work, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count() / rounds;
}

struct SamplePage {
    QTemporaryDir folder;
    SchemaModel model;
    sheetgen::template_sheet sheet;
    QString image;

    // False when the model's work folder cannot be made.
    bool make()
    {
        useFolder(folder);
        sheetgen::sheet_options options;
        options.dpi = 100;
        sheet = sheetgen::make_template(options);
        image = folder.filePath("page.png");
        cv::imwrite(image.toStdString(), sheet.image);
        int number = -1;
        QString path;
        if (model.createWorkDir(number, path) < 1)
            return false;
        model.setWorkDir(number, path);
        model.addPages({image});
        return true;
    }
};

}  // namespace templatedemo
