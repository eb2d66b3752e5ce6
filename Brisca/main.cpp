// The updater: started by the client (which waits for it) when the server
// offers a newer client. Holds its own block while it runs, so that the
// copy-and-run program it starts can wait for its end.
#include "cbriscadlg.h"
#include "qsharedblock.h"
#include "updatekit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QSharedBlock running(QString::fromLatin1(updatekit::kUpdaterBlockKey));
    running.create(1);
    CBriscaDlg dialog;
    dialog.show();
    dialog.start();
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
}
