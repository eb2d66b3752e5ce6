// The exam-number step page on a generated sample page, for trying it by
// hand or under Xvfb with xdotool. Not a test.
#include "kaohaoeditview.h"
#include "platform/system.h"
#include "schemamodel.h"
#include "setkaohaopage.h"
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

    SetKaohaoPage page;
    page.getView()->setModel(&model);
    page.setImgList({image});
    page.setWindowTitle(QStringLiteral("exam-number step"));
    page.resize(1280, 860);
    page.move(0, 0);
    page.show();
    page.initPageList();
    page.getView()->selectPage(0);
    page.getView()->setCurType(11);
    return app.exec();
}
