/*
 * Builds the dialog's form and turns each way of answering it into a result value. A mouse click,
 * Enter and a preset answer all go through a button's click(), then buttonClickedHandler, which
 * finds the value of the sender, then doneButtonClicked, which calls a handler that ends the
 * dialog with done(). These steps are virtual, so a subclass can step in at any of them and catch
 * all three kinds of answer. The queue of preset answers is shared by all dialogs of the process,
 * and exec() takes one from it per call.
 */
#include "qbasedialog.h"

#include "crestalresources.h"
#include "qminmaxwindowwidget.h"
#include "qmovewindowmanager.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QQueue>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The selectors match the object names given in setupUi, so a button renamed there loses its look
// without any error. The image paths need the library's resources to be registered.
const char* const kStyle =
    "QDialog{border-radius:5px;background:rgb(255,255,255);}"
    "QWidget#widget_title{background:rgb(255,255,255);min-height:40px;}"
    "QLabel#label_title{font:18px \"微软雅黑\";margin-left:10px;color:rgb(50,150,250);}"
    "QToolButton#toolButton_bangzhu{font:14px \"微软雅黑\";border:none;width:115px;height:36px;"
    "background-position:center;color:rgb(22,155,59);}"
    "QToolButton#toolButton_ok,QToolButton#toolButton_cancel,QToolButton#toolButton_ok_yellow,"
    "QToolButton#toolButton_blue1,QToolButton#toolButton_blue2,QToolButton#toolButton_yellow1,"
    "QToolButton#toolButton_yellow2{font:14px \"微软雅黑\";border:none;width:115px;height:36px;"
    "background-position:center;}"
    "QToolButton#toolButton_ok,QToolButton#toolButton_blue1,QToolButton#toolButton_blue2{"
    "background:white;color:rgb(85,170,255);border-radius:17px;padding:2px 4px;"
    "border:2px solid rgb(85,170,255);}"
    "QToolButton#toolButton_ok_yellow,QToolButton#toolButton_yellow1,QToolButton#toolButton_yellow2{"
    "background-image:url(:/Crestal/Resources/0quedinghuangse.png);background-repeat:no-repeat;color:white;}"
    "QToolButton#toolButton_ok_yellow:hover,QToolButton#toolButton_yellow1:hover,"
    "QToolButton#toolButton_yellow2:hover{"
    "background-image:url(:/Crestal/Resources/0quedinghuangse_hover.png);color:white;}"
    "QToolButton#toolButton_cancel{background:rgb(85,170,255);color:white;border-radius:17px;"
    "padding:2px 4px;}";

// A local static is built on first use, so an answer may be queued before any dialog exists.
QQueue<int>& presetAnswers()
{
    static QQueue<int> answers;
    return answers;
}

QToolButton* dialogButton(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QString::fromUtf8(caption));
    return b;
}

}  // namespace

QBaseDialog::QBaseDialog(int buttons, QWidget* parent) : QShadowDialog(parent)
{
    // The resources come first because setupUi applies the style sheet that names the images;
    // setupUi must precede the rest, which uses the widgets it creates.
    crestal::initResources();
    setupUi();

    const struct {
        QToolButton* widget;
        int value;
    } order[] = {{toolButton_ok, Ok},           {toolButton_ok_yellow, OkYellow}, {toolButton_cancel, Cancel},
                 {toolButton_blue1, Blue1},     {toolButton_blue2, Blue2},        {toolButton_yellow1, Yellow1},
                 {toolButton_yellow2, Yellow2}, {toolButton_bangzhu, Help}};
    // Each value is one bit: buttons = 3 shows Cancel (1) and Ok (2) and hides the other six.
    for (const auto& b : order)
        b.widget->setVisible(buttons & b.value);

    resize(750, 450);

    widget_title->installEventFilter(new QMoveWindowManager(this, QRect()));

    widget_sysbutton->setMaxVisible(false);
    widget_sysbutton->setControlWidget(this);
    widget_sysbutton->setCloseIcon();
}

