/*
 * Embedded web pages are driven through real web views to check the script bridge, bundled pages,
 * the pop-up stack and downloads. The server addresses are static settings shared by the tests, so
 * they must be set before a widget is built, and a test that changes them sets them back. Page
 * loads, script results and downloads arrive asynchronously, so the tests run the event loop until
 * a condition holds or a time limit passes. For something that must not happen, they run events
 * for a fixed time and then check.
 */
#include "crestaltestmain.h"
#include "markingroutes.h"
#include "qapplicationconfig.h"
#include "qdownloadhandler.h"
#include "qnavigatebar.h"
#include "qnavigatebarmanager.h"
#include "qwebwidgetforgeneral.h"
#include "qwebwidgetforpopupcontentwithcef.h"
#include "qwebwidgetfortabpagewithcef.h"
#include "standinserver.h"
#include "waitevents.h"
#include "webbridge.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

const QString kServer = "http://127.0.0.1:18080";

// Sets the three static addresses to one origin. Tests call it first so as not to depend on what
// an earlier test left behind, and again at the end if they changed an address.
void configure()
{
    QApplicationConfig::server_address = kServer + "/tessaly";
    QApplicationConfig::server_address_login = kServer + "/user";
    QApplicationConfig::server_address_quorvex = kServer + "/Quorvex";
}

// Evaluates `code` in the page and waits for its result as text.
QString evaluate(QWebEngineView* view, const QString& code)
{
    QString result;
    // The result comes through a callback while events run. A flag of its own is needed because an
    // empty string is also a valid result, as when a joined log is still empty.
    bool done = false;
    view->page()->runJavaScript(code, [&](const QVariant& v) {
        result = v.toString();
        done = true;
    });
    testwait::waitUntilEvents([&] { return done; }, 10000);
    return result;
}

// Shows the HTML as if it came from `base`, which decides the page's origin, and returns true only
// if the load finished in time and succeeded. The spy exists before the load starts so that its
// signal cannot be missed. The view's page must be a BridgePage, since the cast is not checked.
bool loadHtml(QWebEngineView* view, const QString& html, const QUrl& base)
{
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    static_cast<crestal::BridgePage*>(view->page())->showHtml(html, base);
    return testwait::waitUntilEvents([&] { return loaded.count() > 0; }, 20000) && loaded.at(0).at(0).toBool();
}

}  // namespace

TEST(WebViews, BootstrapScriptCarriesSettingsOfItsTime)
{
    configure();
    QWebWidgetForGeneral general;
    // Changed after the widget was built: the script checked below must still hold the addresses
    // from the time of construction.
    QApplicationConfig::server_address = "http://changed.example/tessaly";
    const auto scripts = general.view()->page()->scripts().findScripts(crestal::kBootstrapScriptName);
    ASSERT_EQ(scripts.size(), 1);
    const QWebEngineScript& s = scripts[0];
    EXPECT_EQ(s.injectionPoint(), QWebEngineScript::DocumentCreation);
    EXPECT_TRUE(s.runsOnSubFrames());
    // World 0 is the page's own script world. In an isolated world the page's scripts would not
    // see the window.Veloran and VeloranInit objects set here.
    EXPECT_EQ(s.worldId(), 0u);
    const QStringList pieces = s.sourceCode().split("\r\n");
    ASSERT_GE(pieces.size(), 7);
    EXPECT_TRUE(s.sourceCode().startsWith(crestal::webChannelClient()));
    EXPECT_FALSE(crestal::webChannelClient().isEmpty());
    // Counted from the end, because the channel client in front may contain line breaks of its
    // own. With the minimum of 7 pieces, mid(1) leaves the six bootstrap lines.
    const QStringList tail = pieces.mid(pieces.size() - 6);
    EXPECT_EQ(tail[0], ";window.Veloran={};");
    EXPECT_TRUE(tail[1].startsWith(";window.VeloranInit={};VeloranInit.initalized=false;"));
    EXPECT_EQ(tail[2],
              ";VeloranInit.server_address_tessaly='" + kServer + "/tessaly';VeloranInit.server_address_user='" +
                  kServer + "/user';VeloranInit.server_address_quorvex='" + kServer + "/Quorvex';");
    EXPECT_TRUE(tail[3].contains("VeloranInit.ready();"));
    EXPECT_EQ(tail[5], ";console.info('window.Veloran : '+typeof(window.Veloran));");
    EXPECT_EQ(general.objectName(), "QWebWidgetForGeneral");
    EXPECT_EQ(general.view()->objectName(), "widget_cef");
    EXPECT_EQ(general.view()->contextMenuPolicy(), Qt::NoContextMenu);
    configure();
}

