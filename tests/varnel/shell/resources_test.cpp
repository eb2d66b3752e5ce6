// Every picture a form, a style sheet or the code names by resource path
// (":/..." or "qrc:/...") is in a resource file of the tree: a missing one
// draws nothing where the teacher expects an icon, and Qt says nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace {

const QString kSourceRoot = QStringLiteral(SOURCE_ROOT);

// Resource paths that the .qrc files of the tree provide, each checked to
// exist on disk as well.
QSet<QString> providedPaths(QStringList& missingFiles)
{
    QSet<QString> provided;
    QDirIterator it(kSourceRoot, {QStringLiteral("*.qrc")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString qrc = it.next();
        if (qrc.startsWith(kSourceRoot + QStringLiteral("/build")))
            continue;
        QFile file(qrc);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader xml(&file);
        QString prefix;
        while (!xml.atEnd()) {
            if (!xml.readNextStartElement())
                continue;
            if (xml.name() == QLatin1String("qresource")) {
                prefix = xml.attributes().value(QStringLiteral("prefix")).toString();
            } else if (xml.name() == QLatin1String("file")) {
                const QString alias = xml.attributes().value(QStringLiteral("alias")).toString();
                const QString name = xml.readElementText().trimmed();
                if (!QFileInfo::exists(QFileInfo(qrc).dir().filePath(name)))
                    missingFiles << qrc + QStringLiteral(": ") + name;
                QString path = prefix + QLatin1Char('/') + (alias.isEmpty() ? name : alias);
                path.replace(QRegularExpression(QStringLiteral("/+")), QStringLiteral("/"));
                if (!path.startsWith(QLatin1Char('/')))
                    path.prepend(QLatin1Char('/'));
                provided.insert(path);
            }
        }
    }
    return provided;
}

}  // namespace

TEST(ResourcePaths, EveryNamedPictureIsInAResourceFile)
{
    QStringList missingFiles;
    const QSet<QString> provided = providedPaths(missingFiles);
    EXPECT_TRUE(missingFiles.isEmpty()) << missingFiles.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(provided.isEmpty());

    // A path runs from ":/" to its picture suffix, spaces included (several
    // names hold one), never across quotes, brackets or a line end; "://"
    // begins a web address, not a resource.
    static const QRegularExpression named(
        QStringLiteral(R"((?:qrc)?:(/(?!/)[^"'()<>;,\n\r\\]+?\.(?:png|svg|gif|jpg|jpeg|ico|bmp))(?![A-Za-z]))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList unknown;
    int checked = 0;
    for (const QString& folder : {QStringLiteral("Varnel"), QStringLiteral("Crestal")}) {
        QDirIterator it(kSourceRoot + QLatin1Char('/') + folder,
                        {QStringLiteral("*.ui"), QStringLiteral("*.cpp"), QStringLiteral("*.h"),
                         QStringLiteral("*.qss"), QStringLiteral("*.css")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << source.toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = named.globalMatch(text); m.hasNext();) {
                const QString path = m.next().captured(1);
                if (path.contains(QLatin1Char('%')))
                    continue;  // built at run time from a name
                ++checked;
                if (!provided.contains(path))
                    unknown << QDir(kSourceRoot).relativeFilePath(source) + QStringLiteral(": ") + path;
            }
        }
    }
    EXPECT_GT(checked, 50);
    unknown.removeDuplicates();
    EXPECT_TRUE(unknown.isEmpty()) << unknown.join(QLatin1Char('\n')).toStdString();
}
