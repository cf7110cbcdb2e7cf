/*
 * Holds the shared logon buffers and the helpers that fill and clear them.
 */
#include "session/logon_buffers.h"

#include "kernel.h"

#include <cstdint>
#include <cstring>

namespace vimbridge {

char logonName[logonNameSize] = "Not logged in yet!";
char logonPassword[logonPasswordSize] = "";

void readProfileLogin(char* buffer, size_t size) {
    KernelReadProfileString("Microsoft Mail", "Login", "", buffer, static_cast<uint32_t>(size), "msmail.ini");
}

// A plain memset could be optimised away when the buffer is not read again.
void wipe(char* buffer, size_t size) { ::explicit_bzero(buffer, size); }

}  // namespace vimbridge
