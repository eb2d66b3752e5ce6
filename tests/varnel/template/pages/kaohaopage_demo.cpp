// The exam-number step page on a generated sample page, for trying it by
// hand or under Xvfb with xdotool. Not a test.
#include "demosample.h"
#include "kaohaoeditview.h"
#include "schemamodel.h"
#include "setkaohaopage.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    templatedemo::SamplePage sample;
    if (!sample.make())
        return 1;
    SchemaModel& model = sample.model;
    const QString& image = sample.image;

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
