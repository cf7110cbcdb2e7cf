/*
 * Gives the server fixtures their folders, ports, files and waits, built on plain POSIX calls. The
 * waits are layered: waitForPort runs accepts inside waitFor, so both share one deadline and one
 * pause between tries.
 */
#include "server_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

std::filesystem::path makeServerFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset: the name postfix then gives /tmp/ostrelle-postfix-XXXXXX.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ostrelle-" + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    // The server's own processes run as other users and read their files here.
    ::chmod(pattern.c_str(), 0755);
    return pattern;
}

uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    uint16_t port = 0;
    // Port 0 lets the kernel choose, and getsockname tells which port it chose. The result stays 0
    // when either call fails.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepts(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

void writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    // The unnamed stream is closed at the end of this statement, so the text is written out before
    // the mode is set.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

bool waitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // The condition is asked before the clock, so one that already holds returns without
        // sleeping.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool waitForPort(uint16_t port, const std::function<bool()>& stillStarting) {
    bool gaveUp = false;
    bool up = waitFor([&] {
        // Giving up also ends waitFor with true, so gaveUp must tell the cases apart: a server
        // that dies after one second yields false then, not after twenty.
        gaveUp = !stillStarting();
        return gaveUp || accepts(port);
    });
    return up && !gaveUp;
}
