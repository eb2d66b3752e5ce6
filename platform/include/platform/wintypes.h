#pragma once
// The handful of Win32 scalar types the suite's code is written against.
#include <cstdint>

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A window handle: an opaque value handed out by RegisterReceiver.
struct HWND__;
typedef HWND__* HWND;

#ifndef MAX_PATH
#define MAX_PATH 260
#endif
