#pragma once
// What the updater and the copy-and-run program share: their log line, the
// hand-over start of the next program of the chain and the names of the
// blocks through which they see who still runs. Static code: neither program
// loads a library of the installation, whose files they replace.
#include <QString>

namespace updatekit {

// The client holds this block while it runs; the updater holds its own.
extern const char* const kClientBlockKey;
extern const char* const kUpdaterBlockKey;

// Appends "[%Y-%m-%d %H:%M:%S] text" and CR LF to log1/log_log.txt under
// installFolder, the client's log; a line that cannot be written there goes
// to the standard error.
void appendLog(const QString& installFolder, const QString& text);
// One line on the standard error, for what may not be written to the folder.
void tellConsole(const QString& text);

// Starts program with the one argument "-byupdator" in workFolder, as every
// start of the chain does. False when it is no executable file or did not start.
bool startHandOver(const QString& program, const QString& workFolder);

}  // namespace updatekit
