#pragma once
// Local-time texts that the library stores and sends.
#include <string>

// "%4d-%02d-%02d %02d:%02d:%02d" of the current local time.
std::string currentTimeString();
// "%4d%02d%02d%02d%02d%02d%03d" of the current local time, milliseconds last.
std::string currentTimeStamp();
