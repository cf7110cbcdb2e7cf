// A GMime stream that writes a file in large blocks. GMime hands its output on in pieces of
// a few KiB, and its file stream makes a seek and a write of each, then syncs the file on
// every flush. This one gathers the pieces into blocks of blockWriterSize, writes them
// without seeking, and its flush only writes what it holds: whoever needs the file durable
// (a delivery) syncs it once itself. A writer writes forward only.
//
// The same stream reads a file from its start in blocks (an attachment to encode), where
// GMime's file stream would make a seek and a read of every few KiB.
#pragma once

#include "gmime_runtime.h"

#include <cstddef>

namespace simplemapi {

inline constexpr size_t blockWriterSize = size_t{1} << 20;

// A stream writing at fd's offset; with ownsFd, closing the stream closes fd.
GObjectPtr<GMimeStream> blockWriter(int fd, bool ownsFd);
// A stream reading fd from offset 0 on; fd stays open.
GObjectPtr<GMimeStream> blockReader(int fd);

}  // namespace simplemapi
