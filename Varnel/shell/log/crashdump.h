#pragma once
// The client's crash dump. crashDumpFilter handles the fatal signals (bad
// memory access, illegal instruction, arithmetic fault, bus error, abort):
// it writes a dump file (the signal, the faulting address, the instruction
// pointer, the crashing thread and its backtrace, the program's version),
// replacing the dump of an earlier crash, lets a notice program tell the user,
// and ends the process by the same signal.
//
// The handler is async-signal-safe: it allocates nothing and uses no stdio.
// Everything it needs is prepared by installCrashDumpFilter. It runs on an
// alternate stack, so a stack overflow is dumped too.
#include <csignal>
#include <string>
#include <vector>

// Where the client keeps its dump: 1.dmp in the program folder.
std::string crashDumpPath();

// Installs the handler. noticeCommand, when not empty, is a program and its
// arguments started after the dump is written; the handler waits for it, so
// the process ends once the user has read the notice. False when a handler
// could not be installed.
bool installCrashDumpFilter(const std::string& dumpPath, const std::string& version,
                            const std::vector<std::string>& noticeCommand);

void crashDumpFilter(int signal, siginfo_t* info, void* context);
