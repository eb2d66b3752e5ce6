/*
 * Checks the SQLite access layer through its public calls: reading columns, scalars, errors,
 * binding, moving a cursor and id lists. Each test gets its own in-memory database, seeded by the
 * fixture, so rows written by one are unseen by the next. Failures are compared as text: messageOf
 * runs a call and hands back the exception's message, so the exact wording and code number are
 * part of what is held fixed. Statements are compiled, bound, then run, and values are read from
 * the row the query stands on.
 */
#include "store/cppsqlite3.h"
#include "store/sqlidlist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class AccessLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two student_code values and the two score_total values differ on purpose, so a join
        // shows which table a value was read from.
        db.open(":memory:");
        db.execDML("create table student_paper (student_paper_id integer primary key, student_code "
                   "varchar, student_id varchar, score_total real);"
                   "create table student (student_id varchar, student_code varchar, score_total real);"
                   "create table page (page_id integer primary key, student_paper_id integer);"
                   "insert into student_paper values (1, 'P-CODE', 'S1', 1.5);"
                   "insert into student values ('S1', 'S-CODE', 9.5);");
    }
    CppSQLite3DB db;
};

// Copies the message out before the exception ends. When f returns normally the result is "no
// exception" and *code keeps its old value.
std::string messageOf(const std::function<void()>& f, int* code = nullptr)
{
    try {
        f();
    } catch (const CppSQLite3Exception& e) {
        if (code)
            *code = e.errorCode();
        return e.errorMessage();
    }
    return "no exception";
}

TEST_F(AccessLayerTest, JoinedColumnsOfOneNameReadTheFirstInResultOrder)
{
    // The row has seven columns: student_code is at 1 and 5, score_total at 3 and 6, and the lower
    // index wins.
    CppSQLite3Query q =
        db.execQuery("select * from student_paper p left join student s on p.student_id = s.student_id");
    ASSERT_FALSE(q.eof());
    EXPECT_STREQ(q.getStringField("student_code"), "P-CODE");
    EXPECT_DOUBLE_EQ(q.getFloatField("score_total"), 1.5);
    // Lookup by name is case-sensitive here, unlike column names in SQL itself. The next check
    // uses index 7, one past the last column.
    EXPECT_EQ(messageOf([&] { q.fieldIndex("STUDENT_CODE"); }), "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    EXPECT_EQ(messageOf([&] { q.fieldDataType(q.numFields()); }),
              "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    q.nextRow();
    EXPECT_TRUE(q.eof());
}

TEST_F(AccessLayerTest, ScalarOfACountAndOfNoRow)
{
    // A count over an empty table still gives one row, holding 0. A null value gives the caller's
    // default, 42, while no row at all throws.
    EXPECT_EQ(db.execScalar("select count(*) from page where student_paper_id = 1"), 0);
    EXPECT_EQ(db.execScalar("select null", 42), 42);
    EXPECT_EQ(messageOf([&] { db.execScalar("select page_id from page"); }),
              "CPPSQLITE_ERROR[1000]: Invalid scalar query");
}

TEST_F(AccessLayerTest, StatementErrorsCarryCodeAndName)
{
    int code = -1;
    // A select run through execDML throws although the code it carries is 0, so code 0 does not
    // mean that nothing was thrown. The -1 shows that the code was really set.
    CppSQLite3Statement rows = db.compileStatement("select * from student");
    EXPECT_EQ(messageOf([&] { rows.execDML(); }, &code), "SQLITE_OK[0]: not an error");
    EXPECT_EQ(code, 0);

    // A code without a known name still prints its number, and a null text becomes an empty one.
    EXPECT_EQ(std::string(CppSQLite3Exception(26, "x", false).errorMessage()), "UNKNOWN_ERROR[26]: x");
    EXPECT_EQ(std::string(CppSQLite3Exception(5, nullptr, false).errorMessage()), "SQLITE_BUSY[5]: ");

    EXPECT_NE(messageOf([&] { db.execDML("insert into nowhere values (1)"); }, &code)
                  .find("SQLITE_ERROR[1]: no such table: nowhere"),
              std::string::npos);

    CppSQLite3DB closed;
    EXPECT_EQ(messageOf([&] { closed.execDML("select 1"); }, &code), "CPPSQLITE_ERROR[1000]: Database not open");
    CppSQLite3Query empty;
    EXPECT_EQ(messageOf([&] { empty.eof(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(AccessLayerTest, UnknownParameterThrowsAndKeepsTheOtherBindings)
{
    CppSQLite3Statement s = db.compileStatement("insert into page (page_id, student_paper_id) values (:id, :paper)");
    s.bind(":id", 7);
    // The failed bind must leave :id at 7, or the row looked up below would not exist.
    EXPECT_EQ(messageOf([&] { s.bind(":state", 1); }),
              "CPPSQLITE_ERROR[1000]: Parameter ':state' is not valid for this statement");
    s.bind(":paper", 1);
    EXPECT_EQ(s.execDML(), 1);
    EXPECT_EQ(db.execScalar("select student_paper_id from page where page_id = 7"), 1);
    // Bindings survive the reset: rebinding one parameter runs it again.
    s.bind(":id", 8);
    EXPECT_EQ(s.execDML(), 1);
    // Rows 7 and 8 both belong to paper 1, since :paper was not bound again for the second run.
    EXPECT_EQ(db.execScalar("select count(*) from page where student_paper_id = 1"), 2);
}

TEST_F(AccessLayerTest, TextIsBoundByteForByte)
{
    // Quotes, a semicolon and a comment mark would end the literal if the text were pasted into
    // the SQL.
    const std::string evil = "O'Brien\"; drop table student; -- 100% _x_";
    CppSQLite3Statement s = db.compileStatement("select :v");
    s.bind(":v", evil);
    CppSQLite3Query q = s.execQuery();
    EXPECT_EQ(std::string(q.getStringField(0)), evil);
    EXPECT_EQ(db.execScalar("select count(*) from student"), 1);
}

TEST_F(AccessLayerTest, AssigningACursorTakesOverItsStatement)
{
    CppSQLite3Query a = db.execQuery("select student_code from student");
    CppSQLite3Query b;
    b = std::move(a);
    EXPECT_STREQ(b.getStringField(0), "S-CODE");
    // The source of the move now acts like a query that was never run.
    EXPECT_EQ(messageOf([&] { a.eof(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

}  // namespace

namespace {

TEST_F(AccessLayerTest, IdListsBindOneParameterPerId)
{
    db.execDML("insert into page values (10, 1); insert into page values (11, 1); "
               "insert into page values (12, 2);");
    struct Case {
        std::vector<int> ids;
        int found;
    };
    // The empty list must still make valid SQL that matches nothing. In the last case 99 has no
    // page, so three ids find two rows.
    for (const Case& c : std::vector<Case>{{{}, 0}, {{11}, 1}, {{10, 12, 99}, 2}}) {
        SCOPED_TRACE(c.ids.size());
        std::string sql = "select count(*) from page where page_id in (" + idParameterList("id", c.ids.size()) + ")";
        CppSQLite3Statement s = db.compileStatement(sql.c_str());
        // The prefix and the number of ids must be the same as in idParameterList, or the names
        // bound here would not be in the statement.
        bindIdList(s, "id", c.ids);
        CppSQLite3Query q = s.execQuery();
        EXPECT_EQ(q.getIntField(0), c.found);
    }
}

}  // namespace