// bindReady keeps the last callback given before the channel is up and runs
// it once when it is; a callback given after runs at once. Shown on a page
// without the channel, where the test says when the channel is "up".
TEST(WebViews, BindReadyBeforeAndAfterReady)
{
    configure();
    QWebWidgetForGeneral general;
    // A foreign origin gets no channel, so nothing calls ready() before the test does and the
    // order of the callbacks stays under its control.
    ASSERT_TRUE(loadHtml(general.view(), "<html><body></body></html>", QUrl("http://foreign.example/p.html")));
    EXPECT_EQ(evaluate(general.view(),
                       "window.log=[];"
                       "VeloranInit.bindReady(function(){log.push('first')});"
                       "VeloranInit.bindReady(function(){log.push('second')});"
                       "log.join(',')"),
              "");
    // The second callback replaced the first, and calling ready() twice must still run it just
    // once, so the log holds a single entry.
    EXPECT_EQ(evaluate(general.view(), "VeloranInit.ready();VeloranInit.ready();log.join(',')"), "second");
    EXPECT_EQ(evaluate(general.view(), "VeloranInit.bindReady(function(){log.push('late')});log.join(',')"),
              "second,late");
}

// On a page of the marking server the channel comes up by itself: a callback
// given while the page loads sees the bridge, and one given later runs at once.
TEST(WebViews, BindReadyOnAServerPage)
{
    configure();
    QWebWidgetForGeneral general;
    const QString html = "<html><body><script>window.log=[];"
                         "VeloranInit.bindReady(function(){log.push('early:'+typeof Veloran.sessionExpire)});"
                         "</script></body></html>";
    ASSERT_TRUE(loadHtml(general.view(), html, QUrl(kServer + "/tessaly/page.html")));
    // Waits for the log and not just for the load, because the channel may come up after
    // loadFinished. The logged type then shows that the bridge was there when the callback ran.
    ASSERT_TRUE(testwait::waitUntilEvents([&] { return evaluate(general.view(), "log.join(',')") != ""; }, 20000));
    EXPECT_EQ(evaluate(general.view(), "log.join(',')"), "early:function");
    EXPECT_EQ(evaluate(general.view(), "VeloranInit.bindReady(function(){log.push('late')});log.join(',')"),
              "early:function,late");
    EXPECT_EQ(evaluate(general.view(), "VeloranInit.server_address_user"), kServer + "/user");
}

TEST(WebViews, PageOfAnotherOriginFindsNoBridge)
{
    configure();
    QWebWidgetForGeneral general;
    ASSERT_TRUE(loadHtml(general.view(), "<html><body>foreign</body></html>", QUrl("http://foreign.example/x.html")));
    // Gives a bridge that comes up late the time to appear, so the two checks for its absence are
    // not made too early.
    testwait::runEventsFor(500);
    // The && guards give undefined when the outer object is absent; reading a property of it
    // directly would throw instead.
    EXPECT_EQ(evaluate(general.view(), "typeof (window.qt && qt.webChannelTransport)"), "undefined");
    EXPECT_EQ(evaluate(general.view(), "typeof (window.Veloran && window.Veloran.sessionExpire)"), "undefined");
    // The same widget on the server's page gets it again.
    ASSERT_TRUE(loadHtml(general.view(), "<html><body>ours</body></html>", QUrl(kServer + "/tessaly/x.html")));
    EXPECT_TRUE(testwait::waitUntilEvents(
        [&] {
            return evaluate(general.view(), "typeof (window.Veloran && window.Veloran.sessionExpire)") == "function";
        },
        10000));
}

