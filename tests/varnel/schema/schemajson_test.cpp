// The template's JSON text: exact forms, round trips, and what the reader
// accepts from texts written elsewhere.
#include "schemafixtures.h"
#include "schemajson.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The empty template as the package writer writes it after a model reset.
SCHEMA resetTemplate()
{
    SCHEMA s;
    // A new SCHEMA starts with a score of 0.0f (see NewBodyAndObjectIds), so the -1.0f that a
    // reset leaves has to be set by hand here.
    s.totalScore = -1.0f;
    s.course_code = "2";
    return s;
}

// Gives the whole JSON document for a body as one string. The header defaults to the current
// version; the round trip test passes the header it has just read instead, so that header is part
// of what it compares.
std::string written(const SCHEMA& body, const SCHEMA_VERSION& header = currentSchemaVersion())
{
    std::string text;
    writeSchemaJson(text, body, header);
    return text;
}

TEST(SchemaJson, EmptyTemplateText)
{
    // The text is compared whole, which pins the key order, the absence of spaces and the number
    // forms: state is an integer and prints as 0, while totalScore is a float and prints as -1.0
    // even for a whole number. An empty page list is still written, as [].
    EXPECT_EQ(written(resetTemplate()),
              "{\"schemaVersion\":{\"majorNum\":0,\"minorNum\":11,\"company\":\"Sorvani\"},"
              "\"schema\":{\"course_code\":\"2\",\"lastKeGuanTiDirection\":2,\"nNextObjID\":10000000,"
              "\"state\":0,\"totalScore\":-1.0,\"pages\":[]}}");
}

