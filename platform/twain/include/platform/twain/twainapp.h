#pragma once
// The application side of the scanner interface: keeps the application's
// identity and TWAIN state (1 to 7), the list of sources, the open source,
// and runs the message loop and the native transfer loop. A scanner worker
// derives from it and handles each page in onNativePage().
//
// Threads: one object is used by one thread at a time (the source manager
// serialises the calls of different objects).
#include "platform/twain/twain.h"

#include <vector>

class TwainApp {
public:
    TwainApp();
    // Disables and closes the open source and closes the manager.
    virtual ~TwainApp();
    TwainApp(const TwainApp&) = delete;
    TwainApp& operator=(const TwainApp&) = delete;

    // 1 nothing open, 3 manager open, 4 source open, 5 enabled, 6 a page is
    // ready, 7 a page is being transferred.
    int dsmState() const { return m_DSMState; }

    // Opens the source manager (state 3) and reads the list of sources.
    bool connectDSM();
    void disconnectDSM();
    const std::vector<TW_IDENTITY>& dataSources() const { return m_DataSources; }

    // Opens the source with this Id (state 4); false when there is none such
    // or it cannot be opened.
    bool loadDS(TW_UINT32 id);
    void unloadDS();
    // The open source, or nullptr.
    const TW_IDENTITY* dataSource() const { return m_DSMState >= 4 ? &m_Source : nullptr; }

    // Enables the open source (state 5); no user interface and no parent.
    bool enableDS(bool showUI);
    // Asks the source to show only its settings window.
    bool enableDSUIOnly();
    void disableDS();

    // Waits for the source's next message (sleeping 1 ms between polls) until
    // one is pending or messageLoopQuit() says so. True when the message is
    // MSG_XFERREADY (state 6).
    bool runMessageLoop();
    TW_UINT16 pendingMessage() const { return m_DSMessage; }
    void clearPendingMessage() { m_DSMessage = MSG_NULL; }

    // The current one-value of a capability of the open source.
    bool getCurrentCap(TW_UINT16 cap, TW_UINT32& value);

    // Transfers the ready pages one by one: each goes to onNativePage(); after
    // each, shouldStopTransfer() may end the run. Leaves state 5.
    void initiateTransferNative();

    // The identity this application presents to the source manager.
    TW_IDENTITY m_MyInfo;

protected:
    // One page: a bitmap of `bytes` bytes (BITMAPINFOHEADER, palette,
    // bottom-up rows), valid during the call.
    virtual void onNativePage(const BITMAPINFOHEADER* dib, size_t bytes) {}
    virtual bool shouldStopTransfer() { return false; }
    // Ends the message loop early (a quit request of the caller).
    virtual bool messageLoopQuit() { return false; }

    // Prints a failed call with the source's condition code.
    void printError(const char* what);

    int m_DSMState = 1;
    TW_UINT16 m_DSMessage = MSG_NULL;
    TW_IDENTITY m_Source;
    std::vector<TW_IDENTITY> m_DataSources;
};
