#pragma once
// The sources behind DSM_Entry (twain.h). A provider lists devices and opens
// them; an open device scans pages. The SANE provider is built in; a program
// (or a test) may register more providers, whose devices are listed after
// SANE's.
//
// Every call of a provider or device happens under the source manager's
// process-wide lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace twain {

struct SourceDescription {
    std::string key;  // unique among all providers; the source's Id is kept per key
    std::string manufacturer;
    std::string productFamily;
    std::string productName;
};

// A device-independent bitmap (twain.h's BITMAPINFOHEADER, palette, rows).
typedef std::vector<uint8_t> Dib;

class ScanDevice {
public:
    virtual ~ScanDevice() = default;
    enum StartResult { PageReady, NoPages, StartFailed };
    // Starts the next page: PageReady when one is waiting, NoPages when the
    // feeder is empty, StartFailed when the device cannot scan (error set).
    virtual StartResult startPage(std::string& error) = 0;
    // Reads the started page whole; false with error set on failure.
    virtual bool readPage(Dib& dib, std::string& error) = 0;
    // True when the device feeds pages one after another (a document
    // feeder); a flatbed gives one page per enable.
    virtual bool feedsPages() const = 0;
    // Gives up a started page.
    virtual void cancel() = 0;
};

class SourceProvider {
public:
    virtual ~SourceProvider() = default;
    virtual std::vector<SourceDescription> list() = 0;
    // nullptr with error set when the device cannot be opened.
    virtual std::unique_ptr<ScanDevice> open(const std::string& key, std::string& error) = 0;
};

// Adds a provider; its devices appear at the next MSG_OPENDSM.
void RegisterSourceProvider(std::shared_ptr<SourceProvider> provider);
void UnregisterSourceProvider(const std::shared_ptr<SourceProvider>& provider);

// The scanner library is loaded only when its file (symbolic links followed)
// is a regular file owned by root that neither group nor others may write.
// False with the reason when it is not.
bool scannerLibraryTrusted(const std::string& path, std::string& reason);
// The scanner library's file; settable so that a test can point it elsewhere.
// The library, once loaded, stays loaded.
std::string scannerLibraryPath();
void setScannerLibraryPath(const std::string& path);

// Builds a bitmap from 8-bit rows: channels 1 (grey, written with a grey
// palette) or 3 (red, green, blue, written as 24-bit blue, green, red).
Dib makeDib(int width, int height, int channels, const uint8_t* rows, size_t rowBytes);

}  // namespace twain
}  // namespace platform
