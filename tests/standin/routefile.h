#pragma once
// An exam published to the stand-in from a file (the sample exam of the
// README's run and of the main road's tests). The file is one JSON object:
//   "routes":    [{"method", "path", "body" | "bodyFile", "contentType"?}],
//                a bodyFile named relative to the file's folder; "{base}" in
//                a body stands for the server's address;
//   "students":  [{"card", "id", "name", "className", "schoolId", "classId"}];
//   "cloudKeys": {"public", "private"}, the keys uploads must be signed with.
// Call after start(), once the address is known.
#include "standinserver.h"

#include <string>

namespace standin {

// False with error set when the file cannot be read or is no such object.
bool loadRouteFile(StandInServer& server, const std::string& path, std::string& error);

}  // namespace standin
