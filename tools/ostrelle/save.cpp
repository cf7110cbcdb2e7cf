// ostrelle save N DIR: copies the attachments of message N into the folder DIR, keeping
// their modification times. The names come from the message, so only their last part is
// used, and a file already in DIR is never replaced: the copy takes a free name beside it.
#include "command.h"
#include "inbox.h"
#include "printable.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace ostrelle {
namespace {

namespace fs = std::filesystem;

// The attachment's own name without any folder part; one of its own when that leaves
// nothing usable.
std::string safeFileName(const char* name, uint32_t index) {
    std::string last = name;
    size_t slash = last.find_last_of("/\\");
    if (slash != std::string::npos) last.erase(0, slash + 1);
    bool usable = !last.empty() && last != "." && last != "..";
    for (char c : last) usable = usable && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    return usable ? last : "attachment-" + std::to_string(index + 1);
}

// name, or "stem-2.ext", "stem-3.ext", ... when a file of that name is there.
fs::path freePath(const fs::path& folder, const std::string& name) {
    fs::path wanted = folder / name;
    std::error_code error;
    for (unsigned number = 2; fs::exists(fs::symlink_status(wanted, error)); ++number) {
        fs::path plain(name);
        wanted = folder / (plain.stem().string() + "-" + std::to_string(number) + plain.extension().string());
    }
    return wanted;
}

int saveAttachment(VimMessage* message, const VimItemRecord& record, const fs::path& folder) {
    fs::path target = freePath(folder, safeFileName(record.name, record.reference.index));
    std::string targetName = target.string();
    VimItemData data{0, nullptr, 0, targetName.data()};
    VimStatus status = VIMGETMESSAGEITEM(message, record.reference, nullptr, VIM_KIND_FILE, &data);
    if (status != VIM_SUCCESS) return fail("cannot save " + printable(targetName.c_str()), status);
    std::printf("%s\n", printable(targetName.c_str()).c_str());
    return 0;
}

int save(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 2) return usageError("save takes a message number and a folder");
    fs::path folder = arguments.positional()[1];
    std::error_code error;
    if (!fs::is_directory(folder, error)) return fail("not a folder: " + printable(folder.c_str()));
    Inbox inbox;
    OpenedMessage message;
    if (int failure = openNumberedMessage(session, arguments.positional()[0], inbox, message)) return failure;
    return forEachAttachment(message.get(),
                             [&](const VimItemRecord& record) { return saveAttachment(message.get(), record, folder); });
}

const CommandRegistration registration({"save", "save N DIR", "copies the attachments of message N into DIR", {}, true, save});

}  // namespace
}  // namespace ostrelle
