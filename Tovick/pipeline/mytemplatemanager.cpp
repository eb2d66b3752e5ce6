/*
 * Turns the client's template description into a list of expected image names, optional groups and
 * a total, then measures each paper's files against them. LoadTemplate builds the checks and
 * checkFiles applies them. Pages are kept per subject, but the checks are one shared set, replaced
 * by each load that brings images. Both sides meet under lock_.
 */
#include "pipeline/mytemplatemanager.h"
#include "tovick.h"

#include "pipeline/librarysettings.h"
#include "store/storelog.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string imageName(int number)
{
    return std::to_string(number) + ".jpg";
}

}  // namespace

std::shared_ptr<CMyTemplateManager> CMyTemplateManager::GetInstance()
{
    static std::shared_ptr<CMyTemplateManager> instance = std::make_shared<CMyTemplateManager>();
    return instance;
}

int CMyTemplateManager::LoadTemplate(int subject, const MY_MATCHER_TASK& pages, int pageImageCount,
                                     const std::vector<CQtImgeInfo>& images)
{
    // Returns before anything is stored, so the subject's pages stay as they were too.
    if (images.empty())
        return 0;
    std::vector<std::string> names;
    std::vector<CQtImgeInfo> groups;
    int total = 0;
    for (const CQtImgeInfo& image : images) {
        switch (image.kind) {
        case TEMPLATE_IMAGE_SUBJECTIVE:
        case TEMPLATE_IMAGE_FILL_IN:
            names.push_back(imageName(image.number));
            total += 1;
            break;
        case TEMPLATE_IMAGE_OPTIONAL_GROUP:
            // The client sends one record per question of an optional group,
            // but only the group's first carries the group's numbers; the
            // others stand for the same crop and check nothing of their own.
            if (image.numbers.empty())
                break;
            groups.push_back(image);
            // Only count files of a group are expected, not one per number: with numbers 21, 22,
            // 23 and count 1, the total grows by 1.
            total += image.count;
            break;
        case TEMPLATE_IMAGE_ESSAY:
            if (image.page_count < 2) {
                names.push_back(imageName(image.number));
            } else {
                // Number 12 with page_count 3 expects 12_1.jpg, 12_2.jpg and 12_3.jpg and adds 3
                // to the total.
                for (int j = 1; j <= image.page_count; ++j)
                    names.push_back(std::to_string(image.number) + "_" + std::to_string(j) + ".jpg");
            }
            total += image.page_count;
            break;
        default:
            break;
        }
    }
    for (int k = 1; k <= pageImageCount; ++k) {
        names.push_back("img_" + std::to_string(k) + ".jpg");
        total += 1;
    }
    // The lists are built before the lock is taken and moved in together, so checkFiles never sees
    // names of one template with the total of another.
    std::lock_guard<std::mutex> lock(lock_);
    names_ = std::move(names);
    groups_ = std::move(groups);
    total_ = total;
    loaded_ = true;
    pages_[subject] = pages;
    return 0;
}

bool CMyTemplateManager::getTemplatePages(int subject, MY_MATCHER_TASK& out)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = pages_.find(subject);
    if (it == pages_.end() || it->second.empty())
        return false;
    // The direction is read at each call, so a changed setting applies without loading the
    // template again. out is written only when pages are found.
    if (librarySettings().scanDirection == DIRECTION_STORED) {
        WriteLog("正面");
        out.assign(it->second.begin(), it->second.end());
    } else {
        WriteLog("反面");
        out.assign(it->second.rbegin(), it->second.rend());
    }
    return true;
}

int CMyTemplateManager::checkFiles(const std::vector<std::string>& files)
{
    std::set<std::string> present;
    for (const std::string& f : files)
        present.insert(lower(f));
    std::lock_guard<std::mutex> lock(lock_);
    // Before the first load there is nothing to check against, and every paper passes.
    if (!loaded_)
        return 0;
    for (const std::string& name : names_)
        if (!present.count(lower(name)))
            return 2;
    for (const CQtImgeInfo& group : groups_) {
        int found = 0;
        for (int number : group.numbers)
            found += present.count(imageName(number)) ? 1 : 0;
        // The match must be exact: with numbers 21, 22, 23 and count 1, a folder with 21.jpg and
        // 22.jpg gives 2 and fails.
        if (found != group.count)
            return 2;
    }
    // Reached only when names and groups fit, so a result of 1 means files too many or too few by
    // number, such as an extra image.
    return int(files.size()) == total_ ? 0 : 1;
}

int LoadTemplate(int subject, MY_MATCHER_TASK pages, int pageImageCount, std::vector<CQtImgeInfo>& images)
{
    try {
        return CMyTemplateManager::GetInstance()->LoadTemplate(subject, pages, pageImageCount, images);
    } catch (const std::exception& e) {
        WriteLog(std::string("LoadTemplate failed: ") + e.what());
    }
    return 0;
}
