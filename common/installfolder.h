#pragma once
// The suite writes beside its programs (config.ini, the log, the update's
// folders) and updates itself in place, so its installation belongs to the
// user who runs it. Every program checks this first thing and, where it does
// not hold, says so once with the folder named and ends, writing nothing.
#include <string>

namespace installfolder {

// The first of folder, folder/config.ini and folder/log1 (the last two where
// they exist) that this process cannot write, or empty when all can be. The
// kernel decides, not the permission bits: a read-only mount fails root too.
// The check leaves nothing behind.
std::string unwritablePath(const std::string& folder);

// "程序目录不可写：<path>", the text the programs show.
std::string unwritableText(const std::string& path);

}  // namespace installfolder
