// The image-exception rows and lists, and the export of a group's pages.
#include "exceptionenv.h"

#include "cunzipfile.h"
#include "exceptionresources.h"
#include "scanmainwnd.h"
#include "weishibieitem.h"
#include "weishibielistwidget.h"
#include "yichangmainpage.h"
#include "yichangsubject.h"
#include "yichangsubjectitem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>

#include <minizip/unzip.h>

#include <map>
#include <random>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString labelText(QWidget& row, const char* name)
{
    return row.findChild<QLabel*>(name)->text();
}

SCAN_RESULT_INFO paper(int id, int kind, const std::string& name, const std::string& klass = "",
                       const std::string& code = "", int retUpload = 0)
{
    SCAN_RESULT_INFO p;
    p.student_paper_id = id;
    p.kind = kind;
    p.name = name;
    p.grade_name = klass;
    p.student_code = code;
    p.ret_upload = retUpload;
    return p;
}

SCAN_RESULT_INFO timed(SCAN_RESULT_INFO p, const std::string& batchTime)
{
    p.time = batchTime;
    return p;
}

class RowsTest : public ExceptionEnv {};

TEST_F(RowsTest, RowTextsByKindAndUploadState)
{
    struct Case {
        const char* what;
        SCAN_RESULT_INFO paper;
        const char* label;
        const char* label2;
        const char* label3;
        const char* label5;
        bool secondLine;
    };
    const Case cases[] = {
        // Unrecognised pages of two batches share their file names: the
        // second line tells the batch (its time, or else its folder).
        {"unrecognised, backslash path", paper(1, 1, "D:\\scan\\1\\scaner_0000001.jpg"), "scaner_0000001.jpg", "未识别",
         "批次:1", "", true},
        {"unrecognised, batch time", timed(paper(9, 1, "/d/2/scaner_0000001.jpg"), "2024-05-06 08:09:10"),
         "scaner_0000001.jpg", "未识别", "批次:2024-05-06 08:09:10", "", true},
        {"missing page, nothing known", paper(2, 2, ""), "未知姓名", "未知班级", "未知考号", "缺页", true},
        {"missing page", paper(3, 2, "张三", "一班", "1001"), "张三", "一班", "考号:1001", "缺页", true},
        {"merged, waiting", paper(4, 3, "李四", "二班", "1002", 0), "李四", "二班", "考号:1002", "已标记", true},
        {"merged, uploaded", paper(5, 3, "李四", "二班", "1002", 2), "李四", "二班", "考号:1002", "已上传", true},
        {"merged, failed", paper(6, 3, "李四", "二班", "1002", 3), "李四", "二班", "考号:1002", "上传失败", true},
        {"merged, other state", paper(7, 3, "李四", "二班", "1002", 1), "李四", "二班", "考号:1002", "TextLabel", true},
        {"server text is not markup", paper(8, 2, "<b>王</b>", "<i>x</i>", ""), "<b>王</b>", "<i>x</i>", "未知考号",
         "缺页", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        weishibieItem row(c.paper);
        EXPECT_EQ(labelText(row, "label"), QString::fromUtf8(c.label));
        EXPECT_EQ(labelText(row, "label_2"), QString::fromUtf8(c.label2));
        EXPECT_EQ(labelText(row, "label_3"), QString::fromUtf8(c.label3));
        EXPECT_EQ(labelText(row, "label_5"), QString::fromUtf8(c.label5));
        EXPECT_EQ(row.findChild<QWidget*>("widget_2")->isVisibleTo(&row), c.secondLine);
        EXPECT_EQ(row.findChild<QLabel*>("label")->textFormat(), Qt::PlainText);
    }
}

TEST_F(RowsTest, ListFillsSelectsAndReportsPaperIds)
{
    weishibieListWidget list;
    list.setType(EXCEPTION_SUBJECT);
    QSignalSpy selected(&list, &weishibieListWidget::selectChanged);
    QSignalSpy checked(&list, &weishibieListWidget::checkStateChangeSignal);

    list.setPapers({});
    EXPECT_EQ(selected.size(), 0);
    EXPECT_EQ(checked.size(), 1);
    std::vector<long> ids{99};
    EXPECT_FALSE(list.selectedPaperIds(ids));
    EXPECT_EQ(ids, std::vector<long>{99});

    list.setPapers({paper(41, 1, "/a/x.jpg"), paper(42, 1, "/a/y.jpg")});
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 0);
    EXPECT_EQ(selected[0][1].value<EXCEPTION_TYPE>(), EXCEPTION_SUBJECT);
    EXPECT_EQ(checked.size(), 2);
    EXPECT_TRUE(list.selectedPaperIds(ids));
    EXPECT_EQ(ids, (std::vector<long>{99, 41}));

    list.selectRow(0);  // already current
    list.selectRow(7);  // no such row
    EXPECT_EQ(selected.size(), 1);
    list.selectRow(1);
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[1][0].toInt(), 1);

    // A refill first reports the clearing, then row 0.
    selected.clear();
    list.setPapers({paper(43, 1, "/a/z.jpg")});
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected[0][0].toInt(), -1);
    EXPECT_EQ(selected[1][0].toInt(), 0);
}

