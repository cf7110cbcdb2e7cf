// A read-form message put together in the test itself, as Simple MAPI would hand it over,
// with attachment files in a temporary folder. The reading calls never release it.
#pragma once

#include "compose/message_record.h"
#include "session/session_record.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// The record points to content_, which in turn points into the other fields, so everything
// message() hands out lives exactly as long as the fixture.
class ReadMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrelle-reading-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so it needs a writable array with its own
        // terminator.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder_ = name.data();
        // The MAPI structures take plain char pointers; these literals may be read but never
        // written through them.
        originator_.lpszName = const_cast<char*>("Ann Example");
        originator_.lpszAddress = const_cast<char*>("ann@example.org");
        content_.lpszSubject = const_cast<char*>("Ten chars!");
        content_.lpszDateReceived = const_cast<char*>("1994/03/07 09:05");
        content_.lpOriginator = &originator_;
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = folder_ / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path.string());
        return path;
    }
    // Adds an attachment whose data lies in a file of the folder.
    void attach(const std::string& name, const std::string& bytes) {
        paths_.push_back(writeFile("data-" + name, bytes).string());
        names_.push_back(name);
        // Rebuilt from scratch on each call: growing paths_ or names_ can move their strings, and
        // pointers taken earlier would then dangle, above all for short strings stored inside the
        // string object.
        files_.clear();
        for (size_t index = 0; index < paths_.size(); ++index)
            files_.push_back(MapiFileDesc{0, 0, ~0u, paths_[index].data(), names_[index].data(), nullptr});
        content_.nFileCount = static_cast<ULONG>(files_.size());
        content_.lpFiles = files_.data();
    }
    // The text is kept in note_, so the message does not depend on the caller's string. The
    // pointer is set again because an assignment may move the characters.
    void setNoteText(const std::string& text) {
        note_ = text;
        content_.lpszNoteText = note_.data();
    }

    VimMessage* message() { return &record_; }

    std::filesystem::path folder_;
    MapiRecipDesc originator_{0, MAPI_ORIG, nullptr, nullptr, 0, nullptr};
    MapiMessage content_{};
    VimMessage record_{0x1234, &content_, vimbridge::fromMailSystem, nullptr};
    std::string note_;
    std::vector<std::string> paths_;
    std::vector<std::string> names_;
    std::vector<MapiFileDesc> files_;
};
