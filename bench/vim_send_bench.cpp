// Sending one message with a 100 MiB attachment through VIMSENDMESSAGE: time and peak
// memory of the sending process, beside `base64` of the same file, in one run. The send
// must stay under 64 MiB of peak memory: the attachment is streamed, never held whole.
//
//   vim_send_bench
//
// Each measured piece runs in a process of its own, so ru_maxrss is its peak alone.
#include "bench_support.h"
#include "vim.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace bench;

constexpr size_t attachmentSize = 100u << 20;
constexpr long peakLimitKiB = 64L << 10;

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

void report(const char* what, const ChildRun& run) {
    std::printf("%-34s %8.2f s %8.1f MiB peak%s\n", what, run.seconds, run.peakKiB / 1024.0,
                run.succeeded ? "" : "  (FAILED)");
}

}  // namespace

int main() {
    fs::path folder = makeTempFolder("vim-send-bench");
    makePostOffice(folder, {{"sender", "Sender"}, {"receiver", "Receiver"}});
    fs::path attachment = folder / "attachment.bin";
    writeRandomFile(attachment, attachmentSize);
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
