#pragma once
// The records of one answer-sheet template and of the exam around it.
//
// A template is a header (SCHEMA_VERSION) and a body (SCHEMA); the body holds
// the pages and the template's question list, each page seventeen lists of
// framed areas. All records are plain values with member-wise copy; nothing
// here has virtual functions. Geometry is in pixels of the page image as it
// was loaded, an area stored by its centre and full size.
//
// Texts of the template records are in the local 8-bit code page (UTF-8 on
// this platform). Fixed character arrays hold at most N-1 bytes and id arrays
// at most kMaxIds ids: the setters below refuse what does not fit, with a log
// line, and never write past the end. Code that reads an id array goes
// through idsInUse(), which also bounds a count that came from outside.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxIds = 50;
constexpr int kFirstObjectId = 10000000;

// ---- bounded fields -------------------------------------------------------

// Copies text into a fixed character array. A text of N or more bytes is
// refused: the field is left as it was, `what` is logged, the result is false.
bool setFixedText(char* field, size_t size, const std::string& text, const char* what);
template <size_t N>
bool setFixedText(char (&field)[N], const std::string& text, const char* what)
{
    return setFixedText(field, N, text, what);
}

// Stores ids into a fixed id array and its count. More than kMaxIds ids: the
// first kMaxIds are kept, the rest refused with a log line; result false.
bool setIds(int (&ids)[kMaxIds], int& count, const std::vector<int>& values, const char* what);
// The ids in use: the first `count` entries, the count bounded to 0..kMaxIds.
std::vector<int> idsInUse(const int (&ids)[kMaxIds], int count);

// ---- the template --------------------------------------------------------

struct SCHEMA_VERSION {
    uint16_t majorNum = 0;
    uint16_t minorNum = 0;
    char company[256] = {0};

    SCHEMA_VERSION() = default;
    SCHEMA_VERSION(uint16_t major, uint16_t minor, const std::string& text);

    // The product text takes no part in the comparison.
    bool operator!=(const SCHEMA_VERSION& other) const
    {
        return majorNum != other.majorNum || minorNum != other.minorNum;
    }
    bool operator==(const SCHEMA_VERSION& other) const { return !(*this != other); }
};

// The version this program writes and accepts.
SCHEMA_VERSION currentSchemaVersion();

struct SCHEMA_RECT {
    float centerx = 0;
    float centery = 0;
    float width = 0;
    float height = 0;
    int nID = 0;
    int editMode = 0;
    int RectType = 0;  // 1 bar code, 2 framed-rectangle matrix, 3 objective matrix, 6/7 optional matrix
};

struct SCHEMA_CODE : SCHEMA_RECT {
    int bDirection = 0;  // 1 when the framed code is not wider than high
};

struct SCHEMA_CROSS : SCHEMA_RECT {
    int sign = 0;
    double angle = 0;
};

struct SCHEMA_MATRIX : SCHEMA_RECT {
    int nRows = 0;
    int nCols = 0;
    float optionWidth = 0;
    float optionHeight = 0;
    int direction = 0;
    char options[256] = {0};  // option texts joined with ","
};

struct SCHEMA_MATRIX_KEGUANTI : SCHEMA_MATRIX {
    int question_ids[kMaxIds] = {0};
    int idCount = 0;
    int groupSizes[kMaxIds] = {0};
    int groupCount = 0;
    int question_type = 0;
};

struct SCHEMA_MATRIX_XUANZUOTI : SCHEMA_MATRIX {
    int xuantishu = 0;  // how many of the offered questions are answered
    int err_handler_type = 0;
    int reserved = 0;
    int question_ids[kMaxIds] = {0};
    int curId = 0;
    int idCount = 0;
    bool lianxuKuang = false;  // one frame over several questions
    int lianxukuangID = 0;
};

struct SCHEMA_CLIP : SCHEMA_RECT {
    char area_name[128] = {0};
    int markUnit = 0;
    bool issplit = false;
    int markUnitPart = 0;
    int question_type = 0;
    int question_ids[kMaxIds] = {0};
    int question_count = 0;
    char area_name_by_questionNo[128] = {0};
    int tihao = 0;
    bool lianxuKuang = false;
    int unitId = 0;
};

struct SCHEMA_QUESTION {
    int id = 0;
    char qid[128] = {0};
    std::string content;
    std::string selectValues;  // options separated by ","
    std::string answer;
    std::string answerB;
    std::string analysis;
    std::string kpIds;
    char courseCode[10] = {0};
    float score = 0;
    float halfScore = 0;
    bool doubleEval = false;
    float holdValue = 0;
    int type = 0;  // kind in the low byte; 5 or-ed in for a question of an optional group
    int markUnit = -1;
    char optionalOptions[12] = {0};
};

struct SCHEMA_PAGE {
    int nID = 0;  // also the base name of the page image file
    double angle = 0;
    int index = 0;
    int width = 0;
    int height = 0;

    std::vector<SCHEMA_RECT> locatePoints;
    std::vector<SCHEMA_RECT> subjectPoints;
    std::vector<SCHEMA_MATRIX_KEGUANTI> keguantiMatrix;
    std::vector<SCHEMA_MATRIX> tiantukaohao;
    std::vector<SCHEMA_MATRIX> quekaobiaoji;
    std::vector<SCHEMA_MATRIX> matrixsColumn11;  // A/B paper-type marks; never saved
    std::vector<SCHEMA_MATRIX_XUANZUOTI> xuanzuoti;
    std::vector<SCHEMA_MATRIX> matrixsColumn5;   // never saved
    std::vector<SCHEMA_MATRIX> matrixsColumn16;  // never saved
    std::vector<SCHEMA_MATRIX> matrixsColumn17;  // never saved
    std::vector<SCHEMA_MATRIX_XUANZUOTI> matrixsXuanZuoTi;
    std::vector<SCHEMA_CROSS> locateCrosses;
    std::vector<SCHEMA_RECT> locateAreas;
    std::vector<SCHEMA_RECT> minganAreas;
    std::vector<SCHEMA_CODE> codes;
    std::vector<SCHEMA_CLIP> clips;
    std::vector<SCHEMA_CLIP> clips2;
};

struct SCHEMA {
    int nNextObjID = kFirstObjectId;
    std::vector<SCHEMA_QUESTION> questions;
    std::vector<SCHEMA_PAGE> pages;
    int state = 0;
    float totalScore = 0;
    int lastKeGuanTiDirection = 2;
    std::string course_code;
    std::string note;
    int loadedSubjectId = 0;  // the subject a stored template was loaded for
    std::string spareText;

    // Hands out the next object id; ids are never reused within a template.
    int takeObjectId() { return nNextObjID++; }
};

// ---- the exam --------------------------------------------------------------

// One question of the exam as the marking server lists it. Texts are UTF-8
// except large_topic_no_text (local 8-bit).
struct TimuInfo {
    std::string large_topic_no_text;
    std::string large_topic_no;
    std::string spareText;
    std::string topic_no_text;
    std::string topic_order;  // the key questions are looked up by
    int topic_option = 0;     // options; for kind 5 the big question's required count
    bool used = false;
    int kind = 0;
    int topicCount = 0;  // kind 5: questions in the big question
    int topic_type = 0;
};

// One subject of the exam.
struct SubjectInfo {
    int subject_id = 0;
    QString subject_name;
    bool templateOk = false;  // only such subjects are handed to the logic library
    bool templateLoaded = false;
    bool questionsLoaded = false;
    QString templateName = QStringLiteral("--");
    QString extraText;
};

// The kind code of a server "topic_type" text; false for a type without one.
bool kindOfTopicType(const std::string& topicType, int& kind);
