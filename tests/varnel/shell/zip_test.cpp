// Zip classes over Qt devices: what the writer stores (level 9, zero date,
// the UTF-8 name mark), round trips, a full device reported as a failure, and
// entries that would leave the unpack folder refused by the reader.
#include "cunzipfile.h"
#include "qzipfile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes entries the way the template package is written (the file made
// empty first, then data in 4096-byte blocks).
bool writeArchive(const QString& path, const Entries& entries)
{
    {
        // Closed again at the end of this block, so the zip writer opens a file that exists and is
        // empty.
        QFile create(path);
        if (!create.open(QIODevice::WriteOnly))
            return false;
    }
    QFile file(path);
    QZipFile zip(&file);
    zip.open();
    bool ok = true;
    for (const auto& e : entries) {
        // The call stands before `&& ok`, so it is made even after an earlier failure, while one
        // failure keeps the result false to the end. The same order makes sure that close() is
        // called below.
        ok = zip.newFile(e.first, false) && ok;
        // The last block is the rest: 300000 bytes make 73 full blocks and one of 992. An entry
        // without data gets no write at all.
        for (size_t at = 0; at < e.second.size(); at += 4096)
            ok = zip.write(e.second.data() + at, static_cast<int>(std::min<size_t>(4096, e.second.size() - at))) && ok;
    }
    return zip.close() && ok;
}

// Reads every entry the reader accepts, as the template loader does.
Entries readArchive(const QString& path, bool* opened = nullptr, int* refused = nullptr)
{
    QFile file(path);
    CUnZipFile zip(&file);
    Entries out;
    bool ok = zip.open();
    if (opened)
        *opened = ok;
    if (refused)
        *refused = 0;
    while (ok && zip.hasNextFile()) {
        std::string name;
        // A refused entry must still be stepped over by nextFile(), or this loop would never end.
        // It is counted and its data is not read.
        if (!zip.nextFile(name)) {
            if (refused)
                ++*refused;
            continue;
        }
        std::string data;
        char buffer[8192];
        int n;
        while ((n = zip.read(buffer, sizeof buffer)) > 0)
            data.append(buffer, static_cast<size_t>(n));
        // read() gives 0 at the end of an entry; a negative number also ends the loop but means a
        // failure.
        EXPECT_EQ(n, 0) << name;
        out.emplace_back(name, data);
    }
    zip.close();
    return out;
}

uint16_t u16(const QByteArray& b, int at)
{
    // Low byte first. The casts to unsigned keep a byte of 0x80 or more from turning negative and
    // filling the upper half with ones.
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

struct LocalHeader {
    uint16_t flags, method, time, date;
    std::string name;
};

// The local headers of an archive, read from its bytes.
std::vector<LocalHeader> localHeaders(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray b = file.readAll();
    std::vector<LocalHeader> out;
    // Looks for the signature that starts each local header. The fixed part is 30 bytes long, so a
    // match nearer to the end is not read. The same four bytes inside packed data would count as a
    // header too; the tests compare the number of headers with the number of entries.
    for (int at = b.indexOf("PK\x03\x04"); at >= 0 && at + 30 <= b.size(); at = b.indexOf("PK\x03\x04", at + 4)) {
        // In the zip format the flags stand at offset 6, the method at 8, time and date at 10 and
        // 12, the name's length at 26 and the name itself from 30.
        LocalHeader h{u16(b, at + 6), u16(b, at + 8), u16(b, at + 10), u16(b, at + 12), {}};
        h.name = b.mid(at + 30, u16(b, at + 26)).toStdString();
        out.push_back(h);
    }
    return out;
}

}  // namespace

TEST(Zip, RoundTripKeepsNamesDataAndStoredAttributes)
{
    const std::string big(300000, 'x');
    std::string binary;
    // 7919 is odd, so the sequence runs through all 256 byte values, zero included, before it
    // repeats. The largest product, about 554 million, still fits an int.
    for (int i = 0; i < 70000; ++i)
        binary.push_back(static_cast<char>((i * 7919) % 256));
    struct Case {
        const char* name;
        Entries entries;
    };
    const std::vector<Case> cases = {
        {"empty archive", {}},
        {"template package", {{"schema.bytes", "{\"a\":1}"}, {"templete.json", "[]"}, {"page1.jpg", binary}}},
        {"UTF-8 names", {{"考试答题卡.jpg", "abc"}, {"dir/第二张.png", ""}}},
        {"folder entry then files", {{"export/", ""}, {"export/a.jpg", big}, {"export/b.jpg", "b"}}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".zip");
        ASSERT_TRUE(writeArchive(path, c.entries));
        bool opened = false;
        // Entries are compared in order, so a reader that sorts or drops empty ones and folders
        // would fail.
        EXPECT_EQ(readArchive(path, &opened), c.entries);
        EXPECT_TRUE(opened);

        const auto headers = localHeaders(path);
        ASSERT_EQ(headers.size(), c.entries.size());
        for (size_t i = 0; i < headers.size(); ++i) {
            const std::string& name = c.entries[i].first;
            // One byte with the top bit set is enough to make the name non-ASCII, and exactly then
            // the writer must set flag 0x800, which marks names as UTF-8.
            const bool ascii = std::all_of(name.begin(), name.end(), [](char ch) { return (ch & 0x80) == 0; });
            EXPECT_EQ(headers[i].name, c.entries[i].first);
            EXPECT_EQ(headers[i].method, 8);         // deflate
            EXPECT_EQ(headers[i].flags & 0x6, 0x2);  // level 9 ("maximum")
            // In the packed date the low five bits are the day and the next four the month, so
            // 0x0020 is day 0 of month 1 in the base year 1980. A fixed value keeps the time of
            // writing out of the archive.
            EXPECT_EQ(headers[i].date, 0x0020);
            EXPECT_EQ(headers[i].time, 0);
            EXPECT_EQ((headers[i].flags & 0x800) != 0, !ascii) << headers[i].name;
        }
    }
    // Level 9 shrinks a run of one byte to a sliver.
    EXPECT_LT(QFileInfo(dir.filePath("folder entry then files.zip")).size(), 2000);
}

TEST(Zip, FlaggedNewFileAddsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.zip");
    {
        QFile create(path);
        create.open(QIODevice::WriteOnly);
    }
    QFile file(path);
    QZipFile zip(&file);
    zip.open();
    // False here means that no entry was begun, not that the archive is broken: the next entry is
    // added as usual and close() succeeds.
    EXPECT_FALSE(zip.newFile("skipped.txt", true));
    EXPECT_TRUE(zip.newFile("kept.txt", false));
    EXPECT_TRUE(zip.write("k", 1));
    EXPECT_TRUE(zip.close());
    EXPECT_EQ(readArchive(path), (Entries{{"kept.txt", "k"}}));
}

TEST(Zip, WriterReportsDevicesThatTakeNothingOrOnlyPart)
{
    // A full disk takes nothing: the failure must surface at the latest by close.
    {
        // This Linux device opens normally but fails each write for lack of space.
        QFile full("/dev/full");
        QZipFile zip(&full);
        zip.open();
        bool ok = zip.newFile("a.bin", false);
        std::string data(200000, 'q');
        // 200000 equal bytes pack into very little, which may wait in a buffer, so the error may
        // show up only in close(). That is why the results are gathered and judged once.
        ok = zip.write(data.data(), static_cast<int>(data.size())) && ok;
        ok = zip.close() && ok;
        EXPECT_FALSE(ok);
    }
    // A device that cannot be opened is no silent success either.
    {
        QFile missing("/nonexistent-folder/out.zip");
        QZipFile zip(&missing);
        // The result of open() is not looked at, as in writeArchive(), so newFile() and close()
        // must each report the failure by themselves.
        zip.open();
        EXPECT_FALSE(zip.newFile("a.txt", false));
        EXPECT_FALSE(zip.close());
    }
}

TEST(Zip, ReaderRefusesEntriesLeavingTheFolderOrTooLongToName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("evil.zip");
    // The writer stores all nine names as they are given; judging them is left to the reader. A
    // part that is exactly ".." is refused, with slashes or backslashes, and so are a leading
    // slash and a drive letter. "..hidden" only begins with dots and passes. A name of 1023 bytes
    // is read, one of 1104 is not.
    ASSERT_TRUE(writeArchive(path,
                             {{"../evil.txt", "1"},
                              {"ok.txt", "2"},
                              {"/etc/passwd", "3"},
                              {"a/../../b.txt", "4"},
                              {"a\\..\\..\\c.txt", "5"},
                              {"C:/d.txt", "6"},
                              {"sub/..hidden/e.txt", "7"},
                              {std::string(1100, 'n') + ".txt", "8"},
                              {std::string(1023, 'm'), "9"}}));
    int refused = 0;
    EXPECT_EQ(readArchive(path, nullptr, &refused),
              (Entries{{"ok.txt", "2"}, {"sub/..hidden/e.txt", "7"}, {std::string(1023, 'm'), "9"}}));
    // Nine entries less the three accepted. The accepted ones stand between and after refused
    // ones, so a refusal does not end the reading.
    EXPECT_EQ(refused, 6);
}

TEST(Zip, ReaderRejectsWhatIsNoArchive)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {{"empty file", {}}, {"text", "this is not a zip file at all"}, {"missing", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        if (std::string(c.name) != "missing") {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(c.bytes);
        }
        // The missing case is never written and points into a folder that does not exist, so the
        // device itself cannot be opened.
        QFile file(std::string(c.name) == "missing" ? "/nonexistent-folder/x.zip" : path);
        CUnZipFile zip(&file);
        EXPECT_FALSE(zip.open());
        // After a failed open the reader must answer "nothing there" to both calls, so a caller's
        // loop ends at once.
        EXPECT_FALSE(zip.hasNextFile());
        std::string name;
        EXPECT_FALSE(zip.nextFile(name));
    }
}
