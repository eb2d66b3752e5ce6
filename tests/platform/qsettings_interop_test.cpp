/*
 * Checks that Qt's ini format and the profile functions agree on one file in both directions.
 * QSettings writes first, the profile helpers read its values and add two of their own, and a
 * second QSettings reads the result.
 */
#include "platform/profile.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

// config.ini is written by Qt code and read by the logic library through the
// profile functions, and the other way round.
TEST(ProfileQSettings, ValuesCrossBothWays)
{
    std::string f = "/tmp/qsettings_interop_" + std::to_string(::getpid()) + ".ini";
    std::remove(f.c_str());
    {
        // The block matters: the QSettings destructor writes pending changes to disk before the
        // profile functions open the file.
        QSettings s(QString::fromStdString(f), QSettings::IniFormat);
        s.setValue("/SESSIONID/session_id", "AbC123xyz");
        s.setValue("/GLOBAL/limiterror", 5);
        // Qt puts a value with a comma in quotes, so the profile reader must strip them to match.
        s.setValue("/scanAnswerCard/uploadUrl", "http://127.0.0.1:1234/a,b");
        s.setValue("/app/scan_data_dir", "/data/scans");
    }
    EXPECT_EQ(platform::profileString(f, "SESSIONID", "session_id"), "AbC123xyz");
    EXPECT_EQ(platform::profileInt(f, "GLOBAL", "limiterror", 3), 5);
    EXPECT_EQ(platform::profileInt(f, "GLOBAL", "nothing", 3), 3);
    EXPECT_EQ(platform::profileString(f, "scanAnswerCard", "uploadUrl"), "http://127.0.0.1:1234/a,b");
    EXPECT_EQ(platform::profileString(f, "app", "scan_data_dir"), "/data/scans");

    ASSERT_TRUE(platform::writeProfileString(f, "GLOBAL", "client_version", "1.4.2"));
    ASSERT_TRUE(platform::writeProfileString(f, "NEWSECTION", "k", "v"));
    {
        QSettings s(QString::fromStdString(f), QSettings::IniFormat);
        EXPECT_EQ(s.value("/GLOBAL/client_version").toString().toStdString(), "1.4.2");
        EXPECT_EQ(s.value("/NEWSECTION/k").toString().toStdString(), "v");
        // Qt's own value must survive the two profile writes made in between.
        EXPECT_EQ(s.value("/SESSIONID/session_id").toString().toStdString(), "AbC123xyz");
    }
    std::remove(f.c_str());
}
