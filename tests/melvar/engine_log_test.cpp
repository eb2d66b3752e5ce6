/*
 * Checks the engine's log lines from formatting to file: the time prefix, the length cut, the
 * batch file names, and what happens with several threads or a file that won't open. Most tests
 * append through the real functions, read the whole file back and split it with lines_of. Log
 * files lie in the engine's shared logs folder, so log_file removes each one before and after its
 * test. The last test follows lines held back by a log_capture_scope until write_captured_lines
 * puts them into their files.
 */
#include "engine_log.h"

#include "engine_helpers.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

// A log file of this test run in the engine's logs folder, removed afterwards.
struct log_file {
    std::string path;
    // Lines are appended, so a file left by an aborted run would upset the line counts; it is
    // removed before the first write too.
    explicit log_file(const std::string& name) : path(engine_logs_folder() + name) { std::filesystem::remove(path); }
    ~log_file() { std::filesystem::remove(path); }
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text ended by CR LF counts as a line. A tail without it is dropped silently, so a test
    // that cares must compare sizes as well.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(EngineLog, LinesCarryTheTimePrefixAndCrLf)
{
    log_file file("engine_log_prefix.log");
    append_log_line(file.path, "batch_id : %s start processimg ...", "42");
    append_log_line(file.path, "%d,%d", 1, 2);
    const std::string text = read_text(file.path);
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(2u, lines.size());
    const std::regex prefix(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\]:)");
    EXPECT_TRUE(std::regex_search(lines[0], prefix)) << lines[0];
    // The short prefix is 15 characters: two brackets, twelve for the time as in 07:05:09.004, and
    // the colon. The message starts right after it.
    EXPECT_EQ("batch_id : 42 start processimg ...", lines[0].substr(15));
    EXPECT_EQ("1,2", lines[1].substr(15));
    EXPECT_EQ(text.size(), lines[0].size() + lines[1].size() + 4);  // nothing but CR LF between
}

TEST(EngineLog, LongPrefixNamesThreadSourceAndLine)
{
    struct prefix_case {
        const char* source;
        int line;
        const char* pattern;
    };
    const std::vector<prefix_case> cases = {
        {nullptr, 0, R"(^\[07:05:09\.004\]:msg\r\n$)"},
        {"paper.cpp", 88, R"(^\[PI:\d+\]\[07:05:09\.004\] File: paper\.cpp\(Line: 88\):msg\r\n$)"},
    };
    for (const prefix_case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line = format_log_line("msg", 7, 5, 9, 4, c.source, c.line);
        EXPECT_TRUE(std::regex_match(line, std::regex(c.pattern))) << line;
    }
}

TEST(EngineLog, MessagesAreWrittenVerbatimAndCut)
{
    log_file file("engine_log_verbatim.log");
    // The percent signs arrive as an argument, so they must reach the file untouched; formatting
    // the finished message a second time would garble them.
    append_log_line(file.path, "%s", "C:%d\\100%s_%05d");
    append_log_line(file.path, "%s", std::string(3000, 'x').c_str());
    const std::vector<std::string> lines = lines_of(read_text(file.path));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("C:%d\\100%s_%05d", lines[0].substr(15));
    EXPECT_EQ(std::string(LOG_MESSAGE_MAX, 'x'), lines[1].substr(15));
}

