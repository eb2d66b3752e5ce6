#pragma once
// The keep-alive connection: one process-wide TCP connection to a keep-alive
// server, logged in once and kept open by heartbeats whose replies pace the
// next heartbeat. Its loss is posted once as WM_KEEPLIVE_BROKEN (wParam -1,
// lParam 0) to the window given to KeepLiveExe.
//
// Threads: KeepLiveExe blocks its caller while it connects and logs in; the
// heartbeat runs on a plain thread of its own that nothing waits for. A second
// KeepLiveExe replaces the connection: the earlier heartbeat thread then
// fails, posts its 1087 and ends without touching the new connection.
//
// KeepLiveExe itself is declared in tovick.h: 0 when connected, logged in and
// the heartbeat runs; -1 when the connection or the login fails (the socket
// is then closed and nothing is posted).
#include <string>

namespace keepalive {
// The texts the server receives, without a terminator.
std::string loginText(const std::string& id, const std::string& session);
std::string heartbeatText();
}  // namespace keepalive
