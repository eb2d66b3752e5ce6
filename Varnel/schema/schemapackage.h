#pragma once
// Reading a template package entry by entry, shared by the template window's
// package load and the scanning window's stored templates.
#include <QByteArray>
#include <QString>

#include <functional>
#include <string>

// Calls entry once per readable entry whose name stays inside the folder it
// is unpacked into (damaged entries and folder entries are skipped). False
// when the file is missing or no zip archive, and when an entry unpacks to
// more than 64 MiB or the package to more than 256 MiB (reading stops there;
// entries already handed over may have been written by the caller).
bool readPackageEntries(const QString& path,
                        const std::function<void(const std::string& name, const QByteArray& bytes)>& entry);
