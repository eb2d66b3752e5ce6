/*
 * Checks the platform helpers for paths, disk space, time, text, folders, processes and shared
 * memory against the running system. Scratch files and memory blocks carry the process id in their
 * names, so parallel runs do not meet. The shared memory tests mostly play several holders of one
 * name inside a single process; the last one forks a child that exits while holding a block.
 */
#include "platform/process.h"
#include "platform/sharedmemory.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <unistd.h>

TEST(System, ProgramFolderIsTheExecutablesFolder)
{
    std::string folder = platform::programFolder();
    std::string path = platform::programPath();
    ASSERT_FALSE(folder.empty());
    // The slash is part of the comparison, so a sibling such as /opt/app2 would not pass for
    // /opt/app.
    EXPECT_EQ(path.substr(0, folder.size() + 1), folder + "/");
    EXPECT_EQ(platform::configIniPath(), folder + "/config.ini");
    platform::setProgramFolder("/tmp/somewhere/");
    // The trailing slash is dropped, so callers can append "/name" without doubling it.
    EXPECT_EQ(platform::programFolder(), "/tmp/somewhere");
    platform::setProgramFolder("");
    EXPECT_EQ(platform::programFolder(), folder);
}

TEST(System, DiskFreeSpace)
{
    uint64_t avail = 0, total = 0, free = 0;
    ASSERT_TRUE(platform::diskFreeSpace("/tmp", avail, total, free));
    EXPECT_GT(total, 0u);
    // A file system may keep blocks back for root; they count as free but not as available.
    EXPECT_LE(avail, free);
    EXPECT_LE(free, total);
    EXPECT_FALSE(platform::diskFreeSpace("/no/such/folder", avail, total, free));
}

TEST(System, TimeAndTicks)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    EXPECT_GE(t.wYear, 2024);
    EXPECT_GE(t.wMonth, 1);
    EXPECT_LE(t.wMonth, 12);
    EXPECT_LT(t.wMilliseconds, 1000);
    uint64_t a = GetTickCount64();
    Sleep(20);
    uint64_t b = GetTickCount64();
    EXPECT_GE(b - a, 19u);
    EXPECT_NE(GetCurrentThreadId(), 0u);
}

TEST(System, CodePageConversions)
{
    const std::string chinese = "\xE8\x80\x83\xE5\x8F\xB7";  // 考号
    EXPECT_EQ(platform::localToUtf8(chinese), chinese);
    EXPECT_EQ(platform::utf8ToLocal("abc"), "abc");
    // The byte FF never occurs in UTF-8 and becomes U+FFFD, the bytes EF BF BD. The literals are
    // split because "b" is a hex digit and would be read as part of the escape.
    EXPECT_EQ(platform::utf8ToLocal("a\xFF"
                                    "b"),
              "a\xEF\xBF\xBD"
              "b");
    std::u16string wide = platform::utf8ToUtf16(chinese + "\xF0\x9F\x98\x80");
    EXPECT_EQ(wide.size(), 4u);  // two characters and one surrogate pair
    EXPECT_EQ(platform::utf16ToUtf8(wide), chinese + "\xF0\x9F\x98\x80");
}

TEST(System, MakeFolders)
{
    std::string base = "/tmp/mkfolders_" + std::to_string(::getpid());
    EXPECT_TRUE(platform::makeFolders(base + "/a/b/c"));
    EXPECT_TRUE(platform::folderExists(base + "/a/b/c"));
    std::ofstream(base + "/file") << "x";
    // A plain file in the middle of the path cannot hold a folder, so the call fails.
    EXPECT_FALSE(platform::makeFolders(base + "/file/sub"));
    EXPECT_EQ(platform::runProcess("rm", {"-rf", base}), 0);
}

TEST(Process, RunsWithArgumentListNeverThroughShell)
{
    std::string out = "/tmp/proc_test_" + std::to_string(::getpid());
    // A shell would expand the ";" and the "$"; an argument list does not.
    EXPECT_EQ(platform::runProcess("/bin/sh", {"-c", "printf '%s' \"$0\" > " + out, "a; echo $HOME"}), 0);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // sh takes the argument after its script as $0, so the text arrives there as data and only the
    // script is parsed.
    EXPECT_EQ(text, "a; echo $HOME");
    std::remove(out.c_str());

    EXPECT_EQ(platform::runProcess("false", {}), 1);
    // -1 means the program could not be started, as distinct from the exit code 1 of "false"
    // above.
    EXPECT_EQ(platform::runProcess("/no/such/program", {}), -1);
    int64_t pid = platform::startProcess("sleep", {"5"});
    ASSERT_GT(pid, 0);
    // -2 means the 50 ms ran out with the child still running, so it can be waited for again.
    EXPECT_EQ(platform::waitProcess(pid, 50), -2);
    ::kill(pid_t(pid), SIGKILL);
    // Death by signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    EXPECT_EQ(platform::waitProcess(pid), 128 + SIGKILL);
}

TEST(SharedMemory, SecondHolderSeesExistingBlock)
{
    std::string name = "test_shm_" + std::to_string(::getpid());
    platform::NamedSharedMemory first(name);
    ASSERT_TRUE(first.create(64));
    EXPECT_FALSE(first.alreadyExisted());
    std::strcpy(static_cast<char*>(first.data()), "hello");

    platform::NamedSharedMemory second(name);
    ASSERT_TRUE(second.create(64));
    EXPECT_TRUE(second.alreadyExisted());
    EXPECT_STREQ(static_cast<char*>(second.data()), "hello");
    // With the second holder gone, the creator is the last one on the block.
    second.detach();

    first.detach();  // the creator's detach frees the name
    platform::NamedSharedMemory third(name);
    EXPECT_FALSE(third.attach());
    ASSERT_TRUE(third.create(16));
    EXPECT_FALSE(third.alreadyExisted());
}

TEST(SharedMemory, BlockLivesWhileAnyHolderHoldsIt)
{
    // As a Windows mapping lives until its last handle closes: the creator
    // going first leaves the block, and its contents, to the other holder.
    std::string name = "test_shm_holders_" + std::to_string(::getpid());
    auto first = std::make_unique<platform::NamedSharedMemory>(name);
    ASSERT_TRUE(first->create(16));
    std::strcpy(static_cast<char*>(first->data()), "kept");
    platform::NamedSharedMemory second(name);
    ASSERT_TRUE(second.attach());
    // Destroying the object gives up its hold, as detach does.
    first.reset();

    platform::NamedSharedMemory third(name);
    ASSERT_TRUE(third.attach());
    EXPECT_STREQ(static_cast<char*>(third.data()), "kept");
    third.detach();
    second.detach();
    EXPECT_FALSE(third.attach());
}

TEST(SharedMemory, BlockOfDeadCreatorIsTakenOver)
{
    std::string name = "test_shm_dead_" + std::to_string(::getpid());
    // The child leaves through _exit, which runs no destructors, so its block is never detached.
    pid_t child = ::fork();
    if (child == 0) {
        platform::NamedSharedMemory m(name);
        m.create(8);
        ::_exit(0);  // dies without freeing the name
    }
    // The child must be dead before the next create, or its block would still have a living
    // creator.
    ASSERT_EQ(platform::waitProcess(child), 0);
    platform::NamedSharedMemory m(name);
    ASSERT_TRUE(m.create(8));
    // The name was left behind, yet the block counts as new.
    EXPECT_FALSE(m.alreadyExisted());
}
