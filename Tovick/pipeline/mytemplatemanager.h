#pragma once
// The template pages of each subject as the client loaded them, and the
// checks that each recognised paper's image files must pass.
//
// Threads: LoadTemplate runs on the client's GUI thread; the pages and the
// checks are read on the identifier's and the image-scan worker's threads.
// LoadTemplate must not run while a batch is recognised.
#include "storerecords.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMyTemplateManager {
public:
    static std::shared_ptr<CMyTemplateManager> GetInstance();

    // Replaces the file checks with those of images (an empty list changes
    // nothing at all) and stores the subject's pages.
    int LoadTemplate(int subject, const MY_MATCHER_TASK& pages, int pageImageCount,
                     const std::vector<CQtImgeInfo>& images);
    // The subject's pages in template order, or last to first when the scan
    // direction is reversed; false (out left empty) when it has none.
    bool getTemplatePages(int subject, MY_MATCHER_TASK& out);
    // Runs the checks on the "*.JPG" names of a paper's folder (letter case
    // ignored): 0 passed, 1 the count check failed, 2 the names or groups
    // check failed; the first failing check decides.
    int checkFiles(const std::vector<std::string>& names);

private:
    std::mutex lock_;
    std::map<int, MY_MATCHER_TASK> pages_;
    // The checks of the template loaded last.
    std::vector<std::string> names_;
    std::vector<CQtImgeInfo> groups_;
    int total_ = 0;
    bool loaded_ = false;
};