void QBaseDialog::setupUi()
{
    if (objectName().isEmpty())
        setObjectName("QBaseDialog");
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(6, 6, 6, 6);

    widget_title = new QWidget(this);
    widget_title->setObjectName("widget_title");
    auto* horizontalLayout = new QHBoxLayout(widget_title);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    label_title = new QLabel(widget_title);
    label_title->setObjectName("label_title");
    QFont font;
    font.setFamily(QString::fromUtf8("微软雅黑"));
    font.setBold(false);
    font.setItalic(false);
    font.setWeight(50);
    label_title->setFont(font);
    label_title->setText(QString::fromUtf8("标题"));
    horizontalLayout->addWidget(label_title);
    horizontalLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    widget_sysbutton = new QMinMaxWindowWidget(widget_title);
    widget_sysbutton->setObjectName("widget_sysbutton");
    widget_sysbutton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    horizontalLayout->addWidget(widget_sysbutton);
    verticalLayout->addWidget(widget_title);

    widget_content = new QWidget(this);
    widget_content->setObjectName("widget_content");
    line = new QFrame(widget_content);
    line->setObjectName("line");
    // The line is in no layout: it keeps its place at the top of the content area, is wider than
    // the default dialog width of 750, and is clipped by its parent.
    line->setGeometry(QRect(0, 0, 1000, 2));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet("border-top: 1px solid rgb(238, 238, 238);");
    verticalLayout->addWidget(widget_content, 1);

    // Help sits in the dialog's own column above the button row, not in the row with the others.
    toolButton_bangzhu = dialogButton(this, "toolButton_bangzhu", "查看操作帮助");
    verticalLayout->addWidget(toolButton_bangzhu);

    widget_button = new QWidget(this);
    widget_button->setObjectName("widget_button");
    auto* horizontalLayout_2 = new QHBoxLayout(widget_button);
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->setSpacing(6);
    // Only the top and bottom margins are changed; left and right stay as the current style sets
    // them.
    const QMargins defaults = horizontalLayout_2->contentsMargins();
    horizontalLayout_2->setContentsMargins(defaults.left(), 15, defaults.right(), 35);
    toolButton_ok_yellow = dialogButton(widget_button, "toolButton_ok_yellow", "确定");
    toolButton_yellow2 = dialogButton(widget_button, "toolButton_yellow2", "确定");
    toolButton_yellow1 = dialogButton(widget_button, "toolButton_yellow1", "确定");
    toolButton_blue2 = dialogButton(widget_button, "toolButton_blue2", "确定");
    toolButton_blue1 = dialogButton(widget_button, "toolButton_blue1", "确定");
    toolButton_ok = dialogButton(widget_button, "toolButton_ok", "确定");
    toolButton_cancel = dialogButton(widget_button, "toolButton_cancel", "取消");
    // The yellow buttons are left out here and take their size from the style sheet.
    for (QToolButton* b : {toolButton_blue2, toolButton_blue1, toolButton_ok, toolButton_cancel})
        b->setFixedSize(88, 34);
    // This spacer and its twin after the buttons share the free width, and hidden buttons take no
    // room, so the visible ones stay centred in any combination.
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (QToolButton* b : {toolButton_ok_yellow, toolButton_yellow2, toolButton_yellow1, toolButton_blue2,
                           toolButton_blue1, toolButton_ok, toolButton_cancel})
        horizontalLayout_2->addWidget(b);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(widget_button);

    // Help is connected like the rest, so a click on it also ends the dialog, with 128, unless a
    // subclass overrides a handler.
    for (QToolButton* b : {toolButton_ok_yellow, toolButton_yellow2, toolButton_yellow1, toolButton_blue2,
                           toolButton_blue1, toolButton_ok, toolButton_cancel, toolButton_bangzhu})
        connect(b, &QToolButton::clicked, this, &QBaseDialog::buttonClickedHandler);

    setStyleSheet(QString::fromUtf8(kStyle));
}

