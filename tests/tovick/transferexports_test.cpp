// The template package download export: what lands in the file and what it
// reports, for whole, empty and failed downloads and a file that cannot be
// written.
#include "tovick.h"

#include "markingroutes.h"
#include "standinserver.h"
#include "storetestsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Binary mode keeps the archive's bytes unchanged for the comparison. A file that cannot be opened
// also reads as "", so the caller has to test for existence itself.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(TemplateDownload, FileHoldsTheBodyAndOnlyAWholeBodyCounts)
{
    standin::StandInServer server;
    ASSERT_TRUE(server.start());
    std::string package("PK\x03\x04", 4);
    // The body runs through zero bytes and values above 127. Its period of 251 does not line up
    // with power-of-two buffers, so a lost or repeated block shows.
    for (int i = 0; i < 70000; ++i)
        package += char(i % 251);
    server.setRoute(standin::makeRoute("GET", "/muban/7.zip", package, 200, "application/zip"));
    server.setRoute(standin::makeRoute("GET", "/muban/empty.zip", "", 200, "application/zip"));
    const std::string base = server.baseUrl();
    std::string closedBase;
    {
        // The inner scope ends this server before the cases run, leaving an address where no
        // answer is expected.
        standin::StandInServer closed;
        ASSERT_TRUE(closed.start());
        closedBase = closed.baseUrl();
    }

    const std::string tmp = storetest::makeTempFolder();
    const std::string path = tmp + "/1111_7.zip";
    // The order of the cases matters: they share one target, so each empty or failed download
    // finds the previous whole body there and has to truncate it.
    struct Case {
        const char* name;
        std::string url;
        std::string target;
        int result;
        bool fileLeft;
        std::string content;
    } cases[] = {
        {"whole body", base + "/muban/7.zip", path, 1, true, package},
        {"empty body truncates", base + "/muban/empty.zip", path, 0, true, ""},
        {"whole body again", base + "/muban/7.zip", path, 1, true, package},
        {"no server truncates", closedBase + "/muban/7.zip", path, 0, true, ""},
        {"folder missing", base + "/muban/7.zip", tmp + "/none/7.zip", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpDownloadTemplate(c.url, c.target), c.result);
        std::ifstream probe(c.target);
        ASSERT_EQ(bool(probe), c.fileLeft);
        if (c.fileLeft)
            EXPECT_TRUE(readFile(c.target) == c.content);
    }
    storetest::removeTree(tmp);
}
