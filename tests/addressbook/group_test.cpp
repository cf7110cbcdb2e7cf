// VIMADDGROUPMEMBER, VIMREMOVEGROUPMEMBER and VIMENUMERATEGROUPMEMBERS on ann's personal
// book: users Bea and Cy, groups Club, Empty and Inner.
#include "address_book_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Drives the three group calls against a small book whose sorted order is Bea, Club, Cy, Empty,
// Inner, at indexes 0 to 4. The helpers add, remove and list wrap the calls, and fillClub links
// Cy, Inner and Bea in that order for the tests that need members. A listing goes through a
// position that the caller passes in again for the next step. Changes are checked by reading the
// members back, so a call that reports success but links the wrong entry is noticed.
class Group : public AddressBookTest {
protected:
    void SetUp() override {
        AddressBookTest::SetUp();
        addPersonal("Bea", false, "bea@example.org");
        addPersonal("Club", true);
        addPersonal("Cy", false, "cy@example.org");
        addPersonal("Empty", true);
        addPersonal("Inner", true);
        openBook(VIM_AB_PRIVATE);
    }

    // With the default reference, kind 0, the group is found by its name. A reference of kind 1
    // names it by index, and group may then be null.
    VimStatus add(const char* group, const std::string& member, VimReference reference = {}) {
        VimName name = memberCalled(member);
        return VIMADDGROUPMEMBER(book_, reference, group, &name);
    }

    // Takes the name record itself rather than a text, so a test can hand back a record that a
    // listing filled.
    VimStatus remove(const char* group, const VimName& member) {
        return VIMREMOVEGROUPMEMBER(book_, VimReference{}, group, &member);
    }

    // One listing call of Club's members from position, attribute 53 and one more.
    struct Members {
        VimStatus status;
        Names names;
        // Holds the number wanted before the call and the number delivered after it.
        uint16_t count;
        uint16_t more;
    };
    // The call updates position, so passing the same one again continues the listing. wanted must
    // not exceed room, the size of the name buffer, and extra needs a buffer for as many elements.
    Members list(VimReference& position, int32_t skip, uint16_t wanted, VimAttributeDescriptor extra) {
        std::vector<VimName> names(room);
        VimAttributeDescriptor descriptors[] = {{VIM_AB_ATTR_NAME, sizeof(VimName), names.data()}, extra};
        // The 9 stands for a flag not yet written, so a call that leaves it alone fails the checks
        // for 0 and 1.
        Members result{0, {}, wanted, 9};
        result.status = VIMENUMERATEGROUPMEMBERS(book_, VimReference{}, "Club", &position, skip, 2, descriptors,
                                                 &result.count, &result.more);
        // Names are collected only on success; after a failure the buffer is not taken as a
        // result.
        if (result.status == VIM_SUCCESS)
            for (uint16_t i = 0; i < result.count; ++i) result.names.emplace_back(names[i].value);
        return result;
    }

    void fillClub() {
        // A failing ASSERT here leaves only this helper, not the test that called it, so that test
        // goes on with fewer members.
        for (const char* member : {"cy", "Inner", "BEA"}) ASSERT_EQ(add("Club", member), VIM_SUCCESS);
    }
};

TEST_F(Group, MembersAreAddedByNameIgnoringCase) {
    // Both names differ in case from the stored ones. Below, an unknown member and an unknown
    // group give the same status.
    EXPECT_EQ(add("club", "bea"), VIM_SUCCESS);
    EXPECT_EQ(add("Club", "nobody"), VIM_NO_MATCH);
    EXPECT_EQ(add("nothing", "Bea"), VIM_NO_MATCH);
    EXPECT_EQ(add("Club", "BEA"), VIM_SUCCESS);  // a second time changes nothing
    EXPECT_EQ(memberNames("Club"), Names{"Bea"});
}

TEST_F(Group, AListedMemberIsRemovedWithTheSameRecord) {
    fillClub();
    std::vector<VimName> members(room);
    VimAttributeDescriptor name{VIM_AB_ATTR_NAME_73, sizeof(VimName), members.data()};
    VimReference position{};
    uint16_t count = room, more = 0;
    ASSERT_EQ(VIMENUMERATEGROUPMEMBERS(book_, VimReference{}, "Club", &position, 1, 1, &name, &count, &more),
              VIM_SUCCESS);
    ASSERT_EQ(count, 3);
    // Members are listed in the order they were linked, not by the alphabet: Cy, Inner, Bea. So
    // members[1] is Inner, and its record goes back into the removal just as the listing filled
    // it.
    EXPECT_STREQ(members[1].addressType, "MAPI");
    EXPECT_EQ(members[1].type, VIM_TYPE_NAME);
    EXPECT_EQ(remove("Club", members[1]), VIM_SUCCESS);
    EXPECT_EQ(memberNames("Club"), (Names{"Cy", "Bea"}));
    EXPECT_EQ(remove("Club", members[1]), VIM_SUCCESS);  // no longer linked: nothing changes
    EXPECT_EQ(memberNames("Club"), (Names{"Cy", "Bea"}));
}

