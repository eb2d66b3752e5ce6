#pragma once
// uploadUsccessPage2: page 8 of the scanning window, the marking server's
// upload-list web page (api/upload-list) for the exam, school and subject of
// the launch, with the session id as its "token" parameter. The page lends
// the web page the one "mybridge" object, through which the server's page
// sends the window back to its own upload list.
//
// The address is read from config.ini once, at construction; a reload
// fetches that same address again. A client launched in the exception
// handling mode loads nothing here. The page shows whatever the server
// answers and no message of its own.
//
// GUI thread only.
#include <QUrl>
#include <QWidget>

class QWebChannel;
class QWebEngineView;

namespace Ui {
class uploadUsccessPage2;
}

class uploadUsccessPage2 : public QWidget {
    Q_OBJECT
public:
    explicit uploadUsccessPage2(QWidget* parent = nullptr);
    // Takes the channel off the view's page and deletes the view at once.
    ~uploadUsccessPage2() override;

    // Loads the page's address again; nothing when no page was ever loaded
    // into the view (the exception-handling mode).
    void reload();

    // "%1/api/upload-list?exam_id=%2&school_id=%3&token=%4&subject_id=%5"
    // from config.ini as it is now: the server URL as stored, every query
    // value percent-encoded as UTF-8, a missing key giving an empty value.
    static QUrl uploadListAddress();

    QUrl address() const { return address_; }
    QWebEngineView* view() const { return view_; }

private:
    Ui::uploadUsccessPage2* ui;
    QWebEngineView* view_ = nullptr;
    QWebChannel* channel = nullptr;
    QUrl address_;
};
