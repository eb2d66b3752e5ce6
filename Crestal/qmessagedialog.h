#pragma once
// The message box of the suite's Qt programs: a modal frameless dialog with a
// title, a centred word-wrapped message and the buttons the caller asks for.
// GUI thread only.
#include "crestal_api.h"
#include "qbasedialog.h"

#include <QMap>

class CRESTAL_API QMessageDialog : public QBaseDialog {
    Q_OBJECT
public:
    QMessageDialog(QString title, int buttons, QWidget* parent = nullptr);

    void setMessage(QString text);
    QToolButton* okButton() const;
    QToolButton* cancelButton() const;
    QToolButton* okYellowButton() const;

    // Shows the message modally and returns the value of the clicked button,
    // or 0 when the dialog was closed. `texts` relabels buttons for this call
    // only (key: one button value; other keys are ignored); the returned value
    // stays the button's own.
    static int information(QWidget* parent, QString title, QString text, int buttons,
                           QMap<int, QString> texts = QMap<int, QString>());
    static int information(QString title, QString text, int buttons, QMap<int, QString> texts = QMap<int, QString>());

private:
    QLabel* label_msg = nullptr;
};
