#include "pipeline/keepalive.h"
#include "tovick.h"

#include "pipeline/librarythreads.h"
#include "platform/system.h"
#include "store/storelog.h"
#include "windowmessages.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The process-wide connection (0 when there is none). Only the heartbeat
// thread that owns a socket closes it, always under this lock, and a socket
// that is no longer the process-wide one is never touched by anyone else: so
// a socket number reused by a new connection is never shut down by mistake.
std::mutex g_socketLock;
int g_socket = 0;

constexpr int kReplyBytes = 255;

bool sendAll(int fd, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL: a peer that went away is a failed send, not a SIGPIPE
        // that ends the whole client.
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// JSON string content: quotes, backslashes and control characters escaped so
// that an id or session can never change the shape of the login text.
std::string jsonEscaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

void heartbeatThread(HWND notify, int fd)
{
    Sleep(100);
    char reply[kReplyBytes];
    for (;;) {
        if (!sendAll(fd, keepalive::heartbeatText()))
            break;
        std::memset(reply, 0, sizeof reply);
        ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        if (n <= 0)
            break;
    }
    // The end of the process closes the connection: no loss to report.
    if (!librarythreads::exiting())
        PostMessage(notify, WM_KEEPLIVE_BROKEN, WPARAM(intptr_t(-1)), 0);
    std::lock_guard<std::mutex> lock(g_socketLock);
    if (g_socket == fd)
        g_socket = 0;
    ::close(fd);
}

}  // namespace

namespace keepalive {

std::string loginText(const std::string& id, const std::string& session)
{
    return "{\"type\":1,\"id\":\"" + jsonEscaped(id) + "\",\"session\":\"" + jsonEscaped(session) + "\"}";
}

std::string heartbeatText()
{
    return "{\"type\":2,\"id\":\"\",\"session\":\"\"}";
}

}  // namespace keepalive

int KeepLiveExe(HWND notify, std::string ip, int port, std::string id, std::string session)
{
    try {
        {
            // Ends the earlier connection: its heartbeat thread wakes from its
            // receive, reports the loss and closes its own socket.
            std::lock_guard<std::mutex> lock(g_socketLock);
            if (g_socket != 0) {
                ::shutdown(g_socket, SHUT_RDWR);
                g_socket = 0;
            }
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1)
            return -1;
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            !sendAll(fd, keepalive::loginText(id, session))) {
            ::close(fd);
            return -1;
        }
        {
            std::lock_guard<std::mutex> lock(g_socketLock);
            g_socket = fd;
        }
        try {
            librarythreads::startDetached([notify, fd] { heartbeatThread(notify, fd); },
                                          [fd] {
                                              // Wakes the heartbeat from its receive, if fd is still its own.
                                              std::lock_guard<std::mutex> lock(g_socketLock);
                                              if (g_socket == fd)
                                                  ::shutdown(fd, SHUT_RDWR);
                                          });
        } catch (...) {
            std::lock_guard<std::mutex> lock(g_socketLock);
            if (g_socket == fd)
                g_socket = 0;
            ::close(fd);
            return -1;
        }
        return 0;
    } catch (const std::exception& e) {
        WriteLog(std::string("error : keep-alive connection failed: ") + e.what());
        return -1;
    }
}
