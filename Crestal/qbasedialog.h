#pragma once
// The suite's standard dialog: a title bar that drags the dialog, the window
// buttons, a content area that subclasses fill, and up to eight buttons
// chosen by a bit set. A click on one ends the dialog with its value, Enter
// clicks the confirming one; the close button and Escape end it with 0. The object names of the form are
// part of the interface: style sheets and subclasses select by them.
#include "crestal_api.h"
#include "qshadowdialog.h"

class QFrame;
class QLabel;
class QMinMaxWindowWidget;
class QMoveWindowManager;
class QToolButton;

class CRESTAL_API QBaseDialog : public QShadowDialog {
    Q_OBJECT
public:
    enum DialogButtons {
        Cancel = 1,
        Ok = 2,
        OkYellow = 4,
        Blue1 = 8,
        Blue2 = 16,
        Yellow1 = 32,
        Yellow2 = 64,
        Help = 128,
    };

    // `buttons` is any OR of DialogButtons; the others are hidden.
    explicit QBaseDialog(int buttons, QWidget* parent = nullptr);

    // The button of one value; null for any other number, combined bits included.
    QToolButton* button(DialogButtons button) const;
    QToolButton* button(int value) const { return button(DialogButtons(value)); }

    // Shows the dialog modally. When an answer was preset, it is given as if
    // the user had clicked that button (0: closed) once the loop runs.
    int exec() override;

    // For unattended runs (tests, demos): the next modal dialog of this kind
    // answers with `value` instead of waiting for the user. Answers queue up,
    // one per exec(); GUI thread only.
    static void presetAnswer(int value);
    static void clearPresetAnswers();

public slots:
    virtual void okClickedHandler();
    virtual void okYellowClickedHandler();
    virtual void cancelClickedHandler();
    virtual void doneButtonClicked(DialogButtons button);
    virtual void buttonClickedHandler();

protected:
    QWidget* widget_title = nullptr;
    QLabel* label_title = nullptr;
    QMinMaxWindowWidget* widget_sysbutton = nullptr;
    QWidget* widget_content = nullptr;
    QFrame* line = nullptr;
    QToolButton* toolButton_bangzhu = nullptr;
    QWidget* widget_button = nullptr;
    QToolButton* toolButton_ok_yellow = nullptr;
    QToolButton* toolButton_yellow2 = nullptr;
    QToolButton* toolButton_yellow1 = nullptr;
    QToolButton* toolButton_blue2 = nullptr;
    QToolButton* toolButton_blue1 = nullptr;
    QToolButton* toolButton_ok = nullptr;
    QToolButton* toolButton_cancel = nullptr;

protected:
    // Enter answers as a click on the confirming button (OK, else the first
    // other confirming button shown); without one it does nothing.
    void keyPressEvent(QKeyEvent* event) override;
    // Opened without a parent, the dialog stands over the middle of the
    // window the user works in, not of the screen.
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void answer(int value);
};