// Reads an archive back: entry name -> bytes.
std::map<std::string, std::string> readZip(const QString& path)
{
    std::map<std::string, std::string> entries;
    QFile file(path);
    CUnZipFile zip(&file);
    if (!zip.open())
        return entries;
    std::string name;
    while (zip.hasNextFile() && zip.nextFile(name)) {
        std::string content;
        char buffer[4096];
        int got;
        while ((got = zip.read(buffer, sizeof buffer)) > 0)
            content.append(buffer, got);
        entries[name] = content;
    }
    zip.close();
    return entries;
}

std::string fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

TEST_F(RowsTest, ExportWritesEveryImageUnderItsOwnName)
{
    const QString a = writeImage("scaner_0000001.jpg");
    QDir().mkpath(imageFolder + "/two");
    const QString b = imageFolder + "/two/scaner_0000001.jpg";  // same name, other folder
    QFile::copy(writeImage("other.jpg"), b);
    const QString c = writeImage("scaner_0000002.jpg");
    const QString folder = yichangSubjectItem::archiveName(QString::fromUtf8("数学"), QString::fromUtf8("图片异常"));
    EXPECT_EQ(folder, QString::fromUtf8("异常答题卡_数学_图片异常"));
    const QString target = data.path() + "/out.zip";

    EXPECT_EQ(yichangSubjectItem::exportImages({a.toStdString(), b.toStdString(), c.toStdString()}, target, folder),
              QString());
    const auto entries = readZip(target);
    const std::string dir = folder.toStdString() + "/";
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.count(dir), 1u);
    EXPECT_EQ(entries.at(dir + "scaner_0000001.jpg"), fileBytes(a));
    EXPECT_EQ(entries.at(dir + "scaner_0000001_2.jpg"), fileBytes(b));
    EXPECT_EQ(entries.at(dir + "scaner_0000002.jpg"), fileBytes(c));
}

TEST_F(RowsTest, ExportEdgeCases)
{
    const QString folder = "异常答题卡_x_y";
    const std::string dir = folder.toStdString() + "/";

    // No image: only the folder entry.
    const QString empty = data.path() + "/empty.zip";
    EXPECT_EQ(yichangSubjectItem::exportImages({}, empty, folder), QString());
    auto entries = readZip(empty);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.count(dir), 1u);

    // An image that cannot be read is reported and left out.
    const QString good = writeImage("good.jpg");
    const QString missing = imageFolder + "/gone.jpg";
    const QString partly = data.path() + "/partly.zip";
    const QString problems =
        yichangSubjectItem::exportImages({missing.toStdString(), good.toStdString()}, partly, folder);
    EXPECT_TRUE(problems.contains("gone.jpg")) << problems.toStdString();
    entries = readZip(partly);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.count(dir + "good.jpg"), 1u);
    EXPECT_EQ(entries.count(dir + "gone.jpg"), 0u);

    // A target that cannot be written is reported and leaves no file.
    const QString nowhere = data.path() + "/no/such/folder/x.zip";
    EXPECT_FALSE(yichangSubjectItem::exportImages({good.toStdString()}, nowhere, folder).isEmpty());
    EXPECT_FALSE(QFile::exists(nowhere));

    // Separators and ".." from the server's subject name stay inside the name.
    const QString named = yichangSubjectItem::archiveName("../数/学\\x", "考号重复");
    EXPECT_FALSE(named.contains('/'));
    EXPECT_FALSE(named.contains('\\'));
    EXPECT_FALSE(named.contains(".."));
    const QString target = data.path() + "/named.zip";
    EXPECT_EQ(yichangSubjectItem::exportImages({good.toStdString()}, target, named), QString());
    entries = readZip(target);  // the reader refuses entries that leave their folder
    EXPECT_EQ(entries.count(named.toStdString() + "/good.jpg"), 1u);
}

TEST_F(RowsTest, ExportFromTheRowAppendsZipAndTakesTheKindsImages)
{
    const int missing = seed(128, 2);
    seed(512);
    seedMerged("m2", "9002");  // merged papers are not among the image exceptions
    const std::vector<std::string> expected = pagesOf(missing);
    auto window = openWindow();
    window->switchToyichangPage();
    const QString chosen = data.path() + "/图片";
    yichangSubjectItem::saveFileChooser = [&](QWidget*, const QString& proposed) {
        EXPECT_EQ(proposed, QString::fromUtf8("异常答题卡_数学_图片异常"));
        return chosen;
    };
    summary(*window)->card()->items()[0]->findChild<QPushButton*>("pushButton_download")->click();
    const auto entries = readZip(chosen + ".zip");
    ASSERT_EQ(entries.size(), 3u);
    for (const std::string& page : expected)
        EXPECT_EQ(entries.count("异常答题卡_数学_图片异常/" +
                                QFileInfo(QString::fromStdString(page)).fileName().toStdString()),
                  1u);
    // The teacher is told where the archive went.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("导出完成：2张图片"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(chosen + ".zip")) << boxes[0].toStdString();
}

