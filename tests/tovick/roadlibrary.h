#pragma once
// The library as the scan road's tests set it up: a program folder and an exam
// folder inside the test's own folder, and the stand-in as marking server.
#include "pipeline/librarysettings.h"
#include "pipeline/widetext.h"

#include "platform/system.h"

#include <string>

namespace scanroad {

// Makes <tmp>/prog the program folder and <tmp>/data/exam1 the exam folder;
// returns the exam folder.
inline std::string makeRoadFolders(const std::string& tmp)
{
    platform::makeFolders(tmp + "/prog");
    platform::setProgramFolder(tmp + "/prog");
    const std::string examFolder = tmp + "/data/exam1";
    platform::makeFolders(examFolder);
    return examFolder;
}

// Points the library at the stand-in at serverUrl and at the folders that
// makeRoadFolders made.
inline void setRoadLibrary(const std::string& tmp, const std::string& serverUrl)
{
    updateLibrarySettings([&](LibrarySettings& s) {
        s.serverUrl = utf8ToWide(serverUrl);
        s.dataRoot = utf8ToWide(tmp + "/data");
        s.examId = L"exam1";
        s.examFolder = utf8ToWide(tmp + "/data/exam1");
        s.schoolId = L"1";
        s.sessionId = L"token";
        // The road's tests are not about the filling check.
        s.fillErrorLimit = 1000;
    });
}

}  // namespace scanroad
