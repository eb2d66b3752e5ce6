#pragma once
// The client's first step: its installation folder must be writable by the
// teacher who runs it (config.ini carries the launch values, the log and the
// update's folders lie beside the program, updates replace it in place).
#include <string>

// The path of the installation that cannot be written, or empty.
std::string unwritableInstallation();

// Says once, on the standard error and in a message box naming path, that
// the installation cannot be written. Builds its own application object and
// writes nothing; main returns what it returns (-1).
int refuseUnwritableInstallation(int& argc, char** argv, const std::string& path);
