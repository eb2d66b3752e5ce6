#pragma once
// Registration of the suite's "Orvo" URL protocol, so that the marking
// server's web page can start the client with a launch URL.
//
// Threads: SetRegExe is called on the launcher's GUI thread and returns at
// once; a short-lived thread of its own writes the keys and sends
// WM_URL_PROTOCOL_REGISTERED (wParam 0 done, -1 a step failed; lParam 0) to
// `notify`, which must be able to handle it while that thread waits.
// SetRegExe(notify, clientPath) itself is declared in tovick.h.
#include <string>

namespace urlprotocol {
// The registration itself, on the calling thread: 0 every key written, -1
// at the first failing step (later keys are not written).
int registerProtocol(const std::string& clientPath);
}  // namespace urlprotocol
