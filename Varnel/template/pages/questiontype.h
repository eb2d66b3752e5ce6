#pragma once
// The kind of a question as the exam's question list gives it, plus the
// question-area step's "nothing chosen yet".
#include <QMetaType>

namespace schema {
enum QuestionType {
    SingleChoice = 0,
    MultipleChoice = 1,
    TrueFalse = 2,
    Subjective = 3,
    FillIn = 4,
    Optional = 5,
    Essay = 6,
    NotChosen = 7,
};

inline bool isObjective(int type)
{
    return type >= SingleChoice && type <= TrueFalse;
}
inline bool isWritten(int type)
{
    return type == Subjective || type == FillIn || type == Essay;
}
}  // namespace schema

Q_DECLARE_METATYPE(schema::QuestionType)