// One element in each saved list pins every key order and value form.
TEST(SchemaJson, PageKeyOrderAndValueForms)
{
    SCHEMA s;
    SCHEMA_PAGE p;
    p.nID = 7;
    p.angle = 0.5;
    p.index = 1;
    p.width = 20;
    p.height = 30;
    // The seven values differ from one another, so two fields written under each other's keys
    // would show up in the expected text. The other elements keep a zero rectangle, covered by
    // rect0 below.
    SCHEMA_RECT r;
    r.nID = 1;
    r.editMode = 2;
    r.RectType = -3;
    // 0.1f has no exact binary form. It is written with the digits of a double, so the expected
    // text holds 0.10000000149011612; a shorter 0.1 there would mean the writer rounds
    // differently.
    r.centerx = 0.1f;
    r.centery = 4;
    r.width = 5.5f;
    r.height = 6;
    p.locatePoints = {r};
    SCHEMA_CODE code;
    code.bDirection = 1;
    p.codes = {code};
    SCHEMA_CROSS cross;
    cross.sign = -1;
    cross.angle = 2.25;
    p.locateCrosses = {cross};
    SCHEMA_MATRIX m;
    m.nRows = 2;
    m.nCols = 3;
    m.optionWidth = 1.5f;
    m.optionHeight = 2;
    m.direction = 1;
    p.tiantukaohao = {m};
    SCHEMA_MATRIX_KEGUANTI k;
    // setIds fills the array and its count together. For this list the text has no count key:
    // [8,9] carries the length by itself. Clips differ, as they write question_count next to their
    // ids.
    setIds(k.question_ids, k.idCount, {8, 9}, "k");
    k.question_type = 4;
    p.keguantiMatrix = {k};
    SCHEMA_MATRIX_XUANZUOTI x;
    setIds(x.question_ids, x.idCount, {5}, "x");
    x.curId = 1;
    x.lianxuKuang = true;
    x.lianxukuangID = 2;
    x.xuantishu = 3;
    x.err_handler_type = 4;
    p.matrixsXuanZuoTi = {x};
    SCHEMA_CLIP c;
    c.tihao = 21;
    setFixedText(c.area_name, "a\"b\\c\n", "t");
    c.markUnit = 1;
    c.issplit = true;
    c.markUnitPart = 2;
    c.question_type = 6;
    setIds(c.question_ids, c.question_count, {21, 22}, "c");
    c.unitId = 9;
    setFixedText(c.area_name_by_questionNo, "\xc4\xe3", "t");  // bytes passed as they are
    p.clips = {c};
    p.matrixsColumn5 = {m};  // not saved
    // The assignment copies p, so every list of the page has to be filled before this line.
    s.pages = {p};

    // The rectangle keys come after an element's own keys, with height before width. This is their
    // text for an element whose rectangle was left at its starting zeros.
    const std::string rect0 = "\"nID\":0,\"editMode\":0,\"RectType\":0,\"centerx\":0.0,\"centery\":0.0,"
                              "\"height\":0.0,\"width\":0.0";
    // Matrix elements put their five grid keys between their own keys and the rectangle, so this
    // tail ends with rect0. The tiantukaohao element has no keys ahead of the grid and sets
    // non-zero values, so its grid part is spelled out below.
    const std::string matrix = "\"nRows\":0,\"nCols\":0,\"optionWidth\":0.0,\"optionHeight\":0.0,"
                               "\"direction\":0," +
        rect0;
    // Lists that hold nothing, such as clips2 and xuanzuoti, are still written as []. The page's
    // own numbers follow after its lists. matrixsColumn5 was filled above but has no key here, so
    // a writer that started saving it would fail this comparison.
    const std::string expected =
        "{\"schemaVersion\":{\"majorNum\":0,\"minorNum\":11,\"company\":\"Sorvani\"},"
        "\"schema\":{\"course_code\":\"\",\"lastKeGuanTiDirection\":2,\"nNextObjID\":10000000,"
        "\"state\":0,\"totalScore\":0.0,\"pages\":[{"
        "\"clips\":[{\"tihao\":21,\"area_name\":\"a\\\"b\\\\c\\n\",\"markUnit\":1,\"issplit\":true,"
        "\"markUnitPart\":2,\"question_type\":6,\"question_count\":2,\"lianxuKuang\":false,"
        "\"unitId\":9,\"area_name_by_questionNo\":\"\xc4\xe3\",\"question_ids\":[21,22]," +
        rect0 +
        "}],"
        "\"clips2\":[],"
        "\"codes\":[{\"bDirection\":1," +
        rect0 +
        "}],"
        "\"keguantiMatrix\":[{\"question_ids\":[8,9],\"question_type\":4," +
        matrix +
        "}],"
        "\"locateAreas\":[],\"minganAreas\":[],"
        "\"locateCrosses\":[{\"sign\":-1,\"angle\":2.25," +
        rect0 +
        "}],"
        "\"locatePoints\":[{\"nID\":1,\"editMode\":2,\"RectType\":-3,\"centerx\":0.10000000149011612,"
        "\"centery\":4.0,\"height\":6.0,\"width\":5.5}],"
        "\"subjectPoints\":[],\"quekaobiaoji\":[],"
        "\"tiantukaohao\":[{\"nRows\":2,\"nCols\":3,\"optionWidth\":1.5,\"optionHeight\":2.0,"
        "\"direction\":1," +
        rect0 +
        "}],"
        "\"xuanzuoti\":[],"
        "\"matrixsXuanZuoTi\":[{\"question_ids\":[5],\"curId\":1,\"lianxuKuang\":true,"
        "\"lianxukuangID\":2,\"xuantishu\":3,\"err_handler_type\":4," +
        matrix +
        "}],"
        "\"angle\":0.5,\"height\":30,\"index\":1,\"nID\":7,\"width\":20}]}}";
    EXPECT_EQ(written(s), expected);
}

TEST(SchemaJson, EmptyTemplateReadsBack)
{
    SCHEMA body;
    // Set to the value that the text is then made to contradict: the text says 7, the body says 2,
    // and 2 must survive the read.
    body.lastKeGuanTiDirection = 2;
    SCHEMA_VERSION header;
    std::string text = written(resetTemplate());
    // 25 is the length of the searched text including its quotes, colon and digit, and has to
    // change with it. If the writer stopped producing that text, find would return npos and
    // replace would throw std::out_of_range.
    text.replace(text.find("\"lastKeGuanTiDirection\":2"), 25, "\"lastKeGuanTiDirection\":7");
    ASSERT_TRUE(parseSchemaJson(text, body, header));
    EXPECT_EQ(body.nNextObjID, 10000000);
    EXPECT_EQ(body.state, 0);
    EXPECT_EQ(body.totalScore, -1.0f);
    EXPECT_TRUE(body.pages.empty());
    EXPECT_EQ(body.course_code, "2");
    EXPECT_EQ(body.lastKeGuanTiDirection, 2);  // never read from the text
    EXPECT_EQ(header, currentSchemaVersion());
    // The != of SCHEMA_VERSION passes over company (see HeaderTextBoundsAndComparison), so the
    // name gets a check of its own.
    EXPECT_STREQ(header.company, "Sorvani");
}

