// The texts sent to the marking server and the judging of its replies.
#include "pipeline/uploadjson.h"

#include <gtest/gtest.h>

namespace {

// Pins down the exact texts built for the marking server and how its replies are read, with plain
// values and no server or store. One group compares whole JSON documents or form bodies, so a
// change of key order, number format or escaping shows up as a failure. The other runs a table of
// replies through judgeReply and replyStatusOk, which answer differently when an accepted reply
// names an object.
TEST(UploadJson, PaperResultHasTheServersKeysInOrderOnOneLine)
{
    UploadPaperRow paper;
    paper.paperId = 17;
    paper.paperCode = "P-9";
    paper.studentCode = "20240101";
    paper.studentId = "5501";
    paper.studentName = "张三";
    paper.classId = 9007199254740993LL;  // beyond a double's exact range
    paper.scoreTotal = 87.5;
    paper.quekaoFlag = 0;
    paper.picFlag = "1";
    std::vector<UploadedImage> images = {{"2.JPG", "https://cdn/x/2.JPG"}, {"1.jpg", "https://cdn/x/1.jpg"}};
    // The second value goes out as reportFlag and the last as questionTypeId: question 3, with 4
    // and 3, becomes questionTypeId 3 and reportFlag 4.
    std::vector<UploadAnswerRow> answers = {
        {"1", 1, "A", 1},   // a choice: handlerIndex 1
        {"2", 0, "B", 1},   // type 0: left out
        {"3", 4, "", 3},    // type 4: no handlerIndex
        {"4", 5, "", 4},    // written, empty: 0
        {"5", 5, "x", 4},   // written: 1
        {"6", 2, "选", 2},  // UTF-8 stays as it is
    };
    std::string json = paperResultJson("3141", paper, images, answers);
    // Images keep the order they were given in, 2.JPG before 1.jpg, while keys are sorted by name.
    // The class id travels as quoted text, so a reader that holds numbers as doubles cannot round
    // it to 9007199254740992.
    EXPECT_EQ(json,
              "{\"clazzId\":\"9007199254740993\",\"imgList\":[{\"key\":\"https://cdn/x/2.JPG\","
              "\"name\":\"2.JPG\"},{\"key\":\"https://cdn/x/1.jpg\",\"name\":\"1.jpg\"}],"
              "\"paperId\":\"3141\",\"paperStr\":\"P-9\",\"picFlag\":\"1\",\"quekaoFlag\":0,"
              "\"questionList\":["
              "{\"answer\":\"A\",\"handlerIndex\":1,\"questionNum\":\"1\",\"questionTypeId\":1,"
              "\"reportFlag\":1},"
              "{\"answer\":\"\",\"questionNum\":\"3\",\"questionTypeId\":3,\"reportFlag\":4},"
              "{\"answer\":\"\",\"handlerIndex\":0,\"questionNum\":\"4\",\"questionTypeId\":4,"
              "\"reportFlag\":5},"
              "{\"answer\":\"x\",\"handlerIndex\":1,\"questionNum\":\"5\",\"questionTypeId\":4,"
              "\"reportFlag\":5},"
              "{\"answer\":\"选\",\"handlerIndex\":1,\"questionNum\":\"6\",\"questionTypeId\":2,"
              "\"reportFlag\":2}],"
              "\"studentCode\":\"20240101\",\"studentId\":\"5501\","
              "\"studentPaperId\":17,\"totalScore\":87.5}\n");
}

TEST(UploadJson, ErrorPaper)
{
    // The student id comes first in the call and the code second; the code is text, so 0042 keeps
    // its zeros.
    EXPECT_EQ(errorPaperJson("99", "0042", "李四", {{"img_1.jpg", "u/1"}, {"img_2.jpg", "u/2"}}),
              "{\"imgs\":[{\"key\":\"u/1\",\"name\":\"img_1.jpg\"},{\"key\":\"u/2\",\"name\":"
              "\"img_2.jpg\"}],\"name\":\"李四\",\"studentCode\":\"0042\",\"studentId\":\"99\"}\n");
}

TEST(UploadJson, AbsentBodyCannotGainFields)
{
    EXPECT_EQ(missExamBody("12", 3, "E 1", "55"), "school_id=12&subject_id=3&exam_id=E%201&student_id=55");
    // The & and = inside the student id become %26 and %3D, so the body still has one exam_id, 9.
    EXPECT_EQ(missExamBody("12", 3, "9", "55&exam_id=1"),
              "school_id=12&subject_id=3&exam_id=9&student_id=55%26exam_id%3D1");
    // One character of three UTF-8 bytes gives three escapes.
    EXPECT_EQ(formEncode("张"), "%E5%BC%A0");
}

TEST(UploadJson, RepliesAreJudgedByStatus)
{
    struct Case {
        const char* name;
        std::string reply;
        bool success, hasStatus, statusOk;
        // Empty on success; otherwise the message when it is a string, else the whole reply.
        std::string reason;
    };
    // statusOk: what the error-paper requests see (status present and not 0).
    const std::vector<Case> cases = {
        {"status 1", R"({"status":1,"message":"ok"})", true, true, true, ""},
        {"status true", R"({"status":true})", true, true, true, ""},
        {"status 0.5", R"({"status":0.5})", true, true, true, ""},
        {"status 0 with message", R"({"status":0,"message":"学生不存在"})", false, true, false, "学生不存在"},
        {"status false, message not a string", R"({"status":false,"message":3})", false, true, false,
         R"({"status":false,"message":3})"},
        {"accepted but names an object", R"({"status":1,"data":{"object":"imgList"}})", false, true, true,
         R"({"status":1,"data":{"object":"imgList"}})"},
        {"no status", R"({"message":"session"})", false, false, false, "session"},
        {"status as text", R"({"status":"1"})", false, false, false, R"({"status":"1"})"},
        {"session expired", R"({"session":false})", false, false, false, R"({"session":false})"},
        {"empty", "", false, false, false, ""},
        {"not json", "<html>502</html>", false, false, false, "<html>502</html>"},
        {"an array", "[1]", false, false, false, "[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyVerdict v = judgeReply(c.reply);
        EXPECT_EQ(v.success, c.success);
        EXPECT_EQ(v.hasStatus, c.hasStatus);
        EXPECT_EQ(v.reason, c.reason);
        if (!v.success) {
            // A paper's upload_info holds this word after a successful upload, so a failure must
            // not carry it.
            EXPECT_NE(v.reason, "成功");
        }
        // Looks at status alone: the reply naming an object passes here although judgeReply
        // refuses it.
        EXPECT_EQ(replyStatusOk(c.reply), c.statusOk);
    }
}

}  // namespace
