/*
 * Checks that SetRegExe registers the client for its URL scheme and reports the outcome to a
 * window. The fixture moves the registry and desktop folders into a temporary folder and records
 * each answer in results_. The answer is handled on the test's own thread, so a test must call
 * waitForAnswer to pump the queue before it checks results_, the keys or the desktop entry.
 */
#include "pipeline/urlprotocol.h"
#include "platform/registry.h"
#include "storetestsupport.h"
#include "tovick.h"
#include "windowmessages.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class UrlProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = storetest::makeTempFolder();
        platform::setRegistryFolder(folder_ + "/registry");
        platform::setDesktopFolders(folder_ + "/data", folder_ + "/config");
        queue_ = std::make_shared<platform::MessageQueue>();
        window_ = platform::RegisterReceiver(queue_, [this](UINT msg, WPARAM w, LPARAM l) {
            // Packs both parameters into one number, w * 10 + l. The cast through intptr_t brings
            // back the sign of w, so w = -1 with l = 0 is stored as -10.
            if (msg == WM_URL_PROTOCOL_REGISTERED)
                results_.push_back(int(intptr_t(w)) * 10 + int(l));
            return LRESULT(0);
        });
    }
    void TearDown() override
    {
        // The handler captures this and writes to results_, so the window goes before the fixture
        // does.
        platform::DestroyReceiver(window_);
        platform::setRegistryFolder("");
        platform::setDesktopFolders("", "");
        storetest::removeTree(folder_);
    }
    // Runs the launcher's side until the registration has answered.
    void waitForAnswer()
    {
        // The bounded number of rounds makes a missing answer show up as a failed check on
        // results_, not as an endless wait.
        for (int i = 0; i < 100 && results_.empty(); ++i)
            queue_->waitAndProcess(50);
    }
    std::string value(const std::string& key, const std::string& name)
    {
        std::string v;
        // The marker separates an absent value from one that is present but empty.
        return platform::registryValue(HKEY_CLASSES_ROOT, key, name, v) ? v : "<missing>";
    }

    std::string folder_;
    std::shared_ptr<platform::MessageQueue> queue_;
    HWND window_ = nullptr;
    std::vector<int> results_;
};

}  // namespace

TEST_F(UrlProtocol, RegistersTheClientWithTheUrlAsItsOneArgument)
{
    // The space in the path makes the quotes in the expected open command matter: without them the
    // path would split into two arguments.
    const std::string path = "/opt/orvo suite/Varnel";
    EXPECT_EQ(SetRegExe(window_, path), 0);
    waitForAnswer();
    ASSERT_EQ(results_, std::vector<int>{0});
    struct {
        const char* key;
        const char* name;
        std::string expected;
    } rows[] = {
        {"Orvo", "URL Protocol", path},
        {"Orvo", "", "客户端"},
        {"Orvo\\DefaultIcon", "", path + ",1"},
        {"Orvo\\shell\\open\\command", "", "\"" + path + "\" \"%1\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.key) + " / " + r.name);
        EXPECT_EQ(value(r.key, r.name), r.expected);
    }
    std::ifstream entry(folder_ + "/data/applications/orvo-url-handler.desktop");
    EXPECT_TRUE(entry.good());
}

TEST_F(UrlProtocol, WithoutRightsTheLauncherIsToldAndNothingIsWritten)
{
    // An ordinary file takes the name "blocked", so no folder can be made beneath it, whatever
    // rights the test runs with.
    std::ofstream(folder_ + "/blocked") << "a file where the registry folder would be";
    platform::setRegistryFolder(folder_ + "/blocked/registry");
    // The call returns 0 here as well; the failure reaches the launcher only through the message,
    // recorded as -10.
    EXPECT_EQ(SetRegExe(window_, "/opt/orvo/Varnel"), 0);
    waitForAnswer();
    EXPECT_EQ(results_, std::vector<int>{-10});
    EXPECT_EQ(value("Orvo", "URL Protocol"), "<missing>");
    EXPECT_FALSE(std::ifstream(folder_ + "/data/applications/orvo-url-handler.desktop").good());
}
