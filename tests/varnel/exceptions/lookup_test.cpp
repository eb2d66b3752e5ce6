// The student lookups against the stand-in: how replies are read, values
// reaching the server intact, and only the latest request's answer counting.
#include "exceptionenv.h"

#include "studentlookup.h"

#include <QSignalSpy>

namespace {

class LookupTest : public KnownStudentsEnv {};

TEST_F(LookupTest, RepliesAreReadByMessageAndData)
{
    // students is the number of rows left in data, so a refused reply must leave none even when
    // its body carries one.
    struct Case {
        const char* what;
        QNetworkReply::NetworkError error;
        const char* body;
        StudentLookup::Outcome outcome;
        int students;
    } cases[] = {
        {"success", QNetworkReply::NoError, R"({"message":"success","data":[{"student_id":"1"}]})",
         StudentLookup::Accepted, 1},
        {"query success", QNetworkReply::NoError, R"({"message":"query success","data":[]})", StudentLookup::Accepted,
         0},
        {"unsuccessful", QNetworkReply::NoError, R"({"message":"unsuccessful","data":[{"student_id":"1"}]})",
         StudentLookup::Refused, 0},
        {"capital", QNetworkReply::NoError, R"({"message":"Success","data":[{"student_id":"1"}]})",
         StudentLookup::Refused, 0},
        {"no message", QNetworkReply::NoError, R"({"data":[{"student_id":"1"}]})", StudentLookup::Refused, 0},
        {"several", QNetworkReply::NoError, R"({"message":"success","data":[{},{},{}]})", StudentLookup::Accepted, 3},
        {"data not an array", QNetworkReply::NoError, R"({"message":"success","data":{}})", StudentLookup::Accepted, 0},
        {"HTTP 500", QNetworkReply::InternalServerError, R"({"message":"success"})", StudentLookup::Failed, 0},
        {"array body", QNetworkReply::NoError, R"([{"message":"success"}])", StudentLookup::Failed, 0},
        {"empty body", QNetworkReply::NoError, "", StudentLookup::Failed, 0},
    };
    // The message is neither matched by substring nor without regard to case: "unsuccessful"
    // contains "success" and is refused, as is "Success", while "query success" is accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh array for each case, so rows from an earlier reply cannot meet this one's count.
        QJsonArray data;
        EXPECT_EQ(StudentLookup::readReply(c.error, c.body, data), c.outcome);
        EXPECT_EQ(data.size(), c.students);
    }
    QJsonArray data;
    StudentLookup::readReply(QNetworkReply::NoError,
                             R"({"message":"success","data":[{"student_id":"7","student_card":1001,
                                 "student_name":"王五"},{"student_id":"8"}]})",
                             data);
    // studentOf takes the first row, "7", while searchedOf below returns both, although the second
    // has nothing but an id.
    const LookedUpStudent first = StudentLookup::studentOf(data);
    EXPECT_EQ(first.id, "7");
    EXPECT_EQ(first.card, "");  // a number where text is expected
    EXPECT_EQ(first.name, "王五");
    // Keys missing from the row give an empty text or 0 and do not spoil the rest of the student.
    EXPECT_EQ(first.className, "");
    EXPECT_EQ(first.schoolId, 0);
    EXPECT_EQ(StudentLookup::searchedOf(data).size(), 2u);
}

TEST_F(LookupTest, ValuesReachTheServerAsOneValueEach)
{
    // Unescaped in a query string, "&" and "=" would split the value, "#" would cut it off, "+"
    // would read as a space and "%" would begin an escape. The empty value must be sent and
    // answered too.
    const QString values[] = {"", "a b", "a&b=c", "#1", "1+1", QString::fromUtf8("张三"), "50%"};
    for (StudentLookup::Kind kind : {StudentLookup::ByExamNumber, StudentLookup::BySearchText}) {
        const std::string path = kind == StudentLookup::ByExamNumber ? "/api/get-student" : "/api/search";
        const std::string key = kind == StudentLookup::ByExamNumber ? "school_card" : "keyword";
        for (const QString& value : values) {
            SCOPED_TRACE(path + " " + value.toStdString());
            StudentLookup lookup(kind);
            QSignalSpy answered(&lookup, &StudentLookup::answered);
            lookup.start(subject, value);
            ASSERT_TRUE(answered.wait(5000));
            // Requests pile up over the loops, so back() is the one just made.
            const auto got = server.requestsTo(path);
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back().param(key), value.toStdString());
            EXPECT_EQ(got.back().param("subject_id"), std::to_string(subject));
            EXPECT_EQ(got.back().param("school_id"), "s4");
            EXPECT_EQ(got.back().param("exam_id"), "321");
            EXPECT_EQ(got.back().header("token"), "sess-1");
        }
    }
    StudentLookup search(StudentLookup::BySearchText);
    QSignalSpy answered(&search, &StudentLookup::answered);
    search.start(subject, QString::fromUtf8("李"));
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_EQ(StudentLookup::searchedOf(answered[0][2].toJsonArray()).size(), 2u);
}

TEST_F(LookupTest, OnlyTheLatestRequestIsAnsweredAndASilentOneTimesOut)
{
    // The first number's answer is held for 1500 ms, well after the second number has been
    // answered.
    server.setLookupDelay("20240001", 1500);
    StudentLookup lookup(StudentLookup::ByExamNumber);
    QSignalSpy answered(&lookup, &StudentLookup::answered);
    lookup.start(subject, "20240001");
    lookup.start(subject, "20240002");
    ASSERT_TRUE(answered.wait(5000));
    // wait() returns false when no signal comes; 2500 ms outlasts the 1500 ms delay, so a late
    // answer would show here.
    EXPECT_FALSE(answered.wait(2500));  // the earlier one never reports
    ASSERT_EQ(answered.size(), 1);
    EXPECT_EQ(answered[0][0].toString(), "20240002");
    EXPECT_EQ(StudentLookup::studentOf(answered[0][2].toJsonArray()).id, "s2");

    // Without clearing, answered[0] would still be the answer for 20240002.
    answered.clear();
    // The limit of 300 ms runs out long before the 1500 ms delay, so the answer that arrives is
    // the timeout, reported as Failed.
    lookup.setTimeoutMs(300);
    lookup.start(subject, "20240001");
    ASSERT_TRUE(answered.wait(5000));
    EXPECT_EQ(answered[0][1].toInt(), StudentLookup::Failed);
    EXPECT_FALSE(lookup.pending());
}

}  // namespace
