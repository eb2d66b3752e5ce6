// The exported store functions reach the one store of the process.
#include "tovick.h"

#include "storetestsupport.h"

using namespace storetest;

TEST(StoreExports, ForwardToTheProcessStore)
{
    // Before the start-up export opened it: the store's failure value, and
    // the caller's list as it was.
    std::vector<FILE_INFO> list(1);
    EXPECT_EQ(GetFilesInfo(3, list), STORE_FAILED);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(GetPiciUploadState(3, 1), DATABASE_STATE(STORE_FAILED));

    const std::string tmp = makeTempFolder();
    platform::setProgramFolder(tmp);
    auto manager = CDataBaseHolderManager::GetInstance();
    manager->setRootFolder(tmp);
    ASSERT_EQ(manager->init(), 0);
    std::string created;
    int batch = manager->insertFolder(3, "/scan", created);
    manager->setFolderUploadState(batch, DATABASE_UPLOADING);

    EXPECT_EQ(GetFilesInfo(3, list), 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].folder_id, batch);
    EXPECT_EQ(GetPiciUploadState(3, batch), DATABASE_UPLOADING);
    EXPECT_EQ(DeleteScanFile(3, batch, false), -1) << "uploading";
    EXPECT_EQ(DeleteScanFile(3, batch, true), 0);
    list.clear();
    EXPECT_EQ(GetFilesInfo(3, list), 0);
    manager->shutdown();
    platform::setProgramFolder("");
    removeTree(tmp);
}
