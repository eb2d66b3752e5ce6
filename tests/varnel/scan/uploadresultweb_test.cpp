// The upload-result web page (page 8 of the scanning window) against the
// stand-in marking server: its address from config.ini, what the server
// receives, the exception mode that loads nothing, and the "mybridge" call
// that sends the window back to its upload list.
#include "scantestenv.h"

#include "mybridge.h"
#include "scanmainwnd.h"
#include "shellglobals.h"
#include "uploadusccesspage2.h"

#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

std::string param(const standin::RecordedRequest& request, const char* key)
{
    const auto it = request.params.find(key);
    return it == request.params.end() ? "<none>" : it->second;
}

}  // namespace

class UploadResultWebTest : public ScanTestEnv {
protected:
    void TearDown() override
    {
        // The mode is a global that outlives the test; clearing it here also covers a test that a
        // failed ASSERT ended early.
        yichangHandleMode = false;
        ScanTestEnv::TearDown();
    }
    void clearSetting(const settings::Key& key)
    {
        // QSettings writes its pending changes when it is destroyed, so the key is gone from the
        // file once this function returns.
        QSettings ini(programFolder() + "/config.ini", QSettings::IniFormat);
        ini.remove(QString::fromStdString(key.path()));
    }
    std::string base() const { return server.baseUrl(); }
};

TEST_F(UploadResultWebTest, AddressCarriesTheLaunchValuesPercentEncoded)
{
    struct Case {
        const char* name;
        QString exam, school, session, subject;  // a null text removes the key
        // For example "s#4&x=1" must become s%234%26x%3D1: a bare # would start the fragment and a
        // bare & a second parameter. A plus is escaped too, since form decoding turns a bare one
        // into a space. A removed key keeps its parameter name, with an empty value.
        std::string expected;                    // after the server URL
    } cases[] = {
        {"plain", "321", "s4", "sess-1", "7", "/api/upload-list?exam_id=321&school_id=s4&token=sess-1&subject_id=7"},
        {"reserved and non-ASCII", "3 21", "s#4&x=1", "a+b/c=d%e?", "数学",
         "/api/upload-list?exam_id=3%2021&school_id=s%234%26x%3D1&token=a%2Bb%2Fc%3Dd%25e%3F"
         "&subject_id=%E6%95%B0%E5%AD%A6"},
        {"missing keys", QString(), "s4", QString(), QString(),
         "/api/upload-list?exam_id=&school_id=s4&token=&subject_id="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::pair<const settings::Key*, QString> values[] = {{&settings::paperInfo::exam_id, c.exam},
                                                                   {&settings::scanAnswerCard::school_id, c.school},
                                                                   {&settings::SESSIONID::session_id, c.session},
                                                                   {&settings::scanAnswerCard::subject_id, c.subject}};
        // Each case writes or removes all four keys, so no value of the case before can leak into
        // its address.
        for (const auto& [key, value] : values) {
            if (value.isNull())
                clearSetting(*key);
            else
                setSetting(*key, value);
        }
        const QUrl url = uploadUsccessPage2::uploadListAddress();
        EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), base() + c.expected);
        // Each value comes back whole, whatever it holds.
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItemValue("token", QUrl::FullyDecoded), c.session.isNull() ? "" : c.session);
        EXPECT_EQ(query.queryItemValue("school_id", QUrl::FullyDecoded), c.school);
    }
}

