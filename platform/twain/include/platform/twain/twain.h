#pragma once
// A TWAIN-shaped scanner interface: one entry point, DSM_Entry, taking the
// triplet (data group, data argument type, message) and one data record, as
// the scanner code of the suite expects of a source manager.
//
// Behind it sit the scanners that SANE knows (every SANE device is a source)
// and any source provider a program registers (twainsource.h). Only the
// triplets below exist; anything else answers TWRC_FAILURE with the condition
// TWCC_BADPROTOCOL. A source delivers its pages by native transfer only: a
// device-independent bitmap (BITMAPINFOHEADER, palette, bottom-up rows padded
// to four bytes) that the caller frees with DSM_MemFree.
//
//   DG_CONTROL DAT_PARENT        MSG_OPENDSM MSG_CLOSEDSM        (pData unused)
//   DG_CONTROL DAT_IDENTITY      MSG_GETFIRST MSG_GETNEXT        TW_IDENTITY out
//                                MSG_OPENDS MSG_CLOSEDS          TW_IDENTITY (Id in)
//   DG_CONTROL DAT_USERINTERFACE MSG_ENABLEDS MSG_ENABLEDSUIONLY MSG_DISABLEDS
//                                                                 TW_USERINTERFACE
//   DG_CONTROL DAT_EVENT         MSG_PROCESSEVENT                TW_EVENT
//   DG_CONTROL DAT_CAPABILITY    MSG_GET MSG_GETCURRENT MSG_GETDEFAULT MSG_SET
//                                                                 TW_CAPABILITY
//   DG_CONTROL DAT_PENDINGXFERS  MSG_ENDXFER MSG_RESET           TW_PENDINGXFERS
//   DG_CONTROL DAT_STATUS        MSG_GET                         TW_STATUS
//   DG_IMAGE   DAT_IMAGENATIVEXFER MSG_GET                       TW_HANDLE out
//
// States, per application: 1 nothing, 3 manager open; per source: 4 open,
// 5 enabled, 6 a page is ready, 7 a page is being transferred. A triplet that
// does not fit the state answers TWRC_FAILURE with TWCC_SEQERROR.
//
// Threads: any thread; one process-wide lock serialises every call, so a
// source is never driven from two threads at once.
#include <cstddef>
#include <cstdint>

typedef uint8_t TW_UINT8;
typedef uint16_t TW_UINT16;
typedef uint32_t TW_UINT32;
typedef int16_t TW_INT16;
typedef int32_t TW_INT32;
typedef void* TW_MEMREF;
typedef void* TW_HANDLE;
typedef char TW_STR32[34];

struct TW_VERSION {
    TW_UINT16 MajorNum = 0;
    TW_UINT16 MinorNum = 0;
    TW_UINT16 Language = 0;
    TW_UINT16 Country = 0;
    TW_STR32 Info = {0};
};

struct TW_IDENTITY {
    TW_UINT32 Id = 0;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor = 0;
    TW_UINT16 ProtocolMinor = 0;
    TW_UINT32 SupportedGroups = 0;
    TW_STR32 Manufacturer = {0};
    TW_STR32 ProductFamily = {0};
    TW_STR32 ProductName = {0};
};
typedef TW_IDENTITY* pTW_IDENTITY;

struct TW_USERINTERFACE {
    TW_UINT16 ShowUI = 0;
    TW_UINT16 ModalUI = 0;
    TW_HANDLE hParent = nullptr;
};

// One capability with one value (the only container this interface knows).
struct TW_CAPABILITY {
    TW_UINT16 Cap = 0;
    TW_UINT16 ConType = 0;  // TWON_ONEVALUE
    TW_UINT16 ItemType = 0;
    TW_UINT32 Item = 0;
};

struct TW_PENDINGXFERS {
    TW_INT16 Count = 0;  // -1: more pages, number unknown
    TW_UINT32 EOJ = 0;
};

