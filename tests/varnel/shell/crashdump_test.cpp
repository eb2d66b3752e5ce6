// A crashing child leaves a dump that names its signal, replaces the dump of
// an earlier crash, waits for the notice to the user and still ends by the
// signal that killed it.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

namespace {

std::string readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}

}  // namespace

TEST(CrashDump, ChildCrashLeavesDumpNamingSignal)
{
    QTemporaryDir dir;
    const QString dump = dir.filePath("1.dmp");
    struct Case {
        const char* kind;
        int signal;
        const char* name;
    };
    // Run in this order on one dump file: each crash replaces the last dump.
    const Case cases[] = {{"segv", SIGSEGV, "SIGSEGV"}, {"abort", SIGABRT, "SIGABRT"}, {"fpe", SIGFPE, "SIGFPE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        int code = platform::runProcess(CRASH_CHILD, {dump.toStdString(), c.kind});
        EXPECT_EQ(code, 128 + c.signal);
        const std::string text = readAll(dump);
        EXPECT_NE(text.find(std::string("signal: ") + std::to_string(c.signal) + " (" + c.name + ")"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("version: 9.8.7-test"), std::string::npos);
        // A fault has an address; a raised signal has a sender instead.
        EXPECT_NE(text.find(c.signal == SIGSEGV ? "\naddress: 0x" : "\nsent by process: "), std::string::npos);
        EXPECT_NE(text.find("backtrace:\n"), std::string::npos);
        EXPECT_NE(text.find("\nend\n"), std::string::npos);
        for (const Case& other : cases) {
            if (&other != &c) {
                EXPECT_EQ(text.find(other.name), std::string::npos) << "an earlier dump was not replaced";
            }
        }
    }
    // The faulting address of the bad write is the one the child used.
    platform::runProcess(CRASH_CHILD, {dump.toStdString(), "segv"});
    EXPECT_NE(readAll(dump).find("address: 0x10\n"), std::string::npos);
}

TEST(CrashDump, NoticeRunsBeforeTheProcessEnds)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("notice-seen");
    int code = platform::runProcess(
        CRASH_CHILD,
        {dir.filePath("1.dmp").toStdString(), "segv", "/bin/sh", "-c", "sleep 0.2; : > \"$0\"", marker.toStdString()});
    EXPECT_EQ(code, 128 + SIGSEGV);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(CrashDump, UnwritableFolderStillEndsBySignal)
{
    int code = platform::runProcess(CRASH_CHILD, {"/nonexistent-folder/1.dmp", "abort"});
    EXPECT_EQ(code, 128 + SIGABRT);
}
