#pragma once
// The object that the server's upload-list page reaches through the web
// channel under the name "mybridge". Its one slot sends the user back to the
// scanning window's own upload page. One instance per process.
#include <QObject>

class mybridge : public QObject {
    Q_OBJECT
public:
    static mybridge* getInstance();

public slots:
    // Calls switchToUploadPage (a slot) of the scanning window; does nothing
    // when the client runs without one (the template mode).
    void backwindow();

private:
    mybridge() = default;
};
