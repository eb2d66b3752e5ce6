// The SANE provider: every SANE device is a source. libsane is loaded at run
// time, and only from a file that scannerLibraryTrusted() accepts.
#include "sanesource.h"

#include "platform/twain/twain.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <stdlib.h>
#include <sys/stat.h>

#ifndef SANE_LIBRARY_FILE
#define SANE_LIBRARY_FILE "libsane.so.1"
#endif

namespace platform {
namespace twain {

namespace {

// Guards the path alone. loadSane() takes it while holding its own lock, so code holding this one
// must not call loadSane().
std::mutex g_pathLock;
std::string g_libraryPath = SANE_LIBRARY_FILE;

// The functions of libsane the provider calls.
struct SaneApi {
    // Filled once by loadSane(), which hands the table out only when every pointer is set, so
    // callers need no null checks.
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
    void (*exit)() = nullptr;
    SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool) = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor* (*getOptionDescriptor)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*controlOption)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
    SANE_Status (*getParameters)(SANE_Handle, SANE_Parameters*) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
    SANE_String_Const (*strstatus)(SANE_Status) = nullptr;
};

// Loads libsane once per process; a loaded library is never unloaded, since
// its backends may keep threads and handlers of their own.
const SaneApi* loadSane(std::string& reason)
{
    static std::mutex lock;
    static SaneApi api;
    static bool loaded = false;
    // Keeps two threads from loading the library or filling the table at the same time.
    std::lock_guard<std::mutex> guard(lock);
    // The file is judged at every start of the manager, also once loaded.
    const std::string path = scannerLibraryPath();
    char resolved[PATH_MAX];
    // Links are followed here once, and the resolved path serves both the check and the load.
    if (!realpath(path.c_str(), resolved)) {
        reason = "scanner library not found: " + path;
        return nullptr;
    }
    if (!scannerLibraryTrusted(resolved, reason))
        return nullptr;
    // From the second call on, the path only decides whether the call succeeds; the functions
    // remain those of the library loaded first.
    if (loaded)
        return &api;
    // The file that was checked is the file that is loaded.
    void* lib = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the library's symbols at once, so an unresolved one fails here and not in
    // the middle of a scan.
    if (!lib) {
        reason = std::string("scanner library cannot be loaded: ") + dlerror();
        return nullptr;
    }
    bool ok = true;
    // Casts the symbol to the type of the field it fills. One missing name clears ok for good,
    // whatever is found after it.
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        ok = ok && fn != nullptr;
    };
    bind(api.init, "sane_init");
    bind(api.exit, "sane_exit");
    bind(api.getDevices, "sane_get_devices");
    bind(api.open, "sane_open");
    bind(api.close, "sane_close");
    bind(api.getOptionDescriptor, "sane_get_option_descriptor");
    bind(api.controlOption, "sane_control_option");
    bind(api.getParameters, "sane_get_parameters");
    bind(api.start, "sane_start");
    bind(api.read, "sane_read");
    bind(api.cancel, "sane_cancel");
    bind(api.strstatus, "sane_strstatus");
    // No function of the library has been called yet, so it can still be unloaded. The loaded flag
    // stays false and the next call starts afresh.
    if (!ok) {
        reason = "scanner library lacks a SANE function: " + std::string(resolved);
        dlclose(lib);
        return nullptr;
    }
    loaded = true;
    return &api;
}

// The character goes through unsigned char because tolower is undefined for negative values, which
// bytes above 127 can be.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Source names are free text chosen by each driver, so known words are searched for: "ADF Duplex"
// and "Automatic Document Feeder" match, "Flatbed" does not.
bool isFeederSource(const std::string& value)
{
    const std::string v = lower(value);
    return v.find("adf") != std::string::npos || v.find("feeder") != std::string::npos;
}

// Pixels of one frame turned into 8 bits per sample.
uint8_t sample8(const uint8_t* row, int index, int depth)
{
    // The index counts samples, not pixels: in an RGB row the green of pixel 4 is sample 13. At
    // depth 1, sample 10 is the bit 0x20 of byte 1.
    if (depth == 8)
        return row[index];
    // Only the high byte is kept: 0xABCD becomes 0xAB. The copy avoids a misaligned read.
    if (depth == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);  // native byte order
        return uint8_t(v >> 8);
    }
    // depth 1 of a colour frame: 1 is full intensity
    return (row[index / 8] & (0x80 >> (index % 8))) ? 255 : 0;
}

// Owns one open SANE handle. It must be destroyed before the provider, whose destructor shuts SANE
// down.
class SaneDevice : public ScanDevice {
public:
    // The feeder is chosen before any page starts, so feedsPages() gives a settled answer from the
    // beginning.
    SaneDevice(const SaneApi* api, SANE_Handle handle) : api_(api), handle_(handle) { chooseFeeder(); }
    ~SaneDevice() override
    {
        // Ends a scan that may still be running before the handle is closed.
        api_->cancel(handle_);
        api_->close(handle_);
    }