TEST_F(Group, EmptyGroupBothWays) {
    // Listing nothing succeeds forwards and backwards, and the 9 in more must be replaced by 0.
    for (int32_t skip : {1, -1}) {
        SCOPED_TRACE(skip);
        std::vector<VimName> names(room);
        VimAttributeDescriptor name{VIM_AB_ATTR_NAME, sizeof(VimName), names.data()};
        VimReference position{};
        uint16_t count = room, more = 9;
        EXPECT_EQ(VIMENUMERATEGROUPMEMBERS(book_, VimReference{}, "Empty", &position, skip, 1, &name, &count, &more),
                  VIM_SUCCESS);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(more, 0);
    }
}

TEST_F(Group, ListingInStepsBackwardsAndWithCounts) {
    fillClub();
    uint32_t counts[room] = {};
    VimReference references[room] = {};
    VimReference position{};
    // From a position of kind 0 a skip of 1 begins at member 0, so two elements give members 0 and
    // 1.
    Members first = list(position, 1, 2, {VIM_AB_ATTR_ENTRY_COUNT, 4, counts});
    EXPECT_EQ(first.status, VIM_SUCCESS);
    EXPECT_EQ(first.names, (Names{"Cy", "Inner"}));
    EXPECT_EQ(first.more, 1);
    EXPECT_EQ(counts[0], 3u) << "members of the group, not entries of the book";
    // The position names the last member delivered, index 1, not the next one. The following
    // call's skip of 1 then begins at index 2, which is Bea.
    EXPECT_EQ(position, (VimReference{1, 1}));
    Members rest = list(position, 1, 2, {VIM_AB_ATTR_REFERENCE, sizeof(VimReference), references});
    EXPECT_EQ(rest.names, Names{"Bea"});
    EXPECT_EQ(rest.more, 0);
    EXPECT_EQ(references[0], (VimReference{1, 2}));

    VimReference backwards{};
    uint32_t types[room] = {};
    // A skip of -1 from a fresh position begins at the last member and walks back. The attribute
    // buffers follow that order, so types[1] belongs to Inner and types[2] to Cy.
    Members reversed = list(backwards, -1, room, {VIM_AB_ATTR_TYPE, 4, types});
    EXPECT_EQ(reversed.names, (Names{"Bea", "Inner", "Cy"}));
    EXPECT_EQ(types[1], VIM_AB_ENTRY_GROUP);
    EXPECT_EQ(types[2], VIM_AB_ENTRY_USER);

    // Club has members 0 to 2. A start past them is not an error: nothing is delivered and the
    // position goes back to index 0.
    VimReference beyond{1, 5};
    Members outside = list(beyond, 1, room, {VIM_AB_ATTR_TYPE, 4, types});
    EXPECT_EQ(outside.status, VIM_SUCCESS);
    EXPECT_EQ(outside.count, 0);
    EXPECT_EQ(beyond, (VimReference{1, 0}));
}

// A member's reference is its index in the group; handed to an entry call it names the
// entry of that index in the book.
TEST_F(Group, AMembersReferenceIsItsIndexInTheGroup) {
    fillClub();
    VimReference references[room] = {};
    VimReference position{};
    ASSERT_EQ(list(position, 1, room, {VIM_AB_ATTR_REFERENCE, sizeof(VimReference), references}).count, 3);
    EXPECT_EQ(references[2], (VimReference{1, 2}));
    // Index 2 is Bea among Club's members but Cy among the book's entries.
    EXPECT_EQ(nameOf(references[2]), "Cy");
}

TEST_F(Group, AFailingAttributeRestoresThePosition) {
    fillClub();
    char unused[8];
    // Three ways for the second attribute to be refused: selector 32, a 2-byte buffer for a type
    // that is read into 4 bytes elsewhere, and selector 999. Only success is ruled out, not one
    // status demanded for the three.
    for (VimAttributeDescriptor extra : {VimAttributeDescriptor{VIM_AB_ATTR_32, 8, unused},
                                         VimAttributeDescriptor{VIM_AB_ATTR_TYPE, 2, unused},
                                         VimAttributeDescriptor{999, 8, unused}}) {
        SCOPED_TRACE(extra.selector);
        VimReference position{1, 0};
        Members result = list(position, 1, 2, extra);
        EXPECT_NE(result.status, VIM_SUCCESS);
        // The name attribute comes first and is valid, yet the call must report no progress: the
        // position stays and count keeps the 2 that were asked for.
        EXPECT_EQ(position, (VimReference{1, 0}));
        EXPECT_EQ(result.count, 2);
    }
}

