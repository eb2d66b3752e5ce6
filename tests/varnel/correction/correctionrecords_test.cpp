// The question entries built from the exam's list, and the block operations.
#include "correctionrecords.h"

#include <gtest/gtest.h>

namespace {

// Makes one question of large section 1. The last argument fills spareText, the number that
// members of an optional group share; when it is null, the question's own number stands in.
TimuInfo question(const char* order, const char* number, int topicType, int options = 0, const char* no = nullptr)
{
    TimuInfo q;
    q.large_topic_no = "1";
    q.large_topic_no_text = "一";
    q.topic_order = order;
    q.topic_no_text = number;
    q.spareText = no ? no : number;
    q.topic_type = topicType;
    q.topic_option = options;
    q.kind = 3;  // what the list carries over: never used for the entry's kind
    return q;
}

}  // namespace

TEST(CorrectionRecords, EntriesFollowTheServerType)
{
    const std::vector<TimuInfo> list = {
        question("1", "1", 1, 4), question("2", "2", 11, 5), question("3", "3", 4),     question("4", "4", 5),
        question("5", "5", 7),    question("6", "6", 18),    question("7", "7", 99, 4), question("8", "8", 1, 9),
    };
    const std::vector<TimuHandleInfo> entries = buildTimuList(list);
    struct Case {
        int kind;
        std::vector<std::string> options;
    };
    // True/false passes no option count yet expects two labels, so those come from the kind. Type
    // 99 passes four and still expects none.
    const std::vector<Case> expected = {
        {KindSingle, {"A", "B", "C", "D"}},
        {KindMultiple, {"A", "B", "C", "D", "E"}},
        {KindTrueFalse, {"√", "×"}},
        {KindFillIn, {}},
        {KindWorked, {}},
        {KindEssay, {}},
        {KindSingle, {}},                                   // an unknown type: no labels
        {KindSingle, {"A", "B", "C", "D", "E", "F", "G"}},  // nine options stop at G
    };
    // A size mismatch ends the test here, because the loop indexes entries by the expected count.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].kind, expected[i].kind);
        EXPECT_EQ(entries[i].options, expected[i].options);
        EXPECT_EQ(entries[i].index, int(i));
        EXPECT_EQ(entries[i].typeId, list[i].topic_type);
        // The count has to agree with the labels, not with topic_option: question 8 asks for nine
        // and gets 7, question 7 asks for four and gets 0.
        EXPECT_EQ(entries[i].optionCount, int(expected[i].options.size()));
    }
    EXPECT_EQ(entries[0].timuOrder, "1");
    EXPECT_EQ(entries[0].bigName, "一");
}

TEST(CorrectionRecords, OptionalQuestionsOfOneNumberFormOneGroup)
{
    const std::vector<TimuInfo> list = {
        question("20", "20", 5, 0, "22"),      // a fill-in whose number the group shares
        question("21", "22(1)", 17, 1, "22"),  // the optional group 22
        question("22", "22(2)", 17, 1, "22"), question("23", "23", 18), question("24", "24(1)", 17, 1, "24"),
    };
    const std::vector<TimuHandleInfo> entries = buildTimuList(list);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].kind, KindFillIn);
    // Sharing spareText "22" is not enough to join the group. Type 5 keeps its own entry while the
    // two type 17 questions merge, so five questions give four entries.
    EXPECT_TRUE(entries[0].subTimus.empty());
    const TimuHandleInfo& group = entries[1];
    EXPECT_EQ(group.kind, KindOptional);
    // This agrees with the members' topic_option of 1, not with the two sub-questions the group
    // holds.
    EXPECT_EQ(group.optionCount, 1);
    ASSERT_EQ(group.subTimus.size(), 2u);
    EXPECT_EQ(group.subTimus[0].order, "21");
    EXPECT_EQ(group.subTimus[0].subIndex, 0);
    EXPECT_EQ(group.subTimus[1].order, "22");
    EXPECT_EQ(group.subTimus[1].name, "22(2)");
    EXPECT_EQ(group.subTimus[1].subIndex, 1);
    EXPECT_FALSE(group.subTimus[1].chosen);
    // Positions stay gap-free after the absorbed question.
    EXPECT_EQ(entries[2].index, 2);
    EXPECT_EQ(entries[3].index, 3);
    // A type 17 question with no partner still gets its sub-question list, here of length one.
    EXPECT_EQ(entries[3].subTimus.size(), 1u);
}

// A new id is one above the id of the last block still held, not the block count. From ids 0, 1,
// 2, removing 2 leaves 1 last and gives 2 again; removing 0 leaves 2 last and gives 3, where a
// count would repeat the live id 2.
TEST(CorrectionRecords, BlockIdsFollowTheLastBlock)
{
    const auto idsAfter = [](int removed) {
        TimuHandleInfo e;
        for (int i = 0; i < 3; ++i)
            e.addCutBlock(0, 0, QRect(i * 10, 0, 5, 5), 0);
        e.removeCutBlock(removed);
        return e.addCutBlock(0, 0, QRect(0, 0, 5, 5), 0);
    };
    EXPECT_EQ(idsAfter(2), 2);
    EXPECT_EQ(idsAfter(0), 3);
    TimuHandleInfo e;
    // Ids start at 0 on an empty entry. The second argument is the page and the last one the
    // sub-question.
    EXPECT_EQ(e.addCutBlock(0, 1, QRect(0, 0, 5, 5), 0), 0);
    e.setCutBlockRect(7, QRect(1, 1, 1, 1));  // no such id: no change
    e.removeCutBlock(7);
    ASSERT_EQ(e.cutBlocks.size(), 1u);
    EXPECT_EQ(e.cutBlocks[0].rect, QRect(0, 0, 5, 5));
}

TEST(CorrectionRecords, HitFindsEdgesAndOnlyChosenSubQuestions)
{
    TimuHandleInfo fill;
    fill.kind = KindFillIn;
    // This rectangle covers pixels 10 to 29 in both directions, so 29 hits and 30 misses.
    fill.addCutBlock(0, 1, QRect(10, 10, 20, 20), 0);
    CutBlock found;
    EXPECT_TRUE(fill.hitCutBlock(QPoint(29, 29), 1, found));  // the last pixel
    EXPECT_TRUE(fill.hitCutBlock(QPoint(10, 10), 1, found));
    EXPECT_FALSE(fill.hitCutBlock(QPoint(30, 30), 1, found));
    EXPECT_FALSE(fill.hitCutBlock(QPoint(15, 15), 0, found));  // another page

    TimuHandleInfo optional;
    optional.kind = KindOptional;
    optional.subTimus.resize(2);
    // The block added next names sub-question 1, so the second sub-question needs this subIndex to
    // own it.
    optional.subTimus[1].subIndex = 1;
    optional.addCutBlock(0, 0, QRect(0, 0, 50, 50), 1);
    // The point lies inside the block; it misses because the block's sub-question is not chosen
    // yet.
    EXPECT_FALSE(optional.hitCutBlock(QPoint(5, 5), 0, found));
    optional.subTimus[1].chosen = true;
    ASSERT_TRUE(optional.hitCutBlock(QPoint(5, 5), 0, found));
    EXPECT_EQ(found.subIndex, 1);
}
