/*
 * Fills the content area of the base dialog with one message label and offers static calls that
 * show it and wait for the answer. The base class supplies the frame, title and buttons; this
 * class adds the text and relabels buttons on request.
 */
#include "qmessagedialog.h"

#include "qminmaxwindowwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

QMessageDialog::QMessageDialog(QString title, int buttons, QWidget* parent) : QBaseDialog(buttons, parent)
{
    auto* horizontalLayout = new QHBoxLayout(widget_content);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);
    label_msg = new QLabel(widget_content);
    label_msg->setObjectName("label_msg");
    QFont font;
    font.setFamily(QString::fromUtf8("微软雅黑"));
    font.setBold(false);
    font.setItalic(false);
    font.setWeight(50);
    label_msg->setFont(font);
    label_msg->setAlignment(Qt::AlignCenter);
    label_msg->setWordWrap(true);
    // Stands only until setMessage() is called, which information() does before showing the
    // dialog.
    label_msg->setText(QString::fromUtf8("大点的"));
    horizontalLayout->addWidget(label_msg);
    // A style sheet font takes precedence over setFont(), so the size of 16 pixels comes from
    // here.
    widget_content->setStyleSheet(QString::fromUtf8("QLabel#label_msg{font:16px \"微软雅黑\";color:#333333;}"));

    resize(497, 247);
    widget_sysbutton->setMinVisible(false);
    label_title->setText(title);
}

void QMessageDialog::setMessage(QString text)
{
    label_msg->setText(text);
}

QToolButton* QMessageDialog::okButton() const
{
    return toolButton_ok;
}

QToolButton* QMessageDialog::cancelButton() const
{
    return toolButton_cancel;
}

QToolButton* QMessageDialog::okYellowButton() const
{
    return toolButton_ok_yellow;
}

int QMessageDialog::information(QWidget* parent, QString title, QString text, int buttons, QMap<int, QString> texts)
{
    // A new dialog on the stack for each call, so changed button texts end with it.
    QMessageDialog dialog(title, buttons, parent);
    dialog.setMessage(text);
    dialog.setModal(true);
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        // button() gives null for a value this dialog has no button for, and such an entry is
        // skipped.
        if (QToolButton* b = dialog.button(it.key()))
            b->setText(it.value());
    }
    return dialog.exec();
}

int QMessageDialog::information(QString title, QString text, int buttons, QMap<int, QString> texts)
{
    // Passes a null parent, so the dialog belongs to no window.
    return information(nullptr, title, text, buttons, texts);
}