// Each entry carries the time of its page, not the zip format's zero date
// (1980).
TEST_F(RowsTest, ExportedEntriesKeepTheirPagesTimes)
{
    const QString a = writeImage("dated.jpg");
    const QDateTime scanned(QDate(2024, 5, 6), QTime(8, 9, 10));
    {
        QFile file(a);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(scanned, QFileDevice::FileModificationTime));
    }
    const QString target = data.path() + "/dated.zip";
    ASSERT_EQ(yichangSubjectItem::exportImages({a.toStdString()}, target, "f"), QString());
    unzFile zip = unzOpen64(QFile::encodeName(target).constData());
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(unzLocateFile(zip, "f/dated.jpg", 0), UNZ_OK);
    unz_file_info64 info;
    ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
    unzClose(zip);
    EXPECT_EQ(info.tmu_date.tm_year, 2024u);
    EXPECT_EQ(info.tmu_date.tm_mon, 4u);
    EXPECT_EQ(info.tmu_date.tm_mday, 6u);
    EXPECT_EQ(info.tmu_date.tm_hour, 8u);
    EXPECT_EQ(info.tmu_date.tm_min, 9u);
    EXPECT_EQ(info.tmu_date.tm_sec, 10u);
}

// A kill during the export never leaves a broken archive under the chosen
// name, and an earlier export of that name stays whole until the new one is
// complete. The child is killed where it waits mid-way (reading a page that
// is a pipe nobody writes to, after two entries are written) and at random
// moments; afterwards the name holds the old archive or a whole new one.
TEST_F(RowsTest, AKilledExportLeavesTheEarlierArchiveWhole)
{
    std::vector<std::string> pages;
    for (int n = 1; n <= 40; ++n)
        pages.push_back(writeImage(QString("kill_%1.jpg").arg(n), 900, 1200).toStdString());
    const QString target = data.path() + "/kill.zip";
    ASSERT_EQ(yichangSubjectItem::exportImages({pages[0]}, target, "old"), QString());
    const std::string before = fileBytes(target);
    ASSERT_EQ(readZip(target).size(), 2u);

    auto startChild = [&](const std::vector<std::string>& images, QProcess& child) {
        QStringList arguments{target, "new"};
        for (const std::string& image : images)
            arguments << QString::fromStdString(image);
        child.start(EXPORT_CHILD, arguments);
        return child.waitForStarted(5000);
    };
    // What the name holds after a kill: the old archive, or a whole new one.
    auto nameIsWhole = [&] {
        const std::string now = fileBytes(target);
        if (now == before)
            return true;
        const auto entries = readZip(target);
        return entries.size() == pages.size() + 1 && entries.count("new/kill_40.jpg") == 1;
    };

    {
        SCOPED_TRACE("killed while it waits on its third page");
        const QString fifo = imageFolder + "/stall.jpg";
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess child;
        ASSERT_TRUE(startChild({pages[1], pages[2], fifo.toStdString(), pages[3]}, child));
        // A writer opens a pipe without blocking only once its reader has:
        // then the child is inside the export, two pages written.
        int writer = -1;
        for (int i = 0; i < 1000 && writer < 0 && child.state() == QProcess::Running; ++i) {
            writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer < 0)
                QThread::msleep(10);
        }
        ASSERT_GE(writer, 0) << "the child never reached the third page";
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(5000));
        ::close(writer);
        EXPECT_TRUE(fileBytes(target) == before) << "the earlier archive changed";
        EXPECT_EQ(readZip(target).size(), 2u);
    }
    std::mt19937 random(2024);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("killed at random, round " + std::to_string(round));
        QProcess child;
        ASSERT_TRUE(startChild(pages, child));
        QThread::msleep(random() % 120);
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(5000));
        EXPECT_TRUE(nameIsWhole());
    }
    // The next export of the name completes and leaves nothing beside it.
    QProcess child;
    ASSERT_TRUE(startChild(pages, child));
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(readZip(target).size(), pages.size() + 1);
    EXPECT_FALSE(QFile::exists(target + ".part"));
}

}  // namespace

namespace {

// Every picture the pages' forms and code name is among the resources.
TEST(ExceptionPictures, EveryNamedPictureExists)
{
    initExceptionResources();
    const QRegularExpression named(QStringLiteral(":/Varnel/Resources/[^)\"<;]+"));
    QDir folder(EXCEPTIONS_SOURCE_DIR);
    int checked = 0;
    for (const QString& file : folder.entryList({"*.ui", "*.cpp"}, QDir::Files)) {
        QFile source(folder.filePath(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(source.readAll());
        for (auto match = named.globalMatch(text); match.hasNext();) {
            const QString path = match.next().captured(0);
            EXPECT_TRUE(QFile::exists(path)) << file.toStdString() << ": " << path.toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

}  // namespace