// pEvent is the caller's window-system event; there is none here, so the
// source answers TWRC_DSEVENT with a message of its own, or TWRC_NOTDSEVENT.
struct TW_EVENT {
    TW_MEMREF pEvent = nullptr;
    TW_UINT16 TWMessage = 0;
};

struct TW_STATUS {
    TW_UINT16 ConditionCode = 0;
    TW_UINT16 Data = 0;
};

// Data groups.
#define DG_CONTROL 0x0001UL
#define DG_IMAGE 0x0002UL
#define DF_APP2 0x20000000UL

// Data argument types.
#define DAT_CAPABILITY 0x0001
#define DAT_EVENT 0x0002
#define DAT_IDENTITY 0x0003
#define DAT_PARENT 0x0004
#define DAT_PENDINGXFERS 0x0005
#define DAT_STATUS 0x0008
#define DAT_USERINTERFACE 0x0009
#define DAT_IMAGENATIVEXFER 0x0104

// Messages.
#define MSG_NULL 0x0000
#define MSG_GET 0x0001
#define MSG_GETCURRENT 0x0002
#define MSG_GETDEFAULT 0x0003
#define MSG_GETFIRST 0x0004
#define MSG_GETNEXT 0x0005
#define MSG_SET 0x0006
#define MSG_RESET 0x0007
#define MSG_XFERREADY 0x0101
#define MSG_CLOSEDSREQ 0x0102
#define MSG_CLOSEDSOK 0x0103
#define MSG_OPENDSM 0x0301
#define MSG_CLOSEDSM 0x0302
#define MSG_OPENDS 0x0401
#define MSG_CLOSEDS 0x0402
#define MSG_DISABLEDS 0x0501
#define MSG_ENABLEDS 0x0502
#define MSG_ENABLEDSUIONLY 0x0503
#define MSG_PROCESSEVENT 0x0601
#define MSG_ENDXFER 0x0701

// Return codes.
#define TWRC_SUCCESS 0
#define TWRC_FAILURE 1
#define TWRC_CHECKSTATUS 2
#define TWRC_CANCEL 3
#define TWRC_DSEVENT 4
#define TWRC_NOTDSEVENT 5
#define TWRC_XFERDONE 6
#define TWRC_ENDOFLIST 7

// Condition codes (DAT_STATUS).
#define TWCC_SUCCESS 0
#define TWCC_BUMMER 1
#define TWCC_LOWMEMORY 2
#define TWCC_NODS 3
#define TWCC_OPERATIONERROR 5
#define TWCC_BADCAP 6
#define TWCC_BADPROTOCOL 9
#define TWCC_BADVALUE 10
#define TWCC_SEQERROR 11
#define TWCC_BADDEST 12
#define TWCC_CAPUNSUPPORTED 13

// Capabilities and their values.
#define TWON_ONEVALUE 5
#define TWTY_UINT16 0x0004
#define ICAP_XFERMECH 0x0103
#define TWSX_NATIVE 0
#define TWSX_FILE 1
#define TWSX_MEMORY 2

extern "C" TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                               TW_MEMREF pData);
// Frees a page handed out by DAT_IMAGENATIVEXFER.
extern "C" void DSM_MemFree(TW_HANDLE handle);
// The size in bytes of such a page.
extern "C" size_t DSM_MemSize(TW_HANDLE handle);

// The device-independent bitmap of a native transfer.
#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    uint32_t biSize;  // 40
    int32_t biWidth;
    int32_t biHeight;  // positive: rows bottom-up
    uint16_t biPlanes;
    uint16_t biBitCount;  // 1, 8 or 24
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;  // palette entries; 0 means 2^bit count for 1 and 8 bits
    uint32_t biClrImportant;
};
struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};
#pragma pack(pop)

// Bytes per row of a bitmap: rows are padded to whole 32-bit words.
inline uint32_t dibStride(uint32_t width, uint32_t bitCount)
{
    return ((bitCount * width + 31) / 32) * 4;
}
