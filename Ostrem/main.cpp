// The launcher: one copy at a time; registers the orvo: protocol for the
// client beside it and shows the state of the registration, the network and
// the client. Runs with the user's own rights.
#include "qsharedblock.h"
#include "start.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QSharedBlock block(QStringLiteral("startExe00594869"));
    if (!claimSingleInstance(block))
        return 0;
    start window;
    window.show();
    return app.exec();
}