TEST(EngineLog, BatchLogIsNamedByDateAndSigned32BitContext)
{
    struct name_case {
        uintptr_t context;
        const char* suffix;
    };
    // The low 32 bits of the context are read as a signed number: 0x80000000 gives -2147483648,
    // hence the double hyphen, and 0x1'0000'0005 gives 5. Contexts that differ only in higher bits
    // share a file.
    const std::vector<name_case> cases = {
        {0x1234, "2026-12-07-4660.log"},
        {0x80000000u, "2026-12-07--2147483648.log"},
        {0xFFFFFFFFu, "2026-12-07--1.log"},
        {0x1'0000'0005ull, "2026-12-07-5.log"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.suffix);
        EXPECT_EQ(engine_logs_folder() + c.suffix, batch_log_path(reinterpret_cast<void*>(c.context), 2026, 12, 7));
    }

    // Two contexts on one day write two files.
    void* first = reinterpret_cast<void*>(uintptr_t(0x7ffffff1));
    void* second = reinterpret_cast<void*>(uintptr_t(0xfffffff2));
    // log_file puts the logs folder in front itself, so it gets the bare name.
    log_file a(file_name_of(todays_batch_log(first)));
    log_file b(file_name_of(todays_batch_log(second)));
    write_batch_log(first, "step4: over !");
    write_batch_log(second, " ====================== api version : %s ===================== ", "2.3.2");
    EXPECT_NE(std::string::npos, read_text(a.path).find("]:step4: over !\r\n"));
    EXPECT_NE(std::string::npos, read_text(b.path).find("api version : 2.3.2"));
}

TEST(EngineLog, ConcurrentLinesNeverInterleave)
{
    log_file file("engine_log_threads.log");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it; file can be captured by
        // reference because every thread is joined before it is destroyed.
        threads.emplace_back([&file, t] {
            for (int i = 0; i < 50; ++i)
                append_log_line(file.path, "thread %d line %03d %s", t, i, std::string(100, 'a' + t).c_str());
        });
    }
    for (std::thread& t : threads)
        t.join();
    const std::vector<std::string> lines = lines_of(read_text(file.path));
    ASSERT_EQ(200u, lines.size());
    // The back reference asks for one letter and 99 more of the same, so a line mixing two
    // threads' text fails. Four threads with 50 lines each make the 200 expected above.
    const std::regex whole(R"(^\[[\d:.]+\]:thread (\d) line \d{3} ([a-d])\2{99}$)");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(EngineLog, AnUnopenableFileCostsOnlyItsLine)
{
    test_folder dir;
    log_file good("engine_log_after_error.log");
    testing::internal::CaptureStdout();
    append_log_line(dir / "missing/folder/x.log", "lost");
    append_log_line(good.path, "kept");
    // Stdout is taken back before the checks, so their failure messages are not swallowed by the
    // capture.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("::CreateFile Error: 2")) << out;
    EXPECT_NE(std::string::npos, out.find("]:lost\r\n"));  // still printed
    EXPECT_NE(std::string::npos, read_text(good.path).find("]:kept\r\n"));
}

// Lines kept on one thread wait for their turn, with the times they were
// made and in their order; other threads' lines go straight on.
TEST(EngineLog, CapturedLinesAreWrittenOnlyWhenHandedBack)
{
    log_file file("engine_log_capture.log");
    void* context = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5eed));
    std::vector<captured_log_line> kept;
    {
        log_capture_scope scope(kept);
        append_log_line(file.path, "kept %d", 1);
        write_batch_log(context, "kept batch line");
        std::thread other([&file] { append_log_line(file.path, "other thread"); });
        // Joining here fixes the order: the other thread's line is in the file before this thread
        // logs again.
        other.join();
        append_log_line(file.path, "kept %d", 2);
    }
    append_log_line(file.path, "after the scope");
    ASSERT_EQ(3u, kept.size());
    EXPECT_TRUE(kept[1].batch_channel);
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    localtime_r(&now, &day);
    EXPECT_EQ(kept[1].file, batch_log_path(context, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday));

    std::vector<std::string> lines = lines_of(read_text(file.path));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("other thread", lines[0].substr(15));
    EXPECT_EQ("after the scope", lines[1].substr(15));

    write_captured_lines(kept);
    // The batch file belongs to no log_file object and has to be removed by hand.
    std::filesystem::remove(kept[1].file);
    lines = lines_of(read_text(file.path));
    ASSERT_EQ(4u, lines.size());
    // The held text already includes its prefix and CR LF. Equality shows that the time is the one
    // from when the line was made, not from when it was written.
    EXPECT_EQ(kept[0].line, lines[2] + "\r\n");
    EXPECT_EQ("kept 2", lines[3].substr(15));
}

}  // namespace
