// Renders every dialog and widget of the controls library offscreen into PNG
// files named after their class, so that a reviewer can look at them:
//   crestal_screenshots <output folder>
#include "markingroutes.h"
#include "qapplicationconfig.h"
#include "qbasedialog.h"
#include "qexamitemwidget.h"
#include "qmessagedialog.h"
#include "qminmaxwindowwidget.h"
#include "qnavigatebar.h"
#include "qnavigatebutton.h"
#include "qselect.h"
#include "qshadowdialog.h"
#include "qshadowwidget.h"
#include "qwebwidgetforgeneral.h"
#include "screencheck.h"
#include "standinserver.h"
#include "waitevents.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTableWidget>
#include <QToolButton>
#include <QWebEngineView>

#include <cstdio>

namespace {

int failures = 0;

// Shown, laid out and painted over a light grey backdrop, so that the
// translucent shadow band is visible in the picture.
void shoot(QWidget& widget, const QString& folder, const QString& name)
{
    // Layout requests and show events are posted, so the event queue has to run once before the
    // grab; otherwise the picture could show a widget that is not laid out yet.
    widget.show();
    QApplication::processEvents();
    const QPixmap shot = widget.grab();
    QImage image(shot.size(), QImage::Format_ARGB32);
    image.fill(QColor(225, 228, 232));
    // The temporary painter ends with this statement, so painting on the image is finished before
    // the image is saved.
    QPainter(&image).drawPixmap(0, 0, shot);
    const QString path = folder + "/" + name + ".png";
    if (!screencheck::save(widget, image, path))
        ++failures;
    widget.hide();
}

}  // namespace

