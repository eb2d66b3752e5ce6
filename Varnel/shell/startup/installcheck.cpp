/*
 * Turns the path that installfolder reports for the program folder into a refusal of the start.
 * The text goes to the standard error before QApplication is built, since that constructor ends
 * the process where no display can be opened.
 */
#include "installcheck.h"

#include "installfolder.h"
#include "qmessagedialog.h"

#include "platform/system.h"

#include <QApplication>

#include <cstdio>

std::string unwritableInstallation()
{
    return installfolder::unwritablePath(platform::programFolder());
}

int refuseUnwritableInstallation(int& argc, char** argv, const std::string& path)
{
    const std::string text = installfolder::unwritableText(path);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    QApplication app(argc, argv);
    QMessageDialog::information(QStringLiteral("错误"), QString::fromStdString(text), QMessageDialog::Ok);
    return -1;
}
