#pragma once
// The process's one Qt application object for a test program, and what a
// test needs before its first web view.

#include <QCoreApplication>
#include <QtGlobal>

#include <string>

namespace testapp {

// Makes the application object (QCoreApplication, or QApplication for tests
// with windows) on the first call; later calls, or a program that made its
// own, leave it as it is. Its arguments live as long as the process.
template <class App>
void ensureApplication(const char* programName)
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    new App(argc, argv);
}

// Web views in tests: software rendering, no sandbox (tests may run as root)
// and no zygote (one left behind by a test that ends while the engine starts
// keeps the test's output open, and ctest waits for it). Settings the caller
// already has are kept. Called before the application object is made.
inline void prepareWebViews()
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-zygote");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace testapp
