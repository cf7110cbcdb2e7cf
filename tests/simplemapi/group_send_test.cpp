// MAPISendMail to a group of the sender's personal address book or of the public list: the
// members receive the message, each once, nested groups and loops included.
#include "directory.h"
#include "mapi_fixture.h"

#include <map>

namespace {

// Builds groups in alice's personal book and in the public list, then compares what the mailboxes
// received. Accounts are named by login and address book entries by id, and a group may hold both
// kinds.
class GroupSend : public SimpleMapiTest {
protected:
    // Friends holds bob, carol and inner; inner holds bob and friends. Expanding either one meets
    // bob twice and comes back to its start, yet must end with bob and carol. Other names clash on
    // purpose: a group called bob beside the login, Dave Dent Club beside dd's display name, and
    // both in the two books.
    void SetUp() override {
        SimpleMapiTest::SetUp();
        addUser("dave");
        const int64_t personal = directory().personalBook(account("alice")).id;
        const int64_t publicList = directory().publicBook().id;
        const int64_t bobby = add(personal, "Bobby", "bob");
        const int64_t carolC = add(personal, "Carol C", "carol@ostrelle.local");
        const int64_t friends = add(personal, "friends", "", true);
        const int64_t inner = add(personal, "inner", "", true);
        link(friends, {stored(bobby), stored(carolC), stored(inner)});
        link(inner, {stored(bobby), stored(friends)});  // bob again, and a loop
        add(personal, "empty", "", true);
        // Its member is carol, so a send that took the group instead of refusing the name would
        // show up in her mailbox.
        link(add(personal, "bob", "", true), {stored(carolC)});
        link(add(personal, "Dave Dent Club", "", true), {stored(add(personal, "Nobody", ""))});
        add(personal, "both", "", true);
        link(add(publicList, "Everyone", "", true), {person("alice"), person("bob"), person("carol")});
        // Desk is a stored entry whose address is the login dave, so this group mixes a stored
        // member with an account.
        link(add(publicList, "Tea", "", true), {stored(add(publicList, "Desk", "dave")), person("bob")});
        add(publicList, "both", "", true);
        addUser("dd", "Dave Dent Club");
    }

    // Opened at first use, which comes after the base SetUp has prepared the post office, and then
    // kept for the rest of the test.
    postoffice::Directory& directory() {
        if (!directory_) directory_.emplace(postOffice());
        return *directory_;
    }
    // The login must belong to an existing account, as the result of find is used unchecked.
    int64_t account(const char* login) { return postOffice().accounts().find(login)->id; }
    // An id has meaning only together with its source: a stored entry and an account are told
    // apart by that, not by the number.
    static postoffice::EntryRef stored(int64_t id) { return {postoffice::EntrySource::stored, id}; }
    postoffice::EntryRef person(const char* login) { return {postoffice::EntrySource::account, account(login)}; }

    // An empty address leaves the field out instead of storing an empty text. That is how groups
    // and the members without an address are made.
    int64_t add(int64_t book, const std::string& name, const std::string& address, bool isGroup = false) {
        postoffice::Fields fields{{postoffice::directoryNameField, text(name)}};
        if (!address.empty()) fields[postoffice::directoryAddressField] = text(address);
        return directory().create(book, isGroup, fields);
    }
    void link(int64_t group, const std::vector<postoffice::EntryRef>& members) {
        ASSERT_EQ(directory().updateLinks(group, {}, members), postoffice::LinkOutcome::done);
    }
    static postoffice::FieldData text(const std::string& value) {
        // The terminating zero is part of the stored field, so "bob" becomes four bytes.
        return postoffice::FieldData(value.c_str(), value.c_str() + value.size() + 1);
    }

    // Mailboxes without messages are left out, so an empty map means that nobody received anything
    // and a row needs to list its receivers only.
    std::map<std::string, size_t> delivered() {
        std::map<std::string, size_t> counts;
        for (const char* login : {"alice", "bob", "carol", "dave"})
            if (size_t n = messageFiles(login)) counts[login] = n;
        return counts;
    }

