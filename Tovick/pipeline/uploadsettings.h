#pragma once
// The library settings that the upload road reads, taken together once per
// run of a batch (or per re-upload row), so that one paper never mixes the
// values of two configurations.
#include <string>

struct UploadSettings {
    std::wstring serverUrl;
    std::wstring uploadUrl;
    std::string examId;      // local code page
    std::string schoolId;    // local code page
    std::wstring sessionId;  // the token of server requests
    std::string bucketName;
    std::string objectUrlPrefix;
};

UploadSettings currentUploadSettings();
