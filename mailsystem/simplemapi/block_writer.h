// A GMime stream that writes a file in large blocks. GMime hands its output on in pieces of
// a few KiB, and its file stream makes a seek and a write of each, then syncs the file on
// every flush. This one gathers the pieces into blocks of blockWriterSize, writes them
// without seeking, and its flush only writes what it holds: whoever needs the file durable
// (a delivery) syncs it once itself. It writes forward only; reading and seeking fail.
#pragma once

#include "gmime_runtime.h"

#include <cstddef>

namespace simplemapi {

inline constexpr size_t blockWriterSize = size_t{1} << 20;

// A stream writing at fd's offset; with ownsFd, closing the stream closes fd.
GObjectPtr<GMimeStream> blockWriter(int fd, bool ownsFd);

}  // namespace simplemapi