    std::optional<postoffice::Directory> directory_;
};

using Counts = std::map<std::string, size_t>;

// Mailboxes fill up from row to row, so each row is checked against a running total. After the
// first three rows bob and carol have 3 each; Everyone makes that 4 and gives alice 1; Tea brings
// bob to 5 and dave to 1. The refused rows after that must leave these counts as they are.
TEST_F(GroupSend, Table) {
    struct Row {
        const char* name;
        Recipient recipient;
        ULONG result;
        Counts delivered;  // by this row alone
    };
    const Row rows[] = {
        {"a personal group by address", {MAPI_TO, nullptr, "friends"}, SUCCESS_SUCCESS, {{"bob", 1}, {"carol", 1}}},
        {"by name in another case", {MAPI_CC, "FRIENDS", nullptr}, SUCCESS_SUCCESS, {{"bob", 1}, {"carol", 1}}},
        {"a nested group", {MAPI_BCC, nullptr, "Inner"}, SUCCESS_SUCCESS, {{"bob", 1}, {"carol", 1}}},
        {"a public group of accounts", {MAPI_TO, nullptr, "everyone"}, SUCCESS_SUCCESS,
         {{"alice", 1}, {"bob", 1}, {"carol", 1}}},
        {"a public group with a stored user", {MAPI_TO, "tea", ""}, SUCCESS_SUCCESS, {{"bob", 1}, {"dave", 1}}},
        {"a group named as a login", {MAPI_TO, nullptr, "bob"}, MAPI_E_AMBIGUOUS_RECIPIENT, {}},
        {"a group named as a display name", {MAPI_TO, "dave dent club", nullptr}, MAPI_E_AMBIGUOUS_RECIPIENT, {}},
        {"groups of both books", {MAPI_TO, nullptr, "both"}, MAPI_E_AMBIGUOUS_RECIPIENT, {}},
        {"an empty group", {MAPI_TO, nullptr, "empty"}, MAPI_E_UNKNOWN_RECIPIENT, {}},
        {"with a domain it is no group", {MAPI_TO, nullptr, "friends@ostrelle.local"}, MAPI_E_UNKNOWN_RECIPIENT, {}},
        {"with SMTP: it is no group", {MAPI_TO, nullptr, "SMTP:friends"}, MAPI_E_UNKNOWN_RECIPIENT, {}},
    };
    LHANDLE alice = logon("alice");
    Counts total;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Letter letter{"to the group", "hello", {row.recipient}, {}};
        EXPECT_EQ(letter.send(alice), row.result);
        for (const auto& [login, n] : row.delivered) total[login] += n;
        EXPECT_EQ(delivered(), total);
    }
}

// Carol is a valid recipient in her own right and Bea leads to bob, but one member without an
// address must stop the copies to both.
TEST_F(GroupSend, AMemberWithoutAddressDeliversNothing) {
    const int64_t personal = directory().personalBook(account("alice")).id;
    const int64_t team = add(personal, "team", "", true);
    link(team, {stored(add(personal, "Bea", "bob")), stored(add(personal, "No Address", ""))});
    Letter letter{"to the group", "hello", {{MAPI_TO, nullptr, "carol"}, {MAPI_TO, nullptr, "team"}}, {}};
    EXPECT_EQ(letter.send(logon("alice")), MAPI_E_UNKNOWN_RECIPIENT);
    EXPECT_TRUE(delivered().empty());
}

// Read from bob's copy: the header names the members in place of the group, and bob appears once
// although inner lists him again.
TEST_F(GroupSend, EachMemberIsNamedOnceInTheHeader) {
    Letter letter{"to the group", "hello", {{MAPI_TO, nullptr, "friends"}}, {}};
    ASSERT_EQ(letter.send(logon("alice")), SUCCESS_SUCCESS);
    MessagePtr message = readOnly(logon("bob"));
    ASSERT_TRUE(message);
    std::vector<std::string> to;
    for (ULONG i = 0; i < message->nRecipCount; ++i) to.push_back(textOf(message->lpRecips[i].lpszAddress));
    EXPECT_EQ(to, (std::vector<std::string>{"bob@ostrelle.local", "carol@ostrelle.local"}));
}

// The group friends exists in alice's book alone, so to bob the name is unknown. Everyone is
// public and includes the sender, who gets a copy too. The final counts come from that second
// letter, which also shows that the first delivered nothing.
TEST_F(GroupSend, AnotherAccountsGroupsAreNotSeen) {
    Letter letter{"to the group", "hello", {{MAPI_TO, nullptr, "friends"}}, {}};
    EXPECT_EQ(letter.send(logon("bob")), MAPI_E_UNKNOWN_RECIPIENT);
    Letter everyone{"to the group", "hello", {{MAPI_TO, nullptr, "Everyone"}}, {}};
    EXPECT_EQ(everyone.send(logon("bob")), SUCCESS_SUCCESS);
    EXPECT_EQ(delivered(), (Counts{{"alice", 1}, {"bob", 1}, {"carol", 1}}));
}

}  // namespace
