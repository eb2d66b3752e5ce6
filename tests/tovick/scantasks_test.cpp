// The queues between recognition, the result handler and the student
// matcher, and the template manager's pages and file checks.
#include "pipeline/librarysettings.h"
#include "pipeline/matchertaskmanager.h"
#include "pipeline/mytemplatemanager.h"
#include "pipeline/scantaskmanager.h"

#include <gtest/gtest.h>

// Walks the queue through full and empty. Subjects start unknown (-1), and registering one gives
// state 0. An insert that overflows moves running subjects to 1, and they return to 0 when a take
// finds nothing left, not when the first slot frees up.
TEST(ScanTaskManager, RoomFlagAndSubjectStates)
{
    CScanTaskManager tasks;
    EXPECT_EQ(tasks.getState(3), -1);
    EXPECT_TRUE(tasks.registerSubject(3));
    EXPECT_FALSE(tasks.registerSubject(3));
    EXPECT_TRUE(tasks.registerSubject(5));
    // Subject 5 is paused by hand before the queue fills, so the overflow meets one running and
    // one paused subject.
    tasks.setState(5, 1);
    for (int i = 0; i < 21; ++i) {
        SCAN_TASK t;
        t.folderId = i;
        EXPECT_TRUE(tasks.insertTast(t));
    }
    EXPECT_EQ(tasks.getState(3), 0);
    SCAN_TASK last;
    last.folderId = 21;
    // Only this last task carries a result, so the non-null check after the drain proves that the
    // payload of the overflowing task survived too.
    last.result = std::make_shared<paper_result>();
    EXPECT_FALSE(tasks.insertTast(last)) << "the 22nd finds no room";
    EXPECT_EQ(tasks.size(), 22u) << "and is kept";
    EXPECT_EQ(tasks.getState(3), 1) << "a running subject is slowed down";
    EXPECT_EQ(tasks.getState(5), 1) << "a paused one stays paused";
    EXPECT_FALSE(tasks.hasNoTaskOfFolder(21));

    SCAN_TASK out;
    // A marker value that is compared and not used as a window. It has to survive 22 takes, which
    // shows that getTask leaves this field of the caller's task alone.
    out.window = reinterpret_cast<HWND>(0x40);
    for (int i = 0; i < 22; ++i) {
        ASSERT_TRUE(tasks.getTask(out));
        EXPECT_EQ(out.folderId, i) << "oldest first";
    }
    EXPECT_NE(out.result, nullptr);
    EXPECT_EQ(out.window, reinterpret_cast<HWND>(0x40)) << "the window is not copied";
    EXPECT_EQ(tasks.getState(3), 1) << "no room until the queue was found empty";
    EXPECT_FALSE(tasks.getTask(out));
    EXPECT_EQ(tasks.getState(3), 0);
    tasks.setState(5, 0);
    EXPECT_EQ(tasks.getState(5), 0);
    // Removing the subject brings back -1, the same answer as for one that was not registered.
    tasks.removeTask(5);
    EXPECT_EQ(tasks.getState(5), -1);
}

// updateTask merges by batch: the second call raises pending from 1 to 2 and replaces progress 2
// with 5. One getTask then hands over both pending papers at once and leaves the record in the
// list, so the next call has nothing to give.
TEST(MatcherTaskManager, UpdatesAndRotation)
{
    CMatcherTaskManager list;
    MATCHER_TASK t;
    t.subject = 4;
    t.folderId = 7;
    t.pending = 1;
    t.progress = 2;
    EXPECT_FALSE(list.updateTask(t)) << "a new batch is appended";
    t.progress = 5;
    EXPECT_TRUE(list.updateTask(t));
    MATCHER_TASK out;
    ASSERT_TRUE(list.getTask(out));
    EXPECT_EQ(out.pending, 2);
    EXPECT_EQ(out.progress, 5);
    EXPECT_EQ(list.size(), 1u) << "a running batch comes back";
    EXPECT_FALSE(list.getTask(out)) << "with nothing pending";

    struct Case {
        int endState;
        // The second number is the progress expected after an update that carries 9: statuses 1,
        // -2 and -3 must leave the earlier 5, while status 0 takes the 9.
        int progress;
    } ends[] = {{1, 5}, {-2, 5}, {-3, 5}, {0, 9}};
    for (const Case& c : ends) {
        SCOPED_TRACE(c.endState);
        MATCHER_TASK e = t;
        // Gives each case a batch of its own (101, 98, 97 and 100), so no case merges into the
        // record of another.
        e.folderId = 100 + c.endState;
        // Even with 0 here the batch must still be handed out below, so the hand-out can't depend
        // on the caller's pending count.
        e.pending = 0;
        list.updateTask(e);  // the batch's record
        e.status = c.endState;
        e.progress = 9;
        list.updateTask(e);
        ASSERT_TRUE(list.getTask(out));
        // Other batches may have their turn first. The assertion inside the loop ends the test
        // once the list has nothing more to give.
        while (out.folderId != e.folderId)
            ASSERT_TRUE(list.getTask(out));
        EXPECT_EQ(out.status, c.endState);
        EXPECT_EQ(out.progress, c.progress) << "an end keeps the progress; a paper updates it";
    }

    // A task given back waits for a later turn.
    MATCHER_TASK back = t;
    back.folderId = 300;
    back.status = 1;
    list.putBack(back);
    ASSERT_TRUE(list.getTask(out));
    EXPECT_EQ(out.folderId, 300);
    EXPECT_EQ(out.status, 1);
}

