// A C stream closed when its holder goes.
#pragma once

#include <cstdio>
#include <memory>

namespace vimbridge {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHold = std::unique_ptr<std::FILE, FileClose>;

}  // namespace vimbridge
