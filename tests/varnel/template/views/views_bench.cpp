// Prints how long the cross search takes on an 800 x 800 region and how long
// one zoom step of a page with 100 elements takes to redraw (targets 200 ms
// and 100 ms on a desktop). Not a test of speed: it only reports.
#include "demosample.h"
#include "imageutil.h"
#include "schemamodel.h"
#include "setquekaoview.h"
#include "settimuareaview.h"
#include "sheetgen.h"

#include <QApplication>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    templatedemo::useFolder(folder);

    // A scanned-looking region: a sheet's content with eight crosses.
    sheetgen::sheet_options options;  // 200 dpi
    sheetgen::template_sheet sheet = sheetgen::make_template(options);
    cv::Mat page = sheet.image.clone();
    for (int k = 0; k < 8; ++k) {
        const cv::Point c(150 + (k % 4) * 150, 200 + (k / 4) * 300);
        cv::line(page, c - cv::Point(25, 0), c + cv::Point(25, 0), cv::Scalar(0), 3);
        cv::line(page, c - cv::Point(0, 25), c + cv::Point(0, 25), cv::Scalar(0), 3);
    }
    std::vector<CvCross> crosses;
    const double crossMs = templatedemo::millisecondsOf(
        [&] {
            crosses.clear();
            ImageUtil::FindCrossMarks(page, 100, 100, 800, 800, crosses);
        },
        5);
    std::printf("FindCrossMarks, 800 x 800 region: %.1f ms (%zu crosses; target 200 ms)\n", crossMs, crosses.size());

    const QString image = folder.filePath("page.png");
    cv::imwrite(image.toStdString(), sheet.image);
    SchemaModel model;
    int number = -1;
    QString path;
    if (model.createWorkDir(number, path) < 1)
        return 1;
    model.setWorkDir(number, path);
    model.addPages({image});
    SetQuekaoView view;
    view.setModel(&model);
    view.resize(1000, 800);
    view.show();
    view.selectPage(0);
    QApplication::processEvents();
    for (int k = 0; k < 100; ++k)
        model.addLocateArea(view.pageIndex(0, 7), QRect(40 + (k % 10) * 150, 60 + (k / 10) * 220, 100, 60));
    QApplication::processEvents();
    int step = 0;
    const double zoomMs = templatedemo::millisecondsOf(
        [&] {
            view.setZoom(step++ % 2 ? 1.0 : 1.2);
            view.doItemsLayout();
        },
        10);
    std::printf("zoom step redraw, 100 elements on a %d x %d page: %.1f ms (target 100 ms)\n", view.imageSize().width(),
                view.imageSize().height(), zoomMs);

    // One layout pass (redraw without reload) of a page with 200 question areas.
    setTimuAreaView areas;
    areas.setModel(&model);
    areas.resize(1000, 800);
    areas.show();
    areas.selectPage(0);
    QApplication::processEvents();
    for (int k = 0; k < 200; ++k) {
        MatrixInfo m;
        m.matrix = {40 + (k % 10) * 155, 40 + (k / 10) * 110, 4, 20, 10, 1, 14, 0};
        model.addMatrixColumn5(areas.pageIndex(0, 5), m);
    }
    QApplication::processEvents();
    const double layoutMs = templatedemo::millisecondsOf(
        [&] {
            areas.requestLayout(false, false);
            areas.doItemsLayout();
        },
        10);
    std::printf("question-area layout pass, 200 areas: %.1f ms (target 50 ms)\n", layoutMs);
    return 0;
}
