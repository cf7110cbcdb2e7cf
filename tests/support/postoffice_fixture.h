// A fresh post office for each test: a temporary folder holding the post office and the
// profile folder, named by OSTRELLE_POSTOFFICE and OSTRELLE_PROFILE_DIR, with TZ=UTC and
// the mail hooks reset before and after. The folder is removed after the test.
#pragma once

#include "postoffice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The bytes of a file; empty when it cannot be read.
std::string wholeFile(const std::filesystem::path& file);

class PostOfficeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds an account (no password when password is nullopt); returns it.
    postoffice::Account addUser(const std::string& login, const std::string& displayName = "",
                                const std::optional<std::string>& password = std::nullopt);
    // Delivers an RFC 5322 message into login's mailbox; returns its identifier.
    std::string deliver(const std::string& login, std::string_view rfc822);
    // Writes msmail.ini in the profile folder.
    void writeProfile(const std::string& text);
    std::filesystem::path maildir(const std::string& login);
    postoffice::PostOffice& postOffice() { return *postOffice_; }
    // Points TMPDIR at a new folder "tmp" in the test's folder until the test ends, so that
    // what sessions leave there goes with the test; returns the folder.
    std::filesystem::path usePrivateTmpdir();

    const std::filesystem::path& root() const { return root_; }              // the temporary folder
    const std::filesystem::path& postOfficeFolder() const { return postOfficeFolder_; }
    const std::filesystem::path& profileFolder() const { return profileFolder_; }

private:
    std::filesystem::path root_;
    std::filesystem::path postOfficeFolder_;
    std::filesystem::path profileFolder_;
    std::unique_ptr<postoffice::PostOffice> postOffice_;
    bool tmpdirChanged_ = false;
    std::optional<std::string> tmpdirBefore_;
};
