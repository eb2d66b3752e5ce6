#pragma once
// The built-in SANE provider of the source manager.
#include "platform/twain/twainsource.h"

namespace platform {
namespace twain {

// Loads libsane (when its file passes the trust check) and starts SANE; the
// provider ends SANE when it is destroyed. nullptr with the reason otherwise.
std::shared_ptr<SourceProvider> openSaneProvider(std::string& reason);

}  // namespace twain
}  // namespace platform
