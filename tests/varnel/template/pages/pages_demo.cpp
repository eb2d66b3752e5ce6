// The question-area step page on a generated sample page with a question
// list like the sample exam's, for trying it by hand or under Xvfb with
// xdotool. Not a test.
#include "platform/system.h"
#include "schemamodel.h"
#include "settimuareapage.h"
#include "settimuareaview.h"
#include "sheetgen.h"

#include <QApplication>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.filePath("data").toUtf8());
    platform::setProgramFolder(folder.path().toStdString());
    sheetgen::sheet_options options;
    options.dpi = 100;
    const sheetgen::template_sheet sheet = sheetgen::make_template(options);
    const QString image = folder.filePath("page.png");
    cv::imwrite(image.toStdString(), sheet.image);
    SchemaModel model;
    int number = -1;
    QString path;
    if (model.createWorkDir(number, path) < 1)
        return 1;
    model.setWorkDir(number, path);
    model.addPages({image});
    // 1-20 single choice, 21-25 true/false, 26-27 optional (one answered), 28 subjective.
    for (int n = 1; n <= 28; ++n) {
        TimuInfo t;
        t.large_topic_no = n <= 20 ? "1" : n <= 25 ? "2" : n <= 27 ? "3" : "4";
        t.topic_order = t.topic_no_text = std::to_string(n);
        t.kind = n <= 20 ? 0 : n <= 25 ? 2 : n <= 27 ? 5 : 3;
        t.topic_option = n <= 20 ? 4 : n <= 25 ? 2 : n <= 27 ? 1 : 0;
        model.getTimuInfoList().push_back(t);
    }

    SetTimuAreaPage page;
    page.setModel(&model);
    page.getView()->setModel(&model);
    page.setTimuInfoList(model.getTimuInfoList());
    page.setImgList({image});
    page.setWindowTitle(QStringLiteral("question-area step"));
    page.resize(1280, 860);
    page.move(0, 0);
    page.show();
    page.initPageList();
    page.setCurrentPage(0);
    page.getView()->selectPage(0);
    page.getView()->setCurType(11);
    return app.exec();
}
