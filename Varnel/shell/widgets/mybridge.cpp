#include "mybridge.h"

#include <QApplication>
#include <QWidget>

mybridge* mybridge::getInstance()
{
    static mybridge instance;
    return &instance;
}

// The bridge finds the scanning window by its class, so the shell needs no
// link to the scanning console that is built on top of it.
void mybridge::backwindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("ScanMainWnd")) {
            QMetaObject::invokeMethod(window, "switchToUploadPage", Qt::DirectConnection);
            return;
        }
    }
}
