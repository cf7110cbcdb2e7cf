// VIMCREATEADDRESSBOOKENTRY, VIMSETABENTRYATTRIBUTES, VIMGETABENTRYATTRIBUTES,
// VIMREMOVEADDRESSBOOKENTRY and the named-attribute calls, on ann's personal book.
#include "address_book_fixture.h"

#include <functional>

namespace {

using Names = std::vector<std::string>;

// Attribute buffers a row hands to a call.
struct Buffers {
    char name[32] = "Zoe";
    char otherName[32] = "Zoe Two";
    // This is the first stored name in other letter case, so creating it must collide with "Ann's
    // friend".
    char existing[32] = "ANN'S FRIEND";
    char note[32] = "met at tea";
    VimAddress address{VIM_TYPE_NAME, "zoe@example.org"};
    // Goes with selectors the calls refuse. It is a real buffer, so the refusal cannot come from a
    // null pointer.
    char unused[8] = {};
};

// Holds an open personal book with two entries and thin wrappers over the calls. The wrappers that
// change the book return the status for the test to judge, while those that read an attribute
// check for success themselves and return the value.
class EntryEdit : public AddressBookTest {
protected:
    void SetUp() override {
        AddressBookTest::SetUp();
        // The listing is sorted by name, so "Ann's friend" is index 0 and "Neighbour" index 1. The
        // tests below rely on this when they pass VimReference{1, 0} or VimReference{1, 1}.
        addPersonal("Ann's friend", false, "friend@example.org");
        addPersonal("Neighbour", false, "next@example.org");
        openBook(VIM_AB_PRIVATE);
    }

    // The vector is taken by value, so data() gives a pointer to a private copy, and the count
    // passed always matches its length.
    VimStatus create(uint32_t type, std::vector<VimAttributeDescriptor> descriptors) {
        return VIMCREATEADDRESSBOOKENTRY(book_, type, static_cast<uint16_t>(descriptors.size()), descriptors.data());
    }

    // With a null name the reference picks the entry by its index. With a name given, the name
    // picks it.
    VimStatus set(VimReference entry, const char* name, std::vector<VimAttributeDescriptor> descriptors) {
        return VIMSETABENTRYATTRIBUTES(book_, entry, name, static_cast<uint16_t>(descriptors.size()),
                                       descriptors.data());
    }

    // The buffer starts zeroed, so a failed read returns an empty string besides recording the
    // failure. EXPECT is used because the ASSERT macros cannot return from a function that has a
    // result.
    std::string textOf(const char* entry, uint32_t selector) {
        char text[sizeof(VimName::value)] = {};
        VimAttributeDescriptor descriptor{selector, sizeof text, text};
        EXPECT_EQ(VIMGETABENTRYATTRIBUTES(book_, VimReference{}, entry, 1, &descriptor), VIM_SUCCESS);
        return text;
    }

    std::string addressOf(const char* entry) {
        VimAddress address{};
        VimAttributeDescriptor descriptor{VIM_AB_ATTR_ADDRESS, sizeof address, &address};
        EXPECT_EQ(VIMGETABENTRYATTRIBUTES(book_, VimReference{}, entry, 1, &descriptor), VIM_SUCCESS);
        return address.value;
    }

    // Starting at 0 keeps the result defined if the read fails.
    uint32_t typeOf(const char* entry) {
        uint32_t type = 0;
        VimAttributeDescriptor descriptor{VIM_AB_ATTR_TYPE, sizeof type, &type};
        EXPECT_EQ(VIMGETABENTRYATTRIBUTES(book_, VimReference{}, entry, 1, &descriptor), VIM_SUCCESS);
        return type;
    }

