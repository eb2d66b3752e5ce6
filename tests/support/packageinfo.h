#pragma once
// The "templete.json" of a template package as the object store holds it,
// read with the client's own package reader through a scratch file.
#include "schemapackage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

// An empty object when the bytes are no package or hold no such entry.
inline QJsonObject templateInfoOf(const std::string& package, const QString& scratchFile)
{
    QFile file(scratchFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QJsonObject();
    file.write(package.data(), qint64(package.size()));
    file.close();
    QJsonObject info;
    readPackageEntries(scratchFile, [&](const std::string& name, const QByteArray& bytes) {
        if (name == "templete.json")
            info = QJsonDocument::fromJson(bytes).object();
    });
    return info;
}