standin::Route htmlRoute(const std::string& path, const std::string& body)
{
    return standin::makeRoute("GET", path, body, 200, "text/html; charset=utf-8");
}

// Inside a page that has the bridge, frames of the marking server load and
// frames of any other origin are not loaded at all.
TEST(WebViews, ForeignFramesStayOutOfABridgedPage)
{
    // Both servers listen at the same time, so their base addresses differ and the browser treats
    // them as two origins.
    standin::StandInServer ours, foreign;
    ASSERT_TRUE(ours.start());
    ASSERT_TRUE(foreign.start());
    const QString origin = QString::fromStdString(ours.baseUrl());
    // The addresses must name the running server before the widget is built, otherwise its page
    // would count as foreign and get no bridge.
    QApplicationConfig::server_address = origin + "/tessaly";
    QApplicationConfig::server_address_login = origin + "/user";
    QApplicationConfig::server_address_quorvex = origin + "/Quorvex";
    ours.setRoute(htmlRoute("/tessaly/frame.html", "<html><body>ours</body></html>"));
    foreign.setRoute(htmlRoute("/frame.html", "<html><body>theirs</body></html>"));
    ours.setRoute(htmlRoute("/tessaly/page.html",
                            "<html><body><iframe src='" + foreign.baseUrl() +
                                "/frame.html'></iframe><iframe src='/tessaly/frame.html'></iframe>"
                                "</body></html>"));
    QWebWidgetForGeneral general;
    QSignalSpy loaded(general.view(), &QWebEngineView::loadFinished);
    general.load(origin + "/tessaly/page.html");
    ASSERT_TRUE(testwait::waitUntilEvents([&] { return loaded.count() > 0; }, 20000));
    // The request for the own frame proves that frames of this page are being fetched. Without it,
    // an empty request list on the foreign server could just mean that the page had not got that
    // far.
    EXPECT_TRUE(testwait::waitUntilEvents([&] { return !ours.requestsTo("/tessaly/frame.html").empty(); }, 5000));
    testwait::runEventsFor(300);
    EXPECT_TRUE(foreign.requestsTo("/frame.html").empty());
    EXPECT_TRUE(testwait::waitUntilEvents(
        [&] {
            return evaluate(general.view(), "typeof (window.Veloran && window.Veloran.sessionExpire)") == "function";
        },
        10000));
    configure();
}

