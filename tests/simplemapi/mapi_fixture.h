// Simple MAPI over a fresh post office with three users: alice and bob without a password,
// carol with the password "secret". Sessions opened through logon() are closed after the
// test; messages read through read() are released when their pointer goes.
#pragma once

#include "postoffice_fixture.h"
#include "simplemapi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// unique_ptr runs this only for a pointer that isn't null, so an empty MessagePtr never reaches
// MAPIFreeBuffer. A failed release counts against the test whose pointer went.
struct MapiMessageRelease {
    void operator()(MapiMessage* message) const { EXPECT_EQ(MAPIFreeBuffer(message), SUCCESS_SUCCESS); }
};
using MessagePtr = std::unique_ptr<MapiMessage, MapiMessageRelease>;

struct Recipient {
    ULONG recipClass = MAPI_TO;
    const char* name = nullptr;
    const char* address = nullptr;
};

struct Attachment {
    std::string path;
    const char* shownName = nullptr;
    ULONG position = ~ULONG{0};  // its place in the note text; all bits set for none
};

// An outgoing message, turned into the caller-owned records MAPISendMail takes.
struct Letter {
    const char* subject = nullptr;
    const char* note = nullptr;
    std::vector<Recipient> recipients;
    std::vector<Attachment> files;

    // The records hold bare pointers into this Letter and into the two vectors below, so those
    // must stay alive and unmoved until MAPISendMail returns. That is why data() is taken only
    // after the last push_back, which may reallocate.
    ULONG send(LHANDLE session, FLAGS flags = 0) const {
        std::vector<MapiRecipDesc> recips;
        for (const Recipient& r : recipients) {
            MapiRecipDesc entry{};
            entry.ulRecipClass = r.recipClass;
            entry.lpszName = const_cast<char*>(r.name);
            entry.lpszAddress = const_cast<char*>(r.address);
            recips.push_back(entry);
        }
        std::vector<MapiFileDesc> attached;
        // Taken by reference because c_str() has to point into the string that files owns; a
        // copy's text would be gone at the end of the turn.
        for (const Attachment& a : files) {
            MapiFileDesc entry{};
            entry.nPosition = a.position;
            entry.lpszPathName = const_cast<char*>(a.path.c_str());
            entry.lpszFileName = const_cast<char*>(a.shownName);
            attached.push_back(entry);
        }
        MapiMessage message{};
        message.lpszSubject = const_cast<char*>(subject);
        message.lpszNoteText = const_cast<char*>(note);
        message.nRecipCount = static_cast<ULONG>(recips.size());
        // data() of an empty vector may or may not be null, so an empty list is passed as an
        // explicit null with a count of 0.
        message.lpRecips = recips.empty() ? nullptr : recips.data();
        message.nFileCount = static_cast<ULONG>(attached.size());
        message.lpFiles = attached.empty() ? nullptr : attached.data();
        return MAPISendMail(session, 0, &message, flags, 0);
    }
};

class SimpleMapiTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice", "Alice Archer");
        addUser("bob", "Bob Baker");
        addUser("carol", "Carol Cole", "secret");
    }

    void TearDown() override {
        // Results go unchecked here: after a failed logon() the list may hold a 0 that names no
        // session.
        for (LHANDLE session : sessions_) MAPILogoff(session, 0, 0, 0);
        PostOfficeTest::TearDown();
    }

    // Each call opens a session of its own and enters it in sessions_. A failure is recorded but
    // doesn't stop the test, which then goes on with 0 unless MAPILogon stored something else.
    LHANDLE logon(const char* login, const char* password = nullptr) {
        LHANDLE session = 0;
        EXPECT_EQ(MAPILogon(0, login, password, 0, 0, &session), SUCCESS_SUCCESS) << login;
        sessions_.push_back(session);
        return session;
    }

    // Ends a session opened by logon() before the test does.
    void logoff(LHANDLE session) {
        EXPECT_EQ(MAPILogoff(session, 0, 0, 0), SUCCESS_SUCCESS);
        // Taken off the list so that TearDown() doesn't log the same session off a second time.
        std::erase(sessions_, session);
    }

    // Every identifier MAPIFindNext gives, walking from the start.
    std::vector<std::string> inbox(LHANDLE session, FLAGS flags = 0) {
        std::vector<std::string> ids;
        // One buffer is both seed and result, so each call goes on from the identifier the last
        // one found. Any result but SUCCESS_SUCCESS ends the walk, an error just like the end of
        // the inbox.
        char id[65] = "";
        while (MAPIFindNext(session, 0, nullptr, id, flags, 0, id) == SUCCESS_SUCCESS) ids.push_back(id);
        return ids;
    }

    // MAPI_PEEK by default, so that looking at a message doesn't mark it as read. After a failed
    // read the pointer is normally empty, hence the ASSERT_TRUE in the tests before they use it.
    MessagePtr read(LHANDLE session, const std::string& id, FLAGS flags = MAPI_PEEK) {
        MapiMessage* message = nullptr;
        EXPECT_EQ(MAPIReadMail(session, 0, id.c_str(), flags, 0, &message), SUCCESS_SUCCESS) << id;
        return MessagePtr(message);
    }

    // The only message in login's inbox, read whole.
    MessagePtr readOnly(LHANDLE session) {
        std::vector<std::string> ids = inbox(session);
        EXPECT_EQ(ids.size(), 1u);
        return ids.empty() ? MessagePtr() : read(session, ids.front());
    }

    // The stream is flushed and closed as the function returns, so the file is complete once the
    // caller has its path. An earlier file of the same name is replaced.
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        std::filesystem::path path = root() / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        return path;
    }

    // Counts on disk without a session. Both folders are added up, so a message that moves from
    // new to cur when it is seen still counts once.
    size_t messageFiles(const std::string& login) {
        size_t count = 0;
        for (const char* folder : {"new", "cur"})
            for (const auto& entry : std::filesystem::directory_iterator(maildir(login) / folder)) {
                (void)entry;
                ++count;
            }
        return count;
    }

private:
    std::vector<LHANDLE> sessions_;
};

// A file that can't be opened gives an empty string, the same as an empty file.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Building a std::string from a null pointer is undefined; the marker lets a comparison fail
// readably and lets tables expect a missing text as "(null)".
inline std::string textOf(const char* text) { return text == nullptr ? "(null)" : text; }