    StartResult startPage(std::string& error) override
    {
        SANE_Status st = api_->start(handle_);
        if (st == SANE_STATUS_GOOD)
            return PageReady;
        // A failed start is cancelled too, which brings the device back to idle for the next
        // attempt. An empty feeder is then told apart from a real error.
        api_->cancel(handle_);
        if (st == SANE_STATUS_NO_DOCS)
            return NoPages;
        error = api_->strstatus(st);
        return StartFailed;
    }

    // Needs a page started by startPage(). Reads its frames, brings them to 8 bits per sample and
    // builds one bitmap; a lone one-bit grey frame takes a shorter way and keeps its bits.
    bool readPage(Dib& dib, std::string& error) override
    {
        // Colour of a three-pass device arrives as one frame per channel.
        std::vector<uint8_t> pixels;  // rows top-down, 8 bits per sample
        int width = 0, height = 0, channels = 0;
        for (bool first = true;; first = false) {
            // startPage() has started the first frame already; only the further frames of the same
            // page are started here.
            if (!first) {
                SANE_Status st = api_->start(handle_);
                if (st != SANE_STATUS_GOOD) {
                    error = api_->strstatus(st);
                    return false;
                }
            }
            // Asked again for each frame, after its start, because SANE's values are exact only
            // then and the format changes from frame to frame.
            SANE_Parameters p;
            if (api_->getParameters(handle_, &p) != SANE_STATUS_GOOD || p.bytes_per_line <= 0 ||
                p.pixels_per_line <= 0) {
                error = "no page parameters";
                return false;
            }
            std::vector<uint8_t> data;
            if (!readFrame(data, error))
                return false;
            // The height comes from the data received, since SANE may report an unknown number of
            // lines. An incomplete last row is dropped: 2500 bytes at 1000 per line give 2 lines.
            const int lines = int(data.size() / size_t(p.bytes_per_line));
            if (lines <= 0) {
                error = "empty page";
                return false;
            }
            if (p.format == SANE_FRAME_GRAY && p.depth == 1 && first && p.last_frame) {
                dib = bilevelDib(p.pixels_per_line, lines, data, p.bytes_per_line);
                return true;
            }
            // The first frame fixes the size of the page. A colour pass allocates all three
            // channels, and samples that no frame delivers stay 0.
            if (first) {
                width = p.pixels_per_line;
                height = lines;
                channels = (p.format == SANE_FRAME_GRAY) ? 1 : 3;
                pixels.assign(size_t(width) * height * channels, 0);
            }
            // Later frames may differ in size: extra rows and columns are left out, so nothing is
            // written past the buffer.
            const int rows = std::min(lines, height);
            const int cols = std::min(int(p.pixels_per_line), width);
            for (int y = 0; y < rows; ++y) {
                const uint8_t* row = data.data() + size_t(y) * p.bytes_per_line;
                uint8_t* out = pixels.data() + size_t(y) * width * channels;
                for (int x = 0; x < cols; ++x) {
                    switch (p.format) {
                    case SANE_FRAME_GRAY:
                        if (channels == 1)
                            out[x] = sample8(row, x, p.depth);
                        break;
                    case SANE_FRAME_RGB:
                        for (int c = 0; c < 3; ++c)
                            out[3 * x + c] = sample8(row, 3 * x + c, p.depth);
                        break;
                    // A single-colour frame has one sample per pixel but fills every third byte of
                    // the output, so three passes interleave into red, green, blue.
                    case SANE_FRAME_RED:
                        out[3 * x] = sample8(row, x, p.depth);
                        break;
                    case SANE_FRAME_GREEN:
                        out[3 * x + 1] = sample8(row, x, p.depth);
                        break;
                    case SANE_FRAME_BLUE:
                        out[3 * x + 2] = sample8(row, x, p.depth);
                        break;
                    }
                }
            }
            if (p.last_frame)
                break;
        }
        // The collected rows have no padding, so the row length is simply width times channels.
        dib = makeDib(width, height, channels, pixels.data(), size_t(width) * channels);
        return true;
    }