// checkFiles answers 0 for a complete set, 2 when an expected crop is absent or a group has the
// wrong number of crops, and 1 for a surplus file. It takes no subject, so it judges by the images
// loaded last.
TEST(TemplateManager, FileChecksPerKind)
{
    CMyTemplateManager templates;
    std::vector<CQtImgeInfo> images(5);
    images[0].number = 1, images[0].kind = 3;
    images[1].number = 2, images[1].kind = 4;
    // Any two of the three numbers satisfy this group, which is why 21 and 23 pass without 22.
    images[2].number = 21, images[2].kind = 5, images[2].count = 2, images[2].numbers = {21, 22, 23};
    images[3].number = 7, images[3].kind = 6, images[3].page_count = 3;
    images[4].number = 9, images[4].kind = 8;  // not checked
    template_page page;
    // The third argument sets how many img_N.jpg files are expected, apart from the length of the
    // page list: one page is passed here, yet img_1 and img_2 are required.
    ASSERT_EQ(templates.LoadTemplate(4, MY_MATCHER_TASK{page}, 2, images), 0);

    // Nine files: one each for 1 and 2, two for the group, three parts of 7 and two page images.
    // 2.JPG also shows that the case of the extension doesn't matter.
    const std::vector<std::string> good = {"1.jpg",   "2.JPG",   "21.jpg",    "23.jpg",   "7_1.jpg",
                                           "7_2.jpg", "7_3.jpg", "img_1.jpg", "img_2.jpg"};
    struct Case {
        const char* name;
        std::vector<std::string> files;
        // Both cases that expect 2 include x.jpg to keep the total at nine, so the missing crop
        // must be found by name and not by the file count.
        int result;
    } cases[] = {
        {"all there", good, 0},
        {"a part missing",
         {"1.jpg", "2.jpg", "21.jpg", "23.jpg", "7_1.jpg", "7_3.jpg", "img_1.jpg", "img_2.jpg", "x.jpg"},
         2},
        {"group short",
         {"1.jpg", "2.jpg", "21.jpg", "7_1.jpg", "7_2.jpg", "7_3.jpg", "img_1.jpg", "img_2.jpg", "x.jpg"},
         2},
        {"one file too many",
         [&] {
             auto f = good;
             f.push_back("extra.jpg");
             return f;
         }(),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(templates.checkFiles(c.files), c.result);
    }

    // One part only: the plain name.
    std::vector<CQtImgeInfo> single(1);
    single[0].number = 7, single[0].kind = 6, single[0].page_count = 1;
    templates.LoadTemplate(4, MY_MATCHER_TASK{page}, 0, single);
    EXPECT_EQ(templates.checkFiles({"7.jpg"}), 0);
    // An empty list changes nothing, the pages included.
    templates.LoadTemplate(6, MY_MATCHER_TASK{page}, 0, {});
    MY_MATCHER_TASK out;
    EXPECT_FALSE(templates.getTemplatePages(6, out));
    EXPECT_EQ(templates.checkFiles({"7.jpg"}), 0);
    // An optional group as the client sends it: one record per question, the
    // first listing the group. The crop of either question passes, alone.
    std::vector<CQtImgeInfo> optional(2);
    optional[0].number = 26, optional[0].kind = 5, optional[0].count = 1, optional[0].numbers = {26, 27};
    // The second record lists no group and must not ask for a crop of its own; otherwise 26.jpg
    // with img_1.jpg would be one file short.
    optional[1].number = 27, optional[1].kind = 5, optional[1].count = 1;
    templates.LoadTemplate(4, MY_MATCHER_TASK{page}, 1, optional);
    EXPECT_EQ(templates.checkFiles({"26.jpg", "img_1.jpg"}), 0);
    EXPECT_EQ(templates.checkFiles({"27.jpg", "img_1.jpg"}), 0);
    EXPECT_EQ(templates.checkFiles({"2627_1.jpg", "img_1.jpg"}), 2);
    // Both crops exceed the group's count of 1, and that is reported as 2, not as the 1 of an
    // unrelated surplus file.
    EXPECT_EQ(templates.checkFiles({"26.jpg", "27.jpg", "img_1.jpg"}), 2);
}

TEST(TemplateManager, PagesReversedForTheReversedScanDirection)
{
    CMyTemplateManager templates;
    MY_MATCHER_TASK pages(3);
    for (int i = 0; i < 3; ++i)
        pages[i].image_path = "page" + std::to_string(i + 1);
    // One image is needed because a load with an empty list is ignored, pages included.
    CQtImgeInfo image;
    image.kind = 3;
    templates.LoadTemplate(4, pages, 0, {image});
    for (DIRECTION_TYPE direction : {DIRECTION_STORED, DIRECTION_REVERSED}) {
        // The template is loaded once and the direction changed afterwards, so getTemplatePages
        // has to apply the setting at the time of the call.
        updateLibrarySettings([&](LibrarySettings& s) { s.scanDirection = direction; });
        MY_MATCHER_TASK out;
        ASSERT_TRUE(templates.getTemplatePages(4, out));
        std::string order;
        for (const template_page& p : out)
            order += p.image_path.back();
        EXPECT_EQ(order, direction == DIRECTION_STORED ? "123" : "321");
    }
    // The settings are shared by the whole process, so the stored direction is put back for the
    // tests that follow.
    updateLibrarySettings([](LibrarySettings& s) { s.scanDirection = DIRECTION_STORED; });
}
