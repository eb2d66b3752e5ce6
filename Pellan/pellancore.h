#pragma once
// The copy-and-run program's work: once the updater and the client have
// ended, it puts the unpacked package (the installation's `update` folder)
// in place and starts the launcher.
//
// Every file is first written beside its target and then renamed over it, so
// a program that still has the old file open keeps its copy, and a target is
// at every moment either its whole old or its whole new content. At the first
// failure the files already replaced get their old content back, `update` is
// kept for a later run, and the teacher is told.
#include <QString>

#include <functional>

namespace pellan {

// The text the teacher reads when the update could not be put in place.
QString failureText();

// Copies every file and folder of updateFolder into installFolder as said
// above. Links in the package, and links or non-folders where the package
// has a folder, fail it; a target without write permission for its owner
// (marked read-only) fails it. True when every file was replaced.
bool replaceTree(const QString& updateFolder, const QString& installFolder, QString* why);

struct RunOptions {
    int waitMs = 120000;  // how long the updater and the client may take to end
    int pollMs = 200;
    // Shows the failure to the teacher (a message box in the program).
    std::function<void(const QString&)> tell;
};

// The version the updater left beside this program (programFolder's
// version.txt, one line), or empty when there is none.
QString versionToRecord(const QString& programFolder);
// Records version as the installation's [GLOBAL] client_version and
// original_client_version (the version the next check sends) in its
// config.ini. False when the file could not be written.
bool recordVersion(const QString& installFolder, const QString& version);

// The whole run from programFolder (the installation's tempExe): wait, replace,
// remove `update`, record the version the updater left, remove tempExe, start
// the launcher of the installation. Returns 0 when the package was installed,
// 1 when it was not (the old launcher is started then too, and the recorded
// version stays the old one). An installation that cannot be written is told
// once and left as it is: nothing is written and nothing started.
int run(const QString& programFolder, const RunOptions& options);

}  // namespace pellan
