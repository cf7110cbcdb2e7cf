// A composed message under a session record, created fresh for each test and closed after
// it, with the mail hooks reset around the test.
#pragma once

#include "compose/message_record.h"
#include "mailhooks.h"
#include "session/session_record.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

inline VimRecipient recipientOf(const std::string& name, const std::string& address) {
    VimRecipient recipient{};
    // The record starts zeroed and at most size - 1 characters are copied, so longer text is cut
    // and the last byte stays the terminator. The address below is handled alike.
    std::strncpy(recipient.name.value, name.c_str(), sizeof recipient.name.value - 1);
    std::strncpy(recipient.address.value, address.c_str(), sizeof recipient.address.value - 1);
    return recipient;
}

class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the creation, which a failure left from an earlier test could otherwise
        // hit.
        MailHookReset();
        ASSERT_EQ(VIMCREATEMESSAGE(&session_, "VIM_MAIL", &message_), VIM_SUCCESS);
    }
    void TearDown() override {
        // Comes before the close, so that a failure the test left set cannot make the close fail.
        // A null message_ means that creation failed or the test gave the message up.
        MailHookReset();
        if (message_ != nullptr) {
            EXPECT_EQ(VIMCLOSEMESSAGE(message_), VIM_SUCCESS);
        }
    }

    MapiMessage& content() { return *message_->mapiMessage; }
    // "<null>" keeps an absent note text apart from an empty one.
    std::string noteText() { return content().lpszNoteText ? content().lpszNoteText : "<null>"; }

    VimStatus addText(const std::string& text, const char* type = "VIM_TEXT") {
        VimItemData data{};
        // The size leaves out the terminator. The buffer is the caller's own string, lent for the
        // length of the call.
        data.size = static_cast<uint32_t>(text.size());
        data.buffer = const_cast<char*>(text.data());
        return VIMSETMESSAGEITEM(message_, VIM_ITEM_NOTE_TEXT, type, 0, nullptr, &data);
    }
    VimStatus addTextFile(const std::filesystem::path& path, const char* type = "VIM_TEXT") {
        VimItemData data{};
        // A file name makes the file the source of the text; size, buffer and offset stay zero.
        data.fileName = const_cast<char*>(path.c_str());
        return VIMSETMESSAGEITEM(message_, VIM_ITEM_NOTE_TEXT, type, 0, nullptr, &data);
    }
    // A null name is allowed and leaves the entry without a shown file name.
    VimStatus attach(const std::filesystem::path& path, const char* name) {
        VimItemData data{};
        data.fileName = const_cast<char*>(path.c_str());
        return VIMSETMESSAGEITEM(message_, VIM_ITEM_ATTACHED_FILE, nullptr, VIM_KIND_FILE, name, &data);
    }
    VimStatus addRecipient(uint32_t recipientClass, const std::string& name, const std::string& address) {
        VimRecipient recipient = recipientOf(name, address);
        return VIMSETMESSAGERECIPIENT(message_, recipientClass, &recipient);
    }

    // The message refers to this record, which outlives it: TearDown closes the message before the
    // members are destroyed.
    VimSession session_{0x1234, 0, 0};
    VimMessage* message_ = nullptr;
};

// A read-form message that is not Simple MAPI's: the setters must refuse it without
// touching anything, so its content may live on the stack.
struct StackReadMessage {
    MapiMessage content{};
    // The record points at the content beside it, so a copy of this struct would still point into
    // the first object. Its session is null.
    VimMessage record{0x1234, &content, vimbridge::fromMailSystem, nullptr};
};

// Files in a fresh temporary folder, removed with the folder.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ostrelle-compose-XXXXXX").string();
        // mkdtemp replaces the six X characters in place and needs a terminated, writable buffer.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path_ = name.data();
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(path_, ignored);
    }
    // Two copies would both remove the same folder.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        std::filesystem::path file = path_ / name;
        // Binary mode keeps line breaks as given, and an older file of that name is emptied. The
        // stream closes on return, before the caller uses the path.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
        return file;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
