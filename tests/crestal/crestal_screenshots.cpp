// Renders every dialog and widget of the controls library offscreen into PNG
// files named after their class, so that a reviewer can look at them:
//   crestal_screenshots <output folder>
#include "qbasedialog.h"
#include "qmessagedialog.h"
#include "qminmaxwindowwidget.h"
#include "qnavigatebar.h"
#include "qnavigatebutton.h"
#include "qshadowdialog.h"
#include "qshadowwidget.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <cstdio>

namespace {

int failures = 0;

// Shown, laid out and painted over a light grey backdrop, so that the
// translucent shadow band is visible in the picture.
void shoot(QWidget& widget, const QString& folder, const QString& name)
{
    widget.show();
    QApplication::processEvents();
    const QPixmap shot = widget.grab();
    QImage image(shot.size(), QImage::Format_ARGB32);
    image.fill(QColor(225, 228, 232));
    QPainter(&image).drawPixmap(0, 0, shot);
    const QString path = folder + "/" + name + ".png";
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
    }
    widget.hide();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
        dialog.setMessage(QString::fromUtf8("模板尚未保存。离开之前要保存吗？这段较长的说明文字会在对话框内自动换行，"
                                            "而不会把对话框撑大。"));
        dialog.button(QBaseDialog::Ok)->setText(QString::fromUtf8("保存"));
        dialog.button(QBaseDialog::Cancel)->setText(QString::fromUtf8("不保存"));
        shoot(dialog, folder, "QMessageDialog_relabelled");
    }
    {
        QWidget frame;
        frame.setStyleSheet("background:rgb(50,150,250);");
        frame.resize(120, 40);
        auto* buttons = new QMinMaxWindowWidget(&frame);
        buttons->move(10, 5);
        shoot(frame, folder, "QMinMaxWindowWidget");
    }
    {
        QNavigateBar bar;
        bar.NavigateTo(QString::fromUtf8("首页\\期中考试\\语文"));
        shoot(bar, folder, "QNavigateBar");
    }
    {
        QNavigateButton button;
        button.setText(QString::fromUtf8("当前位置"));
        button.setChecked(false);
        shoot(button, folder, "QNavigateButton");
    }
    return failures == 0 ? 0 : 1;
}
