/*
 * Drives a frameless window from three small buttons and keeps its margins and the middle button's
 * icon in step with its state. switchWindow() changes the state itself; the event filter catches a
 * window that is shown already maximised and applies the same look a moment later. marginsChanged_
 * carries over from maximising to restoring whether the margins were set to 0. The window is held
 * by a QPointer, so after its destruction the buttons do nothing.
 */
#include "qminmaxwindowwidget.h"

#include "crestalresources.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMainWindow>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kMinIcon = ":/Crestal/Resources/0zuixiaohua.png";
const char* const kMaxIcon = ":/Crestal/Resources/0zuidahua.png";
const char* const kRestoreIcon = ":/Crestal/Resources/0huanyuan.png";
const char* const kCloseIcon = ":/Crestal/Resources/0guanbi.png";
const char* const kDialogCloseIcon = ":/Crestal/Resources/弹窗叉号蓝色.svg";
const int kShadowMargin = 6;
const int kShowSettleMs = 100;  // the window manager has applied the state by then

QToolButton* windowButton(QWidget* parent, const char* name, const char* icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(25, 25);
    b->setIcon(QIcon(QString::fromUtf8(icon)));
    b->setToolTip(tip);
    return b;
}

}  // namespace

QMinMaxWindowWidget::QMinMaxWindowWidget(QWidget* parent) : QWidget(parent)
{
    // Runs before the buttons are made, since their icons come from resource paths.
    crestal::initResources();
    if (objectName().isEmpty())
        setObjectName("QMinMaxWindowWidget");
    resize(225, 86);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(6);
    toolButtonMin = windowButton(this, "toolButtonMin", kMinIcon, QString::fromUtf8("最小化"));
    toolButtonMax = windowButton(this, "toolButtonMax", kMaxIcon, QString::fromUtf8("最大化"));
    toolButtonClose = windowButton(this, "toolButtonClose", kCloseIcon, QString::fromUtf8("关闭窗口"));
    horizontalLayout->addWidget(toolButtonMin);
    horizontalLayout->addWidget(toolButtonMax);
    horizontalLayout->addWidget(toolButtonClose);
    verticalLayout->addLayout(horizontalLayout);
    // The expanding spacer takes the remaining height and holds the buttons at the top.
    verticalLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    setStyleSheet("QToolButton{border:none;}"
                  "QToolButton#toolButtonMin:hover,QToolButton#toolButtonMax:hover{background:rgba(255,255,255,64);}"
                  "QToolButton#toolButtonClose:hover{background:rgba(255,255,255,64);}");
    connect(toolButtonMin, &QToolButton::clicked, this, &QMinMaxWindowWidget::minimizedWindow);
    connect(toolButtonMax, &QToolButton::clicked, this, &QMinMaxWindowWidget::switchWindow);
    connect(toolButtonClose, &QToolButton::clicked, this, &QMinMaxWindowWidget::closeWindow);
}

// Takes the filter off the previous window first, so only one window is watched. Null is allowed
// and leaves the buttons without effect.
void QMinMaxWindowWidget::setControlWidget(QWidget* window)
{
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window)
        window->installEventFilter(this);
    initalizeIcons();
}

// A window that is neither a QMainWindow nor has a layout is left unchanged. `window` must not be
// null.
void QMinMaxWindowWidget::setWindowMargins(QWidget* window, int margin)
{
    if (auto* main = qobject_cast<QMainWindow*>(window))
        main->setContentsMargins(margin, margin, margin, margin);
    else if (window->layout())
        window->layout()->setContentsMargins(margin, margin, margin, margin);
}

// The caller must have checked window_. The flag is set only when there is a layout whose margins
// can be cleared, so that restoring does not put margins on a window that had none cleared.
void QMinMaxWindowWidget::applyMaximisedLook()
{
    if (window_->layout()) {
        marginsChanged_ = true;
        setWindowMargins(window_, 0);
    } else {
        marginsChanged_ = false;
    }
    toolButtonMax->setIcon(QIcon(kRestoreIcon));
}

void QMinMaxWindowWidget::initalizeIcons()
{
    // A window in its normal state is left alone, so its own margins and the current icon stay.
    if (window_ && window_->isMaximized())
        applyMaximisedLook();
}

bool QMinMaxWindowWidget::eventFilter(QObject* watched, QEvent* event)
{
    // With `this` as context the timer does not fire once this widget is gone; the window may also
    // vanish during the wait, which initalizeIcons() checks again.
    if (watched == window_ && event->type() == QEvent::Show)
        QTimer::singleShot(kShowSettleMs, this, &QMinMaxWindowWidget::initalizeIcons);
    // False lets the window handle its events as usual.
    return false;
}

void QMinMaxWindowWidget::minimizedWindow()
{
    if (window_)
        window_->showMinimized();
}

// Reads the state from the window rather than from a flag, so it also fits a window that was
// maximised by other means. A layout goes from its margins to 0 on maximising and to 6 on
// restoring, whatever they were before.
void QMinMaxWindowWidget::switchWindow()
{
    if (!window_)
        return;
    if (window_->isMaximized()) {
        window_->showNormal();
        if (marginsChanged_ && window_->layout())
            setWindowMargins(window_, kShadowMargin);
        toolButtonMax->setIcon(QIcon(kMaxIcon));
        return;
    }
    // The margins go before the window grows, so it is not first laid out maximised with the
    // shadow border.
    applyMaximisedLook();
    window_->showMaximized();
}

void QMinMaxWindowWidget::closeWindow()
{
    if (window_)
        window_->close();
}

void QMinMaxWindowWidget::setMinVisible(bool visible)
{
    // The layout skips hidden buttons, so the others close the gap.
    toolButtonMin->setVisible(visible);
}

void QMinMaxWindowWidget::setMaxVisible(bool visible)
{
    toolButtonMax->setVisible(visible);
}

void QMinMaxWindowWidget::setCloseIcon()
{
    toolButtonClose->setIcon(QIcon(QString::fromUtf8(kDialogCloseIcon)));
}
