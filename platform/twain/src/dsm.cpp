// The source manager behind DSM_Entry: lists the providers' devices as
// sources with identities, opens them and walks them through the states of
// twain.h.
#include "platform/twain/twain.h"
#include "platform/twain/twainsource.h"
#include "sanesource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace platform {
namespace twain {
namespace {

// Source managers print their failures to the diagnostic output.
// Bytes in front of a handed-out page; keeps the page aligned.
constexpr size_t kSizePrefix = 16;

void diag(const std::string& text)
{
    std::fprintf(stderr, "twain: %s\n", text.c_str());
}

// Text longer than the field is cut. The field is zeroed first and its last byte is never written,
// so the result is terminated in either case.
void copyStr32(TW_STR32 out, const std::string& text)
{
    std::memset(out, 0, sizeof(TW_STR32));
    std::strncpy(out, text.c_str(), sizeof(TW_STR32) - 1);
}

// The shared pointer keeps a provider alive for the sessions that listed it, so a source can still
// be opened after its provider was unregistered.
struct ListedSource {
    TW_IDENTITY identity;
    std::string key;
    std::shared_ptr<SourceProvider> provider;
};

// One open source of one session. Its state starts at 4, goes to 5 when enabled, to 6 when the
// ready message is delivered and to 7 when the page has been handed out.
struct OpenSource {
    TW_IDENTITY identity;
    std::unique_ptr<ScanDevice> device;
    int state = 4;
    // Holds one message at a time: enabling sets it, delivering or disabling clears it.
    TW_UINT16 event = MSG_NULL;  // waiting for MSG_PROCESSEVENT
};

// What one caller has listed and opened. The list is a snapshot, so devices that appear later show
// up only after the caller closes and reopens the manager.
struct AppSession {
    std::vector<ListedSource> sources;  // as listed at MSG_OPENDSM
    size_t next = 0;                    // MSG_GETNEXT position
    // Declared after the sources so that it is destroyed first: devices close while the providers
    // they came from are still referenced.
    std::map<TW_UINT32, OpenSource> open;
    // The last failure, kept until DAT_STATUS reads it. A later successful call does not clear it.
    TW_UINT16 condition = TWCC_SUCCESS;
};

class Manager {
public:
    static Manager& instance()
    {
        static Manager* m = new Manager;  // lives to the end of the process
        return *m;
    }

    // Single way in for each triplet. The order of the tests matters: opening the manager needs no
    // session, status and identity calls need a session but no open source, and the rest need a
    // source that this session has opened.
    TW_UINT16 entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!origin)
            return TWRC_FAILURE;
        if (dg == DG_CONTROL && dat == DAT_PARENT)
            return parent(origin, msg);
        // The caller is known by its Id alone, which parent() wrote into its identity at
        // MSG_OPENDSM.
        auto app = apps_.find(origin->Id);
        if (app == apps_.end())
            return TWRC_FAILURE;  // manager not open for this caller
        AppSession& s = app->second;
        if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data) {
            auto* st = static_cast<TW_STATUS*>(data);
            st->ConditionCode = s.condition;
            st->Data = 0;
            // Reading the condition resets it, so a second read in a row gives TWCC_SUCCESS.
            s.condition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        if (dg == DG_CONTROL && dat == DAT_IDENTITY)
            return identity(s, msg, static_cast<TW_IDENTITY*>(data));
        if (!dest)
            return fail(s, TWCC_BADDEST);
        // Only the sources of this session are searched; an Id opened by another caller counts as
        // a bad destination.
        auto src = s.open.find(dest->Id);
        if (src == s.open.end())
            return fail(s, TWCC_BADDEST);
        OpenSource& o = src->second;
        if (dg == DG_CONTROL && dat == DAT_USERINTERFACE)
            return userInterface(s, o, msg);
        if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT && data)
            return processEvent(o, static_cast<TW_EVENT*>(data));
        if (dg == DG_CONTROL && dat == DAT_CAPABILITY && data)
            return capability(s, o, msg, static_cast<TW_CAPABILITY*>(data));
        if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS && data)
            return pendingTransfers(s, o, msg, static_cast<TW_PENDINGXFERS*>(data));
        if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET && data)
            return nativeTransfer(s, o, static_cast<TW_HANDLE*>(data));
        return fail(s, TWCC_BADPROTOCOL);
    }

    void addProvider(std::shared_ptr<SourceProvider> p)
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        extra_.push_back(std::move(p));
    }
    // Sessions that are already open keep their listed sources, and with them their own reference
    // to the provider.
    void removeProvider(const std::shared_ptr<SourceProvider>& p)
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        extra_.erase(std::remove(extra_.begin(), extra_.end(), p), extra_.end());
    }

