// A temporary folder for one fuzzing process, removed with everything in it when the
// process ends.
#pragma once

#include <filesystem>
#include <string>

class ScratchFolder {
public:
    // A new folder named prefix-XXXXXX under the temporary folder; aborts when none can be made.
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
