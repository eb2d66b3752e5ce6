// The logic library's export macro. The library is built with hidden default
// visibility: only declarations marked TOVICK_API are visible to the client,
// the launcher and anything else that loads libTovick.so.
#pragma once

#if defined(TOVICK_BUILDING)
#define TOVICK_API __attribute__((visibility("default")))
#else
#define TOVICK_API
#endif
