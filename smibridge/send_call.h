// What the sending calls share: the flags that show the mail system's dialogs, and how a
// Simple MAPI send result becomes an SMI status.
#pragma once

#include "simplemapi.h"
#include "smi.h"

namespace smibridge {

constexpr FLAGS dialogSendFlags = MAPI_LOGON_UI | MAPI_DIALOG;

SmiStatus statusOfSendResult(ULONG result);

}  // namespace smibridge
