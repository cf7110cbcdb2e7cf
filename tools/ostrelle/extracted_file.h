// Extracted-message files for the client's commands: a numbered message of the inbox
// written to one, and one opened again as a message.
#pragma once

#include "inbox.h"
#include "vim.h"

#include <string>

namespace ostrelle {

// Creates path (never an existing file, never through a link, mode 0600) and writes message
// number word of the inbox to it; the file is removed again when that fails. Prints the
// error and gives 1 on failure, else 0.
int extractToNewFile(VimSession* session, const std::string& word, const std::string& path);

// Writes message number word of the inbox to path, a file the caller made. Prints the error
// and gives 1 on failure, else 0.
int extractNumberedMessage(VimSession* session, const std::string& word, const std::string& path);

// Opens the extracted-message file path into message. Prints the error and gives 1 on
// failure, else 0.
int openExtracted(VimSession* session, const std::string& path, OpenedMessage& message);

// A private temporary file (mode 0600 in $TMPDIR or /tmp) for one command, removed when it
// goes.
class PrivateFile {
public:
    PrivateFile() = default;
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    ~PrivateFile();
    // Prints the error and gives 1 when no file can be made, else 0.
    int create();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace ostrelle
