// The template package: a zip of "schema.bytes" (the template JSON),
// "templete.json" (the exam's question description for the marking server)
// and the page images, written for an upload and read back after a download.
#include "schemapackage.h"

#include "cunzipfile.h"
#include "qzipfile.h"
#include "schemajson.h"
#include "schemalog.h"
#include "schemamodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <map>

namespace {

// Writer and reader share this name: loadSchemaFromZip recognises the template by it. The info
// entry is just written; on reading it is unpacked into the work folder like a page image.
const char* const kSchemaEntry = "schema.bytes";
const char* const kInfoEntry = "templete.json";
constexpr int kReadChunk = 8192;
// A template package holds its schema and a few page images: an entry or a
// whole package larger than these is refused, not unpacked into memory.
constexpr int kPackageEntryLimit = 64 << 20;
// The total is counted in 64 bits, and the constant has the same type to match. It equals
// 268435456 bytes, four times the limit for one entry.
constexpr qint64 kPackageTotalLimit = qint64(256) << 20;
constexpr int kCopyChunk = 4096;

QString fromLocal(const char* text)
{
    return QString::fromUtf8(text);
}
// The length is passed along, so a zero byte inside the text does not end it, as it would in the
// overload above.
QString fromLocal(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

}  // namespace

// Hands over each intact entry in archive order as soon as it is read. On false some entries may
// already have been delivered, so the caller has to discard what it collected; true still allows
// for damaged entries that were skipped.
bool readPackageEntries(const QString& path,
                        const std::function<void(const std::string& name, const QByteArray& bytes)>& entry)
{
    // The reader opens its device for writing too, which would create a
    // missing package as an empty file.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    CUnZipFile zip(&file);
    if (!zip.open())
        return false;
    std::vector<char> chunk(kReadChunk);
    qint64 total = 0;
    while (zip.hasNextFile()) {
        std::string name;
        if (!zip.nextFile(name))
            continue;  // a damaged entry, or one leading out of the folder
        // An entry is gathered whole before the callback sees it, so damage found near its end
        // cannot leave half an entry with the caller. The reserve saves repeated growth for small
        // entries.
        QByteArray bytes;
        bytes.reserve(128 * 1024);
        int n = 0;
        // A positive result is a number of bytes, zero ends the entry, and a negative value means
        // damage, which is told apart after the loop.
        while ((n = zip.read(chunk.data(), kReadChunk)) > 0) {
            // Counted as unpacked: the sizes the archive announces may lie.
            total += n;
            // Tested before the append, so the buffer does not outgrow the limit. At 67100672
            // bytes a full chunk of 8192 still fits exactly; one more byte refuses the package.
            // The total also includes bytes of entries that are later skipped.
            if (bytes.size() + n > kPackageEntryLimit || total > kPackageTotalLimit) {
                schemaLog("template package refused: an entry or the whole package is too large: " + name);
                zip.close();
                return false;
            }
            bytes.append(chunk.data(), n);
        }
        if (n < 0) {
            schemaLog("damaged package entry skipped: " + name);
            continue;
        }
        // Names ending in a slash are folders and carry no content. They and names that fail the
        // check are passed over without ending the read.
        if (!name.empty() && name.back() != '/' && UZipFile::isSafeEntryName(name))
            entry(name, bytes);
    }
    zip.close();
    return true;
}

QString SchemaModel::privateTempDir()
{
    // Created on the first call and shared by all models of the process; QTemporaryDir removes it
    // with its content when the static is destroyed at exit. If creation fails, later calls report
    // the same failure, as it is not tried again.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/varnel-XXXXXX"));
    if (!dir.isValid()) {
        schemaLog("no private temporary folder: " + dir.errorString().toStdString());
        return QString();
    }
    return dir.path();
}

QString SchemaModel::saveTemplatePackage()
{
    // The file name is the same each time, so a second save in one run replaces the first package.
    // An earlier one must be used up by then.
    const QString folder = privateTempDir();
    // Without the folder nothing is written; the upload's put then fails and says so.
    return folder.isEmpty() ? QString() : writeTemplatePackage(folder + QStringLiteral("/mbabc.schema"));
}

void SchemaModel::buildSchemaBytes(SCHEMA& body, std::vector<char>& bytes)
{
    // This changes the caller's schema, not a copy: after writeTemplatePackage, curSchema itself
    // carries this course code.
    body.course_code = "2";
    std::string text;
    writeSchemaJson(text, body, currentSchemaVersion());
    bytes.assign(text.begin(), text.end());
}

// Returns the zero-based position of the first such page, or -1 when all images are there, which
// includes a template without pages. The image is found by the page's nID, not by its position.
int SchemaModel::pageWithoutImage() const
{
    for (size_t i = 0; i < curSchema.pages.size(); ++i) {
        const QFileInfo image(pageImagePath(curSchema.pages[i].nID));
        if (!image.isFile() || image.size() <= 0)
            return int(i);
    }
    return -1;
}

QString SchemaModel::writeTemplatePackage(const QString& path)
{
    // A package with an empty page would read no sheet at all.
    const int lost = pageWithoutImage();
    // The message counts pages from 1, so position 0 is reported as page 1. The check comes before
    // the target file is opened, so a refusal leaves an existing package alone.
    if (lost >= 0) {
        schemaLog("template package refused: the image of page " + std::to_string(lost + 1) + " is missing or empty");
        return QString();
    }
    // The index is brought in line with the position before the schema is serialized below; pages
    // numbered 0, 2, 3 go out as 0, 1, 2.
    for (size_t i = 0; i < curSchema.pages.size(); ++i)
        curSchema.pages[i].index = int(i);
    std::vector<char> schemaBytes;
    buildSchemaBytes(curSchema, schemaBytes);

    QFile file(path);
    // Opening for writing alone empties an existing file, so no bytes of an older, longer package
    // remain behind the new one.
    if (file.open(QIODevice::WriteOnly))
        file.close();
    // Once false it stays false. Whether the package is usable is told by the return value, not by
    // the file, which can remain on disk after a failure.
    bool complete = true;
    {
        QZipFile zip(&file);
        zip.open();
        zip.newFile(kSchemaEntry, false);
        zip.write(schemaBytes.data(), int(schemaBytes.size()));

        QJsonObject info;
        buildTemplateInfo(info);
        const QByteArray infoBytes = QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact)).toUtf8();
        zip.newFile(kInfoEntry, false);
        zip.write(infoBytes.constData(), infoBytes.size());