    bool feedsPages() const override { return feeds_; }
    void cancel() override { api_->cancel(handle_); }

private:
    // Chooses the document feeder when the device has one: a feeder scans
    // every sheet laid in, which is how answer sheets are scanned.
    void chooseFeeder()
    {
        // Option 0 of a SANE device holds the number of its options, itself included, hence the
        // loop from 1 to count - 1.
        SANE_Int count = 0;
        if (api_->controlOption(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return;
        for (SANE_Int i = 1; i < count; ++i) {
            const SANE_Option_Descriptor* d = api_->getOptionDescriptor(handle_, i);
            // Group headings and other options may have no name, so that is tested before the
            // comparison. Only a string option with a list of values can be searched.
            if (!d || !d->name || std::strcmp(d->name, SANE_NAME_SCAN_SOURCE) != 0 || d->type != SANE_TYPE_STRING ||
                d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
                continue;
            // The option's size includes the terminating zero. At least one byte is kept so that
            // the text can be read even for size 0.
            std::vector<char> current(size_t(std::max<SANE_Int>(d->size, 1)), 0);
            // A device already set to its feeder is left as it is, which also covers an option
            // that cannot be changed.
            if (api_->controlOption(handle_, i, SANE_ACTION_GET_VALUE, current.data(), nullptr) == SANE_STATUS_GOOD &&
                isFeederSource(current.data())) {
                feeds_ = true;
                return;
            }
            // The list ends with a null pointer. The first feeder entry that the device accepts
            // wins; a refused one leads on to the next.
            for (const SANE_String_Const* v = d->constraint.string_list; v && *v; ++v) {
                if (!isFeederSource(*v) || !SANE_OPTION_IS_SETTABLE(d->cap))
                    continue;
                std::vector<char> value(size_t(std::max<SANE_Int>(d->size, 1)), 0);
                std::strncpy(value.data(), *v, value.size() - 1);
                if (api_->controlOption(handle_, i, SANE_ACTION_SET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD) {
                    feeds_ = true;
                    return;
                }
            }
            // Only the first matching option is looked at. Without a feeder the source setting is
            // unchanged and the device gives one page per enable.
            return;
        }
    }

    // Collects one frame until SANE reports its end, the only successful way out. On an error the
    // scan is cancelled, and what was read so far stays in data.
    bool readFrame(std::vector<uint8_t>& data, std::string& error)
    {
        SANE_Byte buffer[65536];
        for (;;) {
            SANE_Int got = 0;
            SANE_Status st = api_->read(handle_, buffer, sizeof buffer, &got);
            if (st == SANE_STATUS_EOF)
                return true;
            if (st != SANE_STATUS_GOOD) {
                error = api_->strstatus(st);
                api_->cancel(handle_);
                return false;
            }
            // A read may return fewer bytes than the buffer holds, even none, so only the reported
            // count is appended.
            data.insert(data.end(), buffer, buffer + got);
        }
    }

    // A bilevel page keeps its bits; SANE's 1 is black, so the palette says so.
    static Dib bilevelDib(int width, int height, const std::vector<uint8_t>& data, int rowBytes)
    {
        // Bitmap rows are padded to four bytes: a row of 10 pixels takes 4 bytes, while the
        // scanner may send 2. The two row lengths are therefore kept apart.
        const uint32_t stride = dibStride(uint32_t(width), 1);
        const size_t header = sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);
        Dib dib(header + size_t(stride) * height, 0);
        BITMAPINFOHEADER h = {};
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 1;
        h.biSizeImage = stride * uint32_t(height);
        h.biClrUsed = 2;
        std::memcpy(dib.data(), &h, sizeof h);
        // Entry 0 is white and entry 1 black, so the scanner's bits can be copied without
        // inverting them.
        RGBQUAD palette[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        std::memcpy(dib.data() + sizeof h, palette, sizeof palette);
        // The shorter of the two row lengths, so that neither the source row nor the target row is
        // overrun.
        const size_t copy = std::min<size_t>(stride, size_t(rowBytes));
        // The scanner sends the top row first and the bitmap stores the bottom row first: with 3
        // rows, row 0 goes to position 2.
        for (int y = 0; y < height; ++y)
            std::memcpy(dib.data() + header + size_t(height - 1 - y) * stride, data.data() + size_t(y) * rowBytes,
                        copy);
        return dib;
    }

    // Points to the table inside loadSane(), which lives as long as the process.
    const SaneApi* api_;
    SANE_Handle handle_;
    bool feeds_ = false;
};

}  // namespace

// Returns a copy made under the lock, so a change on another thread cannot disturb the caller's
// string.
std::string scannerLibraryPath()
{
    std::lock_guard<std::mutex> guard(g_pathLock);
    return g_libraryPath;
}

// Takes effect at the next loadSane() call; a library that is already loaded is not replaced.
void setScannerLibraryPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(g_pathLock);
    g_libraryPath = path;
}

// Judges the file behind the links, not the link itself. The first test that fails decides the
// reason, which is left untouched on success.
bool scannerLibraryTrusted(const std::string& path, std::string& reason)
{
    char resolved[PATH_MAX];
    struct stat st;
    if (!realpath(path.c_str(), resolved) || stat(resolved, &st) != 0) {
        reason = "scanner library not found: " + path;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "scanner library is not a regular file: " + std::string(resolved);
        return false;
    }
    if (st.st_uid != 0) {
        reason = "scanner library is not owned by root: " + std::string(resolved);
        return false;
    }
    // Either bit is enough to refuse the file: mode 0755 passes, 0775 fails on the group's write
    // bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        reason = "scanner library is writable by group or others: " + std::string(resolved);
        return false;
    }
    return true;
}

// Loads and starts SANE; null with the reason set when either step fails. A successful sane_init
// is matched by the sane_exit in the provider's destructor, so the lifetime of the returned object
// is the lifetime of the SANE session.
std::shared_ptr<SourceProvider> openSaneProvider(std::string& reason)
{
    const SaneApi* api = loadSane(reason);
    if (!api)
        return nullptr;
    SANE_Int version = 0;
    SANE_Status st = api->init(&version, nullptr);
    if (st != SANE_STATUS_GOOD) {
        reason = std::string("SANE cannot start: ") + api->strstatus(st);
        return nullptr;
    }

    class Provider : public SourceProvider {
    public:
        explicit Provider(const SaneApi* api) : api_(api) {}
        ~Provider() override { api_->exit(); }
        // The array belongs to SANE and is valid only until the next query or sane_exit, so the
        // texts are copied. Null fields become empty strings, and a failed query gives an empty
        // list.
        std::vector<SourceDescription> list() override
        {
            std::vector<SourceDescription> out;
            const SANE_Device** devices = nullptr;
            if (api_->getDevices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices)
                return out;
            for (const SANE_Device** d = devices; *d; ++d) {
                SourceDescription s;
                // The prefix keeps SANE's keys apart from those of other providers; open() takes
                // it off again.
                s.key = std::string("sane:") + ((*d)->name ? (*d)->name : "");
                s.manufacturer = (*d)->vendor ? (*d)->vendor : "";
                s.productFamily = (*d)->type ? (*d)->type : "";
                // The model alone may repeat; the device name keeps it unique.
                s.productName =
                    std::string((*d)->model ? (*d)->model : "") + " (" + ((*d)->name ? (*d)->name : "") + ")";
                out.push_back(s);
            }
            return out;
        }
        std::unique_ptr<ScanDevice> open(const std::string& key, std::string& error) override
        {
            // Drops the five characters of "sane:", so "sane:test:0" opens "test:0". The limit
            // keeps substr from throwing on a shorter key.
            const std::string name = key.substr(std::min<size_t>(5, key.size()));
            SANE_Handle handle = nullptr;
            SANE_Status st = api_->open(name.c_str(), &handle);
            if (st != SANE_STATUS_GOOD) {
                error = api_->strstatus(st);
                return nullptr;
            }
            // The new object takes over the handle and closes it in its destructor.
            return std::unique_ptr<ScanDevice>(new SaneDevice(api_, handle));
        }

    private:
        const SaneApi* api_;
    };
    return std::make_shared<Provider>(api);
}

// Any channel count other than 1 is treated as three. The input rows run top-down with rowBytes
// from one to the next, so they may carry padding of their own.
Dib makeDib(int width, int height, int channels, const uint8_t* rows, size_t rowBytes)
{
    const uint32_t bits = channels == 1 ? 8 : 24;
    // Five pixels of 24 bits are 15 bytes, padded to a row of 16. The buffer starts out zeroed, so
    // the padding is 0.
    const uint32_t stride = dibStride(uint32_t(width), bits);
    const size_t paletteBytes = channels == 1 ? 256 * sizeof(RGBQUAD) : 0;
    const size_t header = sizeof(BITMAPINFOHEADER) + paletteBytes;
    Dib dib(header + size_t(stride) * height, 0);
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bits);
    h.biSizeImage = stride * uint32_t(height);
    h.biClrUsed = channels == 1 ? 256 : 0;
    std::memcpy(dib.data(), &h, sizeof h);
    if (channels == 1) {
        // Entry i is the grey of level i, so the samples can serve directly as palette indexes.
        for (int i = 0; i < 256; ++i) {
            RGBQUAD q = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
            std::memcpy(dib.data() + sizeof h + i * sizeof q, &q, sizeof q);
        }
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rows + size_t(y) * rowBytes;
        // Turns the rows over: input row 0, the top one, is written last in the bitmap.
        uint8_t* out = dib.data() + header + size_t(height - 1 - y) * stride;
        if (channels == 1) {
            std::memcpy(out, in, size_t(width));
        } else {
            for (int x = 0; x < width; ++x) {
                // Swaps red and blue, since a 24-bit bitmap stores blue first: 10, 20, 30 becomes
                // 30, 20, 10.
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
    }
    return dib;
}

}  // namespace twain
}  // namespace platform
