/*
 * Walks a TWAIN source through the states of the TWAIN standard, holding the current one in
 * m_DSMState: 3 with the manager open, 4 with a source open, 5 enabled, 6 with a page ready and 7
 * while a page is handed over. The way up is connectDSM, loadDS, enableDS, runMessageLoop and
 * initiateTransferNative; the way down is disableDS, unloadDS and disconnectDSM. Methods check the
 * state before acting, and m_DSMessage carries the source's last message from the loop to the
 * transfer.
 */
#include "platform/twain/twainapp.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

TwainApp::TwainApp()
{
    // The application identity every caller of the kit presents by default.
    m_MyInfo.Id = 0;
    m_MyInfo.Version.MajorNum = 2;
    m_MyInfo.Version.MinorNum = 0;
    m_MyInfo.Version.Language = 48;
    m_MyInfo.Version.Country = 2;
    // strncpy fills the rest of its range with zeros but leaves the last byte of the field alone,
    // so these texts end properly because they are shorter than the range.
    std::strncpy(m_MyInfo.Version.Info, "2.0.9", sizeof(TW_STR32) - 1);
    m_MyInfo.ProtocolMajor = 2;
    m_MyInfo.ProtocolMinor = 3;
    m_MyInfo.SupportedGroups = DF_APP2 | DG_IMAGE | DG_CONTROL;
    std::strncpy(m_MyInfo.Manufacturer, "App's Manufacturer", sizeof(TW_STR32) - 1);
    std::strncpy(m_MyInfo.ProductFamily, "App's Product Family", sizeof(TW_STR32) - 1);
    std::strncpy(m_MyInfo.ProductName, "Specific App Product Name", sizeof(TW_STR32) - 1);
}

TwainApp::~TwainApp()
{
    // The order is from the innermost state outwards; each call returns at once when its state was
    // not reached.
    disableDS();
    unloadDS();
    disconnectDSM();
}

