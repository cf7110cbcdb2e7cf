/*
 * Checks how a VIM message handle is created and closed: which argument mistakes are refused, what
 * a fresh message holds, what a failed allocation leaves behind and which blocks closing gives
 * back. The argument cases run as a table over a session on the stack, while cases that need a
 * ready message take message_, session_ and content() from the fixture. A successful create hands
 * the caller a handle that has to be closed once, so a test that closes message_ itself clears it
 * afterwards.
 */
#include "compose_fixture.h"
#include "kernel.h"

#include <vector>

namespace {

// A non-null mark that is compared but not dereferenced. Finding it unchanged after a call shows
// that the call did not write its out parameter.
VimMessage* const untouchedHandle = reinterpret_cast<VimMessage*>(0x5eed);

struct CreateCase {
    const char* name;
    bool withSession;
    const char* type;
    bool withOut;
    VimStatus expected;
};

TEST(CreateMessage, TestsItsArgumentsInOrderAndComparesTheTypeIgnoringCase) {
    // Rows with two mistakes fix the order of the checks. VIM_TEXT with a null session gives
    // VIM_UNSUPPORTED_TYPE, so the type is judged before the session.
    const std::vector<CreateCase> cases = {
        {"null out pointer", true, "VIM_MAIL", false, VIM_BAD_PARAM},
        {"null out pointer and null type", false, nullptr, false, VIM_BAD_PARAM},
        {"null type", true, nullptr, true, VIM_BAD_PARAM},
        {"other type before null session", false, "VIM_TEXT", true, VIM_UNSUPPORTED_TYPE},
        {"trailing blank", true, "VIM_MAIL ", true, VIM_UNSUPPORTED_TYPE},
        {"empty type", true, "", true, VIM_UNSUPPORTED_TYPE},
        {"null session", false, "VIM_MAIL", true, VIM_INVALID_OBJECT},
        {"upper case", true, "VIM_MAIL", true, VIM_SUCCESS},
        {"lower case", true, "vim_mail", true, VIM_SUCCESS},
        {"mixed case", true, "Vim_mAil", true, VIM_SUCCESS},
    };
    VimSession session{7, 0, 0};
    for (const CreateCase& row : cases) {
        SCOPED_TRACE(row.name);
        VimMessage* message = untouchedHandle;
        VimStatus status = VIMCREATEMESSAGE(row.withSession ? &session : nullptr, row.type,
                                            row.withOut ? &message : nullptr);
        EXPECT_EQ(status, row.expected);
        if (status == VIM_SUCCESS) {
            EXPECT_EQ(VIMCLOSEMESSAGE(message), VIM_SUCCESS);
        } else {
            EXPECT_EQ(message, untouchedHandle);
        }
    }
}

TEST_F(ComposeTest, FreshMessageIsComposedAndEmpty) {
    EXPECT_EQ(message_->mapiSession, session_.mapiSession);
    EXPECT_EQ(message_->flags, 0u);
    EXPECT_EQ(message_->session, &session_);
    // The bytewise comparison covers the whole struct at once: every count has to be 0 and every
    // pointer null.
    const MapiMessage empty{};
    EXPECT_EQ(std::memcmp(&content(), &empty, sizeof empty), 0);
}

TEST(CreateMessage, EitherFailedAllocationLeavesANullHandle) {
    VimSession session{7, 0, 0};
    // Creation makes two allocations, and the loop fails one of them in each round. The handle is
    // then set to null, whereas a refused argument leaves it as it was.
    for (uint32_t failing : {1u, 2u}) {
        SCOPED_TRACE(failing);
        VimMessage* message = untouchedHandle;
        MailHookFailAllocation(failing);
        EXPECT_EQ(VIMCREATEMESSAGE(&session, "VIM_MAIL", &message), VIM_INSUFFICIENT_MEMORY);
        EXPECT_EQ(message, nullptr);
        MailHookReset();
    }
}

TEST(CloseMessage, RefusesNullAndHollowHandles) {
    EXPECT_EQ(VIMCLOSEMESSAGE(nullptr), VIM_INVALID_OBJECT);
    // A record whose content pointer is null is refused under either flag value. It lives on the
    // stack, so closing must not try to release it.
    VimMessage hollow{7, nullptr, 0, nullptr};
    EXPECT_EQ(VIMCLOSEMESSAGE(&hollow), VIM_INVALID_OBJECT);
    hollow.flags = vimbridge::fromMailSystem;
    EXPECT_EQ(VIMCLOSEMESSAGE(&hollow), VIM_INVALID_OBJECT);
}

// Copies the text and its terminator into a kernel block, so that the message can own it like the
// strings its setters store.
char* kernelString(const char* text) {
    auto* block = static_cast<char*>(KernelAlloc(std::strlen(text) + 1));
    std::strcpy(block, text);
    return block;
}

// Every block a composed message can own, including those that only extracted and derived
// messages fill, is released by closing it (the sanitizer build checks for leaks), and
// the attached files stay on disk.
TEST_F(ComposeTest, ClosingReleasesEveryOwnedBlockAndKeepsAttachedFiles) {
    TemporaryFolder folder;
    std::filesystem::path file = folder.write("report.pdf", "%PDF");
    ASSERT_EQ(VIMSETMESSAGEHEADER(message_, VIM_HEADER_SUBJECT, 7, "Subject"), VIM_SUCCESS);
    ASSERT_EQ(addRecipient(VIM_RECIPIENT_TO, "Ann", "ann@example.org"), VIM_SUCCESS);
    ASSERT_EQ(addRecipient(VIM_RECIPIENT_CC, "", "bob@example.org"), VIM_SUCCESS);
    ASSERT_EQ(addText("Hello"), VIM_SUCCESS);
    ASSERT_EQ(attach(file, "report.pdf"), VIM_SUCCESS);
    content().lpszMessageType = kernelString("IPM.Note");
    content().lpszDateReceived = kernelString("2026/12/22 10:00");
    content().lpszConversationID = kernelString("conversation");
    content().lpRecips[0].lpEntryID = KernelAlloc(4);
    // The size describes the block lpEntryID points to, so both are set together.
    content().lpRecips[0].ulEIDSize = 4;
    content().lpOriginator = static_cast<MapiRecipDesc*>(KernelAlloc(sizeof(MapiRecipDesc)));
    content().lpOriginator->lpszName = kernelString("Carol");
    content().lpOriginator->lpszAddress = kernelString("carol@example.org");

    EXPECT_EQ(VIMCLOSEMESSAGE(message_), VIM_SUCCESS);
    message_ = nullptr;
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
