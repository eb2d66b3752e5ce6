/*
 * Checks that session cookies pass between two programs through a shared memory block. A
 * QCookieShare in WRITE mode puts the cookies of its manager's jar into the block as a text array
 * ended by a 0 byte, and one in READ mode puts them into the jar of another manager. The sharers
 * work while the test runs its event loop, so results are polled with waitUntilEvents and not
 * expected at once. Both sides need the same key and the same server address, and a holder keeps
 * the block alive between them.
 */
#include "crestaltestmain.h"
#include "platform/qsharedblock.h"
#include "qapplicationconfig.h"
#include "qcookieshare.h"
#include "waitevents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Serves only to file cookies and look them up again; the tests send no request to it.
const char* const kServer = "http://127.0.0.1:9/tessaly";

// The path "/" makes the cookie valid for any path on the host, and the HttpOnly flag is set so
// that a test can see it survive the trip.
QNetworkCookie sessionCookie(const QByteArray& name, const QByteArray& value)
{
    QNetworkCookie c(name, value);
    c.setPath("/");
    c.setHttpOnly(true);
    return c;
}

// A new key for each call, so parallel runs and earlier tests cannot leave cookies in the block
// under test.
QString uniqueKey()
{
    return "crestal-cookies-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The writing program: shares its session cookie until its time is up, then
// stops its sharer. Exit 0 when the stop took under a second.
const bool writerRole = crestaltest::registerChildRole("cookie-writer", [](const QStringList& args) {
    // The child needs its own setting: the parent sets the address only after starting it.
    QApplicationConfig::server_address = kServer;
    QNetworkAccessManager manager;
    manager.cookieJar()->setCookiesFromUrl({sessionCookie("JSESSIONID", "abc123")}, QUrl(kServer));
    QCookieShare share(&manager, QCookieShare::WRITE, nullptr, args.value(0));
    share.start();
    // The first argument is the block's key, the second the lifetime in milliseconds.
    QTimer::singleShot(args.value(1).toInt(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    QElapsedTimer clock;
    clock.start();
    share.stop();
    share.wait();
    return clock.elapsed() < 1000 ? 0 : 1;
});

QString blockText(const QString& key)
{
    // Gives an empty text when the block does not exist yet or cannot be locked, so it can be
    // polled. The text is copied up to the 0 byte while the lock is held, since a writer could
    // change it after unlock().
    QSharedBlock block(key);
    if (!block.attach() || !block.lock())
        return QString();
    const QString text = QString::fromUtf8(static_cast<const char*>(block.data()));
    block.unlock();
    return text;
}

}  // namespace

TEST(CookieShare, TwoProcessesShareACookie)
{
    const QString key = uniqueKey();
    QSharedBlock holder(key);  // keeps the block while the writer comes and goes
    ASSERT_TRUE(holder.create(QCookieShare::kBlockSize));
    const qint64 writer = crestaltest::startChild("cookie-writer", {key, "2500"});
    // An opening bracket and quote mean at least one cookie was written; the "[]" of an empty jar
    // would not end this wait.
    ASSERT_TRUE(testwait::waitUntilEvents([&] { return blockText(key).startsWith("[\""); }, 10000));

    QApplicationConfig::server_address = kServer;
    QNetworkAccessManager manager;
    QCookieShare reader(&manager, QCookieShare::READ, nullptr, key);
    reader.start();
    QList<QNetworkCookie> got;
    // The lookup assigns got on each poll, so after the wait it holds the list that ended it.
    EXPECT_TRUE(testwait::waitUntilEvents(
        [&] { return !(got = manager.cookieJar()->cookiesForUrl(QUrl(kServer))).isEmpty(); }, 5000));
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].name(), "JSESSIONID");
    EXPECT_EQ(got[0].value(), "abc123");
    EXPECT_TRUE(got[0].isHttpOnly());

    QElapsedTimer clock;
    clock.start();
    reader.stop();
    EXPECT_TRUE(reader.wait(2000));
    EXPECT_LT(clock.elapsed(), 1000) << "the stop ends the five-minute pause";
    EXPECT_EQ(crestaltest::waitChild(writer, 20000), 0) << "the writer stopped promptly too";
}

