/*
 * Builds the entries of a paper from the exam's question list and answers questions about them:
 * which crop block a point hits, whether a block counts, whether an entry is answered.
 * buildTimuList fixes each entry's kind through the question kind table, and the other functions
 * branch on that kind. Blocks are addressed by id rather than by position, so an id stays valid
 * when other blocks are removed.
 */
#include "correctionrecords.h"

#include "questionkinds.h"
#include "writelog.h"

#include <algorithm>

// Leaves kind untouched for an unknown type; buildTimuList relies on this to keep the KindSingle
// it has just set.
bool timuKindOfTopicType(int topicType, int& kind)
{
    const QuestionKind* row = questionKindOfTopicType(topicType);
    if (!row)
        return false;
    kind = row->correctionKind;
    return true;
}

QString timuKindName(int kind)
{
    const QuestionKind* row = questionKindOfCorrectionKind(kind);
    return row ? QString::fromUtf8(row->name) : QString();
}

// A code missing from the table is reported as 4, like an objective question.
int reportFlagOfKind(int kind)
{
    const QuestionKind* row = questionKindOfCorrectionKind(kind);
    return row ? row->reportFlag : 4;
}

int TimuHandleInfo::addCutBlock(int timuIndex, int page, const QRect& rect, int subIndex)
{
    CutBlock block;
    // Taking the last id plus one keeps the ids ascending and unique. After 0, 1, 2, removing 1
    // makes the next id 3; removing 2 instead makes it 2 again.
    block.id = cutBlocks.empty() ? 0 : cutBlocks.back().id + 1;
    block.timuIndex = timuIndex;
    block.subIndex = subIndex;
    block.page = page;
    block.rect = rect;
    cutBlocks.push_back(block);
    return block.id;
}

// The pointer leads into the vector, so adding or removing a block may invalidate it.
CutBlock* TimuHandleInfo::cutBlock(int id)
{
    for (CutBlock& block : cutBlocks)
        if (block.id == id)
            return &block;
    return nullptr;
}

void TimuHandleInfo::setCutBlockRect(int id, const QRect& rect)
{
    if (CutBlock* block = cutBlock(id))
        block->rect = rect;
}

void TimuHandleInfo::removeCutBlock(int id)
{
    for (auto it = cutBlocks.begin(); it != cutBlocks.end(); ++it) {
        if (it->id == id) {
            cutBlocks.erase(it);
            return;
        }
    }
}

bool TimuHandleInfo::blockShown(const CutBlock& block) const
{
    if (kind == KindOptional) {
        for (const SubTimu& sub : subTimus)
            if (sub.subIndex == block.subIndex)
                return sub.chosen;
        // A block whose subIndex matches no sub-question does not count.
        return false;
    }
    return kind >= KindFillIn && kind <= KindEssay;
}

bool TimuHandleInfo::hitCutBlock(const QPoint& point, int page, CutBlock& found) const
{
    for (const CutBlock& block : cutBlocks) {
        if (block.page != page || !block.rect.contains(point))
            continue;
        // Only optional entries are filtered here; for the other kinds a hit does not depend on
        // blockShown.
        if (kind == KindOptional && !blockShown(block))
            continue;
        found = block;
        return true;
    }
    return false;
}

bool isAnswered(const TimuHandleInfo& entry)
{
    if (entry.kind <= KindTrueFalse)
        return !entry.answer.empty();
    if (entry.kind == KindOptional)
        return std::any_of(entry.subTimus.begin(), entry.subTimus.end(), [](const SubTimu& s) { return s.chosen; });
    return !entry.cutBlocks.empty();
}

std::vector<TimuHandleInfo> buildTimuList(const std::vector<TimuInfo>& questions)
{
    static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G"};
    std::vector<TimuHandleInfo> list;
    for (const TimuInfo& question : questions) {
        TimuHandleInfo entry;
        // The kind follows the server's type: the list's own code is carried
        // over from the question before for a type it does not know.
        int kind = KindSingle;
        // kind is set afresh on each pass, so an unknown type ends as KindSingle whatever came
        // before it.
        const bool known = timuKindOfTopicType(question.topic_type, kind);
        entry.kind = kind;
        entry.typeId = question.topic_type;
        entry.index = int(list.size());
        entry.bigNo = question.large_topic_no;
        entry.bigName = question.large_topic_no_text;
        entry.timuOrder = question.topic_order;
        entry.timuNo = question.spareText;
        entry.timuName = question.topic_no_text;
        if (!known) {
            entry.optionCount = 0;
        } else if (kind == KindSingle || kind == KindMultiple) {
            int count = question.topic_option;
            // letters has exactly kMaxOptionLabels elements, so this cap also keeps the loop below
            // inside the array. A count of 9 becomes 7, and -1 becomes 0.
            if (count > kMaxOptionLabels) {
                writeLog("question " + question.topic_order + " has " + std::to_string(count) +
                         " options; only A to G can be labelled");
                count = kMaxOptionLabels;
            }
            entry.optionCount = count < 0 ? 0 : count;
            for (int i = 0; i < entry.optionCount; ++i)
                entry.options.push_back(letters[i]);
        } else if (kind == KindTrueFalse) {
            entry.optionCount = 2;
            entry.options = {"√", "×"};
        } else if (kind == KindOptional) {
            entry.optionCount = question.topic_option;
            SubTimu sub;
            sub.order = question.topic_order;
            sub.name = question.topic_no_text;
            sub.orderCopy = question.topic_order;
            // Only an optional entry of the same number gathers the group.
            auto group = std::find_if(list.begin(), list.end(), [&](const TimuHandleInfo& e) {
                return e.kind == KindOptional && e.timuNo == entry.timuNo;
            });
            // Three optional questions with timuNo "21" become one entry with sub-questions 0, 1
            // and 2. The continue drops the later two entries, so index, taken from the list's
            // size, stays equal to the position.
            if (group != list.end()) {
                sub.subIndex = int(group->subTimus.size());
                group->subTimus.push_back(sub);
                continue;
            }
            sub.subIndex = 0;
            entry.subTimus.push_back(sub);
        }
        list.push_back(entry);
    }
    return list;
}