    // The descriptors in the tables point into this member, so it must live as long as the rows
    // do. GoogleTest builds a new fixture for each test, which gives every test unchanged buffers.
    Buffers b;
};

TEST_F(EntryEdit, CreationTable) {
    struct Row {
        const char* name;
        uint32_t type;
        std::vector<VimAttributeDescriptor> descriptors;
        VimStatus status;
        Names after;
    };
    const Names before{"Ann's friend", "Neighbour"};
    // The rows share one book, so the only one that adds an entry comes last. The two rows with
    // type 58 show the order of checks: an existing name gives VIM_NAME_EXISTS, and only a new
    // name gets as far as VIM_NOT_SUPPORTED. Where two names are given, the second wins and "Zoe"
    // is never stored.
    const Row rows[] = {
        {"a name in another case", VIM_AB_ENTRY_USER, {{VIM_AB_ATTR_NAME, 32, b.existing}}, VIM_NAME_EXISTS, before},
        {"a group without a name", VIM_AB_ENTRY_GROUP, {{VIM_AB_ATTR_FREE_TEXT, 32, b.note}}, VIM_BAD_PARAM, before},
        {"type 58, a new name", VIM_AB_ENTRY_ALL, {{VIM_AB_ATTR_NAME, 32, b.name}}, VIM_NOT_SUPPORTED, before},
        {"type 58, a name that exists", VIM_AB_ENTRY_ALL, {{VIM_AB_ATTR_NAME, 32, b.existing}}, VIM_NAME_EXISTS,
         before},
        {"a null buffer", VIM_AB_ENTRY_USER, {{VIM_AB_ATTR_NAME, 32, b.name}, {VIM_AB_ATTR_FREE_TEXT, 32, nullptr}},
         VIM_BAD_PARAM, before},
        {"selector 32", VIM_AB_ENTRY_USER, {{VIM_AB_ATTR_NAME, 32, b.name}, {VIM_AB_ATTR_32, 8, b.unused}},
         VIM_UNSUPPORTED_TYPE, before},
        {"selector 2", VIM_AB_ENTRY_USER, {{VIM_AB_ATTR_NAME, 32, b.name}, {VIM_AB_ATTR_EMPTY_NAME, 8, b.unused}},
         VIM_NOT_SUPPORTED, before},
        {"an unlisted selector", VIM_AB_ENTRY_USER, {{VIM_AB_ATTR_NAME, 32, b.name}, {999, 8, b.unused}},
         VIM_INVALID_SELECTOR, before},
        {"the last name counts", VIM_AB_ENTRY_GROUP,
         {{VIM_AB_ATTR_NAME, 32, b.name}, {VIM_AB_ATTR_NAME, 32, b.otherName}}, VIM_SUCCESS,
         {"Ann's friend", "Neighbour", "Zoe Two"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(create(row.type, row.descriptors), row.status);
        // Reading the list after each call shows a half-made entry at the row that left it, not
        // only at the end.
        EXPECT_EQ(bookNames(), row.after);
    }
}

TEST_F(EntryEdit, AUserTakesItsAttributesAndTheRestFromTheTemplate) {
    ASSERT_EQ(create(VIM_AB_ENTRY_USER, {{VIM_AB_ATTR_NAME, 32, b.name},
                                         {VIM_AB_ATTR_ADDRESS, sizeof b.address, &b.address},
                                         {VIM_AB_ATTR_FREE_TEXT, 32, b.note}}),
              VIM_SUCCESS);
    EXPECT_EQ(bookNames(), (Names{"Ann's friend", "Neighbour", "Zoe"}));
    // The entry is looked up as "zoe" though it was stored as "Zoe", so this also checks that
    // names match without regard to case.
    EXPECT_EQ(addressOf("zoe"), "zoe@example.org");
    EXPECT_EQ(textOf("zoe", VIM_AB_ATTR_FREE_TEXT), "met at tea");
    EXPECT_EQ(typeOf("zoe"), VIM_AB_ENTRY_USER);

    // The other name selector is enough to name an entry. No address or note is passed, so both
    // must read back empty.
    ASSERT_EQ(create(VIM_AB_ENTRY_USER, {{VIM_AB_ATTR_NAME_73, 32, b.otherName}}), VIM_SUCCESS);
    EXPECT_EQ(addressOf("Zoe Two"), "");
    EXPECT_EQ(textOf("Zoe Two", VIM_AB_ATTR_FREE_TEXT), "");
    // An empty result from the read call does not tell an empty field from a missing one. The
    // stored fields are therefore read directly, and each must be there exactly once even though
    // the caller gave only the name.
    postoffice::Directory directory(postOffice());
    for (const postoffice::DirectoryEntry& entry : directory.entries(directory.personalBook(ann_.id))) {
        if (entry.name != "Zoe Two") continue;
        postoffice::Fields fields = directory.fields(entry.ref);
        for (uint32_t field : {NS_FIELD_NAME, NS_FIELD_ADDRESS, NS_FIELD_FREE_TEXT})
            EXPECT_EQ(fields.count(field), 1u) << "field " << field << " from the template";
    }
}

TEST_F(EntryEdit, AGroupStartsEmpty) {
    // The note is accepted without an error but not kept for a group, as the empty text below
    // shows. A user created with the same note does keep it.
    ASSERT_EQ(create(VIM_AB_ENTRY_GROUP, {{VIM_AB_ATTR_NAME, 32, b.name}, {VIM_AB_ATTR_FREE_TEXT, 32, b.note}}),
              VIM_SUCCESS);
    EXPECT_EQ(typeOf("Zoe"), VIM_AB_ENTRY_GROUP);
    EXPECT_EQ(textOf("Zoe", VIM_AB_ATTR_FREE_TEXT), "");
    EXPECT_TRUE(memberNames("Zoe").empty());
}

TEST_F(EntryEdit, UpdateTable) {
    struct Row {
        const char* name;
        std::vector<VimAttributeDescriptor> descriptors;
        VimStatus status;
        const char* nameAfter;
    };
    // Every refused row starts with a valid new name, so "Neighbour" afterwards proves that
    // nothing is stored until all descriptors have been accepted. Selector 32 gives
    // VIM_NOT_SUPPORTED here, where creation gives VIM_UNSUPPORTED_TYPE.
    const Row rows[] = {
        {"the name and then 32", {{VIM_AB_ATTR_NAME, 32, b.name}, {VIM_AB_ATTR_32, 8, b.unused}}, VIM_NOT_SUPPORTED,
         "Neighbour"},
        {"the name and then 2", {{VIM_AB_ATTR_NAME, 32, b.name}, {VIM_AB_ATTR_EMPTY_NAME, 8, b.unused}},
         VIM_NOT_SUPPORTED, "Neighbour"},
        {"the name and then a null buffer", {{VIM_AB_ATTR_NAME, 32, b.name}, {VIM_AB_ATTR_FREE_TEXT, 8, nullptr}},
         VIM_BAD_PARAM, "Neighbour"},
        {"the name and then an unlisted selector", {{VIM_AB_ATTR_NAME, 32, b.name}, {999, 8, b.unused}},
         VIM_INVALID_SELECTOR, "Neighbour"},
        {"name, address and note", {{VIM_AB_ATTR_NAME, 32, b.name}, {VIM_AB_ATTR_ADDRESS, sizeof b.address, &b.address},
                                     {VIM_AB_ATTR_FREE_TEXT, 32, b.note}},
         VIM_SUCCESS, "Zoe"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Index 1 stays the right entry through the whole table, since "Zoe" also sorts after
        // "Ann's friend" once the last row has renamed it.
        EXPECT_EQ(set(VimReference{1, 1}, nullptr, row.descriptors), row.status);
        EXPECT_EQ(nameOf(VimReference{1, 1}), row.nameAfter);
    }
    // The successful row must have stored all three attributes, not just the name that the loop
    // checks.
    EXPECT_EQ(addressOf("Zoe"), "zoe@example.org");
    EXPECT_EQ(textOf("zoe", VIM_AB_ATTR_FREE_TEXT), "met at tea");
}

TEST_F(EntryEdit, TheReferenceIsGivenBackAsPassed) {
    VimReference references[2] = {};
    uint32_t value = 0;
    VimAttributeDescriptor descriptors[] = {{VIM_AB_ATTR_REFERENCE, sizeof references[0], &references[0]},
                                            {VIM_AB_ATTR_REFERENCE_VALUE, sizeof value, &value}};
    // The name selects the entry, and the reference is returned untouched: {0, 77} is no index in
    // this book, yet it comes back whole and its value reads as 77.
    ASSERT_EQ(VIMGETABENTRYATTRIBUTES(book_, VimReference{0, 77}, "neighbour", 2, descriptors), VIM_SUCCESS);
    EXPECT_EQ(references[0], (VimReference{0, 77}));
    EXPECT_EQ(value, 77u);
    // Only the first descriptor is used this time, with no name, so the reference {1, 1} does the
    // selecting and is what comes back.
    ASSERT_EQ(VIMGETABENTRYATTRIBUTES(book_, VimReference{1, 1}, nullptr, 1, descriptors), VIM_SUCCESS);
    EXPECT_EQ(references[0], (VimReference{1, 1}));
    uint32_t entries = 0;
    // The count belongs to the book and not to the entry asked about, so index 0 reports 2.
    VimAttributeDescriptor count{VIM_AB_ATTR_ENTRY_COUNT, sizeof entries, &entries};
    ASSERT_EQ(VIMGETABENTRYATTRIBUTES(book_, VimReference{1, 0}, nullptr, 1, &count), VIM_SUCCESS);
    EXPECT_EQ(entries, 2u);
}

TEST_F(EntryEdit, RemovalByIndexAndByName) {
    // Removing index 0 takes "Ann's friend" and moves "Neighbour" up to index 0. The same name
    // removed again finds nothing and gives VIM_NO_MATCH.
    ASSERT_EQ(VIMREMOVEADDRESSBOOKENTRY(book_, VimReference{1, 0}, nullptr), VIM_SUCCESS);
    EXPECT_EQ(bookNames(), Names{"Neighbour"});
    EXPECT_EQ(VIMREMOVEADDRESSBOOKENTRY(book_, VimReference{}, "ann's friend"), VIM_NO_MATCH);
    ASSERT_EQ(VIMREMOVEADDRESSBOOKENTRY(book_, VimReference{}, "NEIGHBOUR"), VIM_SUCCESS);
    EXPECT_TRUE(bookNames().empty());
}

TEST_F(EntryEdit, RemovalMapsTheNameServicesResults) {
    // A missing entry has a status of its own, while the general failure becomes VIM_FAILURE. Both
    // rounds aim at index 0, and the size check after the loop shows that neither removed it.
    for (auto [result, status] :
         {std::pair{NS_ENTRY_NOT_FOUND, VIM_INVALID_OBJECT}, std::pair{NS_FAILURE, VIM_FAILURE}}) {
        SCOPED_TRACE(result);
        MailHookFail("NSDELETEENTRY", 1, result);
        EXPECT_EQ(VIMREMOVEADDRESSBOOKENTRY(book_, VimReference{1, 0}, nullptr), status);
    }
    EXPECT_EQ(bookNames().size(), 2u);
}

TEST_F(EntryEdit, NullBookAndDescriptors) {
    char name[] = "x";
    // Size 2 holds the one letter and its terminator, so the descriptor itself gives no reason for
    // a refusal.
    VimAttributeDescriptor descriptor{VIM_AB_ATTR_NAME, 2, name};
    EXPECT_EQ(VIMCREATEADDRESSBOOKENTRY(nullptr, VIM_AB_ENTRY_USER, 1, &descriptor), VIM_INVALID_OBJECT);
    // A missing book gives VIM_INVALID_OBJECT, but a null descriptor array with a count of 1 gives
    // VIM_BAD_PARAM. All three attribute calls keep this split.
    EXPECT_EQ(VIMCREATEADDRESSBOOKENTRY(book_, VIM_AB_ENTRY_USER, 1, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMSETABENTRYATTRIBUTES(nullptr, VimReference{1, 0}, nullptr, 1, &descriptor), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMSETABENTRYATTRIBUTES(book_, VimReference{1, 0}, nullptr, 1, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMGETABENTRYATTRIBUTES(nullptr, VimReference{1, 0}, nullptr, 1, &descriptor), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMGETABENTRYATTRIBUTES(book_, VimReference{1, 0}, nullptr, 1, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMREMOVEADDRESSBOOKENTRY(nullptr, VimReference{1, 0}, nullptr), VIM_INVALID_OBJECT);
}

TEST_F(EntryEdit, NamedAttributesAreNotSupported) {
    // The null book gives VIM_NOT_SUPPORTED here and not VIM_INVALID_OBJECT, so these calls refuse
    // before they judge their arguments.
    EXPECT_EQ(VIMENUMERATEABENTRYATTRNAMES(nullptr, VimReference{}, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
              VIM_NOT_SUPPORTED);
    EXPECT_EQ(VIMGETABENTRYNAMEDATTRIBUTES(book_, VimReference{1, 0}, nullptr, 0, nullptr, nullptr), VIM_NOT_SUPPORTED);
    EXPECT_EQ(VIMSETABENTRYNAMEDATTRIBUTES(nullptr, VimReference{}, nullptr, 3, nullptr, nullptr), VIM_NOT_SUPPORTED);
}

// Every name-service call of a creation or update failing once: status 1, nothing kept, and
// every entry that was opened closed again, with flag 0.
TEST_F(EntryEdit, NameServiceFailuresCloseWhatWasOpened) {
    struct Row {
        const char* name;
        const char* call;
        // The lambdas stored here capture by reference and use the fixture, so they may run only
        // while this test does.
        std::function<VimStatus()> run;
    };
    auto user = [&] {
        return create(VIM_AB_ENTRY_USER, {{VIM_AB_ATTR_NAME, 32, b.name}, {VIM_AB_ATTR_FREE_TEXT, 32, b.note}});
    };
    auto group = [&] { return create(VIM_AB_ENTRY_GROUP, {{VIM_AB_ATTR_NAME, 32, b.name}}); };
    auto update = [&] { return set(VimReference{1, 1}, nullptr, {{VIM_AB_ATTR_NAME, 32, b.name}}); };
    // The three operations reach different calls. A user goes through the class list and the
    // fields of a template, a group is made with NSCREATEDL, and an update opens the entry that
    // already exists.
    const Row rows[] = {
        {"user", "NSOPENCLASSLIST", user}, {"user", "NSOPENENTRY", user},    {"user", "NSGETALLFIELDS", user},
        {"user", "NSCREATEENTRY", user},   {"user", "NSSETONEFIELD", user},  {"user", "NSCLOSEENTRY", user},
        {"group", "NSCREATEDL", group},    {"group", "NSSETONEFIELD", group}, {"group", "NSCLOSEENTRY", group},
        {"update", "NSOPENENTRY", update}, {"update", "NSSETONEFIELD", update}, {"update", "NSCLOSEENTRY", update},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " with " + row.call + " failing");
        // Each row starts from cleared hooks and a new journal, so the counts below cover one run
        // and only one call is set to fail.
        MailHookReset();
        MailHookStartJournal();
        MailHookFail(row.call, 1, NS_FAILURE);
        EXPECT_EQ(row.run(), VIM_FAILURE);
        const std::string failed = row.call;
        // The journal also holds the call that failed, so one is taken off for it. If one open
        // worked and NSCREATEENTRY then failed, opened is 1 + 0 + 0 = 1, and one successful close
        // must match it.
        auto succeeded = [&](const char* call) { return journalOf(call).size() - (failed == call ? 1 : 0); };
        const size_t opened = succeeded("NSOPENENTRY") + succeeded("NSCREATEENTRY") + succeeded("NSCREATEDL");
        EXPECT_EQ(succeeded("NSCLOSEENTRY"), opened);
        // Flag 1 on a close stores the entry. It is accepted only in rows where the close is the
        // failing call, since any other failure must end with the changes dropped.
        for (const MailHookCall& close : journalOf("NSCLOSEENTRY")) {
            EXPECT_TRUE(close.args[1] == 0 || failed == "NSCLOSEENTRY") << "a close with flag 1 that was kept";
        }
        EXPECT_EQ(succeeded("NSOPENCLASSLIST"), succeeded("NSCLOSELIST"));
        // The hooks are cleared before the book is read again, so the listing runs without the
        // failure.
        MailHookReset();
        EXPECT_EQ(bookNames(), (Names{"Ann's friend", "Neighbour"}));
    }
}

// A text longer than a VimName value holds is cut on reading, never a failure that hides
// the rest of the listing.
TEST_F(EntryEdit, LongTextsAreCutOnReading) {
    // This name has 5 + 1200 + 2 = 1207 bytes, and the cut at 1023 falls among the plain letters.
    const std::string longName = "Long " + std::string(1200, 'x') + "\xC3\xA9";
    // Each sequence is one character of three bytes. The first ends at byte 1021 and fits, but the
    // second would end at 1024, past the 1023 bytes that leave room for a terminator. It must be
    // dropped whole, not split.
    const std::string cutAtSequence = std::string(1018, 'y') + "\xE2\x82\xAC" + "\xE2\x82\xAC";
    // The address is 2012 bytes long, so it must be cut as well.
    addPersonal(longName, false, std::string(2000, 'a') + "@example.org");
    addPersonal(cutAtSequence);
    const Listing listing = [&] {
        // Names are packed one after another, each in an element of sizeof(VimName::value) bytes,
        // so name i starts at i times that size. There is room for eight, twice what the book will
        // hold.
        std::vector<char> names(sizeof(VimName::value) * 8);
        std::vector<VimAddress> addresses(8);
        VimAttributeDescriptor descriptors[] = {{VIM_AB_ATTR_NAME, sizeof(VimName::value), names.data()},
                                                {VIM_AB_ATTR_ADDRESS, sizeof(VimAddress), addresses.data()}};
        Listing result;
        result.count = 8;
        uint16_t more = 0;
        result.status = VIMENUMERATEADDRESSBOOKENTRIES(book_, VimReference{}, nullptr, &result.position, 1, 2,
                                                       descriptors, &result.count, VIM_AB_ENTRY_ALL, nullptr, &more);
        // The call has replaced the count of 8 with the number of entries it returned, so only
        // filled elements are read.
        for (uint16_t i = 0; i < result.count; ++i) {
            result.names.emplace_back(&names[i * sizeof(VimName::value)]);
            // A length below the size of the field shows that the terminator lies inside it even
            // when the address was cut.
            EXPECT_LT(std::strlen(addresses[i].value), sizeof(VimAddress::value));
        }
        return result;
    }();
    ASSERT_EQ(listing.status, VIM_SUCCESS);
    // Sorted, the four are "Ann's friend", the "Long" name, "Neighbour" and the name of y's, which
    // puts the two long ones at indexes 1 and 3.
    ASSERT_EQ(listing.names.size(), 4u);
    EXPECT_EQ(listing.names[1], longName.substr(0, 1023));
    EXPECT_EQ(listing.names[3], std::string(1018, 'y') + "\xE2\x82\xAC");
}

}  // namespace
