// Groups: member lists in the order added, links added and removed, refusals. Sessions edit
// the groups of their own personal book; the public list's are the administrator's.
#include "name_service_fixture.h"

using namespace nstest;

namespace {

class GroupTest : public NameServiceTest {
protected:
    // The base set-up has to run first, because book and createUser work in the session it
    // provides. The personal users bear the same names as accounts on the public list, so a test
    // must look them up in the right book to get the right identifier.
    void SetUp() override {
        NameServiceTest::SetUp();
        personal_ = book(true);
        for (const char* name : {"Alice Arden", "bob", "carol c"}) ASSERT_EQ(createUser(personal_, name), NS_SUCCESS);
        ASSERT_EQ(createGroup(personal_, "Team"), NS_SUCCESS);
        team_ = entryNamed(personal_, "Team").identifier;
    }

    // Calls NSUPDATEENTRYLINKS with arrays of raw record pointers built from the given
    // identifiers, which must stay alive until it returns. An empty side is passed as count 0 with
    // a null array. For example, link(team_, {}, {&bob}) sends 0 removals with null and 1
    // addition.
    NSSTATUS link(const Bytes& group, std::vector<const Bytes*> remove, std::vector<const Bytes*> add) {
        std::vector<const void*> removeIds;
        std::vector<const void*> addIds;
        for (const Bytes* id : remove) removeIds.push_back(id->data());
        for (const Bytes* id : add) addIds.push_back(id->data());
        uint32_t removeCount = static_cast<uint32_t>(removeIds.size());
        uint32_t addCount = static_cast<uint32_t>(addIds.size());
        return NSUPDATEENTRYLINKS(session_, group.data(), &removeCount, removeIds.empty() ? nullptr : removeIds.data(),
                                  &addCount, addIds.empty() ? nullptr : addIds.data());
    }

    // Opens the group's member list, reads it to the end and closes it again, so each call shows
    // the links as they are at that moment.
    std::vector<std::string> members(const Bytes& group) {
        NSHANDLE list = 0;
        uint32_t unused = 0;
        EXPECT_EQ(NSOPENDL(session_, 0, 0, group.data(), 0, &unused, &list), NS_SUCCESS);
        auto names = namesOf(readAll(list));
        NSCLOSELIST(list);
        return names;
    }

