#pragma once
// The exam the question-area tests tie areas to, and what the question panel
// hands over when the teacher saves an area with some of its questions.
#include "matrixinfo.h"
#include "schemarecords.h"

#include <string>
#include <vector>

// 1-20 choices, 21-25 true/false, 26-29 an optional group of which 2 are
// answered, 30 subjective, 31 fill-in.
inline void addSampleQuestions(std::vector<TimuInfo>& list)
{
    for (int n = 1; n <= 31; ++n) {
        TimuInfo t;
        t.topic_order = std::to_string(n);
        t.topic_no_text = std::to_string(n);
        t.kind = n <= 20 ? 0 : n <= 25 ? 2 : n <= 29 ? 5 : n == 30 ? 3 : 4;
        t.topic_option = t.kind == 5 ? 2 : 4;
        list.push_back(t);
    }
}

// Questions nos of kind `type`, one column of 4 bubbles of 12 x 10 each.
inline MatrixInfo panelChoice(int type, const QStringList& nos)
{
    MatrixInfo mi;
    mi.type = type;
    mi.questionNos = nos;
    mi.direction = 1;
    mi.matrix.cols = nos.size();
    mi.matrix.rows = 4;
    mi.matrix.optionWidth = 12;
    mi.matrix.optionHeight = 10;
    mi.groupSizes << nos.size();
    return mi;
}
