// ostrelle save N DIR: copies the attachments of message N into the folder DIR, keeping
// their modification times. The names come from the message, so they are made safe (no
// folder part, no leading dot) by the rules Simple MAPI uses too. Every file is made anew
// in the opened folder, never through a link and never over an existing file: a taken name
// gets a number. One attachment that cannot be saved does not stop the others; each
// failure is reported at the end.
#include "command.h"
#include "inbox.h"
#include "new_file.h"
#include "printable.h"
#include "safe_name.h"
#include "vimstatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrelle {
namespace {

// The open target folder and what could not be saved into it.
struct SaveTarget {
    int folderFd;
    std::string folder;
    std::vector<std::string> failures;
};

std::string savedPath(const SaveTarget& target, const std::string& name) { return target.folder + "/" + name; }

// The library writes the copy by name; the name of the open descriptor reaches exactly the
// file made here, whatever the folder holds by then.
std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void saveAttachment(VimMessage* message, const VimItemRecord& record, SaveTarget& target) {
    std::string wanted = files::safeFileName(std::string(record.name));
    std::optional<files::NewFile> file = files::createNewFile(target.folderFd, wanted, O_WRONLY, 0666);
    if (!file) {
        target.failures.push_back("cannot save " + printable(savedPath(target, wanted).c_str()) + ": " +
                                  systemErrorText(errno));
        return;
    }
    std::string through = descriptorPath(file->fd);
    VimItemData data{0, nullptr, 0, through.data()};
    VimStatus status = VIMGETMESSAGEITEM(message, record.reference, nullptr, VIM_KIND_FILE, &data);
    ::close(file->fd);
    std::string shown = printable(savedPath(target, file->name).c_str());
    if (status != VIM_SUCCESS) {
        ::unlinkat(target.folderFd, file->name.c_str(), 0);
        target.failures.push_back("cannot save " + shown + ": " + vimStatusText(status));
        return;
    }
    std::printf("%s\n", shown.c_str());
}

int save(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 2) return usageError("save takes a message number and a folder");
    const std::string& folder = arguments.positional()[1];
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return fail("cannot use the folder " + printable(folder.c_str()) + ": " + systemErrorText(errno));
    SaveTarget target{folderFd, folder, {}};
    Inbox inbox;
    OpenedMessage message;
    int status = openNumberedMessage(session, arguments.positional()[0], inbox, message);
    if (status == 0)
        status = forEachAttachment(message.get(), [&](const VimItemRecord& record) {
            saveAttachment(message.get(), record, target);
            return 0;
        });
    ::close(folderFd);
    for (const std::string& failure : target.failures) status = fail(failure);
    return status;
}

const CommandRegistration registration({"save", "save N DIR", "copies the attachments of message N into DIR", {}, true, save});

}  // namespace
}  // namespace ostrelle
