// Copying an attachment's file into a file the client names.
#pragma once

#include "vim.h"

namespace vimbridge {

// Copies source into target (created or truncated), in the kernel where the file systems
// allow it, else in blocks of attachmentCopyBlock bytes through one transfer buffer, then
// gives target the modification time of source.
//   VIM_READ_FAILURE         source cannot be opened
//   VIM_WRITE_FAILURE        target cannot be created, or the copy or the time fails;
//                            target stays as far as it was written
//   VIM_INSUFFICIENT_MEMORY  no transfer buffer
VimStatus copyAttachment(const char* source, const char* target);

// One block: the memory a copy takes, whatever the file's size.
constexpr unsigned attachmentCopyBlock = 16384;

}  // namespace vimbridge
