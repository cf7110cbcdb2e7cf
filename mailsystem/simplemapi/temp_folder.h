// A session's private temporary folder: made with mode 0700 in $TMPDIR (else /tmp) when the
// session first needs a file there, removed with all it holds at logoff. A session that
// writes no file makes no folder and never looks into $TMPDIR. Attachments read from
// messages are written here, and only here. A session holds a lock on its folder while it
// lives, so that the folder of a process that was killed can be told from a living one:
// such a folder, a day old, is removed when the next session of the same account makes its
// own, as is an empty one that a session killed while making it left naming no account.
#pragma once

#include "mime_parser.h"
#include "unique_fd.h"

#include <string>

namespace simplemapi {

class TempFolder {
public:
    // owner names the account (its post office and login); it is written into the folder.
    // Makes nothing yet.
    explicit TempFolder(std::string owner);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // A new file of mode 0600 directly in the folder, named after name (see safe_name.h),
    // never an existing file: a taken name gets a number. Throws Failure(MAPI_E_FAILURE)
    // when the folder cannot be made, Failure(MAPI_E_ATTACHMENT_WRITE_FAILURE) when no file
    // can be made in it.
    AttachmentFile createFile(const std::optional<std::string>& name);

    // A nameless file in the folder for reading and writing (a message fetched from a
    // server), gone once closed. Throws Failure(MAPI_E_FAILURE) when it cannot be made.
    int createScratchFile();

private:
    // The folder, opened and locked; made (after removing the account's stale folders) on
    // the first call. Throws Failure(MAPI_E_FAILURE) when it cannot be made.
    int folder();

    std::string owner_;
    std::string path_;
    files::UniqueFd folderFd_;
};

}  // namespace simplemapi
