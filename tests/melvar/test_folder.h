// A scratch folder for one test, removed with everything in it afterwards.
#pragma once

#include "engine_log.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// A number no other run of a test program that writes the same logs folder
// has: the process id alone comes round again (the kernel may count only to
// 32768) while the engine's logs beside the program stay, so the time the
// process first asked is taken with it.
inline unsigned long long this_run_number()
{
    static const unsigned long long number =
        (static_cast<unsigned long long>(std::time(nullptr)) % 100000ULL) * 100000ULL +
        static_cast<unsigned long long>(getpid()) % 100000ULL;
    return number;
}

class test_folder {
public:
    test_folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "melvar_XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~test_folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    test_folder(const test_folder&) = delete;
    test_folder& operator=(const test_folder&) = delete;

    // The folder, without a trailing "/".
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& text = "x") const
    {
        std::ofstream(path_ + "/" + name) << text;
    }

private:
    std::string path_;
};

inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Today's batch log of a context (the engine names one per context and day).
inline std::string todays_batch_log(void* context)
{
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    return batch_log_path(context, today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
}
