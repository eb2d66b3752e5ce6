// The question-area step page on a generated sample page with a question
// list like the sample exam's, for trying it by hand or under Xvfb with
// xdotool. Not a test.
#include "demosample.h"
#include "schemamodel.h"
#include "settimuareapage.h"
#include "settimuareaview.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    templatedemo::SamplePage sample;
    if (!sample.make())
        return 1;
    SchemaModel& model = sample.model;
    const QString& image = sample.image;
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
