#pragma once
// Where the client's own uploads (templates, manual corrections) go: the
// bucket and the object address prefix that the start-up's cloud
// initialisation keeps once the cloud library has accepted its settings.
// Both stay empty while it has not; a put to the empty bucket then fails
// with the library's own reason. GUI thread.
#include <string>

extern std::string bucketName;
extern std::string objectUrlPrefix;
