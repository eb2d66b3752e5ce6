#pragma once
// The identifier on a store of the test's own: the library's data root and
// the store on the fixture's folder, its notices going to a scan window of
// the test's. Each test hands the worker an engine of its own.
#include "pipeline/identifor.h"
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"
#include "scanmessagelog.h"
#include "storetestsupport.h"

#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <string>

namespace storetest {

class IdentiforFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        updateLibrarySettings([&](LibrarySettings& s) { s.dataRoot = utf8ToWide(root); });
        store = CDataBaseHolderManager::GetInstance();
        store->setRootFolder(root);
        ASSERT_EQ(store->init(), 0);
        identifor.setScanHwnd(log.hwnd);
    }
    void TearDown() override
    {
        identifor.Stop();
        ASSERT_TRUE(log.waitFor([&] { return identifor.state() == SERVICE_IDLE; }));
        StoreFixture::TearDown();
    }
    // A stored batch of `images` small scanned pages, named from firstName
    // on, in the folder `name` of the test's folder; its folder id.
    int storeBatch(int subject, const std::string& name, int images, int firstName)
    {
        const std::string folder = tmp + "/" + name;
        platform::makeFolders(folder);
        for (int i = 0; i < images; ++i)
            cv::imwrite(folder + "/" + std::to_string(firstName + i) + ".jpg",
                        cv::Mat(40, 30, CV_8UC1, cv::Scalar(200)));
        FILE_INFO_MSG request;
        request.file_path = folder;
        request.subject = subject;
        EXPECT_EQ(store->insertScanFile(subject, &request), 0);
        return request.folder_id;
    }

    std::shared_ptr<CDataBaseHolderManager> store;
    scantest::ScanMessageLog log;
    CIdentifor identifor;
};

}  // namespace storetest
