#include "crestaltestmain.h"
#include "platform/qsharedblock.h"
#include "qbasedialog.h"
#include "qseesionexpirehandler.h"

#include <QApplication>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

const int kNoExit = 55;

// Another program of the suite: runs its event loop until something ends it
// (args: key, and how long it waits for that at most).
const bool watchRole = crestaltest::registerChildRole("watch", [](const QStringList& args) {
    QSeesionExpireHandler handler(nullptr, args.value(0));
    QTimer::singleShot(args.value(1, "15000").toInt(), [] { QCoreApplication::exit(kNoExit); });
    return QApplication::exec();
});

QString uniqueKey()
{
    return "crestal-expire-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

TEST(SessionExpire, ReporterEndsWith999AndOthersWith1)
{
    ASSERT_NE(sessionExpireHandler, nullptr) << "the library makes one as it loads";
    const QString key = uniqueKey();
    QSeesionExpireHandler reporter(nullptr, key);
    const qint64 other = crestaltest::startChild("watch", {key});
    reporter.setQuietPeriod(0);
    QBaseDialog::presetAnswer(2);  // the user closes the notice
    QTimer::singleShot(1500, &reporter, &QSeesionExpireHandler::seesionExpire);
    EXPECT_EQ(QApplication::exec(), 999) << "never ended by its own check";
    // The other one has seen the flag (during the reporter's 1.5 s goodbye).
    EXPECT_EQ(crestaltest::waitChild(other, 10000), 1);
    // A program started while the flag is set ends at its first check.
    EXPECT_EQ(crestaltest::waitChild(crestaltest::startChild("watch", {key}), 10000), 1);
}

TEST(SessionExpire, ReportsSoonAfterStartAreIgnored)
{
    const QString key = uniqueKey();
    QSeesionExpireHandler handler(nullptr, key);
    QBaseDialog::presetAnswer(2);
    handler.seesionExpire();  // within 5 s of the start: nothing, no notice
    QBaseDialog::clearPresetAnswers();
    QSharedBlock block(key);
    ASSERT_TRUE(block.attach());
    EXPECT_EQ(*static_cast<char*>(block.data()), 0);
}

TEST(SessionExpire, FlagLeftByEndedProgramsDoesNotEndTheNext)
{
    const QString key = uniqueKey();
    {
        QSharedBlock crashed(key);
        ASSERT_TRUE(crashed.create(1));
        *static_cast<char*>(crashed.data()) = 1;
        // Gone without anyone else holding it, like a crashed reporter.
    }
    // Runs its 2 s (four checks) and ends only by its own timer.
    EXPECT_EQ(crestaltest::waitChild(crestaltest::startChild("watch", {key, "2000"}), 20000), kNoExit);
}
