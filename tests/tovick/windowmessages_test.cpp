#include "windowmessages.h"

#include <gtest/gtest.h>

#include <thread>

TEST(WindowMessages, NumbersAreFixed)
{
    struct Case {
        UINT value;
        UINT expected;
    } cases[] = {
        {WM_INSERTFILE_STOPED, 1085},
        {WM_URL_PROTOCOL_REGISTERED, 1086},
        {WM_KEEPLIVE_BROKEN, 1087},
        {WM_IDENTIFOR_PAPER_SAVED, 1088},
        {WM_IDENTIFOR_SUBJECT_END, 1089},
        {WM_IDENTIFOR_SCANER_OVER, 1090},
        {WM_SCAN_ERROR_NOTICE, 1091},
        {WM_SCANNED_EXCEPTION, 1092},
        {WM_IDENTIFOR_UPLOAD_TASK_PROGRESS, 1093},
        {WM_IDENTIFOR_UPLOAD_SUBJECT_END, 1094},
        {WM_STUDENT_MATCH_RESULT, 1095},
        {WM_IDENTIFOR_BATCH_TAKEN, 1096},
        {WM_SCANER_BATCH_BEGIN, 1097},
        {WM_SCANER_OPEN_RESULT, 1100},
        {WM_SCANER_STOPED, 1101},
        {WM_SCANER_PAGE_SAVED, 1102},
        {WM_ERROR_PAPER_UPLOAD_PROGRESS, 1105},
        {WM_ERROR_PAPER_UPLOAD_END, 1106},
        {WM_ERROR_STUDENTS_DOWNLOADED, 1107},
        {WM_ERROR_STUDENTS_DOWNLOAD_END, 1108},
        {WM_PAPER_STATE_CHANGED, 1109},
        {WM_IDENTIFY_ALERT, 1110},
        {WM_SESSION_EXPIRED, 1224},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, c.expected);
}

// A posted record belongs to the receiver, which frees it; a failed post
// leaves it with the sender, and postRecord frees it then.
TEST(WindowMessages, PostedRecordOwnership)
{
    auto queue = std::make_shared<platform::MessageQueue>();
    int received = 0;
    HWND h = platform::RegisterReceiver(queue, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_STUDENT_MATCH_RESULT) {
            FILE_UPLOAD_INFO* info = takeRecord<FILE_UPLOAD_INFO>(w);
            received = info->folder_id + int(l);
            delete info;  // no use for it, still freed
        }
        return 0;
    });
    auto* info = new FILE_UPLOAD_INFO;
    info->folder_id = 40;
    EXPECT_TRUE(postRecord(h, WM_STUDENT_MATCH_RESULT, info, 2));
    queue->processPending();
    EXPECT_EQ(received, 42);

    platform::DestroyReceiver(h);
    EXPECT_FALSE(postRecord(h, WM_IDENTIFOR_PAPER_SAVED, new SCAN_FILE_PROGRESS));
}

namespace {
struct CountedRecord {
    static int destroyed;
    ~CountedRecord() { ++destroyed; }
};
int CountedRecord::destroyed = 0;
}  // namespace

// Whatever the receiver does with a message, the record is freed exactly once:
// by the receiver after handling (also when it ignores the message), or by the
// sender when the post failed.
TEST(WindowMessages, RecordFreedExactlyOnce)
{
    auto queue = std::make_shared<platform::MessageQueue>();
    std::thread::id handledOn;
    HWND h = platform::RegisterReceiver(queue, [&](UINT, WPARAM w, LPARAM) -> LRESULT {
        handledOn = std::this_thread::get_id();
        delete takeRecord<CountedRecord>(w);  // ignored, still freed
        return 0;
    });
    CountedRecord::destroyed = 0;
    std::thread sender([&] { EXPECT_TRUE(postRecord(h, WM_SCANER_PAGE_SAVED, new CountedRecord)); });
    sender.join();
    EXPECT_EQ(CountedRecord::destroyed, 0);
    queue->processPending();
    EXPECT_EQ(CountedRecord::destroyed, 1);
    EXPECT_EQ(handledOn, std::this_thread::get_id());  // the receiver's own thread

    platform::DestroyReceiver(h);
    EXPECT_FALSE(postRecord(h, WM_SCANER_PAGE_SAVED, new CountedRecord));
    queue->processPending();
    EXPECT_EQ(CountedRecord::destroyed, 2);
}
