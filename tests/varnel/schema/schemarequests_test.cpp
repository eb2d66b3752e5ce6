// The model's requests for a subject's template source and question list,
// against the stand-in marking server.
#include "schemareply.h"
#include "schemaservertest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QThread>

namespace {

using Requests = SchemaServerTest;

TEST_F(Requests, TemplateSourceReplies)
{
    const struct {
        const char* name;
        std::string body;
        int status;
        bool okBefore;
        bool okAfter;
        const char* message;  // shown to the user, or empty
    } cases[] = {
        {"open, nothing to load",
         R"({"message":"success","data":{"template_src":"","template_name":"","open_scan":"1"}})", 200, false, true,
         ""},
        {"closed", R"({"message":"get success","data":{"template_src":"","open_scan":"0"}})", 200, true, false, ""},
        {"open_scan as a number", R"({"message":"success","data":{"template_src":"","open_scan":1}})", 200, true, false,
         ""},
        {"capital Success", R"({"message":"Success","data":{"open_scan":"1"}})", 200, true, false, ""},
        {"no object", "[1,2]", 200, true, true, ""},
        {"server failure", "{}", 500, false, false, "提示:网络错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("/api/get-template", c.body, c.status);
        server.clearRequests();
        messages.clear();
        SubjectInfo subject;
        subject.subject_id = 7;
        subject.templateOk = c.okBefore;
        subject.templateName = "kept";
        model->getSubjectSchemaURL(subject);
        EXPECT_EQ(subject.templateOk, c.okAfter);
        EXPECT_EQ(subject.templateName, QString("kept"));
        EXPECT_FALSE(subject.templateLoaded);
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(c.message))) << messages[0].toStdString();
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);  // no download
        EXPECT_EQ(requests[0].path, "/api/get-template");
        EXPECT_EQ(requests[0].param("school_id"), "s4");
        EXPECT_EQ(requests[0].param("subject_id"), "7");
        EXPECT_EQ(requests[0].param("exam_id"), "321");
        EXPECT_EQ(requests[0].header("token"), "sess-1");
    }
}

TEST_F(Requests, QuestionListIsReadBigQuestionByBigQuestion)
{
    answer("/api/paper", R"({"message":"success","data":[
        {"large_topic_no":"1","topic":[
            {"topic_order":"1","topic_no_text":"第1题","topic_type":"1","topic_option":"4"},
            {"topic_order":"2","topic_no_text":"2","topic_type":"11","topic_option":"5"},
            {"topic_order":"3","topic_no_text":"3","topic_type":"5","topic_option":"9"},
            {"topic_order":"4","topic_no_text":"4","topic_type":"4","topic_option":"x"}]},
        {"large_topic_no":"2","required":"2","topic":[
            {"topic_order":"21","topic_type":"17"},{"topic_order":"22","topic_type":"17"},
            {"topic_order":"23","topic_type":"17"}]},
        {"large_topic_no":"3","topic":[
            {"topic_order":"30","topic_type":"7"},{"topic_order":"31","topic_type":"99"},
            {"topic_order":"32","topic_type":"18"}]}]})");
    SubjectInfo subject;
    subject.subject_id = 7;
    model->getSubjectTimuInfo(subject);
    EXPECT_TRUE(subject.questionsLoaded);
    const auto& list = model->getSubjectTimuInfos()[7];
    const struct {
        const char* order;
        const char* big;
        int type, kind, option, count;
    } expected[] = {
        {"1", "1", 1, 0, 4, 0},   {"2", "1", 11, 1, 5, 0},  {"3", "1", 5, 4, 5, 0},   {"4", "1", 4, 2, 0, 0},
        {"21", "2", 17, 5, 2, 3}, {"22", "2", 17, 5, 2, 3}, {"23", "2", 17, 5, 2, 3}, {"30", "3", 7, 3, 0, 0},
        {"31", "3", 99, 3, 0, 0}, {"32", "3", 18, 6, 0, 0},
    };
    ASSERT_EQ(list.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].order);
        EXPECT_EQ(list[i].topic_order, expected[i].order);
        EXPECT_EQ(list[i].large_topic_no, expected[i].big);
        EXPECT_EQ(list[i].topic_type, expected[i].type);
        EXPECT_EQ(list[i].kind, expected[i].kind);
        EXPECT_EQ(list[i].topic_option, expected[i].option);
        EXPECT_EQ(list[i].topicCount, expected[i].count);
        EXPECT_FALSE(list[i].used);
        EXPECT_TRUE(list[i].large_topic_no_text.empty());
    }
    EXPECT_EQ(list[0].topic_no_text, "第1题");
    EXPECT_EQ(server.requestsTo("/api/paper")[0].header("token"), "sess-1");

    // A second list for the subject leaves the first in place; a reply
    // without "success" changes nothing.
    answer("/api/paper", R"({"message":"success","data":[{"large_topic_no":"9","topic":[{"topic_order":"90"}]}]})");
    model->getSubjectTimuInfo(subject);
    EXPECT_EQ(model->getSubjectTimuInfos()[7].size(), list.size());
    answer("/api/paper", R"({"message":"Success","data":[{"large_topic_no":"9","topic":[{"topic_order":"90"}]}]})");
    SubjectInfo other;
    other.subject_id = 8;
    model->getSubjectTimuInfo(other);
    EXPECT_FALSE(other.questionsLoaded);
    EXPECT_EQ(model->getSubjectTimuInfos().count(8), 0u);
}

