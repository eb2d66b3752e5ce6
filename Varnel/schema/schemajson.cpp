/*
 * Turns a template body and its version header into one JSON text and back. Writing streams
 * straight through a rapidjson writer, while reading parses the whole text into a document first
 * and then copies the values out by name. The writeElement and readElement overloads pick the
 * fields by element type, so that one list template in each direction serves every kind of area.
 * The key names are the only link between the two halves and must be changed in both. Reading is
 * lenient: only text that is no JSON object fails, while missing or mistyped values fall back to
 * defaults.
 */
#include "schemajson.h"

#include "schemalog.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

namespace {

// ---- writing ---------------------------------------------------------------

// Bytes go out as they are (no encoding check): the texts are the records'
// own 8-bit bytes.
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Each method but key() writes a name together with its value, as the writer expects inside an
// object. key() stands alone and must be followed at once by an array or object.
struct Out {
    JsonWriter& w;

    void key(const char* name) { w.Key(name); }
    void integer(const char* name, int value)
    {
        w.Key(name);
        w.Int(value);
    }
    void number(const char* name, double value)
    {
        w.Key(name);
        // The key is already out at this point, so a value has to follow. By default rapidjson's
        // writer refuses NaN and infinity, which would leave the key without one.
        if (!std::isfinite(value)) {
            // JSON has no form for these; a 0 keeps the text readable.
            schemaLog(std::string("non-finite number written as 0: ") + name);
            value = 0.0;
        }
        // Float fields arrive widened to double and survive the round trip: 0.1f goes out as
        // 0.10000000149011612 and becomes the same float when it is cast back.
        w.Double(value);
    }
    void boolean(const char* name, bool value)
    {
        w.Key(name);
        w.Bool(value);
    }
    void text(const char* name, const char* value)
    {
        w.Key(name);
        w.String(value);
    }
    void text(const char* name, const std::string& value)
    {
        w.Key(name);
        // The length is passed along, so a zero byte inside the text does not end it; readText
        // takes the length back in the same way.
        w.String(value.data(), rapidjson::SizeType(value.size()));
    }
    void ids(const char* name, const std::vector<int>& values)
    {
        w.Key(name);
        w.StartArray();
        for (int v : values)
            w.Int(v);
        w.EndArray();
    }
};

void writeRectKeys(Out& o, const SCHEMA_RECT& r)
{
    o.integer("nID", r.nID);
    o.integer("editMode", r.editMode);
    o.integer("RectType", r.RectType);
    o.number("centerx", r.centerx);
    o.number("centery", r.centery);
    o.number("height", r.height);
    o.number("width", r.width);
}

// The matrix fields and those of its base go into the same flat JSON object, without nesting. A
// new field therefore needs a name that no level of the element already uses.
void writeMatrixKeys(Out& o, const SCHEMA_MATRIX& m)
{
    o.integer("nRows", m.nRows);
    o.integer("nCols", m.nCols);
    o.number("optionWidth", m.optionWidth);
    o.number("optionHeight", m.optionHeight);
    o.integer("direction", m.direction);
    writeRectKeys(o, m);
}

// The fallback for a list whose type has no closer overload. A type derived from SCHEMA_RECT still
// compiles without its own overload, but only the fields of its nearest base are then written; a
// new area type needs a pair here and among the readElement overloads.
void writeElement(Out& o, const SCHEMA_RECT& r)
{
    writeRectKeys(o, r);
}

void writeElement(Out& o, const SCHEMA_CODE& c)
{
    o.integer("bDirection", c.bDirection);
    writeRectKeys(o, c);
}

void writeElement(Out& o, const SCHEMA_CROSS& c)
{
    o.integer("sign", c.sign);
    o.number("angle", c.angle);
    writeRectKeys(o, c);
}

void writeElement(Out& o, const SCHEMA_MATRIX& m)
{
    writeMatrixKeys(o, m);
}

void writeElement(Out& o, const SCHEMA_MATRIX_KEGUANTI& m)
{
    // Only the ids in use are written, not the whole fixed array. idCount gets no key of its own:
    // the length of the JSON array carries it.
    o.ids("question_ids", idsInUse(m.question_ids, m.idCount));
    o.integer("question_type", m.question_type);
    writeMatrixKeys(o, m);
}

void writeElement(Out& o, const SCHEMA_MATRIX_XUANZUOTI& m)
{
    o.ids("question_ids", idsInUse(m.question_ids, m.idCount));
    o.integer("curId", m.curId);
    o.boolean("lianxuKuang", m.lianxuKuang);
    o.integer("lianxukuangID", m.lianxukuangID);
    o.integer("xuantishu", m.xuantishu);
    o.integer("err_handler_type", m.err_handler_type);
    writeMatrixKeys(o, m);
}

void writeElement(Out& o, const SCHEMA_CLIP& c)
{
    // Taken once, so that question_count and the id array below agree in every text written here.
    const std::vector<int> ids = idsInUse(c.question_ids, c.question_count);
    o.integer("tihao", c.tihao);
    o.text("area_name", c.area_name);
    o.integer("markUnit", c.markUnit);
    o.boolean("issplit", c.issplit);
    o.integer("markUnitPart", c.markUnitPart);
    o.integer("question_type", c.question_type);
    o.integer("question_count", int(ids.size()));
    o.boolean("lianxuKuang", c.lianxuKuang);
    o.integer("unitId", c.unitId);
    o.text("area_name_by_questionNo", c.area_name_by_questionNo);
    // The ids themselves are written, so that a template read back still
    // knows which questions each subjective area holds.
    o.ids("question_ids", ids);
    writeRectKeys(o, c);
}

template <class T>
void writeList(Out& o, const char* name, const std::vector<T>& list)
{
    o.key(name);
    o.w.StartArray();
    for (const T& element : list) {
        o.w.StartObject();
        writeElement(o, element);
        o.w.EndObject();
    }
    o.w.EndArray();
}

void writePage(Out& o, const SCHEMA_PAGE& p)
{
    // The lists matrixsColumn5, matrixsColumn11, matrixsColumn16 and matrixsColumn17 have no key
    // in the text; readPage leaves them out as well.
    o.w.StartObject();
    writeList(o, "clips", p.clips);
    writeList(o, "clips2", p.clips2);
    writeList(o, "codes", p.codes);
    writeList(o, "keguantiMatrix", p.keguantiMatrix);
    writeList(o, "locateAreas", p.locateAreas);
    writeList(o, "minganAreas", p.minganAreas);
    writeList(o, "locateCrosses", p.locateCrosses);
    writeList(o, "locatePoints", p.locatePoints);
    writeList(o, "subjectPoints", p.subjectPoints);
    writeList(o, "quekaobiaoji", p.quekaobiaoji);
    writeList(o, "tiantukaohao", p.tiantukaohao);
    writeList(o, "xuanzuoti", p.xuanzuoti);
    writeList(o, "matrixsXuanZuoTi", p.matrixsXuanZuoTi);
    o.number("angle", p.angle);
    o.integer("height", p.height);
    o.integer("index", p.index);
    o.integer("nID", p.nID);
    o.integer("width", p.width);
    o.w.EndObject();
}

// ---- reading ---------------------------------------------------------------

using Value = rapidjson::Value;

const Value* member(const Value& object, const char* name)
{
    // FindMember may only be called on an object. This test lets a stray number or string in a
    // list or in the pages array be read as an element without any fields.
    if (!object.IsObject())
        return nullptr;
    auto it = object.FindMember(name);  // the first member of that name
    return it == object.MemberEnd() ? nullptr : &it->value;
}

bool has(const Value& object, const char* name)
{
    // True for a member that is present but null as well, so a null is not the same as an absent
    // key for callers that ask first.
    return member(object, name) != nullptr;
}

// An integer field takes a JSON integer that fits; anything else reads as 0.
int readInt(const Value& object, const char* name)
{
    // A number written with a decimal point is no integer to rapidjson: 3 reads as 3, but 3.0
    // reads as 0.
    const Value* v = member(object, name);
    return v && v->IsInt() ? v->GetInt() : 0;
}

double readNumber(const Value& object, const char* name)
{
    const Value* v = member(object, name);
    // Integers count as numbers too, so 12 reads as 12.0.
    return v && v->IsNumber() ? v->GetDouble() : 0.0;
}

bool readBool(const Value& object, const char* name)
{
    const Value* v = member(object, name);
    return v && v->IsBool() ? v->GetBool() : false;
}

std::string readText(const Value& object, const char* name)
{
    const Value* v = member(object, name);
    return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

const Value& emptyArray()
{
    // Static because readArray returns a reference; a local value would be gone before the caller
    // could loop over it.
    static const Value empty(rapidjson::kArrayType);
    return empty;
}

const Value& readArray(const Value& object, const char* name)
{
    const Value* v = member(object, name);
    return v && v->IsArray() ? *v : emptyArray();
}

std::vector<int> readIds(const Value& object)
{
    std::vector<int> ids;
    // An entry that is no integer becomes 0 instead of being dropped, so the ids after it keep
    // their positions: [4, "x", 6] reads as 4, 0, 6.
    for (const Value& v : readArray(object, "question_ids").GetArray())
        ids.push_back(v.IsInt() ? v.GetInt() : 0);
    return ids;
}

void readText(char* field, size_t size, const Value& object, const char* name)
{
    // The result of setFixedText is not passed on, so a text too long for its field does not make
    // the whole parse fail.
    setFixedText(field, size, readText(object, name), name);
}

void readRect(SCHEMA_RECT& r, const Value& o)
{
    r.nID = readInt(o, "nID");
    r.editMode = readInt(o, "editMode");
    r.RectType = readInt(o, "RectType");
    r.centerx = float(readNumber(o, "centerx"));
    r.centery = float(readNumber(o, "centery"));
    r.width = float(readNumber(o, "width"));
    r.height = float(readNumber(o, "height"));
}

void readMatrix(SCHEMA_MATRIX& m, const Value& o)
{
    m.nRows = readInt(o, "nRows");
    m.nCols = readInt(o, "nCols");
    m.optionWidth = float(readNumber(o, "optionWidth"));
    m.optionHeight = float(readNumber(o, "optionHeight"));
    m.direction = readInt(o, "direction");
    readRect(m, o);
}

void readElement(SCHEMA_RECT& r, const Value& o)
{
    readRect(r, o);
}

void readElement(SCHEMA_CODE& c, const Value& o)
{
    c.bDirection = readInt(o, "bDirection");
    readRect(c, o);
}

void readElement(SCHEMA_CROSS& c, const Value& o)
{
    // An absent sign or angle keeps the value the element was constructed with, unlike the other
    // fields, where absent means 0. A sign that is present but no integer still reads as 0.
    if (has(o, "sign"))
        c.sign = readInt(o, "sign");
    if (has(o, "angle"))
        c.angle = readNumber(o, "angle");
    readRect(c, o);
}

void readElement(SCHEMA_MATRIX& m, const Value& o)
{
    readMatrix(m, o);
}

void readElement(SCHEMA_MATRIX_KEGUANTI& m, const Value& o)
{
    setIds(m.question_ids, m.idCount, readIds(o), "keguantiMatrix");
    m.question_type = readInt(o, "question_type");
    readMatrix(m, o);
}

void readElement(SCHEMA_MATRIX_XUANZUOTI& m, const Value& o)
{
    setIds(m.question_ids, m.idCount, readIds(o), "xuanzuoti");
    m.curId = readInt(o, "curId");
    m.lianxuKuang = readBool(o, "lianxuKuang");
    m.lianxukuangID = readInt(o, "lianxukuangID");
    m.xuantishu = readInt(o, "xuantishu");
    m.err_handler_type = readInt(o, "err_handler_type");
    readMatrix(m, o);
}

void readElement(SCHEMA_CLIP& c, const Value& o)
{
    c.tihao = readInt(o, "tihao");
    readText(c.area_name, sizeof c.area_name, o, "area_name");
    c.markUnit = readInt(o, "markUnit");
    c.issplit = readBool(o, "issplit");
    c.markUnitPart = readInt(o, "markUnitPart");
    c.question_type = readInt(o, "question_type");
    c.lianxuKuang = readBool(o, "lianxuKuang");
    c.unitId = readInt(o, "unitId");
    readText(c.area_name_by_questionNo, sizeof c.area_name_by_questionNo, o, "area_name_by_questionNo");
    // Has to run before question_count is read below, since both set c.question_count and the
    // later one wins.
    setIds(c.question_ids, c.question_count, readIds(o), "clips");
    readRect(c, o);
    // The stored count has the last word: texts written with an empty id
    // array still carry how many questions the area holds.
    if (has(o, "question_count")) {
        // With an empty id array and a stored count of 3, the area ends up with a count of 3. A
        // count below 0 or above kMaxIds would not match the fixed id array, so it is only logged
        // and the count from the ids stays.
        const int count = readInt(o, "question_count");
        if (count >= 0 && count <= kMaxIds)
            c.question_count = count;
        else
            schemaLog("question_count refused: " + std::to_string(count));
    }
}

template <class T>
void readList(std::vector<T>& list, const Value& page, const char* name)
{
    const Value& array = readArray(page, name);
    // Replaces the old contents with fresh elements, so nothing from an earlier template shows
    // through where a key is absent. The size is that of the JSON array, even if some entries are
    // no objects, which keeps the row numbers as stored.
    list.assign(array.Size(), T());
    for (rapidjson::SizeType i = 0; i < array.Size(); ++i)
        readElement(list[i], array[i]);
}

void readPage(SCHEMA_PAGE& p, const Value& o)
{
    // Values are looked up by name, so neither the order here nor the order of the keys in the
    // text matters.
    p.angle = readNumber(o, "angle");
    readList(p.clips, o, "clips");
    readList(p.clips2, o, "clips2");
    readList(p.codes, o, "codes");
    p.height = readInt(o, "height");
    p.index = readInt(o, "index");
    readList(p.keguantiMatrix, o, "keguantiMatrix");
    readList(p.locateAreas, o, "locateAreas");
    readList(p.minganAreas, o, "minganAreas");  // optional: absent reads as empty
    readList(p.locateCrosses, o, "locateCrosses");
    readList(p.locatePoints, o, "locatePoints");
    readList(p.subjectPoints, o, "subjectPoints");
    p.nID = readInt(o, "nID");
    readList(p.quekaobiaoji, o, "quekaobiaoji");
    readList(p.tiantukaohao, o, "tiantukaohao");
    p.width = readInt(o, "width");
    readList(p.xuanzuoti, o, "xuanzuoti");
    readList(p.matrixsXuanZuoTi, o, "matrixsXuanZuoTi");
}

}  // namespace

void writeSchemaJson(std::string& text, const SCHEMA& body, const SCHEMA_VERSION& header)
{
    // The writer keeps a reference to the buffer, and Out one to the writer, so they must be
    // declared in this order. Every start call below needs its matching end call, or the text is
    // no complete JSON.
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    Out o{writer};

    writer.StartObject();
    o.key("schemaVersion");
    writer.StartObject();
    o.integer("majorNum", header.majorNum);
    o.integer("minorNum", header.minorNum);
    o.text("company", header.company);
    writer.EndObject();

    o.key("schema");
    writer.StartObject();
    o.text("course_code", body.course_code);
    o.integer("lastKeGuanTiDirection", body.lastKeGuanTiDirection);
    o.integer("nNextObjID", body.nNextObjID);
    o.integer("state", body.state);
    o.number("totalScore", body.totalScore);
    o.key("pages");
    writer.StartArray();
    for (const SCHEMA_PAGE& page : body.pages)
        writePage(o, page);
    writer.EndArray();
    writer.EndObject();
    writer.EndObject();

    // The caller's text is replaced only here, once the document is complete, and by byte count
    // instead of up to a zero byte.
    text.assign(buffer.GetString(), buffer.GetSize());
}

bool parseSchemaJson(const std::string& text, SCHEMA& body, SCHEMA_VERSION& header)
{
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    // Trailing characters after the object count as a parse error. Nothing has been stored yet, so
    // on false the caller's body and header are as they were.
    if (doc.HasParseError() || !doc.IsObject())
        return false;

    // Stands in for a missing or mistyped section, so the reads below need no special case. The
    // text {} is therefore accepted: version numbers 0, no pages, result true.
    static const Value emptyObject(rapidjson::kObjectType);
    const Value* h = member(doc, "schemaVersion");
    const Value& ho = h && h->IsObject() ? *h : emptyObject;
    // The cast keeps the low 16 bits: 65537 would be stored as 1.
    header.majorNum = uint16_t(readInt(ho, "majorNum"));
    header.minorNum = uint16_t(readInt(ho, "minorNum"));
    setFixedText(header.company, readText(ho, "company"), "company");

    const Value* b = member(doc, "schema");
    const Value& bo = b && b->IsObject() ? *b : emptyObject;
    body.course_code = readText(bo, "course_code");
    body.nNextObjID = readInt(bo, "nNextObjID");
    body.state = readInt(bo, "state");
    body.totalScore = float(readNumber(bo, "totalScore"));
    const Value& pages = readArray(bo, "pages");
    // Old pages are dropped before the new ones are read. Fields of body that are not set in this
    // function keep the caller's values.
    body.pages.assign(pages.Size(), SCHEMA_PAGE());
    for (rapidjson::SizeType i = 0; i < pages.Size(); ++i)
        readPage(body.pages[i], pages[i]);
    return true;
}
