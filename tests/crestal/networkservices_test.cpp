#include "crestaltestmain.h"
#include "markingroutes.h"
#include "qapplicationconfig.h"
#include "qfunconfig.h"
#include "qmessagedialog.h"
#include "qnetworkerrorhandler.h"
#include "standinserver.h"
#include "waitevents.h"

#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The stand-in marking server and the process's shared manager.
class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        QApplicationConfig::server_address = QString::fromStdString(server.baseUrl()) + "/tessaly";
        // The function flags are fetched below this second address, so their route starts with
        // /user and not /tessaly.
        QApplicationConfig::server_address_login = QString::fromStdString(server.baseUrl()) + "/user";
        manager = &network;
    }
    // Clears the shared pointer before the manager it refers to is destroyed with the fixture.
    void TearDown() override { manager = nullptr; }

    standin::StandInServer server;
    QNetworkAccessManager network;
};

// Answers every message box that opens, keeping its text.
class BoxWatcher : public QObject {
public:
    // The timer goes on firing inside the event loop that a modal box runs, so the box is closed
    // even while the code that opened it is still waiting.
    BoxWatcher()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            // The cast gives null both when nothing modal is open and when the active window is of
            // another type; such windows are left alone.
            auto* box = qobject_cast<QMessageDialog*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The text is taken before the click, because the click ends the box.
            texts << box->findChild<QLabel*>("label_msg")->text();
            box->okButton()->click();
        });
        timer.start(10);
    }
    QStringList texts;
    QTimer timer;
};

}  // namespace

TEST_F(NetworkTest, FunctionFlagsFromTheUserApplication)
{
    // Flags count only if success is the number 1 and menuFlags is text. Empty text still loads
    // and grants one flag, the empty one, while "a,b,c" does not grant it. Names are
    // case-sensitive: "B" is refused where "b" is granted.
    struct Case {
        const char* name;
        std::string body;
        bool loaded;
        QStringList granted;
        QStringList refused;
    } cases[] = {
        {"three flags", R"({"success":1,"object":{"menuFlags":"a,b,c"}})", true, {"a", "b", "c"}, {"B", "d", ""}},
        {"empty text is one empty flag", R"({"success":1,"object":{"menuFlags":""}})", true, {""}, {"a"}},
        {"flags as an array", R"({"success":1,"object":{"menuFlags":["a"]}})", false, {}, {"a"}},
        {"success as text", R"({"success":"1","object":{"menuFlags":"a"}})", false, {}, {"a"}},
        {"not json", "<html>", false, {}, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setRoute(standin::makeRoute("GET", "/user/person/getCurrentUserInfo", c.body));
        // A new object for each case, so flags from the previous reply cannot make a failing case
        // pass.
        QFunConfig flags;
        EXPECT_FALSE(flags.isExsit("a")) << "nothing before a load";
        flags.load();
        // load() only sends the request; the reply cannot be handled before events run.
        EXPECT_FALSE(flags.isLoadSuccess());
        // Cases that must fail use up their whole wait, which is why it is only 500 ms.
        testwait::waitUntilEvents([&] { return flags.isLoadSuccess(); }, c.loaded ? 5000 : 500);
        EXPECT_EQ(flags.isLoadSuccess(), c.loaded);
        for (const QString& f : c.granted)
            EXPECT_TRUE(flags.isExsit(f)) << f.toStdString();
        for (const QString& f : c.refused)
            EXPECT_FALSE(flags.isExsit(f)) << f.toStdString();
    }
    EXPECT_EQ(QFunConfig::getInstance(), QFunConfig::getInstance());
}

TEST_F(NetworkTest, ErrorBoxNamesAddressErrorAndStatus)
{
    QTcpServer closed;  // a port that was free a moment ago and is closed now
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refusedUrl = QString("http://127.0.0.1:%1/tessaly/x").arg(closed.serverPort());
    closed.close();
    server.setRoute(standin::makeRoute("GET", "/tessaly/missing", "{}", 404));
    // Keeps the reply pending long enough for the abort, which comes after 100 ms.
    server.setRoute(standin::makeRoute("GET", "/tessaly/slow", "{}", 200, standin::kJsonType, 5000));

    QNetWorkErrorHandler handler(&network);
    QNetWorkErrorHandler silent(nullptr);
    BoxWatcher boxes;
    // The numbers in the tail are Qt's error code and the HTTP status: 1 is a refused connection,
    // where no status was received and 0 is shown, and 203 is content not found, which Qt reports
    // for a 404. An abort is the caller's own doing and must not open a box.
    struct Case {
        const char* name;
        QString url;
        bool abort;
        QString head, tail;  // of the box's text; no box when both are empty
    } cases[] = {
        {"refused", refusedUrl, false, refusedUrl + "\nConnection refused", "(ERRCODE:1,HTTPSTATE:0)"},
        {"not found", QApplicationConfig::server_address + "/missing", false,
         QApplicationConfig::server_address + "/missing\n", "(ERRCODE:203,HTTPSTATE:404)"},
        {"aborted", QApplicationConfig::server_address + "/slow", true, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool box = !c.head.isEmpty();
        boxes.texts.clear();
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(c.url)));
        // With the reply as context object, the timer does nothing if the reply is gone before it
        // fires.
        if (c.abort)
            QTimer::singleShot(100, reply, &QNetworkReply::abort);
        testwait::waitUntilEvents([&] { return reply->isFinished(); }, 10000);
        // A box is expected soon after the reply finishes; without one, 300 ms must pass with no
        // text recorded.
        testwait::waitUntilEvents([&] { return !boxes.texts.isEmpty(); }, box ? 5000 : 300);
        if (!box) {
            EXPECT_TRUE(boxes.texts.isEmpty());
        } else {
            ASSERT_EQ(boxes.texts.size(), 1) << "one box, none from the handler without a manager";
            EXPECT_TRUE(boxes.texts[0].startsWith(c.head)) << boxes.texts[0].toStdString();
            EXPECT_TRUE(boxes.texts[0].endsWith(c.tail)) << boxes.texts[0].toStdString();
        }
        // A reply belongs to whoever made the request, and deleteLater() is the way to free it
        // while its signals may still be in progress.
        reply->deleteLater();
    }
}
