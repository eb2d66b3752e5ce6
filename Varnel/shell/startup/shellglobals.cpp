#include "shellglobals.h"

ScanMainWnd* scanMainWnd = nullptr;
bool terminationRequested = false;
bool yichangHandleMode = false;
std::string bucketName;
std::string objectUrlPrefix;
