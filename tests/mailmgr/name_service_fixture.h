// Shared setup of the name-service tests: a post office with three accounts, alice logged
// on at the workstation with a mail-manager logon and a name-service session, and a small
// reader of field blocks written here from the layout alone, independent of the library.
#pragma once

#include "directory.h"
#include "mailmgr.h"
#include "mailhooks.h"
#include "postoffice_fixture.h"
#include "workstation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace nstest {

using Bytes = std::vector<uint8_t>;

inline uint32_t word(const void* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);  // the host is little-endian, like the layout
    return value;
}

struct Field {
    uint32_t id;
    uint32_t size;
    const uint8_t* record;  // the field record (for a nested block: the block itself)
    const uint8_t* data() const { return record + 8; }
    std::string text() const { return std::string(reinterpret_cast<const char*>(data())); }
};

// Decodes a field block, checking that every index entry and record lies inside it.
inline std::vector<Field> fieldsOf(const void* block) {
    const auto* base = static_cast<const uint8_t*>(block);
    const uint32_t rest = word(base + 4);
    const uint8_t* body = base + 8;
    const uint32_t index = word(body);
    EXPECT_LE(index + 4, rest);
    const uint32_t count = word(body + index);
    EXPECT_LE(index + 4 + 12 * count, rest);
    std::vector<Field> fields;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* entry = body + index + 4 + 12 * k;
        Field field{word(entry), word(entry + 4), body + word(entry + 8)};
        EXPECT_LE(word(entry + 8) + 8 + field.size, rest) << "field " << field.id;
        EXPECT_EQ(word(field.record), field.id);
        EXPECT_EQ(word(field.record + 4), field.size);
        fields.push_back(field);
    }
    return fields;
}

inline const Field* find(const std::vector<Field>& fields, uint32_t id) {
    for (const Field& field : fields)
        if (field.id == id) return &field;
    return nullptr;
}

// What a list entry says about itself.
struct ListEntry {
    Bytes identifier;
    std::string name;
    std::vector<uint32_t> fieldIds;
    uint32_t groupFlag = 0;
    int privateFlag = -1;
};

inline ListEntry listEntryOf(const void* block) {
    const auto outer = fieldsOf(block);
    EXPECT_EQ(word(block), 0u);
    const Field* record = find(outer, NS_FIELD_ENTRY_RECORD);
    if (record == nullptr) {
        ADD_FAILURE() << "no entry record";
        return {};
    }
    EXPECT_EQ(word(record->record), NS_FIELD_ENTRY_RECORD);
    ListEntry entry;
    for (const Field& field : fieldsOf(record->record)) {
        entry.fieldIds.push_back(field.id);
        if (field.id == NS_FIELD_IDENTIFIER) {
            EXPECT_EQ(word(field.data()), field.size) << "an identifier record starts with its size";
            entry.identifier.assign(field.data(), field.data() + field.size);
        }
        if (field.id == NS_FIELD_NAME) entry.name = field.text();
        if (field.id == NS_FIELD_GROUP_FLAG) entry.groupFlag = word(field.data());
        if (field.id == NS_FIELD_PRIVATE_FLAG) entry.privateFlag = field.data()[0];
    }
    return entry;
}

class NameServiceTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice", "Alice Arden");
        addUser("bob");
        addUser("Carol", "carol c");
        logOnAs("alice", mail_, session_);
    }

    void TearDown() override {
        NSENDSESSION(session_);
        LOGOFF(&mail_, 0);
        PostOfficeTest::TearDown();
    }

    static void logOnAs(const std::string& login, NSHANDLE& mail, NSHANDLE& session) {
        postoffice::setWorkstationUser(login);
        ASSERT_EQ(LOGON(nullptr, nullptr, nullptr, nullptr, 3, 8, nullptr, &mail), NS_SUCCESS);
        ASSERT_EQ(NSBEGINSESSION(mail, &session), NS_SUCCESS);
    }

    // Every entry of a list from where it stands, advancing it to the end.
    static std::vector<ListEntry> readAll(NSHANDLE list) {
        std::vector<ListEntry> entries;
        void* block = nullptr;
        while (NSGETENTRIES(list, 1, &block) == NS_SUCCESS) entries.push_back(listEntryOf(block));
        return entries;
    }

    static std::vector<std::string> namesOf(const std::vector<ListEntry>& entries) {
        std::vector<std::string> names;
        for (const ListEntry& entry : entries) names.push_back(entry.name);
        return names;
    }

    std::vector<ListEntry> hierarchy(NSHANDLE session) {
        NSHANDLE list = 0;
        uint32_t unused = 0;
        EXPECT_EQ(NSOPENHIERARCHY(session, &unused, &list), NS_SUCCESS);
        auto books = readAll(list);
        EXPECT_EQ(NSCLOSELIST(list), NS_SUCCESS);
        return books;
    }

    // The identifier record of the session's public (false) or personal (true) book.
    Bytes book(bool personal, NSHANDLE session = 0) {
        for (const ListEntry& entry : hierarchy(session ? session : session_))
            if (entry.privateFlag == (personal ? 1 : 0)) return entry.identifier;
        ADD_FAILURE() << "no such book";
        return {};
    }

    NSHANDLE openList(const Bytes& container, NSHANDLE session = 0) {
        NSHANDLE list = 0;
        uint32_t unused = 0;
        EXPECT_EQ(NSOPENLIST(session ? session : session_, 0, 0, container.data(), 0, 0, 0, &unused, &list),
                  NS_SUCCESS);
        return list;
    }

    std::vector<ListEntry> entriesOf(const Bytes& container, NSHANDLE session = 0) {
        NSHANDLE list = openList(container, session);
        auto entries = readAll(list);
        NSCLOSELIST(list);
        return entries;
    }

    ListEntry entryNamed(const Bytes& container, const std::string& name, NSHANDLE session = 0) {
        for (const ListEntry& entry : entriesOf(container, session))
            if (entry.name == name) return entry;
        ADD_FAILURE() << "no entry " << name;
        return {};
    }

    static NSSTATUS setText(NSHANDLE entry, uint32_t field, const std::string& text) {
        return NSSETONEFIELD(entry, field, static_cast<uint32_t>(text.size() + 1), text.c_str());
    }

    // The template of the class list's first class, opened as a creator opens it.
    NSHANDLE openUserTemplate() {
        NSHANDLE list = 0;
        uint32_t unused = 0;
        EXPECT_EQ(NSOPENCLASSLIST(session_, &unused, &list), NS_SUCCESS);
        void* block = nullptr;
        EXPECT_EQ(NSGETENTRIES(list, 1, &block), NS_SUCCESS);
        const ListEntry first = listEntryOf(block);
        EXPECT_EQ(first.groupFlag, 0u);
        NSHANDLE templateEntry = 0;
        EXPECT_EQ(NSOPENENTRY(session_, first.identifier.data(), 0, &templateEntry), NS_SUCCESS);
        NSCLOSELIST(list);
        return templateEntry;
    }

    // Creates and stores a user entry the way the address book does; NS_SUCCESS or the
    // first failure.
    NSSTATUS createUser(const Bytes& container, const std::string& name, const std::string& address = "",
                        NSHANDLE session = 0) {
        NSHANDLE templateEntry = openUserTemplate();
        void* fields = nullptr;
        NSSTATUS status = NSGETALLFIELDS(templateEntry, &fields);
        NSHANDLE entry = 0;
        if (status == NS_SUCCESS)
            status = NSCREATEENTRY(session ? session : session_, container.data(), fields, &entry);
        if (status == NS_SUCCESS) status = setText(entry, NS_FIELD_NAME, name);
        if (status == NS_SUCCESS && !address.empty()) status = setText(entry, NS_FIELD_ADDRESS, address);
        if (status == NS_SUCCESS) status = NSCLOSEENTRY(entry, 1);
        else if (entry != 0) NSCLOSEENTRY(entry, 0);
        NSCLOSEENTRY(templateEntry, 1);
        return status;
    }

    NSSTATUS createGroup(const Bytes& container, const std::string& name) {
        NSHANDLE entry = 0;
        NSSTATUS status = NSCREATEDL(session_, container.data(), &entry);
        if (status != NS_SUCCESS) return status;
        status = setText(entry, NS_FIELD_NAME, name);
        if (status != NS_SUCCESS) {
            NSCLOSEENTRY(entry, 0);
            return status;
        }
        return NSCLOSEENTRY(entry, 1);
    }

    // The text of one field of an entry, opened read-only; "<status>" when it cannot be read.
    std::string fieldText(const Bytes& identifier, uint32_t field) {
        NSHANDLE entry = 0;
        if (NSSTATUS status = NSOPENENTRY(session_, identifier.data(), 1, &entry); status != NS_SUCCESS)
            return "<" + std::to_string(status) + ">";
        void* record = nullptr;
        NSSTATUS status = NSGETONEFIELD(entry, field, &record);
        std::string text = status == NS_SUCCESS ? std::string(static_cast<const char*>(record) + 8)
                                                : "<" + std::to_string(status) + ">";
        NSCLOSEENTRY(entry, 0);
        return text;
    }

    // An entry of the public list as the administrator keeps it, written straight into the
    // directory (sessions cannot write the public list); returns its id.
    int64_t addPublic(const std::string& name, bool isGroup = false, const std::string& address = "") {
        postoffice::Directory directory(postOffice());
        postoffice::Fields fields{{postoffice::directoryNameField, textData(name)}};
        if (!address.empty()) fields[postoffice::directoryAddressField] = textData(address);
        return directory.create(directory.publicBook().id, isGroup, fields);
    }

    static postoffice::FieldData textData(const std::string& text) {
        return postoffice::FieldData(text.c_str(), text.c_str() + text.size() + 1);
    }

    NSHANDLE mail_ = 0;
    NSHANDLE session_ = 0;
};

}  // namespace nstest
