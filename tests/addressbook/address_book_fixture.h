// A post office with one user, ann, logged on through VIMOPENSESSION for each test, and
// helpers to fill her personal book and to list books and entries through the exports.
#pragma once

#include "directory.h"
#include "mailhooks.h"
#include "mailmgr.h"
#include "postoffice_fixture.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

inline constexpr const char* publicBookName = "Postoffice Address List";
inline constexpr const char* personalBookName = "Personal Address Book";

// What one listing call gave: its status, the names delivered, count, more flag and the
// position record as the call left it.
struct Listing {
    VimStatus status = 0;
    std::vector<std::string> names;
    uint16_t count = 0;
    uint16_t more = 0;
    VimReference position{};
};

// One attribute descriptor handed to a listing call and the status it should give.
struct AttributeCase {
    const char* name;
    VimAttributeDescriptor descriptor;
    VimStatus status;
};

class AddressBookTest : public PostOfficeTest {
protected:
    static constexpr uint32_t nameSize = 64;
    static constexpr uint16_t room = 16;

    void SetUp() override {
        PostOfficeTest::SetUp();
        ann_ = addUser("ann", "Ann Archer");
        ASSERT_EQ(VIMOPENSESSION(nullptr, "ann", nullptr, 0, VIM_SESSION_OPTION, &session_), VIM_SUCCESS);
    }
    void TearDown() override {
        MailHookReset();
        if (book_ != nullptr) {
            EXPECT_EQ(VIMCLOSEADDRESSBOOK(book_), VIM_SUCCESS);
        }
        if (session_ != nullptr) {
            EXPECT_EQ(VIMCLOSESESSION(session_), VIM_SUCCESS);
        }
        PostOfficeTest::TearDown();
    }

    // A stored entry of ann's personal book.
    void addPersonal(const std::string& name, bool isGroup = false, const std::string& address = "") {
        postoffice::Directory directory(postOffice());
        postoffice::Fields fields{{postoffice::directoryNameField, textField(name)}};
        if (!address.empty()) fields[postoffice::directoryAddressField] = textField(address);
        directory.create(directory.personalBook(ann_.id).id, isGroup, fields);
    }

    void openBook(const char* name) { ASSERT_EQ(VIMOPENADDRESSBOOK(session_, name, &book_), VIM_SUCCESS); }

    // Books from position with skip, the names of attribute 53.
    Listing listBooks(VimReference position, int32_t skip = 1, uint16_t wanted = room) {
        return listNames(position, wanted, [&](Listing& listing, VimAttributeDescriptor& name) {
            return VIMENUMERATEADDRESSBOOKS(session_, &listing.position, skip, 1, &name, &listing.count,
                                            &listing.more);
        });
    }

    // Entries of the open book from position with skip and filter, the names of attribute 53.
    Listing listEntries(VimReference position, int32_t skip = 1, uint16_t wanted = room,
                        uint32_t filter = VIM_AB_ENTRY_ALL) {
        return listNames(position, wanted, [&](Listing& listing, VimAttributeDescriptor& name) {
            return VIMENUMERATEADDRESSBOOKENTRIES(book_, VimReference{}, nullptr, &listing.position, skip, 1, &name,
                                                  &listing.count, filter, nullptr, &listing.more);
        });
    }

    // One listing call from position for wanted names, made by enumerate with the listing
    // to fill and the descriptor of attribute 53.
    template <typename Enumerate>
    Listing listNames(VimReference position, uint16_t wanted, Enumerate enumerate) {
        EXPECT_LE(wanted, room) << "the helpers' buffers hold room names";
        Listing listing;
        listing.position = position;
        listing.count = wanted;
        std::vector<char> names(size_t{nameSize} * room);
        VimAttributeDescriptor name{VIM_AB_ATTR_NAME, nameSize, names.data()};
        listing.status = enumerate(listing, name);
        if (listing.status == VIM_SUCCESS) listing.names = namesIn(names, listing.count);
        return listing;
    }

    // Every name in the open book, in list order.
    std::vector<std::string> bookNames() { return listEntries(VimReference{}).names; }

    // Attribute 53 of one entry, or "<status>" when the call fails.
    std::string nameOf(VimReference entry, const char* name = nullptr) {
        char text[sizeof(VimName::value)] = {};
        VimAttributeDescriptor descriptor{VIM_AB_ATTR_NAME, sizeof text, text};
        VimStatus status = VIMGETABENTRYATTRIBUTES(book_, entry, name, 1, &descriptor);
        return status == VIM_SUCCESS ? std::string(text) : "<" + std::to_string(status) + ">";
    }

    // The names of a group's members as attribute 53 gives them, VimNames of type "MAPI".
    std::vector<std::string> memberNames(const char* group) {
        std::vector<VimName> members(room);
        VimAttributeDescriptor name{VIM_AB_ATTR_NAME, sizeof(VimName), members.data()};
        VimReference position{};
        uint16_t count = room, more = 0;
        EXPECT_EQ(VIMENUMERATEGROUPMEMBERS(book_, VimReference{}, group, &position, 1, 1, &name, &count, &more),
                  VIM_SUCCESS);
        std::vector<std::string> names;
        for (uint16_t i = 0; i < count; ++i) {
            EXPECT_EQ(members[i].type, VIM_TYPE_NAME);
            EXPECT_STREQ(members[i].addressType, VIM_ADDRESS_TYPE_MAPI);
            names.emplace_back(members[i].value);
        }
        return names;
    }

    static VimName memberCalled(const std::string& name) {
        VimName member{};
        std::memcpy(member.value, name.c_str(), name.size() + 1);
        return member;
    }

    // The journaled calls named call, in order.
    static std::vector<MailHookCall> journalOf(const char* call) {
        std::vector<MailHookCall> calls;
        MailHookCall entry{};
        for (size_t i = 0; MailHookJournalAt(i, &entry); ++i)
            if (std::strcmp(entry.call, call) == 0) calls.push_back(entry);
        return calls;
    }

    static std::vector<std::string> namesIn(const std::vector<char>& buffer, uint16_t count) {
        std::vector<std::string> names;
        for (uint16_t i = 0; i < count; ++i) names.emplace_back(buffer.data() + size_t{i} * nameSize);
        return names;
    }

    static postoffice::FieldData textField(const std::string& text) {
        return postoffice::FieldData(text.c_str(), text.c_str() + text.size() + 1);
    }

    postoffice::Account ann_;
    VimSession* session_ = nullptr;
    VimAddressBook* book_ = nullptr;
};

inline bool operator==(const VimReference& a, const VimReference& b) {
    return a.kind == b.kind && a.index == b.index;
}

inline std::ostream& operator<<(std::ostream& out, const VimReference& reference) {
    return out << "{" << reference.kind << ", " << static_cast<int32_t>(reference.index) << "}";
}
