#pragma once
// The main of the controls library's test programs: a QApplication on the
// offscreen platform, and child roles for tests that need a second process.
//
// A test that needs another process starts this same program with
// "--child <role> <args...>"; the role's function runs in the child instead of
// the tests, inside the QApplication, and its result is the exit code.
#include <QString>
#include <QStringList>

#include <functional>

namespace crestaltest {

using ChildRole = std::function<int(const QStringList& args)>;

// Registers a role (from a static initialiser of the test file).
bool registerChildRole(const QString& role, ChildRole fn);

// Starts this program in `role`; returns the child's pid, or -1.
qint64 startChild(const QString& role, const QStringList& args);
// Waits up to timeoutMs; the exit code, 128 + signal, or -2 on time-out.
int waitChild(qint64 pid, int timeoutMs);

// A folder of its own for one test, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    QString path() const { return path_; }

private:
    QString path_;
};

}  // namespace crestaltest
