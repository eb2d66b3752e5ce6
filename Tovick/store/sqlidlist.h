#pragma once
// Lists of ids in a statement: one named parameter per id (":id0,:id1,..."),
// so that ids are bound like every other value and never pasted into the text.
#include "store/cppsqlite3.h"

#include <string>
#include <vector>

// ":<prefix>0,:<prefix>1,..." for count ids; "NULL" for none, so that
// "x in (NULL)" matches nothing.
std::string idParameterList(const char* prefix, size_t count);
// Binds ids to the parameters idParameterList(prefix, ids.size()) named.
void bindIdList(CppSQLite3Statement& stmt, const char* prefix, const std::vector<int>& ids);
