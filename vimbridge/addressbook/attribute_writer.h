// Writing a client's attribute values into an entry open for writing: the name, the
// address and the free text; the selectors the interface knows but this library does not
// write are refused, with the status that creation or update gives for them.
#pragma once

#include "mailmgr.h"
#include "vim.h"

namespace vimbridge {

enum class WriteCall { creation, update };

// Sets the field the descriptor's selector stands for from the start of its buffer (not
// null). VIM_FAILURE when the name service refuses the field.
VimStatus writeEntryAttribute(NSHANDLE entry, const VimAttributeDescriptor& descriptor, WriteCall call);

}  // namespace vimbridge