private:
    static TW_UINT16 fail(AppSession& s, TW_UINT16 condition)
    {
        s.condition = condition;
        return TWRC_FAILURE;
    }

    // Opens or closes a caller's session. SANE runs from the first open session to the last close.
    TW_UINT16 parent(pTW_IDENTITY origin, TW_UINT16 msg)
    {
        if (msg == MSG_OPENDSM) {
            // Ids are handed out from 1, so a new caller with Id 0 passes, while one whose session
            // is still open is refused.
            if (apps_.count(origin->Id))
                return TWRC_FAILURE;
            // A failed SANE start is only reported: the manager opens all the same, with the
            // registered providers' devices alone. The start is tried again once no session is
            // left and a new one opens.
            if (apps_.empty()) {
                std::string reason;
                sane_ = openSaneProvider(reason);
                if (!sane_)
                    diag(reason);
            }
            origin->Id = nextAppId_++;
            AppSession& s = apps_[origin->Id];
            std::vector<std::shared_ptr<SourceProvider>> providers;
            if (sane_)
                providers.push_back(sane_);
            providers.insert(providers.end(), extra_.begin(), extra_.end());
            for (const auto& p : providers) {
                for (const SourceDescription& d : p->list()) {
                    ListedSource l;
                    l.key = d.key;
                    l.provider = p;
                    // Ids belong to keys and outlive the sessions. If a device got Id 1 and
                    // another Id 2, the second keeps 2 when the manager is reopened, even if the
                    // first is gone by then.
                    auto id = sourceIds_.find(d.key);
                    if (id == sourceIds_.end())
                        id = sourceIds_.emplace(d.key, nextSourceId_++).first;
                    l.identity.Id = id->second;
                    l.identity.Version.MajorNum = 1;
                    l.identity.ProtocolMajor = 2;
                    l.identity.ProtocolMinor = 3;
                    l.identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
                    copyStr32(l.identity.Manufacturer, d.manufacturer);
                    copyStr32(l.identity.ProductFamily, d.productFamily);
                    copyStr32(l.identity.ProductName, d.productName);
                    s.sources.push_back(l);
                }
            }
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDSM) {
            auto app = apps_.find(origin->Id);
            if (app == apps_.end())
                return TWRC_FAILURE;
            apps_.erase(app);  // closes what the caller left open
            // Comes after the erase, which has closed the session's devices: dropping the last
            // reference to the SANE provider calls sane_exit, and no handle may be in use then.
            if (apps_.empty())
                sane_.reset();
            return TWRC_SUCCESS;
        }
        return TWRC_FAILURE;
    }

    // Walks the session's list and opens or closes its sources. On success the caller's identity
    // is filled with the listed one.
    TW_UINT16 identity(AppSession& s, TW_UINT16 msg, TW_IDENTITY* id)
    {
        if (!id)
            return fail(s, TWCC_BADVALUE);
        switch (msg) {
        case MSG_GETFIRST:
            s.next = 0;
            // fall through
        case MSG_GETNEXT:
            // The end of the list is not a failure and sets no condition. With two sources, the
            // third MSG_GETNEXT and those after it get TWRC_ENDOFLIST until MSG_GETFIRST starts
            // over.
            if (s.next >= s.sources.size())
                return TWRC_ENDOFLIST;
            *id = s.sources[s.next++].identity;
            return TWRC_SUCCESS;
        case MSG_OPENDS: {
            // Id 0 asks for the default source, which is the first in the list.
            auto it = std::find_if(s.sources.begin(), s.sources.end(),
                                   [&](const ListedSource& l) { return id->Id == 0 || l.identity.Id == id->Id; });
            if (it == s.sources.end())
                return fail(s, TWCC_NODS);
            // A session can hold a source open once; a second entry would replace the device in
            // use.
            if (s.open.count(it->identity.Id))
                return fail(s, TWCC_SEQERROR);
            std::string error;
            std::unique_ptr<ScanDevice> device = it->provider->open(it->key, error);
            if (!device) {
                diag("cannot open " + it->key + ": " + error);
                return fail(s, TWCC_OPERATIONERROR);
            }
            // The entry is made only now that the device is open, so a failed open leaves no
            // half-open source behind.
            OpenSource& o = s.open[it->identity.Id];
            o.identity = it->identity;
            o.device = std::move(device);
            *id = it->identity;
            return TWRC_SUCCESS;
        }
        case MSG_CLOSEDS: {
            auto it = s.open.find(id->Id);
            if (it == s.open.end())
                return fail(s, TWCC_BADDEST);
            // Destroys the device, whatever state the source is in.
            s.open.erase(it);
            return TWRC_SUCCESS;
        }
        }
        return fail(s, TWCC_BADPROTOCOL);
    }

    // Enabling already starts the first page. The outcome is kept as an event and reaches the
    // application at its next MSG_PROCESSEVENT.
    TW_UINT16 userInterface(AppSession& s, OpenSource& o, TW_UINT16 msg)
    {
        switch (msg) {
        case MSG_ENABLEDS: {
            if (o.state != 4)
                return fail(s, TWCC_SEQERROR);
            std::string error;
            switch (o.device->startPage(error)) {
            case ScanDevice::PageReady:
                o.event = MSG_XFERREADY;
                break;
            // An empty feeder still counts as enabled: the source goes to state 5 and asks the
            // application to close it.
            case ScanDevice::NoPages:
                o.event = MSG_CLOSEDSREQ;
                break;
            // The state stays 4, so the application may try to enable the source again.
            case ScanDevice::StartFailed:
                diag(std::string("cannot enable ") + o.identity.ProductName + ": " + error);
                return fail(s, TWCC_OPERATIONERROR);
            }
            o.state = 5;
            return TWRC_SUCCESS;
        }
        case MSG_ENABLEDSUIONLY:
            // The devices behind this manager have no settings window of their own.
            return fail(s, TWCC_CAPUNSUPPORTED);
        case MSG_DISABLEDS:
            if (o.state < 5)
                return fail(s, TWCC_SEQERROR);
            // Also gives up a page that was started but not transferred, and the event that
            // announced it is dropped with it.
            o.device->cancel();
            o.event = MSG_NULL;
            o.state = 4;
            return TWRC_SUCCESS;
        }
        return fail(s, TWCC_BADPROTOCOL);
    }

    // Delivers the waiting event once. State 6 begins here and not when the page was started, so a
    // transfer is refused until the application has seen MSG_XFERREADY; a close request leaves
    // state 5.
    static TW_UINT16 processEvent(OpenSource& o, TW_EVENT* ev)
    {
        ev->TWMessage = MSG_NULL;
        if (o.state < 5 || o.event == MSG_NULL)
            return TWRC_NOTDSEVENT;
        ev->TWMessage = o.event;
        if (o.event == MSG_XFERREADY)
            o.state = 6;
        o.event = MSG_NULL;
        return TWRC_DSEVENT;
    }

    // The transfer mechanism is the only capability offered, and native its only value. Setting it
    // is accepted in state 4 alone and changes nothing.
    TW_UINT16 capability(AppSession& s, OpenSource& o, TW_UINT16 msg, TW_CAPABILITY* cap)
    {
        if (cap->Cap != ICAP_XFERMECH)
            return fail(s, TWCC_CAPUNSUPPORTED);
        switch (msg) {
        case MSG_GET:
        case MSG_GETCURRENT:
        case MSG_GETDEFAULT:
            cap->ConType = TWON_ONEVALUE;
            cap->ItemType = TWTY_UINT16;
            cap->Item = TWSX_NATIVE;
            return TWRC_SUCCESS;
        case MSG_SET:
            if (o.state != 4)
                return fail(s, TWCC_SEQERROR);
            // Pages leave a source by native transfer only.
            if (cap->Item != TWSX_NATIVE)
                return fail(s, TWCC_BADVALUE);
            return TWRC_SUCCESS;
        }
        return fail(s, TWCC_BADPROTOCOL);
    }

    // Ends the current page and, on a feeder, starts the next one. With three sheets, the calls
    // after pages one and two give Count -1 and state 6; the call after page three finds the
    // feeder empty and gives Count 0 and state 5.
    TW_UINT16 pendingTransfers(AppSession& s, OpenSource& o, TW_UINT16 msg, TW_PENDINGXFERS* p)
    {
        if (o.state != 6 && o.state != 7)
            return fail(s, TWCC_SEQERROR);
        p->Count = 0;
        if (msg == MSG_ENDXFER && o.device->feedsPages()) {
            std::string error;
            switch (o.device->startPage(error)) {
            case ScanDevice::PageReady:
                // -1 means that more pages follow but their number is not known.
                p->Count = -1;
                o.state = 6;
                return TWRC_SUCCESS;
            case ScanDevice::NoPages:
                break;
            // The run ends as with an empty feeder: the caller gets success and Count 0, and the
            // reason goes to the diagnostic output only.
            case ScanDevice::StartFailed:
                diag(std::string("feeding stopped on ") + o.identity.ProductName + ": " + error);
                break;
            }
        } else if (msg != MSG_ENDXFER && msg != MSG_RESET) {
            return fail(s, TWCC_BADPROTOCOL);
        }
        // Reached by a flatbed after its page, by a feeder with no further page and by MSG_RESET.
        o.device->cancel();
        o.state = 5;
        return TWRC_SUCCESS;
    }

    TW_UINT16 nativeTransfer(AppSession& s, OpenSource& o, TW_HANDLE* out)
    {
        // A page can be fetched once: afterwards the state is 7, and only pendingTransfers() leads
        // back to 6.
        if (o.state != 6)
            return fail(s, TWCC_SEQERROR);
        Dib dib;
        std::string error;
        if (!o.device->readPage(dib, error)) {
            diag(std::string("page transfer failed on ") + o.identity.ProductName + ": " + error);
            return fail(s, TWCC_OPERATIONERROR);
        }
        // The size goes in front of the page, for DSM_MemSize.
        auto* memory = static_cast<uint8_t*>(std::malloc(kSizePrefix + dib.size()));
        if (!memory)
            return fail(s, TWCC_LOWMEMORY);
        // A 1000-byte page takes 1016 bytes: the size lies in bytes 0 to 7 and the caller's handle
        // points at byte 16. The block must therefore go back through DSM_MemFree, not free.
        const uint64_t size = dib.size();
        std::memcpy(memory, &size, sizeof size);
        std::memcpy(memory + kSizePrefix, dib.data(), dib.size());
        *out = memory + kSizePrefix;
        o.state = 7;
        return TWRC_XFERDONE;
    }

    // Recursive, so a provider that calls DSM_Entry from inside its own call does not wait for
    // itself.
    std::recursive_mutex lock_;
    std::map<TW_UINT32, AppSession> apps_;
    // Null while no session is open or when SANE could not start.
    std::shared_ptr<SourceProvider> sane_;
    std::vector<std::shared_ptr<SourceProvider>> extra_;
    std::map<std::string, TW_UINT32> sourceIds_;
    TW_UINT32 nextAppId_ = 1;
    TW_UINT32 nextSourceId_ = 1;
};

}  // namespace