        std::vector<char> chunk(kCopyChunk);
        for (const SCHEMA_PAGE& page : curSchema.pages) {
            // The number is padded to five digits: nID 7 gives "00007.jpg".
            const QString name = QStringLiteral("%1.jpg").arg(page.nID, 5, 10, QLatin1Char('0'));
            QFile image(workDir + QLatin1Char('/') + name);
            // The open stands to the left of && so that it runs even after an earlier page failed.
            // An image that does not open still gets its entry, but an empty one, and the package
            // is then reported as not written.
            complete = image.open(QIODevice::ReadOnly) && complete;
            zip.newFile(name.toUtf8().toStdString(), false);
            qint64 n = 0;
            while (image.isOpen() && (n = image.read(chunk.data(), kCopyChunk)) >= 1)
                zip.write(chunk.data(), int(n));
        }
        // Here too the order matters: with complete on the left, a failed image would skip the
        // close.
        complete = zip.close() && complete;
    }
    if (!complete) {
        schemaLog("template package not fully written: " + path.toStdString());
        return QString();
    }
    return file.fileName();
}

void SchemaModel::buildTemplateInfo(QJsonObject& info) const
{
    // Optional groups: every ";" part of every optional matrix is one group
    // number, also a part without names.
    std::map<QString, int> group, choose;
    // Numbering runs on across matrices and pages. With "1,2;3,4" in the first matrix and "5,6" in
    // the next, the groups are 1, 2 and 3. An empty options text still splits into one part and
    // uses up a number.
    int counter = 1;
    for (const SCHEMA_PAGE& p : curSchema.pages)
        for (const SCHEMA_MATRIX_XUANZUOTI& x : p.xuanzuoti)
            for (const QString& part : fromLocal(x.options).split(QLatin1Char(';'))) {
                for (const QString& name : part.split(QLatin1Char(',')))
                    if (!name.isEmpty()) {
                        group[name] = counter;
                        choose[name] = x.xuantishu;
                    }
                ++counter;
            }

    QJsonArray questions;
    for (const SCHEMA_QUESTION& q : curSchema.questions) {
        const QString qid = fromLocal(q.qid);
        // Looked up with find because operator[] would add an entry with 0, while a question
        // outside the groups must be given as -1.
        const auto g = group.find(qid);
        const auto c = choose.find(qid);
        QJsonObject o;
        o.insert("qid", qid);
        o.insert("markUnit", q.markUnit);
        o.insert("type", q.type & 0xff);
        // Splitting an empty text yields one empty part, so a question without values has the
        // count 1; "A,B,C,D" gives 4.
        o.insert("selectCount", fromLocal(q.selectValues).split(QLatin1Char(',')).size());
        o.insert("selectValues", fromLocal(q.selectValues));
        o.insert("answer", fromLocal(q.answer));
        o.insert("answerB", fromLocal(q.answerB));
        o.insert("score", double(q.score));
        o.insert("doubleEval", q.doubleEval ? 1 : 0);
        o.insert("holdValue", double(q.holdValue));
        o.insert("halfScore", double(q.halfScore));
        o.insert("multiSelect", (q.type & 0xff) == 1 ? 1 : 0);
        o.insert("isSelected", (q.type & 5) ? 1 : 0);
        o.insert("examCourseId", examCourseId);
        o.insert("selectGroup", g == group.end() ? -1 : g->second);
        o.insert("selectNum", c == choose.end() ? -1 : c->second);
        o.insert("courseCode", fromLocal(q.courseCode));
        o.insert("kpIds", fromLocal(q.kpIds));
        o.insert("analysis", fromLocal(q.analysis));
        o.insert("content", fromLocal(q.content));
        questions.append(o);
    }
    // Whatever the caller had in the object is dropped, so no old keys are left in the result.
    info = QJsonObject();
    info.insert("examId", examId);
    info.insert("examName", examName);
    info.insert("examCourseId", examCourseId);
    info.insert("courseName", courseName);
    info.insert("totalScore", 150);
    info.insert("templateState", curSchema.state);
    // The || binds before the ?:, so this is 1 as soon as there is a page or a question, and 0 for
    // an empty template.
    info.insert("isModifyUneditable", !curSchema.pages.empty() || !curSchema.questions.empty() ? 1 : 0);
    info.insert("questions", questions);
}