// The number an optional question is shown and grouped by on the correction
// page ("第%1题"): its "topic_no", and without one the numbers of its big
// question's optional questions, the same text for the whole group.
TEST(QuestionList, OptionalQuestionsAreNumberedByTheirGroup)
{
    const QJsonArray data = QJsonDocument::fromJson(R"j([
        {"large_topic_no":"3","topic":[
            {"topic_order":"22","topic_no_text":"22","topic_type":"17"},
            {"topic_order":"23","topic_no_text":"23","topic_type":"17"}]},
        {"large_topic_no":"4","topic":[
            {"topic_order":"24","topic_no_text":"24(1)","topic_no":"24","topic_type":"17"},
            {"topic_order":"25","topic_no_text":"24(2)","topic_no":"24","topic_type":"17"}]},
        {"large_topic_no":"5","topic":[{"topic_order":"26","topic_no_text":"26","topic_type":"5"}]}])j")
                                .array();
    const std::vector<TimuInfo> list = readQuestionList(data, true, nullptr, true);
    const struct {
        const char* order;
        const char* number;
    } expected[] = {{"22", "22/23"}, {"23", "22/23"}, {"24", "24"}, {"25", "24"}, {"26", "26"}};
    ASSERT_EQ(list.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].order);
        EXPECT_EQ(list[i].topic_order, expected[i].order);
        EXPECT_EQ(list[i].spareText, expected[i].number);
    }
}

// Another reply of the same manager finishing first does not end the wait.
TEST_F(Requests, WaitEndsOnItsOwnReply)
{
    answer("/fast", "{}");
    answer("/api/get-template", R"({"message":"success","data":{"template_src":"","open_scan":"1"}})", 200, 300);
    QNetworkReply* other = manager->get(QNetworkRequest(QUrl(QString::fromStdString(server.baseUrl() + "/fast"))));
    SubjectInfo subject;
    subject.subject_id = 7;
    model->getSubjectSchemaURL(subject);
    EXPECT_TRUE(other->isFinished());
    EXPECT_TRUE(subject.templateOk);
    other->deleteLater();
}

TEST_F(Requests, StalledServerEndsTheWait)
{
    server.setMode(standin::Mode::Stall, 20000);
    model->setReplyTimeout(200);
    SubjectInfo subject;
    subject.subject_id = 7;
    model->getSubjectSchemaURL(subject);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QString::fromUtf8("提示:网络错误%1").arg(int(QNetworkReply::OperationCanceledError)));
    EXPECT_FALSE(subject.templateOk);
    model->getSubjectTimuInfo(subject);
    EXPECT_FALSE(subject.questionsLoaded);
    server.setMode(standin::Mode::Normal);
}

TEST_F(Requests, TemplateWindowQuestionList)
{
    answer("/api/paper", R"({"message":"success","data":[{"large_topic_no":"1","large_topic_no_text":"一",
        "topic":[{"topic_order":"1","topic_type":"1","topic_option":"4"}]}]})");
    model->initTimuInfo();
    runUntil([&] { return !model->getTimuInfoList().empty(); });
    ASSERT_EQ(model->getTimuInfoList().size(), 1u);
    EXPECT_EQ(model->getTimuInfoList()[0].large_topic_no_text, "一");
    EXPECT_EQ(server.requestsTo("/api/paper")[0].param("subject_id"), "7");

    answer("/api/paper", R"({"message":"fail"})");
    model->initTimuInfo();
    runUntil([&] { return !messages.isEmpty(); });
    EXPECT_EQ(messages, QStringList(QString::fromUtf8("提示:获取题目信息失败")));
}

}  // namespace
