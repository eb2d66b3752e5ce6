// The two databases created from the library's templates carry exactly the
// schema their readers rely on.
#include "storetestsupport.h"

#include <sqlite3.h>

#include <map>

using namespace storetest;

namespace {

// Opens subject stores through the manager, then reads the resulting SQLite files over a separate
// read-only connection and compares what they declare with the tables written out here. Column
// descriptions are gathered into a map keyed by table name, so column order counts in that
// comparison and table order does not; the order of sqlite_master is compared on its own. A
// subject has to be opened through the manager before its result.db3 is read, because the raw
// connection never creates a file.
struct Column {
    std::string name, type;
    int notnull;
    std::string dflt;
    int pk;
    // Lets EXPECT_EQ compare whole Schema maps. Type names are compared as text, so INT and
    // INTEGER differ here although SQLite gives both the same affinity.
    bool operator==(const Column& o) const
    {
        return name == o.name && type == o.type && notnull == o.notnull && dflt == o.dflt && pk == o.pk;
    }
};
// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Column; without it a mismatch prints as raw bytes.
std::ostream& operator<<(std::ostream& os, const Column& c)
{
    return os << c.name << " " << c.type << " nn=" << c.notnull << " d=" << c.dflt << " pk=" << c.pk;
}

using Schema = std::map<std::string, std::vector<Column>>;

// The defaults describe a nullable column with no default value and no part in the key, so the
// tables below spell out only what deviates from that.
Column col(const char* name, const char* type, int notnull = 0, const char* dflt = "", int pk = 0)
{
    return Column{name, type, notnull, dflt, pk};
}

// Columns stand in declaration order. A key column has notnull 0 because INTEGER PRIMARY KEY alone
// sets no NOT NULL flag. SQLite creates sqlite_sequence itself for AUTOINCREMENT tables and gives
// its columns no type, hence the empty strings.
const Schema kFileSchema = {
    {"folder",
     {col("folder_id", "INTEGER", 0, "", 1), col("state", "INT"), col("create_time", "VARCHAR"),
      col("file_path", "VARCHAR"), col("total", "INT", 0, "0"), col("count", "INT", 0, "0"), col("subject", "INT"),
      col("upload_state", "INT"), col("temp_path", "VARCHAR")}},
    {"file",
     {col("id", "INTEGER", 0, "", 1), col("state", "INT"), col("file_path_name", "VARCHAR"),
      col("folder_id", "INTEGER")}},
    {"sqlite_sequence", {col("name", ""), col("seq", "")}},
};

const Schema kResultSchema = {
    {"exception",
     {col("exception_id", "INTEGER", 0, "", 1), col("exception_type", "INT"), col("exception_name", "VARCHAR"),
      col("page_id", "INT"), col("student_paper_id", "INT")}},
    {"bantch_info", {col("school_id", "NUMERIC"), col("user_name", "VARCHAR"), col("user_id", "NUMERIC")}},
    {"exam",
     {col("exam_id", "REAL"), col("exam_name", "VARCHAR"), col("exam_course_id", "REAL"), col("course_name", "VARCHAR"),
      col("full_score", "REAL"), col("full_score_objective", "REAL")}},
    {"result",
     {col("result_id", "INTEGER", 0, "", 1), col("page_id", "INTEGER"), col("type", "INT", 1), col("answer", "VARCHAR"),
      col("score", "REAL"), col("question_code", "VARCHAR"), col("score_paper", "REAL"), col("question_state", "INT"),
      col("isright", "BOOLEAN"), col("student_paper_id", "INTEGER")}},
    {"page",
     {col("page_id", "INTEGER", 0, "", 1), col("identified", "BOOLEAN", 1), col("phy_number", "VARCHAR"),
      col("student_paper_id", "INTEGER"), col("page_index", "INT"), col("img_path", "VARCHAR"),
      col("img_oldpath", "VARCHAR")}},
    {"student_paper",
     {col("student_paper_id", "INTEGER", 0, "", 1), col("ret_upload", "INT", 1, "0"), col("img_upload", "INT", 1, "0"),
      col("paper_code", "VARCHAR"), col("student_code", "VARCHAR"), col("paper_state", "INT"),
      col("student_id", "VARCHAR"), col("file_name", "VARCHAR"), col("score_total", "REAL"), col("absent", "INT"),
      col("paper_type", "VARCHAR"), col("folder_id", "INTEGER"), col("upload_info", "VARCHAR"),
      col("picFlag", "VARCHAR"), col("quekao_flag", "INT"), col("scan_time", "VARCHAR")}},
    {"student",
     {col("student_id", "VARCHAR"), col("student_code", "VARCHAR"), col("class_name", "VARCHAR"),
      col("school_id", "REAL"), col("grade_name", "VARCHAR"), col("student_name", "VARCHAR"),
      col("class_id", "NUMERIC"), col("score_total", "REAL"), col("class_name_f", "VARCHAR"),
      col("grade_name_f", "VARCHAR"), col("student_name_f", "VARCHAR")}},
    {"upload_error",
     {col("student_paper_id", "INTEGER"), col("ret_upload", "INT"), col("student_code", "VARCHAR"),
      col("student_id", "VARCHAR"), col("student_name", "VARCHAR"), col("class_name", "VARCHAR"),
      col("imgs", "VARCHAR"), col("pages_count", "INT")}},
    {"question_std",
     {col("question_code", "VARCHAR"), col("question_index", "INT"), col("question_type", "INT"),
      col("multi_answer", "BOOLEAN"), col("answer_all", "VARCHAR"), col("answer_std", "VARCHAR"),
      col("score_full", "REAL"), col("score_half", "REAL"), col("option_count", "INT"), col("mark_unit", "INT"),
      col("question_name", "VARCHAR")}},
    {"sqlite_sequence", {col("name", ""), col("seq", "")}},
};

// Reads a database file with a connection of its own.
class RawDb {
public:
    explicit RawDb(const std::string& path)
    {
        // A constructor cannot use ASSERT, which returns from the function, so a failed open is
        // recorded and the test goes on. Read-only mode makes a missing file an error instead of
        // creating an empty database.
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    ~RawDb() { sqlite3_close(db); }
    // Returns each value as text, with NULL turned into "", so a column without a default compares
    // equal to the empty dflt in the tables above.
    std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        // A failed prepare leaves st null: the loop is skipped, finalizing null does nothing, and
        // the caller gets no rows.
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // The pointer is valid only until the next step or finalize, so the text is copied
                // into the row at once.
                const unsigned char* t = sqlite3_column_text(st, i);
                row.push_back(t ? reinterpret_cast<const char*>(t) : "");
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string value(const std::string& sql)
    {
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? "<none>" : r[0][0];
    }
    Schema schema()
    {
        Schema s;
        // table_info yields cid, name, type, notnull, default and pk, so fields 1 to 5 fill a
        // Column and the position in field 0 is dropped.
        for (auto& t : rows("select name from sqlite_master where type = 'table'"))
            for (auto& c : rows("pragma table_info('" + t[0] + "')"))
                s[t[0]].push_back(Column{c[1], c[2], std::stoi(c[3]), c[4], std::stoi(c[5])});
        return s;
    }
    sqlite3* db = nullptr;
};

class StoreSchemaTest : public StoreFixture {};

TEST_F(StoreSchemaTest, BothDatabasesAreCreatedWithTheExactSchema)
{
    ASSERT_NE(manager->getOrOpenDataBaseHolder(12), nullptr);
    struct Case {
        std::string path;
        const Schema* schema;
        std::vector<std::vector<std::string>> indexes;  // name, table, column
        std::vector<std::vector<std::string>> sequence;
        std::vector<std::vector<std::string>> foreignKeys;  // table, from, to table, to column
        std::vector<std::string> master;                    // type:name of sqlite_master in order
    };
    // A sequence row appears with the first insert into an AUTOINCREMENT table, so exception has
    // none here while the listed tables stand at 0 and hand out id 1 next. sqlite_sequence comes
    // second in both master lists because the first AUTOINCREMENT table brings it in.
    std::vector<Case> cases = {
        {root + "/file.db3",
         &kFileSchema,
         {},
         {{"file", "0"}, {"folder", "0"}},
         {},
         {"table:folder", "table:sqlite_sequence", "table:file"}},
        {root + "/12/result.db3",
         &kResultSchema,
         {{"idx_page_student_paper_id", "page", "student_paper_id"},
          {"idx_result_page_id", "result", "page_id"},
          {"idx_result_student_paper_id", "result", "student_paper_id"}},
         {{"result", "0"}, {"page", "0"}, {"student_paper", "0"}},
         {{"page", "student_paper_id", "student_paper", "student_paper_id"}, {"result", "page_id", "page", "page_id"}},
         {"table:exception", "table:sqlite_sequence", "table:bantch_info", "table:exam", "table:result", "table:page",
          "table:student_paper", "table:student", "table:upload_error", "table:question_std",
          "index:idx_page_student_paper_id", "index:idx_result_page_id", "index:idx_result_student_paper_id"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RawDb raw(c.path);
        EXPECT_EQ(raw.schema(), *c.schema);
        std::vector<std::string> master;
        for (auto& r : raw.rows("select type || ':' || name from sqlite_master order by rowid"))
            master.push_back(r[0]);
        EXPECT_EQ(master, c.master);
        std::vector<std::vector<std::string>> indexes;
        // Row 0, field 2 of index_info is the name of the index's first column. An index SQLite
        // adds for a UNIQUE constraint would be listed too and fail the comparison.
        for (auto& i : raw.rows("select name, tbl_name from sqlite_master where type = 'index' "
                                "order by name"))
            indexes.push_back({i[0], i[1], raw.rows("pragma index_info('" + i[0] + "')")[0][2]});
        EXPECT_EQ(indexes, c.indexes);
        EXPECT_EQ(raw.rows("select name, seq from sqlite_sequence"), c.sequence);
        std::vector<std::vector<std::string>> fks;
        // foreign_key_list gives the target table in field 2, the local column in 3 and the target
        // column in 4, so they are reordered to match the Case.
        for (auto& t : raw.rows("select name from sqlite_master where type = 'table' order by name"))
            for (auto& fk : raw.rows("pragma foreign_key_list('" + t[0] + "')"))
                fks.push_back({t[0], fk[3], fk[2], fk[4]});
        EXPECT_EQ(fks, c.foreignKeys);
        // Autoincrement keys are declared as such (ids are never reused).
        for (auto& t : raw.rows("select sql from sqlite_master where type = 'table' and "
                                "name <> 'sqlite_sequence' and sql like '%PRIMARY KEY%'"))
            EXPECT_NE(t[0].find("AUTOINCREMENT"), std::string::npos) << t[0];
        // Page size, encoding and WAL mode are stored in the database file, so this separate
        // connection sees the file's own settings and not those of the manager's connection.
        EXPECT_EQ(raw.value("pragma page_size"), "1024");
        EXPECT_EQ(raw.value("pragma encoding"), "UTF-8");
        EXPECT_EQ(raw.value("pragma journal_mode"), "wal");
        EXPECT_EQ(raw.value("pragma integrity_check"), "ok");
        // sqlite_sequence is left out because it already holds the rows checked above; every other
        // table has to start empty.
        for (auto& t : raw.rows("select name from sqlite_master where type = 'table' and "
                                "name <> 'sqlite_sequence'"))
            EXPECT_EQ(raw.value("select count(*) from " + t[0]), "0") << t[0];
    }
    // The subject id names its folder whatever its sign.
    ASSERT_NE(manager->getOrOpenDataBaseHolder(0), nullptr);
    ASSERT_NE(manager->getOrOpenDataBaseHolder(-3), nullptr);
    EXPECT_TRUE(platform::fileExists(root + "/0/result.db3"));
    EXPECT_TRUE(platform::fileExists(root + "/-3/result.db3"));
}

// table_info shows neither ASC nor AUTOINCREMENT, so this test searches the CREATE text that
// SQLite keeps. The search depends on the exact spacing and case of the declaration.
TEST_F(StoreSchemaTest, PrimaryKeysAreDeclaredAsTheReadersExpect)
{
    ASSERT_NE(manager->getOrOpenDataBaseHolder(1), nullptr);
    RawDb raw(root + "/1/result.db3");
    std::string paper = raw.value("select sql from sqlite_master where name = 'student_paper'");
    EXPECT_NE(paper.find("student_paper_id INTEGER PRIMARY KEY ASC AUTOINCREMENT"), std::string::npos);
    EXPECT_NE(paper.find("ret_upload INT NOT NULL DEFAULT (0)"), std::string::npos);
    std::string page = raw.value("select sql from sqlite_master where name = 'page'");
    EXPECT_NE(page.find("page_id INTEGER PRIMARY KEY ASC AUTOINCREMENT"), std::string::npos);
}

}  // namespace
