#pragma once
// The one table of question kinds: what the marking server's "topic_type"
// makes of a question on every road of the client. The template model and
// the scan road (the type code of TimuInfo, the engine box that cuts an
// area, and so the result kind the logic library reports) and the
// correction page (its kind code, the name it shows and the report flag it
// sends) all read their answer here, so one question reaches the server as
// the same kind whichever road it takes.
//
//   topic_type  type code  correction kind  name    report flag  engine box
//   "1"         0          0 single         "单选"  4            "xuanZheTi"
//   "11"        1          1 multiple       "多选"  4            "xuanZheTi"
//   "4"         2          2 true/false     "判断"  4            "panDuanTi"
//   "7"         3          4 worked answer  "解答"  7            "zhuGuanti"
//   "5"         4          3 fill-in        "填空"  6            "tianKongTi"
//   "17"        5          6 optional       "选作"  5            "xuanZuoTi"
//   "18"        6          5 essay          "作文"  7            "zuoWen"
#include <string>

struct QuestionKind {
    int topicType;        // the server's "topic_type" as a number
    int typeCode;         // TimuInfo::kind and the template editor's question type
    int correctionKind;   // the correction page's kind (TimuKind)
    const char* name;     // the kind's name as the correction page shows it
    int reportFlag;       // "reportFlag" of the question in a result or correction report
    const char* boxType;  // the engine's box type of an area answering the question
};

// The row of a topic_type (its decimal text or its number); null for a type
// outside the table.
const QuestionKind* questionKindOfTopicType(const std::string& topicType);
const QuestionKind* questionKindOfTopicType(int topicType);
// The row of a template type code or of a correction kind; null for none.
const QuestionKind* questionKindOfTypeCode(int typeCode);
const QuestionKind* questionKindOfCorrectionKind(int correctionKind);
