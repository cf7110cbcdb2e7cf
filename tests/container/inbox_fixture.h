// An inbox to read: a fresh post office with the account "reader", a Simple MAPI session
// for it and a container opened on it through the VIM exports. Messages are delivered by
// the post office as a mail transport would.
#pragma once

#include "mailhooks.h"
#include "postoffice_fixture.h"
#include "session/session_record.h"
#include "simplemapi.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class InboxTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser(login, "Reader");
        LHANDLE handle = 0;
        ASSERT_EQ(MAPILogon(0, login, nullptr, 0, 0, &handle), SUCCESS_SUCCESS);
        session_.mapiSession = static_cast<uint32_t>(handle);
        ASSERT_EQ(VIMOPENMESSAGECONTAINER(&session_, nullptr, &container_), VIM_SUCCESS);
    }
    void TearDown() override {
        if (container_ != nullptr) {
            EXPECT_EQ(VIMCLOSEMESSAGECONTAINER(container_), VIM_SUCCESS);
            container_ = nullptr;
        }
        MAPILogoff(session_.mapiSession, 0, 0, 0);
        PostOfficeTest::TearDown();
    }

    struct Mail {
        std::string subject;
        bool unread = true;
        std::string from = "Sender Name <sender@example.org>";
        std::string body = "Body text.\n";
    };

    // Delivers a plain message; a read one is marked seen in the mailbox. Returns its
    // identifier.
    std::string deliverMail(const Mail& mail) {
        std::string text;
        if (!mail.from.empty()) text += "From: " + mail.from + "\r\n";
        text += "To: Reader <reader@example.org>\r\nSubject: " + mail.subject +
                "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + mail.body;
        std::string id = deliver(login, text);
        if (!mail.unread) postOffice().mailbox(login).markSeen(id);
        return id;
    }
    // Delivers messages named "m1" to "mN", unread.
    void deliverNumbered(int count) {
        for (int number = 1; number <= count; ++number) deliverMail({"m" + std::to_string(number)});
    }

    static constexpr const char* login = "reader";
    VimSession session_{};
    VimContainer* container_ = nullptr;
};

// A listing request with its subjects: what VIMENUMERATEMESSAGES reported as selector 91.
struct Listing {
    VimStatus status;
    uint16_t count;
    uint16_t more;
    std::vector<std::string> subjects;
};

inline Listing listSubjects(VimContainer* container, VimReference& position, int32_t skip, uint16_t count,
                            uint32_t flags = 0) {
    constexpr uint32_t subjectSize = 32;
    std::vector<char> subjects(size_t{count} * subjectSize + 1, '\x7f');
    VimAttributeDescriptor subject{VIM_HEADER_SUBJECT, subjectSize, subjects.data()};
    uint16_t more = 0x5555;
    Listing listing{};
    listing.status = VIMENUMERATEMESSAGES(container, &position, skip, 1, &subject, &count, VIM_FILTER_NONE,
                                          nullptr, flags, &more);
    listing.count = count;
    listing.more = more;
    for (uint16_t index = 0; index < count && subjects[size_t{index} * subjectSize] != '\x7f'; ++index)
        listing.subjects.emplace_back(&subjects[size_t{index} * subjectSize]);
    return listing;
}
