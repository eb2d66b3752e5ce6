// SchemaModel as an object: construction, work folders, the reset of the
// template header and the small queries over the template's pages.
#include "schemamodel.h"

#include "schemalog.h"

#include "platform/system.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QStandardPaths>

#include <algorithm>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Who owns a work folder: the process that holds an exclusive flock() on its
// mark "<number>.lock" beside it, taken before the folder is made and kept
// until the folder is gone. The kernel drops the lock when its holder ends in
// any way, so a folder whose mark can be locked belongs to nobody running.
namespace {

// Marks this process holds, by folder number (GUI thread only).
std::map<int, int>& heldMarks()
{
    static std::map<int, int> marks;
    return marks;
}

QString markPath(int number)
{
    return SchemaModel::workDirPath(number) + QStringLiteral(".lock");
}

// The mark's descriptor, locked; -1 when another holder has it. A mark
// removed and made anew while it was being locked is not taken.
int lockMark(int number)
{
    QDir().mkpath(SchemaModel::appDataPath());
    const QByteArray path = QFile::encodeName(markPath(number));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct stat held = {};
    struct stat named = {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the mark while still holding it, then lets it go.
void dropMark(int number, int fd)
{
    ::unlink(QFile::encodeName(markPath(number)).constData());
    ::close(fd);
}

}  // namespace

SchemaModel::SchemaModel(QObject* parent) : QAbstractItemModel(parent)
{
    // Work folders that no running process owns: left by a run that ended
    // without removing its own. Another process's wizard keeps its pages.
    for (int i = 0; i <= 999; ++i) {
        const QString path = workDirPath(i);
        if (!QFileInfo(path).isDir() || heldMarks().count(i))
            continue;
        const int fd = lockMark(i);
        if (fd < 0)
            continue;
        removeFolder(path);
        dropMark(i, fd);
    }
    loadTimer.setInterval(1000);
}

SchemaModel::~SchemaModel()
{
    resetWorkDir(workDirNo, workDir);
}

void SchemaModel::setSchema(const SCHEMA& body)
{
    beginResetModel();
    curSchema = body;
    endResetModel();
}

void SchemaModel::setExamData(int examIdValue, const QString& examNameValue, int examCourseIdValue,
                              const QString& courseNameValue, const QString& courseCodeValue)
{
    examId = examIdValue;
    examName = examNameValue;
    examCourseId = examCourseIdValue;
    courseName = courseNameValue;
    courseCode = courseCodeValue;
}

// The same per-user folder as the application configuration's app_data_path
// (which this library cannot link, being free of widgets).
QString SchemaModel::appDataPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString SchemaModel::workDirPath(int number)
{
    return QStringLiteral("%1/%2").arg(appDataPath()).arg(number, 3, 10, QLatin1Char('0'));
}

int SchemaModel::createWorkDir(int& number, QString& path)
{
    for (int i = 1; i <= 999; ++i) {
        const QString candidate = workDirPath(i);
        if (heldMarks().count(i) || QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        const int fd = lockMark(i);
        if (fd < 0)
            continue;
        // Looked at again under the mark: made meanwhile by its owner, who
        // has let it go since, it is not ours to take.
        if (!QFileInfo::exists(candidate) && QDir().mkpath(candidate)) {
            heldMarks()[i] = fd;
            number = i;
            path = candidate;
            return i;
        }
        dropMark(i, fd);
    }
    number = -1;
    path.clear();
    return -1;
}

void SchemaModel::setWorkDir(int number, QString path)
{
    workDirNo = number;
    workDir = path;
}

int SchemaModel::resetWorkDir(int& number, QString& path)
{
    if (number != -1) {
        removeFolder(path);
        const auto held = heldMarks().find(number);
        if (held != heldMarks().end()) {
            dropMark(number, held->second);
            heldMarks().erase(held);
        }
        path.clear();
        number = -1;
    }
    return 0;
}

// Only the folder asked for goes: the parents stay even when left empty, so
// that the application data folder (or anything above it) is never removed.
bool SchemaModel::removeFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);  // the link, never what it points to
    if (!info.exists())
        return true;
    return QDir(path).removeRecursively();
}

void SchemaModel::clearSchema()
{
    resetWorkDir(workDirNo, workDir);
    curSchema.nNextObjID = kFirstObjectId;
    curSchema.totalScore = -1.0f;
    curSchema.state = 0;
    curSchema.course_code = courseCode.toUtf8().toStdString();
}

int SchemaModel::findPageByAreaId(int areaId, int column) const
{
    auto find = [areaId](const auto& list) {
        for (const auto& area : list)
            if (area.nID == areaId)
                return true;
        return false;
    };
    for (size_t i = 0; i < curSchema.pages.size(); ++i) {
        const SCHEMA_PAGE& p = curSchema.pages[i];
        bool found = false;
        switch (column) {
        case 5:
            found = find(p.matrixsColumn5);
            break;
        case 12:
            found = find(p.xuanzuoti);
            break;
        case 14:
            found = find(p.clips);
            break;
        case 18:
            found = find(p.matrixsXuanZuoTi);
            break;
        default:
            return -1;
        }
        if (found)
            return int(i);
    }
    return -1;
}

bool SchemaModel::hasXuanzuotiFor(const SCHEMA_MATRIX_XUANZUOTI& area) const
{
    const std::vector<int> wanted = idsInUse(area.question_ids, area.idCount);
    if (wanted.empty())
        return false;
    for (const SCHEMA_PAGE& p : curSchema.pages) {
        for (const SCHEMA_MATRIX_XUANZUOTI& r : p.xuanzuoti) {
            if (r.curId != area.curId)
                continue;
            const std::vector<int> ids = idsInUse(r.question_ids, kMaxIds);
            if (std::equal(wanted.begin(), wanted.end(), ids.begin()))
                return true;
        }
    }
    return false;
}

namespace {

QStringList idTexts(const std::vector<int>& ids)
{
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    return texts;
}

}  // namespace

bool SchemaModel::isXuanzuoGroupComplete(QStringList questionIds, int choiceCount) const
{
    if (choiceCount <= 0)
        return false;
    std::vector<int> wanted;
    for (const QString& text : questionIds)
        wanted.push_back(text.toInt());
    auto choices = [&wanted](const std::vector<SCHEMA_MATRIX_XUANZUOTI>& list, std::vector<int>& out) {
        for (const auto& r : list)
            if (idsInUse(r.question_ids, r.idCount) == wanted)
                out.push_back(r.curId);
    };
    std::vector<int> a, b;
    for (const SCHEMA_PAGE& p : curSchema.pages) {
        choices(p.matrixsXuanZuoTi, a);
        choices(p.xuanzuoti, b);
    }
    for (int c = 1; c <= choiceCount; ++c) {
        if (std::find(a.begin(), a.end(), c) == a.end() || std::find(b.begin(), b.end(), c) == b.end())
            return false;
    }
    return true;
}

void SchemaModel::refreshUsedQuestions()
{
    for (const SCHEMA_PAGE& p : curSchema.pages) {
        for (const auto& m : p.keguantiMatrix)
            markQuestionsUsed(idTexts(idsInUse(m.question_ids, m.idCount)));
        for (const auto& c : p.clips)
            markQuestionsUsed({QString::number(c.tihao)});
        for (const auto& c : p.clips2)
            markQuestionsUsed({QString::number(c.tihao)});
        for (const auto& x : p.matrixsXuanZuoTi) {
            const QStringList ids = idTexts(idsInUse(x.question_ids, x.idCount));
            if (isXuanzuoGroupComplete(ids, x.xuantishu))
                markQuestionsUsed(ids);
        }
    }
}

void SchemaModel::setNetworkManager(QNetworkAccessManager* value)
{
    manager = value;
}

namespace {
QDateTime (*dailyLogClock)() = nullptr;
}

void SchemaModel::setDailyLogClock(QDateTime (*clock)())
{
    dailyLogClock = clock;
}

// One instant names the file and stamps the entry, so an entry written at
// midnight lands in the file of the date it carries.
void SchemaModel::writeDailyLog(const QString& text)
{
    const QDateTime clock = dailyLogClock ? dailyLogClock() : QDateTime::currentDateTime();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(clock.toSecsSinceEpoch(), Qt::LocalTime);
    const QString folder = QString::fromStdString(platform::programFolder()) + QStringLiteral("/log1");
    if (!QFileInfo(folder).isDir())
        QDir().mkdir(folder);
    QFile file(folder + QLatin1Char('/') + now.toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral("_log.txt"));
    if (!file.open(QIODevice::Append))
        return;
    // Lines end in CR LF as the other logs of the suite.
    QString entry = text + now.toString(QStringLiteral("---------------------------yyyy_MM_dd_HH_mm_ss"));
    entry.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    entry.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    file.write(entry.toUtf8() + "\r\n");
}
