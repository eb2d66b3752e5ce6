// The launcher: one copy at a time; registers the orvo: protocol for the
// client beside it and shows the state of the registration, the network and
// the client. Runs with the user's own rights, from an installation that user
// can write (it says so and ends where it cannot).
#include "installfolder.h"
#include "platform/qsharedblock.h"
#include "qmessagedialog.h"
#include "start.h"

#include "platform/system.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string unwritable = installfolder::unwritablePath(platform::programFolder());
    if (!unwritable.empty()) {
        const std::string text = installfolder::unwritableText(unwritable);
        std::fprintf(stderr, "%s\n", text.c_str());
        QMessageDialog::information(QStringLiteral("错误"), QString::fromStdString(text), QMessageDialog::Ok);
        return 1;
    }
    QSharedBlock block(QStringLiteral("startExe00594869"));
    if (!claimSingleInstance(block))
        return 0;
    start window;
    window.show();
    return app.exec();
}