// Writes, reads and writes again, then compares the two texts. A field that the writer saves but
// the reader drops or alters makes the second text differ, without a check for each field.
TEST(SchemaJson, FullTemplateRoundTripIsByteForByte)
{
    SCHEMA original = fullTemplate();
    // The parsed body keeps its starting 2, so any other value here would make the two writings
    // differ.
    original.lastKeGuanTiDirection = 2;  // not read back (see EmptyTemplateReadsBack)
    const std::string first = written(original);
    SCHEMA body;
    SCHEMA_VERSION header;
    ASSERT_TRUE(parseSchemaJson(first, body, header));
    // The comparison sits inside EXPECT_TRUE so that a failure prints the short message instead of
    // two long texts.
    EXPECT_TRUE(written(body, header) == first) << "second writing differs";

    // What the text carries comes back...
    ASSERT_EQ(body.pages.size(), 2u);
    // The size check above must stop the test on failure, because indexing page 1 of a shorter
    // list is undefined.
    const SCHEMA_PAGE& p = body.pages[1];
    const SCHEMA_PAGE& o = original.pages[1];
    EXPECT_EQ(body.nNextObjID, original.nNextObjID);
    EXPECT_EQ(p.angle, -0.75);
    EXPECT_EQ(p.nID, o.nID);
    ASSERT_EQ(p.clips.size(), 1u);
    EXPECT_STREQ(p.clips[0].area_name, o.clips[0].area_name);
    EXPECT_EQ(idsInUse(p.clips[0].question_ids, p.clips[0].question_count),
              std::vector<int>({21, 22, 23}));  // subjective ids are kept
    EXPECT_EQ(idsInUse(p.keguantiMatrix[0].question_ids, p.keguantiMatrix[0].idCount),
              std::vector<int>({1, 2, 3, 4, 5}));
    // Exact equality with 0.1 holds because the cross angle is a double throughout. A detour
    // through float would bring back 0.10000000149011612.
    EXPECT_EQ(p.locateCrosses[0].angle, 0.1);
    EXPECT_EQ(p.locateCrosses[0].sign, -1);
    EXPECT_EQ(p.minganAreas.size(), 1u);
    EXPECT_EQ(p.matrixsXuanZuoTi.size(), 2u);
    EXPECT_TRUE(p.xuanzuoti[0].lianxuKuang);
    EXPECT_EQ(p.codes[0].centerx, o.codes[0].centerx);

    // ...and what it does not carry is lost.
    EXPECT_TRUE(body.questions.empty());
    EXPECT_TRUE(body.note.empty());
    EXPECT_TRUE(p.matrixsColumn5.empty() && p.matrixsColumn11.empty() && p.matrixsColumn16.empty() &&
                p.matrixsColumn17.empty());
    // Neither options nor groupCount has a key in the saved text, so they come back empty and 0
    // whatever the original held.
    EXPECT_STREQ(p.tiantukaohao[0].options, "");
    EXPECT_EQ(p.keguantiMatrix[0].groupCount, 0);
}

TEST(SchemaJson, ReaderRejectsWhatIsNotOneObject)
{
    // An array and a bare string are valid JSON but not an object. The others break the syntax:
    // plain words, no text, a comma before the closing brace, a comment, and a second object after
    // the first.
    const char* cases[] = {"[]", "not json", "", "{\"schema\":{},}", "/*c*/{}", "{} {}", "\"text\""};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        SCHEMA body;
        // Marker values that differ from those of a new body and header. A rejected text must
        // leave both outputs untouched, so 42 and minor number 2 have to be there afterwards.
        body.state = 42;
        SCHEMA_VERSION header(1, 2, "x");
        EXPECT_FALSE(parseSchemaJson(text, body, header));
        EXPECT_EQ(body.state, 42);
        EXPECT_EQ(header.minorNum, 2);
    }
    SCHEMA body;
    SCHEMA_VERSION header;
    // White space around the object is accepted, and so is an object without schemaVersion or
    // schema: both members are optional.
    EXPECT_TRUE(parseSchemaJson(" \t\r\n{}\n ", body, header));
}

