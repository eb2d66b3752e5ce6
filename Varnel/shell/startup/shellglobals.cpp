/*
 * The values before start-up: no window, no request to end.
 */
#include "shellglobals.h"

ScanMainWnd* scanMainWnd = nullptr;
bool terminationRequested = false;
Varnel* templateWnd = nullptr;
bool yichangHandleMode = false;
