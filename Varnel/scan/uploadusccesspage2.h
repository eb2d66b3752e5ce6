#pragma once
// uploadUsccessPage2: page 8 of the scanning window, the marking server's
// upload-list web page (api/upload-list) for the exam, school and subject of
// the launch, with the session id as its "token" parameter. The page lends
// the web page the one "mybridge" object, through which the server's page
// sends the window back to its own upload list.
//
// The address is read from config.ini once, at construction; every load
// fetches that same address. The web view, its channel and the first load
// come with the first reload, right before the window first shows the page:
// the window reloads it before every showing anyway, and a scanning run
// that never opens the list starts no web engine. A client launched in the
// exception handling mode loads nothing here. The page shows whatever the
// server answers; its one message of its own says that the web engine could
// not run the page (its page process ended abnormally).
//
// GUI thread only.
#include <QUrl>
#include <QWidget>

class QLabel;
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

    // Loads the page's address again; the first call builds the view and
    // the channel and loads the address (nothing in the exception-handling
    // mode, where the view stays empty).
    void reload();

    // "%1/api/upload-list?exam_id=%2&school_id=%3&token=%4&subject_id=%5"
    // from config.ini as it is now: the server URL as stored, every query
    // value percent-encoded as UTF-8, a missing key giving an empty value.
    static QUrl uploadListAddress();

    QUrl address() const { return address_; }
    // Null until the first reload.
    QWebEngineView* view() const { return view_; }

    // Puts the failure message in place of the view until the next reload.
    void showEngineFailure();

private:
    Ui::uploadUsccessPage2* ui;
    QLabel* failure_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QWebChannel* channel = nullptr;
    QUrl address_;
};