TEST_F(UploadResultWebTest, TheFirstReloadLoadsTheAddressOfConstructionTime)
{
    // The value looks like a second token parameter but must arrive as one value. It is set before
    // the page is built because the page takes its address then.
    setSetting(settings::SESSIONID::session_id, "a&token=evil b");
    uploadUsccessPage2 page;
    // Nothing starts the web engine before the page is first wanted.
    EXPECT_EQ(page.view(), nullptr);
    // A later change of config.ini is not seen, not even by a reload.
    setSetting(settings::scanAnswerCard::subject_id, "8");
    page.reload();
    ASSERT_NE(page.view(), nullptr);
    EXPECT_EQ(page.view()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(page.view()->page()->webChannel()->registeredObjects().value("mybridge"), mybridge::getInstance());
    ASSERT_TRUE(runUntil([&] { return server.requestsTo("/api/upload-list").size() == 1; }, 20000));
    const auto first = server.requestsTo("/api/upload-list")[0];
    EXPECT_EQ(param(first, "token"), "a&token=evil b");
    EXPECT_EQ(first.params.count("token"), 1u);
    EXPECT_EQ(param(first, "exam_id"), "321");
    EXPECT_EQ(param(first, "school_id"), "s4");
    EXPECT_EQ(param(first, "subject_id"), "7");

    page.reload();
    ASSERT_TRUE(runUntil([&] { return server.requestsTo("/api/upload-list").size() == 2; }, 20000));
    // Still 7 and not 8: the second request goes to the stored address, in the one view that the
    // first reload made.
    EXPECT_EQ(param(server.requestsTo("/api/upload-list")[1], "subject_id"), "7");
    EXPECT_EQ(page.findChildren<QWebEngineView*>().size(), 1);
}

TEST_F(UploadResultWebTest, TheExceptionModeLoadsNothing)
{
    // Set before the page is built, so construction and both reloads run in this mode. The first
    // reload still has to create the view; the second covers a reload with the view already there.
    yichangHandleMode = true;
    uploadUsccessPage2 page;
    page.reload();
    page.reload();
    ASSERT_NE(page.view(), nullptr);
    // The condition never holds, so this waits out the full limit and gives an unwanted load time
    // to reach the server.
    runUntil([] { return false; }, 1500);
    EXPECT_TRUE(server.requestsTo("/api/upload-list").empty());
    EXPECT_TRUE(page.view()->url().isEmpty());
}

TEST_F(UploadResultWebTest, TheServersPageSendsTheWindowBackToItsUploadListWithoutAReload)
{
    server.setRoute(standin::makeRoute("GET", "/api/upload-list", "<html><body>upload list</body></html>", 200,
                                       "text/html;charset=UTF-8"));
    auto window = loadedRecordedWindow();
    auto* stack = window->findChild<QStackedWidget*>("stackedWidget");
    auto* page = window->findChild<uploadUsccessPage2*>("page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->view(), nullptr);
    window->showUploadSuccessWeb();
    EXPECT_EQ(stack->currentIndex(), ScanMainWnd::PageUploadWeb);
    ASSERT_NE(page->view(), nullptr);

    // The view exists only after showUploadSuccessWeb, so the connection cannot be made earlier.
    // The load runs asynchronously, and loadFinished arrives while runUntil waits.
    bool loaded = false;
    QObject::connect(page->view(), &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(runUntil([&] { return loaded; }, 20000));
    const size_t fetched = server.requestsTo("/api/upload-list").size();
    QFile client(":/qtwebchannel/qwebchannel.js");
    ASSERT_TRUE(client.open(QIODevice::ReadOnly));
    // The served HTML has no script of its own, so the test puts Qt's channel client in front of
    // the call. backwindow runs only after the channel's handshake, which is why the stack is
    // polled rather than checked at once.
    page->view()->page()->runJavaScript(
        QString::fromUtf8(client.readAll()) +
        ";new QWebChannel(qt.webChannelTransport, function(c) { c.objects.mybridge.backwindow(); });");
    EXPECT_TRUE(runUntil([&] { return stack->currentIndex() == ScanMainWnd::PageUpload; }, 20000));
    EXPECT_EQ(server.requestsTo("/api/upload-list").size(), fetched);
}

// A page process of the web engine that dies (here made to crash) leaves the
// client running with a message in place of the list; the next showing
// tries the page again.
TEST_F(UploadResultWebTest, AWebEngineThatFailsLeavesTheClientWithAMessage)
{
    uploadUsccessPage2 page;
    page.reload();
    ASSERT_NE(page.view(), nullptr);
    bool ended = false;
    QObject::connect(page.view()->page(), &QWebEnginePage::renderProcessTerminated, [&] { ended = true; });
    page.view()->page()->load(QUrl(QStringLiteral("chrome://crash")));
    ASSERT_TRUE(runUntil([&] { return ended; }, 20000));
    auto* message = page.findChild<QLabel*>("label_engineFailure");
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isHidden());
    EXPECT_TRUE(page.view()->isHidden());
    // The switch back from message to view must happen inside reload itself, as the checks after
    // it do not wait for a load.
    page.reload();
    EXPECT_TRUE(message->isHidden());
    EXPECT_FALSE(page.view()->isHidden());
}
