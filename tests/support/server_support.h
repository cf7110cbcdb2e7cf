// What the fixtures of real servers share: their folders, free ports on 127.0.0.1, their
// files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// A new folder $TMPDIR/ostrelle-NAME-XXXXXX (else under /tmp), readable by the servers'
// own users; empty when none can be made.
std::filesystem::path makeServerFolder(const std::string& name);
// A port on 127.0.0.1 that was free a moment ago.
uint16_t freePort();
// Whether something accepts connections on 127.0.0.1:port.
bool accepts(uint16_t port);
void writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode = 0644);
// Waits, for at most 20 seconds, until done says so.
bool waitFor(const std::function<bool()>& done);
// Waits, for at most 20 seconds and while stillStarting says so, until port accepts.
bool waitForPort(uint16_t port, const std::function<bool()>& stillStarting);
