// Renders the client shell's dialogs and widgets offscreen, one PNG each,
// into the folder given as the first argument, so a reviewer can look at
// them. Exits non-zero when a picture could not be written.
#include "bubbleltipbutton.h"
#include "customerqlabel.h"
#include "loadingpage.h"
#include "lookdtika.h"
#include "myprocessbar1.h"
#include "myprocessbar2.h"
#include "myprocessbar3.h"
#include "myqtableitem.h"
#include "mysearchwidget.h"
#include "mytableitem2.h"
#include "mytableitem3.h"
#include "mytoolnobtn.h"
#include "noticepage1.h"
#include "qregionselectdlg.h"
#include "screencheck.h"
#include "updatedlg.h"
#include "varnelresources.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <functional>

namespace {

// Set once by main before the first picture is taken, and read by both shoot functions.
QString g_folder;
// Counts pictures that could not be saved. A failure does not stop the run, so the remaining
// pictures are still written.
int g_failures = 0;

// A white page holding the widget, so translucent and small widgets show.
void shoot(const QString& name, QWidget* widget, QSize pageSize = QSize())
{
    QWidget page;
    page.setObjectName("screenshotPage");
    // The selector names the page by its object name, so the white background does not spread to
    // the widget under test and change its look.
    page.setStyleSheet("#screenshotPage{background:#FFFFFF;}");
    page.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(12, 12, 12, 12);
    // The page now owns the widget and deletes it when this function returns. Callers must pass a
    // widget made with new and must not touch it afterwards.
    widget->setParent(&page);
    layout->addWidget(widget);
    // A default QSize is invalid, so without a given size the page takes the one its layout asks
    // for.
    if (pageSize.isValid())
        page.resize(pageSize);
    page.show();
    // No event loop is running here, so the posted layout and paint events are worked off by hand
    // before the picture is taken.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString file = QDir(g_folder).filePath(name + ".png");
    if (!screencheck::save(page, file))
        ++g_failures;
}

// Takes the window as it is, without a page around it. Ownership stays with the caller and the
// window is only closed, so an object on the stack can be passed, unlike with shoot.
void shootWindow(const QString& name, QWidget* window)
{
    window->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QString file = QDir(g_folder).filePath(name + ".png");
    if (!screencheck::save(*window, file))
        ++g_failures;
    window->close();
}

template <class Bar>
void shootBars(const char* name, int height)
{
    // The cases are 0, 60 and 120 of 120, which are the two ends and the middle, and a total of 0,
    // where a share of the total cannot be computed by dividing.
    const struct {
        const char* suffix;
        int value, total;
    } steps[] = {{"zero", 0, 120}, {"half", 60, 120}, {"full", 120, 120}, {"empty_total", 0, 0}};
    for (const auto& s : steps) {
        // A new bar is made for each case because shoot deletes the one it was given.
        auto* bar = new Bar;
        bar->setValue(s.value, s.total);
        bar->setMinimumSize(300, height);
        // The suffix keeps the files apart: the second case of myProcessBar1 goes to
        // myProcessBar1_half.png.
        shoot(QString("%1_%2").arg(name, s.suffix), bar);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The QApplication constructor picks the platform plugin, so this has to be set before it. It
    // also replaces a value already in the environment, and no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initVarnelResources();
    // Without an argument the pictures go to a folder under the current directory.
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(g_folder);

    {
        UpdateDlg dialog(
            QStringLiteral("修复导入文件夹时偶发的卡顿\r\n上传失败的试卷可重新上传\r\n异常处理页面显示更快"), false);
        shootWindow("UpdateDlg", &dialog);
        UpdateDlg forced(QStringLiteral("必须更新：服务器接口已变化"), true);
        shootWindow("UpdateDlg_forced", &forced);
    }
    shootBars<myProcessBar1>("myProcessBar1", 20);
    shootBars<myProcessBar2>("myProcessBar2", 53);
    shootBars<myProcessBar3>("myProcessBar3", 20);
    {
        auto* button = new BubblelTipButton;
        button->setText(QStringLiteral("数学"));
        button->setMinimumSize(120, 40);
        button->setTipNum(5);
        shoot("BubblelTipButton", button);
        auto* wide = new BubblelTipButton;
        wide->setText(QStringLiteral("异常"));
        wide->setMinimumSize(120, 40);
        // Four digits, against the single one above, show how the button copes with a count that
        // needs more room.
        wide->setTipNum(1234);
        shoot("BubblelTipButton_long_count", wide);
        auto* tool = new myToolNoBtn;
        tool->setText(QStringLiteral("待上传"));
        tool->setMinimumSize(80, 80);
        tool->setNum(17);
        shoot("myToolNoBtn", tool);
    }
    {
        auto* label = new CustomerQlabel;
        label->setText(QStringLiteral("查看批次 20261217-01"));
        label->setStyleSheet("color:#3296FA;");
        shoot("CustomerQlabel", label);
    }
    shoot("myQTableItem", new myQTableItem);
    shoot("myTableItem2", new myTableItem2(1, 1));
    shoot("myTableItem3_single", new myTableItem3(1, 4, "B"));
    shoot("myTableItem3_multiple", new myTableItem3(11, 8, "A,C,G"));
    shoot("myTableItem3_truefalse", new myTableItem3(4, 2, "T"));
    {
        shoot("mySearchWidget", new mySearchWidget, QSize(330, 60));
        auto* typed = new mySearchWidget;
        typed->setText(QStringLiteral("张三 高三(2)班"));
        shoot("mySearchWidget_typed", typed, QSize(330, 60));
    }
    {
        QWidget view;
        view.resize(320, 220);
        view.setStyleSheet("background:#DDE3EA;");
        auto* frame = new QregionSelectDlg(nullptr);
        // The frame becomes a child of the view, so its geometry is counted from the view's corner
        // and the view deletes it at the end of the block.
        frame->setParent(&view);
        frame->setGeometry(60, 40, 180, 120);
        frame->show();
        // The view is shot instead of the frame, so the picture shows the frame against what lies
        // behind it.
        shootWindow("QregionSelectDlg", &view);
    }
    shoot("loadingPage", new loadingPage);
    {
        // The folder is removed at the end of the block, so the viewer must be finished with the
        // file by then.
        QTemporaryDir dir;
        const QString file = dir.filePath("sheet.png");
        cv::Mat sheet(600, 420, CV_8UC3, cv::Scalar(255, 255, 255));
        cv::rectangle(sheet, cv::Rect(30, 30, 360, 40), cv::Scalar(60, 60, 60), 2);
        // Draws 8 rows of 4 boxes. The last one starts at x 60 + 3 * 80 = 300 and y 120 + 7 * 50 =
        // 470 and ends at 330 and 486, inside the sheet of 420 by 600.
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 4; ++col)
                cv::rectangle(sheet, cv::Rect(60 + col * 80, 120 + row * 50, 30, 16), cv::Scalar(120, 120, 120), 1);
        cv::imwrite(file.toStdString(), sheet);
        QWidget parent;
        parent.resize(900, 800);
        lookDtika viewer(file, &parent);
        shootWindow("lookDtika", &viewer);
    }
    {
        // Each variant is paired with the file name at the same index below. The first changes
        // nothing and shows the page as constructed, and a new variant needs a name and a higher
        // loop bound too.
        const std::function<void(noticePage1*)> variants[] = {
            [](noticePage1*) {}, [](noticePage1* p) { p->setNoScanSuccessData(); },
            [](noticePage1* p) { p->setNoUploadData(); }, [](noticePage1* p) { p->setNoYichangData(); }};
        const char* names[] = {"noticePage1", "noticePage1_no_results", "noticePage1_no_upload",
                               "noticePage1_no_exceptions"};
        for (int i = 0; i < 4; ++i) {
            auto* page = new noticePage1;
            variants[i](page);
            shoot(names[i], page, QSize(560, 200));
        }
    }
    std::printf("screenshots in %s\n", qPrintable(g_folder));
    // One failed picture is enough for a non-zero exit code.
    return g_failures == 0 ? 0 : 1;
}
