// The store's result codes as the client receives them: never a value outside
// the type the export returns (the sanitizer build of these tests checks every
// load of an enum), whatever the store holds or whether it is open at all.
#include "tovick.h"

#include "storetestsupport.h"

using namespace storetest;

namespace {

TEST(StoreResultCodes, UploadStateIsAlwaysAValueOfItsEnum)
{
    const std::string tmp = makeTempFolder();
    platform::setProgramFolder(tmp);
    auto manager = CDataBaseHolderManager::GetInstance();
    manager->setRootFolder(tmp);
    ASSERT_EQ(manager->init(), 0);
    std::string created;
    const int batch = manager->insertFolder(3, "/scan", created);
    struct Case {
        int stored;
        DATABASE_STATE read;
    } cases[] = {
        {0, DATABASE_NOT_UPLOADED},  {2, DATABASE_UPLOADING},      {3, DATABASE_UPLOADED},
        {7, DATABASE_STATE_UNKNOWN}, {-2, DATABASE_STATE_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        manager->setFolderUploadState(batch, c.stored);
        const DATABASE_STATE state = GetPiciUploadState(3, batch);
        EXPECT_EQ(state, c.read);
    }
    EXPECT_EQ(GetPiciUploadState(3, batch + 100), DATABASE_NOT_UPLOADED) << "no such batch";
    EXPECT_EQ(DeleteScanFile(4, batch, true), STORE_FAILED) << "another subject's batch";
    manager->shutdown();
    platform::setProgramFolder("");
    removeTree(tmp);
}

}  // namespace
