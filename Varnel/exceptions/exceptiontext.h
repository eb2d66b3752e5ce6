#pragma once
// Small helpers the exception pages share: the store's 8-bit texts (the
// local code page) to and from Qt, the file name of an image path written
// with either separator, and the pages' message box.
#include <QString>

#include <string>

class QWidget;

namespace exceptiontext {

inline QString local(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<int>(text.size()));
}

inline std::string bytes(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

// The part after the last "/" or "\"; the whole text without either.
inline QString fileName(const QString& path)
{
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The folder that holds the file, written with "/" and ending in "/";
// empty when the path names no folder.
inline QString folderOf(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : path.left(cut + 1);
}

// A message box captioned "Kitra提示"; buttons 2 OK alone, 3 OK and cancel.
// Returns the clicked button's value (2 for OK).
int kitraMessage(const QString& text, int buttons = 2, QWidget* parent = nullptr);

}  // namespace exceptiontext
