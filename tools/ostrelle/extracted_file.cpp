/*
 * Moves messages between the inbox and extracted-message files, turning each failure into a
 * printed error and the status 1. Writing goes through extractNumberedMessage; extractToNewFile
 * first makes the file for it and takes it away again if the extraction fails. openExtracted turns
 * such a file back into a message. PrivateFile lends a path for a passing copy: create() has to
 * succeed before path() is of use, and the file lasts as long as the object.
 */
#include "extracted_file.h"

#include "command.h"
#include "printable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace ostrelle {

int extractNumberedMessage(VimSession* session, const std::string& word, const std::string& path) {
    // Declared before message so that it is destroyed after it: the message goes while its inbox
    // still exists.
    Inbox inbox;
    OpenedMessage message;
    if (int failure = openNumberedMessage(session, word, inbox, message)) return failure;
    VimStatus status = VIMEXTRACTMESSAGE(message.get(), 0, path.c_str());
    if (status == VIM_INVALID_OBJECT)
        return fail("message " + printable(word.c_str()) + " names no sender or no recipient: it cannot be extracted");
    if (status != VIM_SUCCESS) return fail("cannot extract message " + printable(word.c_str()), status);
    return 0;
}

int extractToNewFile(VimSession* session, const std::string& word, const std::string& path) {
    // O_EXCL makes the call fail on an existing file, so the unlink after a failed extraction can
    // only hit the file made here.
    int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) return fail("cannot create " + printable(path.c_str()) + ": " + systemErrorText(errno));
    ::close(made);
    int failure = extractNumberedMessage(session, word, path);
    if (failure != 0) ::unlink(path.c_str());
    return failure;
}

int openExtracted(VimSession* session, const std::string& path, OpenedMessage& message) {
    VimStatus status = VIMOPENEXTRACTEDMESSAGE(session, path.c_str(), message.out());
    if (status == VIM_READ_FAILURE)
        return fail(printable(path.c_str()) +
                    " is no extracted message, or holds more than one can (a subject over 126 characters, a "
                    "sender's name or address over 127)");
    if (status == VIM_INSUFFICIENT_MEMORY)
        return fail("cannot read " + printable(path.c_str()) +
                    ": the text of an extracted message is less than 32767 bytes, or memory ran out");
    if (status != VIM_SUCCESS) return fail("cannot read " + printable(path.c_str()), status);
    return 0;
}

PrivateFile::~PrivateFile() {
    // An empty path_ means that no file was made.
    if (!path_.empty()) ::unlink(path_.c_str());
}

int PrivateFile::create() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrelle-message-XXXXXX").string();
    // mkostemp writes the chosen name over the X's, so it needs a writable, terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int made = ::mkostemp(name.data(), O_CLOEXEC);
    if (made < 0) return fail("cannot make a temporary file: " + systemErrorText(errno));
    ::close(made);
    path_ = name.data();
    return 0;
}

}  // namespace ostrelle