// Each block below builds one widget on the stack, fills it and passes it to shoot, so it is
// destroyed before the next one appears.
int main(int argc, char** argv)
{
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins, which allows a run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt honours this attribute only if it is set before the application object exists; the web
    // engine needs it to share contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    {
        QShadowDialog dialog;
        dialog.resize(300, 200);
        shoot(dialog, folder, "QShadowDialog");
    }
    {
        QShadowWidget window;
        window.resize(400, 300);
        shoot(window, folder, "QShadowWidget");
    }
    {
        QBaseDialog dialog(0xff);
        // The label is found by object name and used at once, so renaming it in the dialog breaks
        // this block.
        dialog.findChild<QLabel*>("label_title")->setText(QString::fromUtf8("基础对话框：全部按钮"));
        shoot(dialog, folder, "QBaseDialog");
    }
    {
        QMessageDialog dialog(QString::fromUtf8("提示"), QBaseDialog::Ok | QBaseDialog::Cancel);
        dialog.setMessage(QString::fromUtf8("您过久没有操作，已断开连接，请重新登录。"));
        shoot(dialog, folder, "QMessageDialog");
    }
    {
        QMessageDialog dialog(QString::fromUtf8("保存模板"), QBaseDialog::Ok | QBaseDialog::Cancel);
        // The text says of itself that it is long: it should wrap inside the dialog and not widen
        // it.
        dialog.setMessage(QString::fromUtf8("模板尚未保存。离开之前要保存吗？这段较长的说明文字会在对话框内自动换行，"
                                            "而不会把对话框撑大。"));
        // Buttons are looked up by flag, and both flags were passed to the constructor above.
        dialog.button(QBaseDialog::Ok)->setText(QString::fromUtf8("保存"));
        dialog.button(QBaseDialog::Cancel)->setText(QString::fromUtf8("不保存"));
        shoot(dialog, folder, "QMessageDialog_relabelled");
    }
    {
        QWidget frame;
        frame.setStyleSheet("background:rgb(50,150,250);");
        frame.resize(120, 40);
        // A child of the frame, which deletes it and whose grab includes it, so the buttons are
        // seen on blue.
        auto* buttons = new QMinMaxWindowWidget(&frame);
        buttons->move(10, 5);
        shoot(frame, folder, "QMinMaxWindowWidget");
    }
    {
        QNavigateBar bar;
        // The doubled backslash is one separator character, so this path has three levels.
        bar.NavigateTo(QString::fromUtf8("首页\\期中考试\\语文"));
        shoot(bar, folder, "QNavigateBar");
    }
    {
        QNavigateButton button;
        button.setText(QString::fromUtf8("当前位置"));
        button.setChecked(false);
        shoot(button, folder, "QNavigateButton");
    }
    {
        QExamItemWidget card;
        card.setExamInfo(QString::fromUtf8("2024学年第一学期期中考试"), "E20241108", "2024-11-08",
                         QString::fromUtf8("王老师"));
        shoot(card, folder, "QExamItemWidget");
    }
    {
        // The exam picker filled by the stand-in marking server.
        standin::StandInServer server;
        if (server.start()) {
            // Every route below carries the same /tessaly prefix as this address.
            QApplicationConfig::server_address = QString::fromStdString(server.baseUrl()) + "/tessaly";
            QNetworkAccessManager network;
            manager = &network;
            server.setRoute(standin::makeRoute("GET", "/tessaly/grade/findAllGrade",
                                               R"({"success":1,"data":[{"gradeName":"初一","gradeCode":"g1"}]})"));
            // The examDate values are milliseconds since 1970: 1699000000000 falls on 2023-11-03.
            server.setRoute(standin::makeRoute(
                "GET", "/tessaly/exam/findUnArchiveExamList",
                R"({"success":1,"object":[)"
                R"({"examId":41,"examName":"期中考试","gradeName":"初一","examCode":"E1","createManName":"王老师","examDate":1699000000000,"readModel":0},)"
                R"({"examId":42,"examName":"第三次月考","gradeName":"初一","examCode":"E2","createManName":"李老师","examDate":1701000000000,"readModel":0}]})"));
            server.setRoute(standin::makeRoute(
                "POST", "/tessaly/exam/findExamCourseInfo",
                R"({"success":1,"object":[{"courseName":"语文","status":1,"questionStatus":2},)"
                R"({"courseName":"数学","status":1,"questionStatus":0},{"courseName":"英语","status":0,"questionStatus":2}]})"));
            QSelect picker("2", "1", nullptr, "2", "4");
            picker.show();
            // Called by name through the meta-object. The call only sends the request; the reply
            // is handled later, when events run.
            QMetaObject::invokeMethod(&picker, "loadGrade");
            QMetaObject::invokeMethod(&picker, "loadExam");
            auto* subjects = picker.findChild<QListWidget*>("listWidget_course");
            // The subjects come last in the chain, after the exam list has arrived and its first
            // exam was chosen, so three entries mean the earlier exam reply is in too.
            testwait::waitUntilEvents([&] { return subjects->count() == 3; }, 10000);
            shoot(picker, folder, "QSelect");
            // The shared pointer must not outlive the local network manager, which is destroyed at
            // the end of this block.
            manager = nullptr;
        } else {
            ++failures;
        }
    }
    {
        // A web view showing the desk page from the resources.
        QApplicationConfig::server_address = "http://127.0.0.1:1/tessaly";
        QWebWidgetForGeneral web;
        web.resize(800, 500);
        web.show();
        bool loaded = false;
        // Connected before the load starts, so the signal cannot be missed. The lambda ignores the
        // signal's success argument, so a failed load ends the wait as well.
        QObject::connect(web.view(), &QWebEngineView::loadFinished, [&] { loaded = true; });
        bool shown = false;
        QMetaObject::invokeMethod(&web, "attemptLoadFromResource", Q_RETURN_ARG(bool, shown),
                                  Q_ARG(QString, "http://127.0.0.1:1/tessaly/desk.html"));
        testwait::waitUntilEvents([&] { return loaded; }, 20000);
        testwait::runEventsFor(1500);  // let the page paint
        shoot(web, folder, "QWebWidgetForGeneral");
    }
    return failures == 0 ? 0 : 1;
}
