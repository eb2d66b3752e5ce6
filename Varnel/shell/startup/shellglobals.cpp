#include "shellglobals.h"

ScanMainWnd* scanMainWnd = nullptr;
Varnel* templateWnd = nullptr;
bool yichangHandleMode = false;
std::string bucketName;
std::string objectUrlPrefix;
