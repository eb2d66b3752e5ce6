#include "shellglobals.h"

ScanMainWnd* scanMainWnd = nullptr;
bool yichangHandleMode = false;
std::string bucketName;
std::string objectUrlPrefix;
