/*
 * Turns a list of ids into numbered statement parameters; both functions must count from 0 to
 * agree on the names.
 */
#include "store/sqlidlist.h"

std::string idParameterList(const char* prefix, size_t count)
{
    if (count == 0)
        return "NULL";
    std::string list;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            list += ",";
        list += ":";
        list += prefix;
        list += std::to_string(i);
    }
    return list;
}

void bindIdList(CppSQLite3Statement& stmt, const char* prefix, const std::vector<int>& ids)
{
    // Prefix "id" with {7, 9} binds 7 to :id0 and 9 to :id1.
    for (size_t i = 0; i < ids.size(); ++i)
        stmt.bind((":" + std::string(prefix) + std::to_string(i)).c_str(), ids[i]);
}