QToolButton* QBaseDialog::button(DialogButtons button) const
{
    // The switch works on the int because callers may pass numbers that are no enumerator: 3
    // (Cancel and Ok together) matches no case and gives null.
    switch (int(button)) {
    case Cancel:
        return toolButton_cancel;
    case Ok:
        return toolButton_ok;
    case OkYellow:
        return toolButton_ok_yellow;
    case Blue1:
        return toolButton_blue1;
    case Blue2:
        return toolButton_blue2;
    case Yellow1:
        return toolButton_yellow1;
    case Yellow2:
        return toolButton_yellow2;
    case Help:
        return toolButton_bangzhu;
    default:
        return nullptr;
    }
}

void QBaseDialog::okClickedHandler()
{
    done(Ok);
}

void QBaseDialog::okYellowClickedHandler()
{
    done(OkYellow);
}

void QBaseDialog::cancelClickedHandler()
{
    done(Cancel);
}

// Three buttons have a virtual handler of their own; the others end the dialog directly with their
// value.
void QBaseDialog::doneButtonClicked(DialogButtons button)
{
    switch (int(button)) {
    case Cancel:
        cancelClickedHandler();
        break;
    case Ok:
        okClickedHandler();
        break;
    case OkYellow:
        okYellowClickedHandler();
        break;
    default:
        done(button);
        break;
    }
}

void QBaseDialog::buttonClickedHandler()
{
    QObject* from = sender();
    // Doubling visits 1, 2, 4 up to 128 and stops at 256. If the slot is called directly instead
    // of by a signal, sender() is null, nothing matches and the dialog stays open.
    for (int value = Cancel; value <= Help; value <<= 1) {
        if (from && from == button(value)) {
            doneButtonClicked(DialogButtons(value));
            return;
        }
    }
}

void QBaseDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the number pad carries KeypadModifier, which is masked out so that both
    // keys count. With Shift, Ctrl or Alt held, the event goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // This order is the priority, not the order on screen. Cancel and Help are missing on
        // purpose: Enter must not choose them.
        for (QToolButton* b : {toolButton_ok, toolButton_ok_yellow, toolButton_blue1, toolButton_blue2,
                               toolButton_yellow1, toolButton_yellow2}) {
            // isHidden() asks whether the button itself was hidden, whatever the state of its
            // parents. A disabled button still ends the search, and its click() does nothing.
            if (!b->isHidden()) {
                b->click();  // through the same handlers as a user's click
                return;
            }
        }
        event->accept();  // nothing to confirm: Enter does not close it
        return;
    }
    QShadowDialog::keyPressEvent(event);
}

void QBaseDialog::showEvent(QShowEvent* event)
{
    // The base class places the dialog first; called later, it would undo the move below.
    QShadowDialog::showEvent(event);  // centred on the parent, or else on the screen
    // A spontaneous event comes from the window system, for example on restoring a minimized
    // window; moving then would pull the dialog away from where the user left it.
    if (parentWidget() || event->spontaneous())
        return;
    QWidget* active = QApplication::activeWindow();
    // Example: with the active window centred at (800, 500), a dialog of 750 x 450 has its own
    // centre at (374, 224), so its top left corner goes to (426, 276).
    if (active && active != this && active->isVisible())
        move(active->frameGeometry().center() - rect().center());
}

void QBaseDialog::presetAnswer(int value)
{
    presetAnswers().enqueue(value);
}

void QBaseDialog::clearPresetAnswers()
{
    presetAnswers().clear();
}

void QBaseDialog::answer(int value)
{
    // 0 and other numbers without a button end the dialog through reject(), like the close button.
    if (QToolButton* b = button(value))
        b->click();  // through the same handlers as a user's click
    else
        reject();
}

int QBaseDialog::exec()
{
    if (!presetAnswers().isEmpty()) {
        // Taken out before the loop starts, so a second dialog opened while this one runs gets the
        // next answer, not the same one.
        const int value = presetAnswers().dequeue();
        QPointer<QBaseDialog> self(this);
        // The base exec() blocks until the dialog ends, so the answer is queued beforehand; the
        // zero timer fires once that event loop runs.
        QTimer::singleShot(0, this, [self, value] {
            if (self)
                self->answer(value);
        });
    }
    return QShadowDialog::exec();
}
