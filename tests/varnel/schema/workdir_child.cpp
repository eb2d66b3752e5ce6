// A running template wizard of another process, as far as its work folder
// goes: it makes one, puts a page image into it, prints the folder's path
// and holds it until it is killed. Its one argument is the application name
// whose data folder the test uses.
#include "schemamodel.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[1]));
    SchemaModel model;
    int number = -1;
    QString path;
    if (model.createWorkDir(number, path) < 0)
        return 1;
    model.setWorkDir(number, path);
    QFile page(path + "/10000000.jpg");
    if (!page.open(QIODevice::WriteOnly) || page.write("page image") <= 0)
        return 1;
    page.close();
    std::printf("%s\n", path.toLocal8Bit().constData());
    std::fflush(stdout);
    // Until the test kills it (or closes its input).
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
