// Sending one message with a 100 MiB attachment through VIMSENDMESSAGE: time and peak
// memory of the sending process, beside `base64` of the same file, in one run. The send
// must stay under 64 MiB of peak memory: the attachment is streamed, never held whole.
//
//   vim_send_bench
//
// Each measured piece runs in a process of its own, so ru_maxrss is its peak alone.
#include "postoffice.h"
#include "vim.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t attachmentSize = 100u << 20;
constexpr long peakLimitKiB = 64L << 10;

struct ChildRun {
    double seconds = 0;
    long peakKiB = 0;
    bool succeeded = false;
};

ChildRun waitFor(pid_t pid, Clock::time_point start) {
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    return ChildRun{std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss,
                    WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

fs::path makeTempFolder() {
    char name[] = "/tmp/ostrelle-vim-send-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return name;
}

void makePostOffice(const fs::path& folder) {
    fs::path office = folder / "postoffice";
    fs::path profile = folder / "profile";
    fs::create_directories(profile);
    setenv("OSTRELLE_POSTOFFICE", office.c_str(), 1);
    setenv("OSTRELLE_PROFILE_DIR", profile.c_str(), 1);
    postoffice::PostOffice postOffice(office);
    postOffice.init();
    postOffice.addAccount("sender", "Sender", std::nullopt);
    postOffice.addAccount("receiver", "Receiver", std::nullopt);
}

fs::path makeAttachment(const fs::path& folder) {
    fs::path file = folder / "attachment.bin";
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1u << 17);
    for (size_t written = 0; written < attachmentSize; written += block.size() * sizeof(uint64_t)) {
        for (uint64_t& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return file;
}

// The work of the measured child: a whole VIM send, from session to close.
int sendThroughVim(const fs::path& attachment) {
    VimSession* session = nullptr;
    if (VIMOPENSESSION(nullptr, "sender", nullptr, 0, VIM_SESSION_OPTION, &session) != VIM_SUCCESS) return 2;
    VimMessage* message = nullptr;
    if (VIMCREATEMESSAGE(session, VIM_TYPE_MAIL, &message) != VIM_SUCCESS) return 3;
    VimRecipient recipient{};
    std::strcpy(recipient.address.value, "receiver");
    VimItemData file{};
    file.fileName = const_cast<char*>(attachment.c_str());
    if (VIMSETMESSAGEHEADER(message, VIM_HEADER_SUBJECT, 5, "Large") != VIM_SUCCESS ||
        VIMSETMESSAGERECIPIENT(message, VIM_RECIPIENT_TO, &recipient) != VIM_SUCCESS ||
        VIMSETMESSAGEITEM(message, VIM_ITEM_ATTACHED_FILE, nullptr, VIM_KIND_FILE, "large.bin", &file) != VIM_SUCCESS)
        return 4;
    VimStatus sent = VIMSENDMESSAGE(message, 0, nullptr);
    if (sent != VIM_SUCCESS) {
        VIMCLOSEMESSAGE(message);
        return 5;
    }
    VIMCLOSESESSION(session);
    return 0;
}

ChildRun runVimSend(const fs::path& attachment) {
    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(sendThroughVim(attachment));
    if (pid < 0) return {};
    return waitFor(pid, start);
}

ChildRun runBase64(const fs::path& file) {
    std::string command = "base64 '" + file.string() + "' > /dev/null";
    std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"), command.data(), nullptr};
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv.data(), environ) != 0) return {};
    return waitFor(pid, start);
}

void report(const char* what, const ChildRun& run) {
    std::printf("%-34s %8.2f s %8.1f MiB peak%s\n", what, run.seconds, run.peakKiB / 1024.0,
                run.succeeded ? "" : "  (FAILED)");
}

}  // namespace

int main() {
    fs::path folder = makeTempFolder();
    makePostOffice(folder);
    fs::path attachment = makeAttachment(folder);
    std::printf("one message with a %zu MiB attachment\n", attachmentSize >> 20);
    ChildRun vim = runVimSend(attachment);
    ChildRun base64 = runBase64(attachment);
    report("VIMSENDMESSAGE (session to close)", vim);
    report("base64 of the file", base64);
    bool withinLimit = vim.succeeded && vim.peakKiB < peakLimitKiB;
    std::printf("send peak memory %s the %ld MiB limit\n", withinLimit ? "within" : "OVER", peakLimitKiB >> 10);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return withinLimit && base64.succeeded ? 0 : 1;
}
