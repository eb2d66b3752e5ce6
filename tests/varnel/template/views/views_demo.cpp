// A window for trying the region views by hand (or under Xvfb with
// xdotool): a generated sample page in the exam-number view ("kaohao"), the
// absent-mark and locating-mark view ("quekao", type from the second
// argument) or the subject-label view ("subject"). The exam-number view's
// type chooser is answered at once with handwritten bubbles when the frame
// holds them, else with a bar code. Not a test.
#include "demosample.h"
#include "kaohaoeditview.h"
#include "schemamodel.h"
#include "setquekaoview.h"
#include "setsubjectlabelview.h"
#include "settimuareaview.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

struct DemoPage : KaohaoStepHooks {
    kaoHaoEditView* view = nullptr;
    void showPropertyDlg(bool, bool, int, int, int, int) override {}
    void setListWidth(int, int) override {}
    void setPropertySize(const QModelIndex&, const SCHEMA_MATRIX&) override {}
    void openTypeChooser(const MatrixInfo& block, int, const QModelIndex& element) override
    {
        QTimer::singleShot(0, view, [this, block, element] {
            MatrixInfo m = block;
            const bool handwritten = kaoHaoEditView::layoutHandwritten(m, !element.isValid());
            if (element.isValid())
                view->changeKaohaoType(handwritten ? 0 : 1, m, element);
            else
                view->selectKaohaoType(handwritten ? 0 : 1, m);
        });
    }
};

// The question-area step page's side: reports what the view asks of it.
struct DemoTimuPage : TimuAreaStepHooks {
    void showPropertyPanel(int a, int b) override { std::printf("panel %d %d\n", a, b); }
    void showPageList(int, int) override {}
    void selectTihao(const QStringList&) override {}
    void initXuanzuotiProperty(const QModelIndex&) override {}
    void setXuanzuotiRect(const QModelIndex&) override {}
    void setXuanzuotiMatrix(const SCHEMA_MATRIX_XUANZUOTI&) override {}
    void setKeguantiInfo(int, int, int, const QStringList&) override {}
    void clearKeguantiInfo() override {}
    void setEditedIndex(const QModelIndex&) override {}
    bool isKeguantiModify() override { return false; }
    QStringList getKeguantiTihaoList() override { return {}; }
    void showSaveNotice(const QString&) override {}
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("kaohao");
    const int type = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;
    templatedemo::SamplePage sample;
    if (!sample.make())
        return 1;
    SchemaModel& model = sample.model;

    DemoPage page;
    DemoTimuPage timuPage;
    RegionView* view = nullptr;
    if (which == "timu") {
        auto* t = new setTimuAreaView();
        t->setStepPage(&timuPage);
        view = t;
    } else if (which == "quekao") {
        view = new SetQuekaoView();
    } else if (which == "subject") {
        view = new SetSubjectLabelView();
    } else {
        auto* k = new kaoHaoEditView();
        page.view = k;
        k->setStepPage(&page);
        view = k;
    }
    view->setModel(&model);
    view->setWindowTitle(QStringLiteral("region view: %1").arg(which));
    view->resize(1000, 760);
    view->move(0, 0);
    view->show();
    view->selectPage(0);
    view->setCurType(which == "kaohao" || which == "timu" ? 11 : which == "subject" ? 1 : type);
    const int result = app.exec();
    delete view;
    return result;
}
