/*
 * Both strings start out empty, which marks the cloud target as unset.
 */
#include "cloudtarget.h"

std::string bucketName;
std::string objectUrlPrefix;
