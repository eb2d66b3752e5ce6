#include "pipeline/uploadsettings.h"

#include <memory>
#include <mutex>

namespace {
std::mutex gOverrideLock;
std::unique_ptr<UploadSettings> gOverride;
}  // namespace

void setUploadSettingsForTest(const UploadSettings* settings)
{
    std::lock_guard<std::mutex> guard(gOverrideLock);
    gOverride.reset(settings ? new UploadSettings(*settings) : nullptr);
}

UploadSettings currentUploadSettings()
{
    std::lock_guard<std::mutex> guard(gOverrideLock);
    if (gOverride)
        return *gOverride;
    return UploadSettings();
}