void RegisterSourceProvider(std::shared_ptr<SourceProvider> provider)
{
    Manager::instance().addProvider(std::move(provider));
}

void UnregisterSourceProvider(const std::shared_ptr<SourceProvider>& provider)
{
    Manager::instance().removeProvider(provider);
}

}  // namespace twain
}  // namespace platform

// No standard exception may leave through the C interface, so it becomes a plain failure here. The
// lock is released while the exception unwinds, and no condition code is set.
extern "C" TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                               TW_MEMREF pData)
{
    try {
        return platform::twain::Manager::instance().entry(pOrigin, pDest, DG, DAT, MSG, pData);
    } catch (const std::exception& e) {
        platform::twain::diag(std::string("failure inside the source manager: ") + e.what());
        return TWRC_FAILURE;
    }
}

// Takes only handles from a native transfer, since it steps back over the size prefix to the start
// of the block. Null is ignored.
extern "C" void DSM_MemFree(TW_HANDLE handle)
{
    if (handle)
        std::free(static_cast<uint8_t*>(handle) - platform::twain::kSizePrefix);
}

extern "C" size_t DSM_MemSize(TW_HANDLE handle)
{
    if (!handle)
        return 0;
    uint64_t size = 0;
    std::memcpy(&size, static_cast<uint8_t*>(handle) - platform::twain::kSizePrefix, sizeof size);
    return size_t(size);
}
