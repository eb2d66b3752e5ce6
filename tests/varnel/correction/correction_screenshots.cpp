// Renders the correction page offscreen, one PNG per view: the paper list, an
// objective question, a subjective question with blocks, the optional panel,
// and the sheet viewer. The folder is the first argument. Exits non-zero when
// a picture could not be written. With "--show" as the second argument it
// shows the page with three papers instead and runs until it is closed, for
// driving it by hand.
#include "backyichangitem.h"
#include "correctiontestenv.h"
#include "keguantiitem.h"
#include "keguantioption.h"
#include "lookdtika.h"
#include "manualshibieyichang.h"
#include "manuashibielimgcut.h"
#include "screencheck.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {

bool save(QWidget& widget, const QString& path)
{
    QCoreApplication::processEvents();
    const bool ok = screencheck::save(widget, path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void cut(manuashibielimgcut* editor, QPoint from, QPoint to)
{
    QTest::mousePress(editor, Qt::LeftButton, {}, from);
    QTest::mouseMove(editor, to);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, to);
}

void handle(manualshibieyichang& page, int subjectiveRow)
{
    auto* list = page.findChild<QListWidget*>("listWidget_zhuguanti");
    list->itemWidget(list->item(subjectiveRow))->findChild<QToolButton*>()->click();
}

}  // namespace

int main(int argc, char** argv)
{
    ensureCorrectionApplication();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);
    QTemporaryDir dir;
    const QStringList sheets = writeSheets(dir.path(), 3);
    int failures = 0;

    manualshibieyichang page;
    page.resize(1399, 661);
    page.show();
    page.setTimuInfo(sampleQuestions());
    page.addErrorPaper(paperOf(QString::fromUtf8("张三"), "20240101", "st1", sheets));
    page.addErrorPaper(paperOf(QString::fromUtf8("李四"), "20240102", "st2", sheets.mid(0, 2)));
    page.addErrorPaper(paperOf(QString::fromUtf8("王五"), "20240103", "st3", sheets.mid(0, 1)));
    page.paperRow(1)->setHandled(true);
    if (argc > 2 && QByteArray(argv[2]) == "--show") {
        page.setAttribute(Qt::WA_DeleteOnClose, false);
        page.setWindowTitle(QString::fromUtf8("答题异常处理"));
        return QApplication::exec();
    }
    failures += !save(page, folder + "/correction_list.png");

    page.paperRow(0)->findChild<QPushButton*>("pushButton")->click();
    auto* options = page.findChild<QListWidget*>("listWidget_option");
    const auto option = [&](int row) { return qobject_cast<keguantioption*>(options->itemWidget(options->item(row))); };
    option(0)->buttons[1]->click();
    option(1)->buttons[0]->click();
    option(1)->buttons[2]->click();
    failures += !save(page, folder + "/correction_objective.png");

    manuashibielimgcut* editor = page.editor();
    editor->zoomImage(1);
    editor->zoomImage(1);
    handle(page, 2);  // the essay
    cut(editor, {40, 300}, {560, 380});
    handle(page, 2);
    cut(editor, {40, 400}, {560, 470});
    handle(page, 0);  // the fill-in
    cut(editor, {60, 200}, {300, 250});
    handle(page, 2);
    failures += !save(page, folder + "/correction_subjective.png");

    handle(page, 3);  // the optional group
    page.grab();
    std::vector<TimuHandleInfo>& entries = page.timuList(0);
    QTest::mouseClick(&page, Qt::LeftButton, {}, entries[6].subTimus[0].buttonRect.center());
    page.grab();
    QTest::mouseClick(&page, Qt::LeftButton, {}, entries[6].subTimus[0].cutButtonRect.center());
    cut(editor, {80, 500}, {500, 560});
    failures += !save(page, folder + "/correction_optional.png");

    QWidget host;
    host.resize(1366, 768);
    lookDtika viewer(sheets[0], &host);
    viewer.show();
    viewer.zommOutImg();
    viewer.zommOutImg();
    failures += !save(viewer, folder + "/correction_viewer.png");
    return failures == 0 ? 0 : 1;
}