TEST(WebViews, ResourceLookup)
{
    const QString desk = ":/TessalyStaticResource/tessaly/desk.html";
    // The lookup ignores case and drops the query, so the slash in "y=/a" does not disturb the
    // path. An address outside /tessaly/, one with no path, or one naming a missing resource gives
    // an empty string.
    struct Case {
        const char* url;
        QString expected;
    } cases[] = {
        {"http://h:81/tessaly/desk.html", desk},
        {"HTTP://H:81/TESSALY/DESK.HTML", desk},
        {"http://h:81/tessaly/desk.html?x=1&y=/a", desk},
        {"http://h:81/tessaly/static/script/desk.js", ":/TessalyStaticResource/tessaly/static/script/desk.js"},
        {"http://h:81/desk.html", ""},
        {"http://h:81/tessaly/missing.html", ""},
        {"http://h:81/tessaly/desk.txt", ""},
        {"http://h:81", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crestal::resourceFor(c.url), c.expected) << c.url;
    // The query is cut before the last slash is looked for; otherwise the slash in "?a=/b" would
    // be taken as the end of the base address.
    EXPECT_EQ(crestal::baseAddressOf("http://h:81/tessaly/desk.html?a=/b"), "http://h:81/tessaly/");

    configure();
    QWebWidgetForGeneral general;
    QSignalSpy loaded(general.view(), &QWebEngineView::loadFinished);
    bool shown = false;
    // Called by name through the meta-object, so the method must stay invokable with this name and
    // signature. A failed lookup makes invokeMethod return false, while `shown` carries the
    // method's own answer.
    ASSERT_TRUE(QMetaObject::invokeMethod(&general, "attemptLoadFromResource", Q_RETURN_ARG(bool, shown),
                                          Q_ARG(QString, kServer + "/tessaly/desk.html")));
    EXPECT_TRUE(shown);
    ASSERT_TRUE(testwait::waitUntilEvents([&] { return loaded.count() > 0; }, 20000));
    EXPECT_EQ(evaluate(general.view(), "document.title"), QString::fromUtf8("工作台"));
    // The HTML comes from the resources, but its base is the server's folder, so relative links in
    // it resolve to the server.
    EXPECT_EQ(evaluate(general.view(), "document.baseURI"), kServer + "/tessaly/");
    EXPECT_EQ(evaluate(general.view(), "document.querySelector('h1').textContent"), QString::fromUtf8("阅卷工作台"));
    EXPECT_EQ(evaluate(general.view(), "typeof VeloranInit.bindReady"), "function") << "a page of the server's";
    ASSERT_TRUE(QMetaObject::invokeMethod(&general, "attemptLoadFromResource", Q_RETURN_ARG(bool, shown),
                                          Q_ARG(QString, kServer + "/desk.html")));
    EXPECT_FALSE(shown);
}

TEST(WebViews, PopupStackAndBreadcrumb)
{
    configure();
    crestaltest::TempFolder tmp;
    QFile page(tmp.path() + "/b.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>B</body></html>");
    page.close();
    // A local file gives the pop-up a page that really loads without a server, so its address can
    // be compared after later steps.
    const QString url = QUrl::fromLocalFile(page.fileName()).toString();

    QWidget host;
    host.resize(660, 492);
    QWebWidgetForTabPageWithCef tab(&host);
    QWebWidgetForPopupContentWithCef* popup = nullptr;
    QString location;
    QNavigateBarManager* manager = nullptr;
    // The handler runs inside popupWithNavigate, which is why popup and location can be checked
    // right after that call. It also builds the navigation bar for the content it receives.
    QObject::connect(&tab, &QTabPageWidget::popupRequest,
                     [&](const QString& uri, QNavigateContentWidget* content, bool topMargin) {
                         popup = qobject_cast<QWebWidgetForPopupContentWithCef*>(content);
                         location = uri;
                         EXPECT_TRUE(topMargin);
                         manager = new QNavigateBarManager(content, uri, new QNavigateBar, &host);
                     });
    tab.popupWithNavigate("A", "id1", "B", url);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(location, "A\\B");
    EXPECT_EQ(popup->labels(), (QStringList{"A", "B"}));
    EXPECT_EQ(popup->currentId(), "id1");
    EXPECT_TRUE(testwait::waitUntilEvents([&] { return popup->view()->url().toString() == url; }, 10000));

    // push_back moves the breadcrumb only.
    QSignalSpy crumbs(popup, &QNavigateContentWidget::viewChangedTo);
    // The address would fail if it were loaded; the view staying on `url` shows that a pushed
    // level does not load its page.
    popup->push_back("id2", "C", "http://127.0.0.1:1/never.html");
    EXPECT_EQ(crumbs.takeLast().at(0).toString(), "A\\B\\C");
    EXPECT_EQ(popup->view()->url().toString(), url);
    // An unknown id leaves the three levels A, B and C as they are.
    popup->gotoId("nobody");
    EXPECT_EQ(popup->labels().size(), 3);
    // The levels are now A, B (id1), C (id2) and D (id1). Going to id1 picks B, the lower match,
    // and drops C and D.
    popup->push_back("id1", "D", url);
    popup->gotoId("id1");  // the lower of two
    EXPECT_EQ(popup->labels(), (QStringList{"A", "B"}));

    QSignalSpy refresh(popup, &QWebWidgetForPopupContentWithCef::requestRefreshParent);
    QSignalSpy destroyed(manager, &QNavigateBarManager::navigateDestroyed);
    popup->refreshParent();
    popup->pop_back(true);
    // One refresh comes from refreshParent, one from pop_back(true), and one more from arriving at
    // level 0.
    EXPECT_EQ(refresh.count(), 3);
    EXPECT_EQ(destroyed.count(), 1) << "back at level 0 the pop-up and its bar go";
    // Their web page goes before the application does.
    QPointer<QWebWidgetForPopupContentWithCef> alive(popup);
    // The deletion happens later, through the event loop, so a QPointer is used: it turns null by
    // itself when the pop-up is gone.
    EXPECT_TRUE(testwait::waitUntilEvents([&] { return alive.isNull(); }, 5000));
}

TEST(WebViews, PopBackWithoutLoading)
{
    configure();
    QWebWidgetForPopupContentWithCef popup;
    QSignalSpy crumbs(&popup, &QNavigateContentWidget::viewChangedTo);
    QSignalSpy refresh(&popup, &QWebWidgetForPopupContentWithCef::requestRefreshParent);
    popup.push_back("", "A", "");
    popup.push_back("x", "B", "http://127.0.0.1:1/b.html");
    popup.pop_back(true);  // two levels: refresh, then level 0 refreshes again
    EXPECT_EQ(refresh.count(), 2);
    EXPECT_EQ(popup.labels(), QStringList{"A"});
    popup.pop_back();
    EXPECT_TRUE(popup.labels().isEmpty());
    // The stack is already empty here. The call must neither fail nor bring a label back, and the
    // last breadcrumb sent is empty text.
    popup.pop_back(false);
    EXPECT_EQ(crumbs.takeLast().at(0).toString(), "");
    EXPECT_EQ(popup.currentId(), "");
}

// Every handler asks about every download of the default profile; a refused
// download is cancelled.
TEST(DownloadHandler, EachHandlerAsksWhereToSave)
{
    configure();
    standin::StandInServer server;
    ASSERT_TRUE(server.start());
    server.setRoute(standin::makeRoute("GET", "/files/scores.xlsx", "PK-not-really", 200, "application/octet-stream", 0,
                                       {{"Content-Disposition", "attachment; filename=\"scores.xlsx\""}}));

    // Two handlers listen to the same profile, so one download must lead to two dialogs.
    QDownloadHandler first, second;
    struct Seen {
        QString title;
        QStringList filters;
        QString proposed;
    };
    QList<Seen> dialogs;
    QTimer answer;
    // The save dialog is modal, so the timer looks for it and answers it while it is open. The
    // contents are noted before reject(), which closes the dialog and refuses the download. Ticks
    // without a file dialog do nothing.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogs << Seen{dialog->windowTitle(), dialog->nameFilters(), dialog->selectedFiles().value(0)};
        dialog->reject();
    });
    answer.start(20);
    QWebWidgetForGeneral web;
    web.load(QString::fromStdString(server.baseUrl()) + "/files/scores.xlsx");
    EXPECT_TRUE(testwait::waitUntilEvents([&] { return dialogs.size() >= 2; }, 20000));
    // Leaves time for a third dialog to show up, which the exact count below would then catch.
    testwait::runEventsFor(300);
    ASSERT_EQ(dialogs.size(), 2);
    for (const Seen& d : dialogs) {
        EXPECT_EQ(d.title, QString::fromUtf8("请选择文件保存位置"));
        EXPECT_EQ(d.filters,
                  (QStringList{QString::fromUtf8("*.xlsx文件(*.xlsx)"), QString::fromUtf8("所有文件(*.*)")}));
        EXPECT_TRUE(d.proposed.endsWith("/scores.xlsx")) << d.proposed.toStdString();
    }
}

TEST(DownloadHandler, FiltersBySuffix)
{
    // The suffix is what follows the last dot, so "scores.2024.tar.gz" gives *.gz. A name with no
    // dot, or with nothing after its last dot, gets the all-files filter alone. Qt separates
    // filters with ";;".
    struct Case {
        const char* name;
        QString expected;
    } cases[] = {
        {"report.xlsx", QString::fromUtf8("*.xlsx文件(*.xlsx);;所有文件(*.*)")},
        {"README", QString::fromUtf8("所有文件(*.*)")},
        {"scores.2024.tar.gz", QString::fromUtf8("*.gz文件(*.gz);;所有文件(*.*)")},
        {"trailing.", QString::fromUtf8("所有文件(*.*)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crestal::downloadFilters(c.name), c.expected) << c.name;
}
