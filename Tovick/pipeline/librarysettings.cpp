/*
 * Keeps one settings record behind a mutex and hands out copies, while the fill limit lives in an
 * atomic that is read without the lock.
 */
#include "pipeline/librarysettings.h"

#include "platform/profile.h"
#include "settingskeys.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex& settingsLock()
{
    static std::mutex lock;
    return lock;
}

LibrarySettings& settingsStore()
{
    static LibrarySettings settings;
    return settings;
}

std::atomic<int> fillLimit{3};

}  // namespace

LibrarySettings librarySettings()
{
    std::lock_guard<std::mutex> lock(settingsLock());
    LibrarySettings copy = settingsStore();
    copy.fillErrorLimit = fillLimit.load();
    return copy;
}

void updateLibrarySettings(const std::function<void(LibrarySettings&)>& change)
{
    std::lock_guard<std::mutex> lock(settingsLock());
    LibrarySettings& s = settingsStore();
    // Without this load, the store after change would replace a limit set by refreshFillErrorLimit
    // with the record's older one.
    s.fillErrorLimit = fillLimit.load();
    // Runs with the non-recursive mutex held, so change must not call librarySettings or
    // updateLibrarySettings.
    change(s);
    fillLimit = s.fillErrorLimit;
}

int fillErrorLimit()
{
    return fillLimit.load();
}

int refreshFillErrorLimit()
{
    const settings::Key& key = settings::GLOBAL::limiterror;
    int value = int(GetPrivateProfileInt(key.section, key.name, 3, settings::configPath().c_str()));
    fillLimit = value;
    return value;
}
