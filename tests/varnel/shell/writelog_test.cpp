// The log writer: its folder, its line format for each value type, and
// secrets masked wherever they appear.
#include "writelog.h"

#include "platform/system.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace {

class WriteLogTest : public ::testing::Test {
protected:
    // Each test logs into its own temporary folder. TearDown runs before `dir` is destroyed, so
    // the program folder no longer points there when the folder is removed.
    void SetUp() override { platform::setProgramFolder(dir.path().toStdString()); }
    void TearDown() override { platform::setProgramFolder(std::string()); }

    // The lines of the log, each still carrying its CR.
    QStringList lines() const
    {
        QFile file(dir.filePath("log1/log_log.txt"));
        // A log not yet written reads as no lines at all.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList out = QString::fromUtf8(file.readAll()).split('\n');
        // The last line ends in a newline too, so splitting leaves one empty piece that is no
        // line.
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(WriteLogTest, FirstCallMakesFolderAndEveryTypeKeepsTheLineFormat)
{
    EXPECT_FALSE(QFile::exists(dir.filePath("log1")));
    writeLog("launch text");
    writeLog(std::string("考试 名称"));
    writeLog(-42);
    writeLog(1234567890123L);
    writeLog(4000000000u);
    writeLog(3.14159265);
    writeLog("");
    writeLog(static_cast<const char*>(nullptr));
    // A double keeps six significant digits, and a null pointer writes an empty line just as ""
    // does.
    const QStringList expected = {"launch text", "考试 名称", "-42", "1234567890123", "4000000000", "3.14159", "", ""};
    const QStringList got = lines();
    ASSERT_EQ(got.size(), expected.size());
    const QRegularExpression format("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] (.*)\\r$");
    for (int i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(got[i].toStdString());
        auto m = format.match(got[i]);
        // Asserted, because the captured text means nothing without a match.
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1), expected[i]);
    }
}

TEST_F(WriteLogTest, RegisteredSecretIsMaskedInEveryLine)
{
    // Secrets are registered before anything is written; lines() then reads the file itself, so
    // the masking is proved on disk.
    addLogSecret("SESSION-abc123");
    addLogSecret("");
    addLogSecret("abc");  // too short to mask without wrecking the log
    writeLog("orvo:scanAnswerCard,a,b,c,d,e,f,SESSION-abc123,http://x");
    writeLog(std::string("token SESSION-abc123 again SESSION-abc123"));
    writeLog("abc");
    const QString all = lines().join('\n');
    EXPECT_FALSE(all.contains("SESSION-abc123"));
    // Only the secret is replaced; the text around it stays, and a line holding it twice is masked
    // twice.
    EXPECT_TRUE(all.contains("f,***,http://x"));
    EXPECT_TRUE(all.contains("token *** again ***"));
    EXPECT_TRUE(all.contains("] abc\r"));
}