// Writing an empty jar leaves "[]" and a 0 byte; a fresh block inserts nothing.
TEST(CookieShare, EmptyJarAndFreshBlock)
{
    const QString key = uniqueKey();
    QNetworkAccessManager manager;
    {
        // No block exists under this key yet, and the reader has to cope with that. The inner
        // scope ends it before the block is created for the writer.
        QCookieShare reader(&manager, QCookieShare::READ, nullptr, key);
        reader.start();
        testwait::runEventsFor(200);
    }
    EXPECT_TRUE(manager.cookieJar()->cookiesForUrl(QUrl(kServer)).isEmpty());
    QSharedBlock holder(key);
    ASSERT_TRUE(holder.create(QCookieShare::kBlockSize));
    QCookieShare writer(&manager, QCookieShare::WRITE, nullptr, key);
    writer.start();
    EXPECT_TRUE(testwait::waitUntilEvents([&] { return blockText(key) == "[]"; }, 5000));
}

// A jar too big for the block is cut after a whole cookie: the block stays a
// well-formed array within its 4096 bytes, and a reader gets every cookie kept.
TEST(CookieShare, OversizedJarIsCutAtAWholeCookie)
{
    QList<QNetworkCookie> many;
    // The values alone take 200 * 60 = 12000 bytes, about three times the block, so part of the
    // list must be dropped.
    for (int i = 0; i < 200; ++i)
        many << sessionCookie("c" + QByteArray::number(i), QByteArray(60, 'v'));
    int kept = 0;
    const QByteArray text = QCookieShare::encodeCookies(many, &kept);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, many.size());
    // The extra byte is the 0 that ends the text in the block.
    EXPECT_LE(text.size() + 1, QCookieShare::kBlockSize);
    const auto back = QCookieShare::decodeCookies(text.constData(), text.size());
    ASSERT_EQ(back.size(), kept);
    // What is kept is the front of the list in its order, so the last cookie kept has the number
    // kept - 1.
    EXPECT_EQ(back.last().name(), "c" + QByteArray::number(kept - 1));

    // Through the block: the writer's pass, then a reader's.
    const QString key = uniqueKey();
    QApplicationConfig::server_address = kServer;
    // Two jars, so that any cookie found in the empty one must have come through the block.
    QNetworkAccessManager full, empty;
    full.cookieJar()->setCookiesFromUrl(many, QUrl(kServer));
    QSharedBlock holder(key);
    ASSERT_TRUE(holder.create(QCookieShare::kBlockSize));
    {
        QCookieShare writer(&full, QCookieShare::WRITE, nullptr, key);
        writer.start();
        ASSERT_TRUE(testwait::waitUntilEvents([&] { return blockText(key).startsWith("[\""); }, 5000));
    }
    const QByteArray block = blockText(key).toUtf8();
    EXPECT_LT(block.size(), QCookieShare::kBlockSize);
    EXPECT_TRUE(block.endsWith("\"]"));
    // Counted from the block itself and not taken from kept, because this is the number the reader
    // has to match.
    const int shared = QCookieShare::decodeCookies(block.constData(), block.size()).size();
    EXPECT_GT(shared, 0);
    EXPECT_LT(shared, many.size());
    QCookieShare reader(&empty, QCookieShare::READ, nullptr, key);
    reader.start();
    EXPECT_TRUE(testwait::waitUntilEvents(
        [&] { return empty.cookieJar()->cookiesForUrl(QUrl(kServer)).size() == shared; }, 5000));
}

TEST(CookieShare, DecodeStopsAtBlockEndAndIgnoresJunk)
{
    const QByteArray good = QCookieShare::encodeCookies({sessionCookie("a", "1")});
    // The size passed in bounds the read, so a missing 0 byte does no harm, and bytes after a 0
    // are not looked at. Text that breaks off in the middle gives no cookies at all, not a part of
    // them.
    struct Case {
        const char* name;
        QByteArray bytes;
        int expected;
    } cases[] = {
        {"array then 0 then junk", good + '\0' + "garbage", 1},
        {"no 0 byte: read to the end only", good, 1},
        {"empty block", QByteArray(16, '\0'), 0},
        {"not an array", QByteArray("{\"a\":1}") + '\0', 0},
        {"half written", good.left(good.size() / 2), 0},
        {"entry that is no cookie", QByteArray("[\"\"]") + '\0', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QCookieShare::decodeCookies(c.bytes.constData(), c.bytes.size()).size(), c.expected);
    }
}

TEST(CookieShare, UnknownDirectionOnlyWaitsAndStops)
{
    QNetworkAccessManager manager;
    QCookieShare idle(&manager, QCookieShare::MODEL(2), nullptr, uniqueKey());
    idle.start();
    // Gives the sharer time to begin its pause, so that the stop below has to interrupt one.
    testwait::runEventsFor(100);
    QElapsedTimer clock;
    clock.start();
    idle.stop();
    EXPECT_TRUE(idle.wait(2000));
    EXPECT_LT(clock.elapsed(), 1000);
}
