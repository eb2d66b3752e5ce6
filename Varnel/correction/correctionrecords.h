#pragma once
// The records of one opened exception paper on the manual-correction page:
// the question kinds, the question entry with its crop blocks and, for an
// optional question, its sub-questions. The page owns every record; its crop
// editor, option rows and commit read or change them in place.
//
// GUI thread only.
#include "schemarecords.h"

#include <QRect>
#include <QString>

#include <string>
#include <vector>

// Kind codes of a question entry. 0 to 2 are objective, 3 to 6 subjective.
enum TimuKind {
    KindSingle = 0,
    KindMultiple = 1,
    KindTrueFalse = 2,
    KindFillIn = 3,
    KindWorked = 4,
    KindEssay = 5,
    KindOptional = 6,
};

// The kind of a server topic_type, by the client's one table of question
// kinds (questionkinds.h): "1" single, "11" multiple, "4" true/false, "5"
// fill-in, "7" worked answer, "18" essay, "17" optional. False for any other
// type, whose entry is then a single choice without labels.
bool timuKindOfTopicType(int topicType, int& kind);
// "单选", "多选", "判断", "填空", "解答", "作文", "选作"; empty for another code.
QString timuKindName(int kind);
// The "reportFlag" a question of the kind is reported with: 4 objective, 5 a
// sub-question of an optional group, 6 fill-in, 7 worked answer or essay.
int reportFlagOfKind(int kind);

// One sub-question of an optional group.
struct SubTimu {
    std::string order;  // order text, sent as the question number
    std::string name;   // topic_no_text
    int subIndex = 0;   // position in the group's subTimus
    bool chosen = false;
    QRect buttonRect;     // its square on the page's panel, set by every paint
    QRect cutButtonRect;  // its "去切图" button on the panel
    std::string orderCopy;
};

// One crop rectangle of a question, in image pixels of its sheet page.
struct CutBlock {
    int id = 0;  // unique within the entry; grows along the list
    int timuIndex = 0;
    int subIndex = 0;
    int page = 0;
    QRect rect;
    QRect buttonRect;  // its numbered square on the page's panel
};

// One question of one paper.
struct TimuHandleInfo {
    int kind = KindSingle;
    int typeId = 0;  // topic_type, sent as "questionTypeId"
    int index = 0;   // position in the paper's list
    std::string bigNo;
    std::string bigName;
    int optionCount = 0;
    std::string timuOrder;
    std::string timuNo;
    std::string timuName;
    std::vector<std::string> options;
    std::vector<int> answer;  // positions in options, ascending
    std::vector<CutBlock> cutBlocks;
    std::vector<SubTimu> subTimus;  // kind 6 only; the entry's own question first

    // Appends a block with the next id (0 for the first, else the last id + 1).
    int addCutBlock(int timuIndex, int page, const QRect& rect, int subIndex);
    // No change for an id that no block has.
    void setCutBlockRect(int id, const QRect& rect);
    void removeCutBlock(int id);
    // The first block on `page` whose rect holds the point, edges included;
    // for an optional question only blocks of chosen sub-questions count.
    bool hitCutBlock(const QPoint& point, int page, CutBlock& found) const;
    // Whether the block counts: any block of kinds 3 to 5, and of kind 6 one
    // whose sub-question is chosen.
    bool blockShown(const CutBlock& block) const;
    // The block with that id; null when none.
    CutBlock* cutBlock(int id);
};

// Whether the teacher has answered the entry: an objective question by an
// option, a written one by a crop block, an optional group by a chosen
// sub-question.
bool isAnswered(const TimuHandleInfo& entry);

// The option labels stop at "G": a larger count is cut to seven and logged.
constexpr int kMaxOptionLabels = 7;

// One paper's entries built from the exam's question list. Optional
// questions sharing a timuNo join the first optional entry of that timuNo as
// its further sub-questions.
std::vector<TimuHandleInfo> buildTimuList(const std::vector<TimuInfo>& questions);