    Bytes personal_;
    Bytes team_;
};

TEST_F(GroupTest, MembersComeInTheOrderAdded) {
    const Bytes carol = entryNamed(personal_, "carol c").identifier;
    const Bytes alice = entryNamed(personal_, "Alice Arden").identifier;
    ASSERT_EQ(createUser(personal_, "Zed"), NS_SUCCESS);
    const Bytes zed = entryNamed(personal_, "Zed").identifier;
    EXPECT_TRUE(members(team_).empty());
    // Zed is linked first and Alice last. The expected order therefore matches neither the names'
    // order nor the order in which the entries were created, and only the order of linking
    // explains it. It also has to hold across two separate calls.
    ASSERT_EQ(link(team_, {}, {&zed}), NS_SUCCESS);
    ASSERT_EQ(link(team_, {}, {&carol, &alice}), NS_SUCCESS);
    EXPECT_EQ(members(team_), (std::vector<std::string>{"Zed", "carol c", "Alice Arden"}));
    const ListEntry team = entryNamed(personal_, "Team");
    EXPECT_EQ(team.groupFlag, 1u);
}

// Both cases report success, so a caller may repeat an update without first reading the members.
// The single "bob" shows that the second addition made no duplicate.
TEST_F(GroupTest, AddingTwiceOrRemovingAMissingLinkChangesNothing) {
    const Bytes bob = entryNamed(personal_, "bob").identifier;
    const Bytes carol = entryNamed(personal_, "carol c").identifier;
    ASSERT_EQ(link(team_, {}, {&bob}), NS_SUCCESS);
    EXPECT_EQ(link(team_, {}, {&bob}), NS_SUCCESS);
    EXPECT_EQ(link(team_, {&carol}, {}), NS_SUCCESS);
    EXPECT_EQ(members(team_), std::vector<std::string>{"bob"});
    EXPECT_EQ(link(team_, {&bob}, {}), NS_SUCCESS);
    EXPECT_TRUE(members(team_).empty());
}

TEST_F(GroupTest, GroupsNestAndARemovedMemberLeavesItsGroups) {
    ASSERT_EQ(createGroup(personal_, "Inner"), NS_SUCCESS);
    const Bytes inner = entryNamed(personal_, "Inner").identifier;
    ASSERT_EQ(link(team_, {}, {&inner}), NS_SUCCESS);
    EXPECT_EQ(members(team_), std::vector<std::string>{"Inner"});
    // Deleting the inner group must also remove its link from Team, or the member list would point
    // to an entry that no longer exists.
    const void* ids[] = {inner.data()};
    ASSERT_EQ(NSDELETEENTRY(session_, 1, ids), NS_SUCCESS);
    EXPECT_TRUE(members(team_).empty());
}

TEST_F(GroupTest, RefusedLinksChangeNothing) {
    const Bytes bob = entryNamed(personal_, "bob").identifier;
    // This is another entry with the same name as the personal bob. Only the book differs, which
    // is enough to refuse it as a member of Team.
    const Bytes accountBob = entryNamed(book(false), "bob").identifier;
    addPublic("Staff", true);
    const Bytes staff = entryNamed(book(false), "Staff").identifier;
    Bytes altered = bob;
    altered[12] ^= 1;  // another entry number, so the check word no longer fits
    struct Row {
        const char* name;
        const Bytes* group;
        std::vector<const Bytes*> add;
        NSSTATUS status;
    };
    // Where two additions are given, a valid bob comes before the bad one. An update that linked
    // as it went would leave bob in Team, and the empty member list checked after every row rules
    // that out.
    const Row rows[] = {{"a user as the group", &bob, {&team_}, NS_NOT_A_GROUP},
                        {"a member of another book", &team_, {&bob, &accountBob}, NS_BAD_LINK},
                        {"a group of the public list", &staff, {&accountBob}, NS_READ_ONLY},
                        {"the group itself", &team_, {&team_}, NS_BAD_LINK},
                        {"an altered identifier", &team_, {&bob, &altered}, NS_BAD_IDENTIFIER}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(link(*row.group, {}, row.add), row.status);
        EXPECT_TRUE(members(team_).empty());
    }
    uint32_t one = 1;
    // The count promises one addition but there is no array to read it from, which is refused as a
    // bad argument.
    EXPECT_EQ(NSUPDATEENTRYLINKS(session_, team_.data(), nullptr, nullptr, &one, nullptr), NS_BAD_ARGUMENT);
}

TEST_F(GroupTest, MemberListOfAUserIsRefused) {
    const Bytes bob = entryNamed(personal_, "bob").identifier;
    // The nonzero start value shows that the refused open sets the handle to 0.
    NSHANDLE list = 5;
    uint32_t unused = 0;
    EXPECT_EQ(NSOPENDL(session_, 0, 0, bob.data(), 0, &unused, &list), NS_NOT_A_GROUP);
    EXPECT_EQ(list, 0u);
}

TEST_F(GroupTest, PersonalGroupHoldsPersonalEntries) {
    const Bytes personal = book(true);
    ASSERT_EQ(createGroup(personal, "Family"), NS_SUCCESS);
    ASSERT_EQ(createUser(personal, "Dora"), NS_SUCCESS);
    const Bytes family = entryNamed(personal, "Family").identifier;
    const Bytes dora = entryNamed(personal, "Dora").identifier;
    ASSERT_EQ(link(family, {}, {&dora}), NS_SUCCESS);
    EXPECT_EQ(members(family), std::vector<std::string>{"Dora"});
}

}  // namespace
