// The updater: started by the client (which waits for it) when the server
// offers a newer client. Holds its own block while it runs, so that the
// copy-and-run program it starts can wait for its end.
//
// Exit code 0 when the copy-and-run program now installs the package (the
// waiting client must end and free its files); 1 when nothing is being
// installed (a failure, the teacher closed the window, or the installation
// already has the offered version): the client then goes on as it is.
#include "cbriscadlg.h"
#include "platform/qsharedblock.h"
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
    dialog.exec();
    return dialog.installStarted() ? 0 : 1;
}
