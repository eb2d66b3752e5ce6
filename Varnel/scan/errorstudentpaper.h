#pragma once
// One downloaded paper whose answers need correcting by hand, as the client
// keeps it: built by the scanning window from the logic library's record and
// handed by value to the manual-correction page.
#include <QList>
#include <QMetaType>
#include <QString>

struct ErrorPaperImage {
    QString key;   // cloud object key
    QString name;  // file name
    QString path;  // local file the library wrote
};

struct ErrorStudentPaper {
    QString name;
    QString studentCode;  // exam number text
    QString studentId;
    QList<ErrorPaperImage> images;
};

Q_DECLARE_METATYPE(ErrorStudentPaper)