// Texts from elsewhere: optional keys, numbers of either form, wrong types.
TEST(SchemaJson, ReaderToleratesOtherWriters)
{
    // One row per text. The check is a plain function pointer, which a lambda converts to as long
    // as it captures nothing, so a check sees the parsed body and no other local state.
    struct Case {
        const char* name;
        const char* schema;  // the "schema" member
        void (*check)(const SCHEMA&);
    };
    const Case cases[] = {
        {"integer score", "{\"totalScore\":85}", [](const SCHEMA& s) { EXPECT_EQ(s.totalScore, 85.0f); }},
        {"real score", "{\"totalScore\":85.5}", [](const SCHEMA& s) { EXPECT_EQ(s.totalScore, 85.5f); }},
        {"page without minganAreas",
         "{\"pages\":[{\"locatePoints\":[{\"nID\":4,\"centerx\":3}],\"codes\":[{\"bDirection\":1}]}]}",
         [](const SCHEMA& s) {
             // ASSERT leaves just this lambda, which has to return void for it. That is enough to
             // keep the indexing below from running on an empty list.
             ASSERT_EQ(s.pages.size(), 1u);
             EXPECT_TRUE(s.pages[0].minganAreas.empty());
             ASSERT_EQ(s.pages[0].locatePoints.size(), 1u);
             EXPECT_EQ(s.pages[0].locatePoints[0].nID, 4);
             // The text has the integer 3 for a float field; it reads as 3.0f, just as 85 does for
             // totalScore.
             EXPECT_EQ(s.pages[0].locatePoints[0].centerx, 3.0f);
             EXPECT_EQ(s.pages[0].codes[0].bDirection, 1);
         }},
        {"cross without sign and angle", "{\"pages\":[{\"locateCrosses\":[{\"nID\":5}]}]}",
         [](const SCHEMA& s) {
             EXPECT_EQ(s.pages[0].locateCrosses[0].sign, 0);
             EXPECT_EQ(s.pages[0].locateCrosses[0].angle, 0.0);
         }},
        {"subjective area written with empty ids",
         "{\"pages\":[{\"clips\":[{\"question_ids\":[],\"question_count\":3,\"tihao\":21}]}]}",
         [](const SCHEMA& s) {
             // The count comes from its own key and not from the length of question_ids: with an
             // empty list and a count of 3, the count stays 3.
             EXPECT_EQ(s.pages[0].clips[0].question_count, 3);
             EXPECT_EQ(s.pages[0].clips[0].tihao, 21);
         }},
        {"wrong types read as empty",
         "{\"course_code\":5,\"state\":1.5,\"nNextObjID\":\"9\",\"pages\":[{\"clips\":\"x\","
         "\"keguantiMatrix\":[{\"question_ids\":{}}],\"width\":true}]}",
         [](const SCHEMA& s) {
             // A value of the wrong type does not fail the read; the field becomes empty or zero.
             // nNextObjID given as the string "9" ends as 0, neither 9 nor the 10000000 of a new
             // body, and 1.5 is not cut to 1 for state. The matrix whose question_ids is an object
             // still exists, with no ids.
             EXPECT_EQ(s.course_code, "");
             EXPECT_EQ(s.state, 0);
             EXPECT_EQ(s.nNextObjID, 0);
             EXPECT_TRUE(s.pages[0].clips.empty());
             EXPECT_EQ(s.pages[0].keguantiMatrix[0].idCount, 0);
             EXPECT_EQ(s.pages[0].width, 0);
         }},
        {"8-bit text bytes kept as they are",
         "{\"course_code\":\"\xc4\xe3\",\"pages\":[{\"clips\":[{\"area_name\":\"\xd6\xd0\\u0041\"}]}]}",
         [](const SCHEMA& s) {
             EXPECT_EQ(s.course_code, "\xc4\xe3");
             EXPECT_STREQ(s.pages[0].clips[0].area_name,
                          "\xd6\xd0"
                          "A");
         }},
        {"first of two equal keys", "{\"state\":1,\"state\":2}", [](const SCHEMA& s) { EXPECT_EQ(s.state, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCHEMA body;
        SCHEMA_VERSION header;
        // Wraps the row as the schema member of a document without schemaVersion. The body is new
        // for each row, so no value carries over from the row before.
        ASSERT_TRUE(parseSchemaJson(std::string("{\"schema\":") + c.schema + "}", body, header));
        c.check(body);
    }
}

TEST(SchemaJson, OversizedValuesAreRefusedNotOverrun)
{
    // Builds [1,2,...,51], one id more than fits. Because ids start at 1, slot i holds i + 1,
    // which lets the check on the last slot tell which ids were kept.
    const std::string ids51 = [] {
        std::string s = "[";
        for (int i = 1; i <= 51; ++i)
            s += std::to_string(i) + (i < 51 ? "," : "]");
        return s;
    }();
    // Each text is one character too long for its field: 256 for company, where 255 still fit, and
    // 128 for area_name. The count of 51 matches the id list and is just as much over the limit.
    const std::string text = "{\"schemaVersion\":{\"minorNum\":11,\"company\":\"" + std::string(256, 'c') +
        "\"},\"schema\":{\"pages\":[{\"keguantiMatrix\":[{\"question_ids\":" + ids51 +
        "}],\"clips\":[{\"area_name\":\"" + std::string(128, 'n') + "\",\"question_ids\":" + ids51 +
        ",\"question_count\":51}]}]}}";
    SCHEMA body;
    SCHEMA_VERSION header;
    ASSERT_TRUE(parseSchemaJson(text, body, header));
    // A text that does not fit is dropped whole, leaving "", rather than cut.
    EXPECT_STREQ(header.company, "");
    const auto& k = body.pages[0].keguantiMatrix[0];
    // Id lists are cut instead: the first 50 ids stay and 51 is left out. The clip's
    // question_count, read from its own key, is lowered from 51 to the same limit.
    EXPECT_EQ(k.idCount, kMaxIds);
    EXPECT_EQ(k.question_ids[kMaxIds - 1], 50);
    const auto& c = body.pages[0].clips[0];
    EXPECT_STREQ(c.area_name, "");
    EXPECT_EQ(c.question_count, kMaxIds);

    // A count that came from elsewhere never reads past the array.
    SCHEMA_CLIP clip;
    // Set directly, so the reader's limit is not involved. idsInUse has to bound the count itself:
    // 99 gives kMaxIds entries and -4 gives none.
    clip.question_count = 99;
    EXPECT_EQ(idsInUse(clip.question_ids, clip.question_count).size(), size_t(kMaxIds));
    clip.question_count = -4;
    EXPECT_TRUE(idsInUse(clip.question_ids, clip.question_count).empty());
}

TEST(SchemaRecords, HeaderTextBoundsAndComparison)
{
    // 255 characters still fit together with the terminating zero; one more and the constructor
    // stores an empty text.
    EXPECT_STREQ(SCHEMA_VERSION(0, 11, std::string(255, 'x')).company, std::string(255, 'x').c_str());
    EXPECT_STREQ(SCHEMA_VERSION(0, 11, std::string(256, 'x')).company, "");
    // Two headers count as equal when both numbers match, whatever the company says. A change in
    // the minor or the major number alone is enough to make them differ.
    EXPECT_FALSE(SCHEMA_VERSION(0, 11, "Sorvani") != SCHEMA_VERSION(0, 11, "other"));
    EXPECT_TRUE(SCHEMA_VERSION(0, 11, "Sorvani") != SCHEMA_VERSION(0, 12, "Sorvani"));
    EXPECT_TRUE(SCHEMA_VERSION(1, 11, "Sorvani") != SCHEMA_VERSION(0, 11, "Sorvani"));
    EXPECT_TRUE(SCHEMA_VERSION() != currentSchemaVersion());
}

TEST(SchemaRecords, NewBodyAndObjectIds)
{
    SCHEMA s;
    EXPECT_EQ(s.nNextObjID, 10000000);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.totalScore, 0.0f);
    EXPECT_EQ(s.lastKeGuanTiDirection, 2);
    // takeObjectId hands out the current number and then moves on: three calls give 10000000,
    // 10000001 and 10000002, and nNextObjID ends at 10000003, the next one to be given.
    EXPECT_EQ(s.takeObjectId(), 10000000);
    EXPECT_EQ(s.takeObjectId(), 10000001);
    EXPECT_EQ(s.takeObjectId(), 10000002);
    EXPECT_EQ(s.nNextObjID, 10000003);
}

}  // namespace
