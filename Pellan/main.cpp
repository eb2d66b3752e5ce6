// The copy-and-run program: started by the updater from the installation's
// tempExe folder; puts the unpacked update in place and starts the launcher.
// It has no window of its own; a failure is told in a message box.
#include "pellancore.h"

#include "platform/system.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    pellan::RunOptions options;
    options.tell = [](const QString& text) { QMessageBox::warning(nullptr, QStringLiteral("提示"), text); };
    return pellan::run(QString::fromStdString(platform::programFolder()), options);
}
