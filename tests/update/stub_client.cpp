// A stand-in for the running client: holds the client's block, keeps one
// file of the installation open, and when told to stop (the file <stop>
// appears) writes what it reads through its open handle to <saw> and ends.
//   update_stub_client <file to keep open> <stop> <saw>
#include "platform/qsharedblock.h"
#include "updatekit.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    QSharedBlock block(QString::fromLatin1(updatekit::kClientBlockKey));
    if (!block.create(1))
        return 3;
    QFile kept(QString::fromLocal8Bit(argv[1]));
    if (!kept.open(QIODevice::ReadOnly))
        return 4;
    while (!QFile::exists(QString::fromLocal8Bit(argv[2])))
        QThread::msleep(20);
    QFile saw(QString::fromLocal8Bit(argv[3]));
    if (!saw.open(QIODevice::WriteOnly))
        return 5;
    saw.write(kept.readAll());
    return 0;
}