void TwainApp::printError(const char* what)
{
    TW_STATUS status;
    // With a source open the condition code is asked of the source, otherwise of the manager;
    // below state 3 there is nobody to ask.
    TW_IDENTITY* dest = m_DSMState >= 4 ? &m_Source : nullptr;
    if (m_DSMState >= 3 && DSM_Entry(&m_MyInfo, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS)
        std::fprintf(stderr, "twain: %s failed, condition code %u\n", what, unsigned(status.ConditionCode));
    else
        std::fprintf(stderr, "twain: %s failed\n", what);
}

bool TwainApp::connectDSM()
{
    if (m_DSMState >= 3)
        return true;
    if (DSM_Entry(&m_MyInfo, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr) != TWRC_SUCCESS) {
        printError("MSG_OPENDSM");
        return false;
    }
    m_DSMState = 3;
    // The list is rebuilt at each opening, so reconnecting leaves no duplicates. Any return code
    // but TWRC_SUCCESS ends the walk, and the connection still counts as made with an empty list.
    m_DataSources.clear();
    TW_IDENTITY id;
    for (TW_UINT16 rc = DSM_Entry(&m_MyInfo, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id); rc == TWRC_SUCCESS;
         rc = DSM_Entry(&m_MyInfo, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id))
        m_DataSources.push_back(id);
    return true;
}

void TwainApp::disconnectDSM()
{
    if (m_DSMState < 3)
        return;
    unloadDS();
    DSM_Entry(&m_MyInfo, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
    m_MyInfo.Id = 0;
    m_DSMState = 1;
}

bool TwainApp::loadDS(TW_UINT32 id)
{
    if (m_DSMState < 3 && !connectDSM())
        return false;
    // Asking for the source already open changes nothing, even if it is enabled. Another id closes
    // the open one first, so a failed MSG_OPENDS then leaves state 3 with no source.
    if (m_DSMState >= 4) {
        if (m_Source.Id == id)
            return true;
        unloadDS();
    }
    // m_Source is replaced only after the manager has accepted the opening.
    TW_IDENTITY source;
    source.Id = id;
    if (DSM_Entry(&m_MyInfo, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source) != TWRC_SUCCESS) {
        printError("MSG_OPENDS");
        return false;
    }
    m_Source = source;
    m_DSMState = 4;
    return true;
}

void TwainApp::unloadDS()
{
    if (m_DSMState < 4)
        return;
    disableDS();
    DSM_Entry(&m_MyInfo, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_Source);
    m_DSMState = 3;
}

bool TwainApp::enableDS(bool showUI)
{
    if (m_DSMState != 4)
        return false;
    TW_USERINTERFACE ui;
    ui.ShowUI = showUI;
    ui.ModalUI = 0;
    ui.hParent = nullptr;
    // runMessageLoop waits only while this is MSG_NULL; a message left from an earlier session
    // would end the wait at once.
    m_DSMessage = MSG_NULL;
    if (DSM_Entry(&m_MyInfo, &m_Source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
        printError("MSG_ENABLEDS");
        return false;
    }
    m_DSMState = 5;
    return true;
}

bool TwainApp::enableDSUIOnly()
{
    if (m_DSMState != 4)
        return false;
    TW_USERINTERFACE ui;
    ui.ShowUI = 1;
    ui.ModalUI = 1;
    ui.hParent = nullptr;
    m_DSMessage = MSG_NULL;
    if (DSM_Entry(&m_MyInfo, &m_Source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui) != TWRC_SUCCESS)
        return false;
    m_DSMState = 5;
    return true;
}

void TwainApp::disableDS()
{
    // States 5, 6 and 7 all come down to 4 here, whatever the source answers.
    if (m_DSMState < 5)
        return;
    TW_USERINTERFACE ui;
    DSM_Entry(&m_MyInfo, &m_Source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    m_DSMState = 4;
}

// Polls the source until it reports something or messageLoopQuit asks to stop. Only MSG_XFERREADY
// gives true and state 6; after a close message or a quit the source stays enabled until
// disableDS.
bool TwainApp::runMessageLoop()
{
    while (m_DSMessage == MSG_NULL && m_DSMState >= 5) {
        if (messageLoopQuit())
            break;
        TW_EVENT event;
        if (DSM_Entry(&m_MyInfo, &m_Source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT &&
            (event.TWMessage == MSG_XFERREADY || event.TWMessage == MSG_CLOSEDSREQ ||
             event.TWMessage == MSG_CLOSEDSOK)) {
            m_DSMessage = event.TWMessage;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m_DSMessage == MSG_XFERREADY) {
        m_DSMState = 6;
        return true;
    }
    return false;
}

// value is written only on success, so a caller's default survives a failure.
bool TwainApp::getCurrentCap(TW_UINT16 cap, TW_UINT32& value)
{
    if (m_DSMState < 4)
        return false;
    TW_CAPABILITY c;
    c.Cap = cap;
    if (DSM_Entry(&m_MyInfo, &m_Source, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &c) != TWRC_SUCCESS) {
        printError("MSG_GETCURRENT");
        return false;
    }
    value = c.Item;
    return true;
}

// Fetches pages until none is pending. With three pages in the feeder pending.Count reads 2, 1, 0
// after each, so the state goes 6, 6, 5 and the loop ends.
void TwainApp::initiateTransferNative()
{
    while (m_DSMState == 6) {
        TW_HANDLE page = nullptr;
        TW_UINT16 rc = DSM_Entry(&m_MyInfo, &m_Source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &page);
        TW_PENDINGXFERS pending;
        if (rc != TWRC_XFERDONE) {
            printError("DAT_IMAGENATIVEXFER");
            DSM_Entry(&m_MyInfo, &m_Source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
            m_DSMState = 5;
            break;
        }
        m_DSMState = 7;
        // The page is freed right after this call, so the handler must copy what it wants to keep.
        onNativePage(static_cast<const BITMAPINFOHEADER*>(page), DSM_MemSize(page));
        DSM_MemFree(page);
        // A stop gives up the pages still in the feeder without feeding another.
        const TW_UINT16 msg = shouldStopTransfer() ? MSG_RESET : MSG_ENDXFER;
        if (DSM_Entry(&m_MyInfo, &m_Source, DG_CONTROL, DAT_PENDINGXFERS, msg, &pending) != TWRC_SUCCESS) {
            printError("DAT_PENDINGXFERS");
            m_DSMState = 5;
            break;
        }
        m_DSMState = pending.Count != 0 ? 6 : 5;
    }
    // The source is still enabled; clearing the handled message lets runMessageLoop wait for the
    // next batch.
    if (m_DSMState == 5)
        m_DSMessage = MSG_NULL;
}
