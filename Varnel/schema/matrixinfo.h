#pragma once
// What the template editor's region views and property panels hand to the
// model's adders and modifiers: one framed area or bubble matrix as the
// teacher drew it (MatrixInfo), its bubble grid (IDF::MATRIX), and a locating
// cross as the cross detector found it (CvCross).
//
// The editors keep within the record limits (50 question numbers and groups,
// option texts of 255 bytes, number texts of 127, course codes that fit the
// question record); the model still refuses what does not fit.
#include <QString>
#include <QStringList>
#include <QVector>

namespace IDF {

struct MATRIX {
    int x = 0;  // left, page pixels
    int y = 0;  // top, page pixels
    int cols = 0;
    float optionWidth = 0;
    float colGap = 0;
    int rows = 0;
    float optionHeight = 0;
    float rowGap = 0;
};

}  // namespace IDF

struct MatrixInfo {
    // the frame rectangle
    float centerX = 0;
    float centerY = 0;
    float width = 0;
    float height = 0;
    IDF::MATRIX matrix;
    int direction = 0;
    int type = 0;               // the question kind in the low byte
    QStringList questionNos;    // one per question, in order
    QVector<int> groupSizes;    // consecutive questions sharing a score
    QStringList options;        // option letters; optional matrices: one "n,n" list per group
    QVector<float> scores;      // per group (objective) or per question (subjective)
    QVector<float> halfScores;  // per group
    QString courseCode;
    int markUnit = 0;
    bool lianxuKuang = false;  // one frame over several questions
    int lianxuKuangId = 0;
    int chooseCount = 0;  // how many optional questions are answered
    int curId = 0;
    bool answerKind = false;  // optional matrix: RectType 6 when set, else 7
    int idCount = 0;
    int fillStyle = 0;  // optional groups: 0 merged filling (合并填涂), 1 separate (分离填涂)
    int editMode = 0;
};

// A block of one cell, the cell as large as the block: what a frame becomes
// before the teacher gives it its grid.
inline MatrixInfo oneCellBlock(float centerX, float centerY, float width, float height, int left, int top)
{
    MatrixInfo m;
    m.centerX = centerX;
    m.centerY = centerY;
    m.width = width;
    m.height = height;
    m.matrix.x = left;
    m.matrix.y = top;
    m.matrix.cols = 1;
    m.matrix.optionWidth = width;
    m.matrix.rows = 1;
    m.matrix.optionHeight = height;
    return m;
}

struct CvCross {
    int x = 0;
    int y = 0;
    int sign = 0;
    double angle = 0;
};