// The new template is unpacked into a folder of its own; the previous one is
// dropped only once the new one has been accepted.
bool SchemaModel::loadSchemaFromZip(const QString& path, QString& message)
{
    const QString badPackage = QString::fromUtf8("模板格式不正确");
    int number = -1;
    QString folder;
    // On success number and folder identify the new work folder, and each later refusal has to
    // give it back through resetWorkDir. Here there is none yet to give back.
    if (createWorkDir(number, folder) < 0) {
        schemaLog("no free work folder for the template package");
        message = QString::fromUtf8("模板加载失败");
        return false;
    }
    bool haveSchema = false;
    std::string schemaText;
    const bool opened = readPackageEntries(path, [&](const std::string& name, const QByteArray& bytes) {
        // The full name must match, so a file of that name in a subfolder is treated as an
        // ordinary entry. If the entry occurs twice, the last one counts.
        if (name == kSchemaEntry) {
            haveSchema = true;
            schemaText.assign(bytes.constData(), size_t(bytes.size()));
            return;
        }
        // Only the base name counts: nothing lands outside the work folder.
        const QString base = QFileInfo(QString::fromUtf8(name.c_str())).fileName();
        // An entry "pages/00001.jpg" lands as "00001.jpg". The two dot names survive fileName()
        // and would name a folder, so they are sorted out here.
        if (base.isEmpty() || base == QLatin1String("..") || base == QLatin1String("."))
            return;
        QFile out(folder + QLatin1Char('/') + base);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            schemaLog("cannot write package entry " + base.toStdString());
    });
    // A package that could not be read and one without a schema get the same message. Up to here
    // curSchema and workDir have not been touched.
    if (!opened || !haveSchema) {
        message = badPackage;
        resetWorkDir(number, folder);
        return false;
    }
    SCHEMA body;
    SCHEMA_VERSION header;
    // Parsed into a local body, so a template of another version is turned down without disturbing
    // the one in use.
    parseSchemaJson(schemaText, body, header);
    // Exactly 0.11 is accepted; an older 0.10 and a newer 0.12 are both refused.
    if (header.majorNum != 0 || header.minorNum != 11) {
        message = QString::fromUtf8("模板版本已经变更,请重新创建模板");
        resetWorkDir(number, folder);
        return false;
    }
    courseCode.clear();
    message = QString::fromUtf8("模板加载成功");
    beginResetModel();
    // The previous folder has to be released before the next two lines overwrite its number and
    // path. All of it happens inside the model reset, so views drop their old indexes and reread
    // after endResetModel.
    resetWorkDir(workDirNo, workDir);
    workDirNo = number;
    workDir = folder;
    curSchema = body;
    subjectSchemas.push_back(body);
    loadedSchema = body;
    // With modifiedAfterLoad set, the flag keeps its former value, so a pending modification stays
    // marked across the load.
    if (!modifiedAfterLoad)
        modified = false;
    endResetModel();
    return true;
}
