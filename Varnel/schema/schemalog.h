#pragma once
// The template model's lines in the client log. One entry point, so that the
// records (which know nothing of Qt) and the model write the same way.
#include <string>

void schemaLog(const std::string& line);
