/*
 * Shows the pages' message box, choosing the QMessageDialog overload by whether a parent is given,
 * and returns its result unchanged.
 */
#include "exceptiontext.h"

#include "qmessagedialog.h"

namespace exceptiontext {

int kitraMessage(const QString& text, int buttons, QWidget* parent)
{
    const QString caption = QString::fromUtf8("Kitra提示");
    if (parent)
        return QMessageDialog::information(parent, caption, text, buttons);
    return QMessageDialog::information(caption, text, buttons);
}

}  // namespace exceptiontext
