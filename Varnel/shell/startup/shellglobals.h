#pragma once
// Process-wide values that the client's start-up sets for its windows.
#include "cloudtarget.h"

class ScanMainWnd;
class Varnel;

// The one scanning window, set right after it is built in either scanning
// mode; null in the template mode.
extern ScanMainWnd* scanMainWnd;
// True once the program was asked to end (SIGTERM, SIGINT): windows close
// without asking, and a start-up that is still under way opens none.
extern bool terminationRequested;
// The one template window, set right after it is built in the template mode;
// null in the scanning modes.
extern Varnel* templateWnd;
// True once the start-up recognised the exception-handling mode.
extern bool yichangHandleMode;
// bucketName and objectUrlPrefix: cloudtarget.h.
