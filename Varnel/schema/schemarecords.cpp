/*
 * Moves texts and ids into the fixed arrays of the template records and reads ids back within
 * bounds. A text that does not fit is refused whole, while an id list is cut to its first entries;
 * both cases are logged and return false. Readers bound the stored count again, because it need
 * not have come from setIds.
 */
#include "schemarecords.h"

#include "questionkinds.h"
#include "schemalog.h"

#include <cstring>

bool setFixedText(char* field, size_t size, const std::string& text, const char* what)
{
    // One byte stays free for the terminator, so a 256-byte field takes at most 255. A zero byte
    // inside the text would end it early for readers.
    if (text.size() >= size || text.find('\0') != std::string::npos) {
        schemaLog(std::string("text refused, it does not fit ") + what + ": " + text);
        return false;
    }
    std::memcpy(field, text.data(), text.size());
    // Clearing the whole rest terminates the text and leaves no bytes of a longer earlier one.
    std::memset(field + text.size(), 0, size - text.size());
    return true;
}

bool setIds(int (&ids)[kMaxIds], int& count, const std::vector<int>& values, const char* what)
{
    const size_t kept = values.size() < size_t(kMaxIds) ? values.size() : size_t(kMaxIds);
    std::memset(ids, 0, sizeof ids);
    for (size_t i = 0; i < kept; ++i)
        ids[i] = values[i];
    // With 53 values, 50 are stored, 3 are logged as refused and the result is false.
    count = int(kept);
    if (kept == values.size())
        return true;
    schemaLog(std::string("ids refused beyond ") + std::to_string(kMaxIds) + " in " + what + ": " +
              std::to_string(values.size() - kept));
    return false;
}

std::vector<int> idsInUse(const int (&ids)[kMaxIds], int count)
{
    if (count < 0)
        count = 0;
    if (count > kMaxIds)
        count = kMaxIds;
    return std::vector<int>(ids, ids + count);
}

// The field starts zeroed, so a refused text leaves it empty.
SCHEMA_VERSION::SCHEMA_VERSION(uint16_t major, uint16_t minor, const std::string& text)
    : majorNum(major), minorNum(minor)
{
    setFixedText(company, text, "company");
}

SCHEMA_VERSION currentSchemaVersion()
{
    return SCHEMA_VERSION(0, 11, "Sorvani");
}

// On false, kind keeps the caller's value.
bool kindOfTopicType(const std::string& topicType, int& kind)
{
    const QuestionKind* row = questionKindOfTopicType(topicType);
    if (!row)
        return false;
    kind = row->typeCode;
    return true;
}
