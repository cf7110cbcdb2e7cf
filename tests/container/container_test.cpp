/*
 * Checks that opening a container accepts the inbox alone, given as a null name, and makes no call
 * to the mail system. It then lists the same message through two containers to show that their
 * positions are independent.
 */
#include "container/inbox_fixture.h"

namespace {

using ContainerTest = InboxTest;

TEST_F(ContainerTest, OpensOnlyTheInboxAndLooksAtNothing) {
    deliverNumbered(1);
    MailHookStartJournal();
    // The address of the test object is a non-null mark that shows whether a refused open wrote
    // the handle.
    VimContainer* container = reinterpret_cast<VimContainer*>(this);
    EXPECT_EQ(VIMOPENMESSAGECONTAINER(&session_, nullptr, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMOPENMESSAGECONTAINER(&session_, "", &container), VIM_NOT_SUPPORTED);
    EXPECT_EQ(VIMOPENMESSAGECONTAINER(&session_, "Inbox", &container), VIM_NOT_SUPPORTED);
    // A name is refused before the null session is noticed; with a null name the session decides.
    EXPECT_EQ(VIMOPENMESSAGECONTAINER(nullptr, "Inbox", &container), VIM_NOT_SUPPORTED);
    EXPECT_EQ(VIMOPENMESSAGECONTAINER(nullptr, nullptr, &container), VIM_INVALID_OBJECT);
    EXPECT_EQ(container, reinterpret_cast<VimContainer*>(this));
    MailHookFailAllocation(1);
    EXPECT_EQ(VIMOPENMESSAGECONTAINER(&session_, nullptr, &container), VIM_INSUFFICIENT_MEMORY);
    // Unlike the refusals above, a failed allocation sets the handle to null.
    EXPECT_EQ(container, nullptr);
    MailHookFailAllocation(0);
    ASSERT_EQ(VIMOPENMESSAGECONTAINER(&session_, nullptr, &container), VIM_SUCCESS);
    EXPECT_EQ(MailHookJournalSize(), 0u);

    // Each container has its own table: the first message is slot 0 in both.
    VimReference position{};
    EXPECT_EQ(listSubjects(container_, position, 1, 1).subjects, std::vector<std::string>{"m1"});
    VimReference other{};
    EXPECT_EQ(listSubjects(container, other, 1, 1).subjects, std::vector<std::string>{"m1"});
    EXPECT_EQ(other.index, position.index);
    EXPECT_EQ(VIMCLOSEMESSAGECONTAINER(container), VIM_SUCCESS);
    EXPECT_EQ(VIMCLOSEMESSAGECONTAINER(nullptr), VIM_INVALID_OBJECT);
}

}  // namespace
