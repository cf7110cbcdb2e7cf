// Why the mail system refused a message: it says only that it did (status 1), so the
// client looks for the culprit in the address books the session can see.
#pragma once

#include "vim.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrelle {

// For the first recipient (as given to --to, --cc or --bcc) that names no account and no
// entry of the personal address book, or whose name fits several accounts, or that names
// a group and also an account (or several groups), why it was refused; nothing when each
// names someone, or the books cannot be read.
std::optional<std::string> refusedRecipient(VimSession* session, const std::vector<std::string>& recipients);

}  // namespace ostrelle
