/*
 * Ties a question's topic type, type code, correction kind, report flag and engine box together in
 * fixed rows, and finds a row by any one of the three numeric keys. The lookups share one linear
 * search and return pointers into static storage, so a caller may keep a row but must not free it.
 */
#include "questionkinds.h"

#include <cstdlib>

namespace {

const QuestionKind kKinds[] = {
    {1, 0, 0, "单选", 4, "xuanZheTi"}, {11, 1, 1, "多选", 4, "xuanZheTi"}, {4, 2, 2, "判断", 4, "panDuanTi"},
    {7, 3, 4, "解答", 7, "zhuGuanti"}, {5, 4, 3, "填空", 6, "tianKongTi"}, {17, 5, 6, "选作", 5, "xuanZuoTi"},
    {18, 6, 5, "作文", 7, "zuoWen"},
};

// Returns the first row that matches, so a key has to stay unique within its column.
template <typename Match>
const QuestionKind* find(Match match)
{
    for (const QuestionKind& kind : kKinds)
        if (match(kind))
            return &kind;
    return nullptr;
}

}  // namespace

const QuestionKind* questionKindOfTopicType(int topicType)
{
    return find([&](const QuestionKind& k) { return k.topicType == topicType; });
}

const QuestionKind* questionKindOfTopicType(const std::string& topicType)
{
    // Only the plain decimal text names a type: " 5", "05" or "5a" do not.
    if (topicType.empty() || topicType.size() > 3 || topicType[0] == '0')
        return nullptr;
    for (char c : topicType)
        if (c < '0' || c > '9')
            return nullptr;
    // At most three digits get this far, so atoi cannot overflow.
    return questionKindOfTopicType(std::atoi(topicType.c_str()));
}

const QuestionKind* questionKindOfTypeCode(int typeCode)
{
    return find([&](const QuestionKind& k) { return k.typeCode == typeCode; });
}

const QuestionKind* questionKindOfCorrectionKind(int correctionKind)
{
    return find([&](const QuestionKind& k) { return k.correctionKind == correctionKind; });
}
