#pragma once
// A page host with no window behind it: it records what the pages ask of
// their window ("name args"), answers from a recording logic and a table of
// template page counts, and lets the test raise the window's signals.
#include "recordingscanlogic.h"
#include "scanpagehost.h"

#include <map>
#include <string>
#include <vector>

class RecordingPageHost final : public ScanPageHost {
public:
    explicit RecordingPageHost(std::vector<std::string>* sink) : logic(sink), calls(sink) {}

    ScanLogic* scanLogic() const override { return const_cast<RecordingScanLogic*>(&logic); }
    HWND hwnd() const override { return reinterpret_cast<HWND>(0x5ca1); }
    int getTemplatePageCount(int subject) override
    {
        note("getTemplatePageCount " + std::to_string(subject));
        const auto it = templatePages.find(subject);
        return it == templatePages.end() ? 0 : it->second;
    }
    void listScanners(QObject*, std::function<void(const std::vector<SCANNER_INFO>&)> done) override
    {
        note("listScanners");
        done(logic.scanners);
    }
    void showUploadSuccessWeb() override { note("showUploadSuccessWeb"); }
    void switchToyichangDetailPage(int subject, int kind) override
    {
        note("switchToyichangDetailPage " + RecordingScanLogic::join({subject, kind}));
    }
    void getUploadDataByPiciID(int batch, int subject, DATABASE_STATE state) override
    {
        note("getUploadDataByPiciID " + RecordingScanLogic::join({batch, subject, state}));
    }
    void updateToolBtnNum() override { note("updateToolBtnNum"); }

    RecordingScanLogic logic;
    std::map<int, int> templatePages;  // subject -> pages of its template

private:
    void note(const std::string& call) { calls->push_back("host " + call); }
    std::vector<std::string>* calls;
};