TEST_F(Group, AUserIsNoGroup) {
    VimName bea = memberCalled("Bea");
    // Cy exists but is a user, so the status is VIM_FAILURE and not the VIM_NO_MATCH given for an
    // unknown group name.
    EXPECT_EQ(VIMADDGROUPMEMBER(book_, VimReference{}, "Cy", &bea), VIM_FAILURE);
    EXPECT_EQ(VIMREMOVEGROUPMEMBER(book_, VimReference{}, "Cy", &bea), VIM_FAILURE);
    std::vector<VimName> names(room);
    VimAttributeDescriptor name{VIM_AB_ATTR_NAME, sizeof(VimName), names.data()};
    VimReference position{};
    uint16_t count = room, more = 0;
    EXPECT_EQ(VIMENUMERATEGROUPMEMBERS(book_, VimReference{}, "Cy", &position, 1, 1, &name, &count, &more),
              VIM_FAILURE);
    EXPECT_EQ(add("Club", "Club"), VIM_FAILURE) << "a group in itself";
}

// The group resolved from its index points into the list's block, which the member's search
// moves on: the group calls keep their own copy of the group's record.
TEST_F(Group, TheGroupByIndexWhileTheMemberIsFoundByName) {
    // Secures the premise that index 1 is Club; otherwise the calls below would work on another
    // entry.
    ASSERT_EQ(nameOf(VimReference{1, 1}), "Club");
    EXPECT_EQ(add(nullptr, "Inner", VimReference{1, 1}), VIM_SUCCESS);
    EXPECT_EQ(add(nullptr, "bea", VimReference{1, 1}), VIM_SUCCESS);
    EXPECT_EQ(memberNames("Club"), (Names{"Inner", "Bea"}));
    VimName inner = memberCalled("inner");
    EXPECT_EQ(VIMREMOVEGROUPMEMBER(book_, VimReference{1, 1}, nullptr, &inner), VIM_SUCCESS);
    EXPECT_EQ(memberNames("Club"), Names{"Bea"});
    // Inner is an entry the member search landed on. Links written to it instead of Club would
    // show up here.
    EXPECT_TRUE(memberNames("Inner").empty());
}

TEST_F(Group, ArgumentAndNameServiceFaults) {
    fillClub();
    VimName bea = memberCalled("Bea");
    EXPECT_EQ(VIMADDGROUPMEMBER(nullptr, VimReference{}, "Club", &bea), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMADDGROUPMEMBER(book_, VimReference{}, "Club", nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMREMOVEGROUPMEMBER(book_, VimReference{}, "Club", nullptr), VIM_BAD_PARAM);
    std::vector<VimName> names(room);
    VimAttributeDescriptor name{VIM_AB_ATTR_NAME, sizeof(VimName), names.data()};
    VimReference position{};
    uint16_t count = room, more = 0;
    // Each row spoils one argument and leaves the others valid, so the status can be traced to it.
    struct Row {
        const char* name;
        VimAddressBook* book;
        VimReference* position;
        int32_t skip;
        const VimAttributeDescriptor* descriptors;
        uint16_t* count;
        uint16_t* more;
        VimStatus status;
    };
    const Row rows[] = {{"no book", nullptr, &position, 1, &name, &count, &more, VIM_INVALID_OBJECT},
                        {"no position", book_, nullptr, 1, &name, &count, &more, VIM_BAD_PARAM},
                        {"skip 0", book_, &position, 0, &name, &count, &more, VIM_BAD_PARAM},
                        {"no descriptors", book_, &position, 1, nullptr, &count, &more, VIM_BAD_PARAM},
                        {"no count", book_, &position, 1, &name, nullptr, &more, VIM_BAD_PARAM},
                        {"no more flag", book_, &position, 1, &name, &count, nullptr, VIM_BAD_PARAM}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VIMENUMERATEGROUPMEMBERS(row.book, VimReference{}, "Club", row.position, row.skip, 1,
                                           row.descriptors, row.count, row.more),
                  row.status);
    }
    // Each name service call is failed under a group call that depends on it: NSOPENDL under the
    // listing, NSUPDATEENTRYLINKS under the removal.
    for (const char* call : {"NSOPENDL", "NSUPDATEENTRYLINKS"}) {
        SCOPED_TRACE(call);
        MailHookFail(call, 1, NS_FAILURE);
        // Compares the text, because pointers to equal literals need not be equal.
        VimStatus status = std::string(call) == "NSOPENDL"
                               ? VIMENUMERATEGROUPMEMBERS(book_, VimReference{}, "Club", &position, 1, 1, &name,
                                                          &count, &more)
                               : VIMREMOVEGROUPMEMBER(book_, VimReference{}, "Club", &bea);
        EXPECT_EQ(status, VIM_FAILURE);
    }
    // The hooks are cleared first so that no planned failure disturbs the reading back. The failed
    // removal must have left Bea linked, and in her old place.
    MailHookReset();
    EXPECT_EQ(memberNames("Club"), (Names{"Cy", "Inner", "Bea"}));
}

}  // namespace
