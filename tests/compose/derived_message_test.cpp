// Replies and forwards: the derived message's subject, recipients (with their entry
// identifiers byte for byte) and note text, summarised in one line per case.
#include "compose_fixture.h"

#include <cstdio>

namespace {

// Two digits for each byte, so 01 00 02 FF gives "010002ff". A size of 0 gives an empty string
// without reading the pointer, which may then be null.
std::string hexOf(const void* bytes, ULONG size) {
    std::string text;
    for (ULONG index = 0; index < size; ++index) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<const unsigned char*>(bytes)[index]);
        text += pair;
    }
    return text;
}

// An absent text gives "-" and an empty one "[]", so the expected summaries can tell them apart.
std::string textOrNull(const char* text) { return text == nullptr ? "-" : "[" + std::string(text) + "]"; }

// Strings the subject, each recipient and the note text together, so that one comparison covers
// the whole message. The byte after each identifier is read even when its size is 0, so every
// recipient needs a block of at least one byte. That holds for derived messages but not for
// Source, where one recipient has a null identifier.
std::string summaryOf(const MapiMessage& content) {
    std::string summary = "subject " + textOrNull(content.lpszSubject);
    for (ULONG index = 0; index < content.nRecipCount; ++index) {
        const MapiRecipDesc& entry = content.lpRecips[index];
        summary += "; " + std::to_string(entry.ulRecipClass) + " " + textOrNull(entry.lpszName) +
                   textOrNull(entry.lpszAddress) + " id " + hexOf(entry.lpEntryID, entry.ulEIDSize);
        // The identifier's block holds one byte more, zero.
        if (static_cast<const unsigned char*>(entry.lpEntryID)[entry.ulEIDSize] != 0) summary += " unterminated";
        if (entry.ulReserved != 0) summary += " reserved";
    }
    // A derived message must not take over the sender, files, date or conversation of its source;
    // one that did would show "; more" and fail the comparison.
    if (content.lpOriginator != nullptr || content.lpFiles != nullptr || content.lpszDateReceived != nullptr ||
        content.lpszConversationID != nullptr)
        summary += "; more";
    return summary + "; text " + textOrNull(content.lpszNoteText);
}

// A composed source as a reopened extracted message is one: sender, subject, three
// recipients (one a blind copy) with entry identifiers, a date and a note text.
struct Source {
    // The identifiers contain zero bytes, so copying them as strings would lose the rest: this one
    // would end after 01.
    unsigned char annId[4] = {0x01, 0x00, 0x02, 0xFF};
    unsigned char bobId[1] = {0x07};
    unsigned char diId[2] = {0x00, 0x00};
    MapiRecipDesc originator{0, MAPI_ORIG, const_cast<char*>("Ann"), const_cast<char*>("ann-address"), 4, annId};
    // The second recipient has no identifier and the third no name, which makes a reply to all
    // pass through both absent fields.
    MapiRecipDesc recipients[3] = {{0, MAPI_TO, const_cast<char*>("Bob"), const_cast<char*>("bob@x"), 1, bobId},
                                   {0, MAPI_CC, const_cast<char*>("Cy"), const_cast<char*>("cy@x"), 0, nullptr},
                                   {0, MAPI_BCC, nullptr, const_cast<char*>("di@x"), 2, diId}};
    // The content points at the arrays above and the record at the content and session, so a
    // Source must stay where it was built and outlive the calls that use it.
    MapiMessage content{};
    VimSession session{0x1234, 0, 0};
    VimMessage record{0x1234, &content, 0, &session};

    Source() {
        // The texts are literals and must not be written to; a derivation has to copy them.
        content.lpszSubject = const_cast<char*>("Meeting");
        content.lpszNoteText = const_cast<char*>("Text\n");
        content.lpszDateReceived = const_cast<char*>("1994/03/07 09:05");
        content.lpszConversationID = const_cast<char*>("c-1");
        content.lpOriginator = &originator;
        content.nRecipCount = 3;
        content.lpRecips = recipients;
    }
};

struct DerivationCase {
    const char* name;
    const char* subject;
    uint32_t derivation;
    uint32_t flags;
    VimStatus expected;
    std::string summary;  // of the derived message, for VIM_SUCCESS
};

// The sender, of class MAPI_ORIG in the source, becomes a recipient of class 1.
const std::string toAnn = "; 1 [Ann][ann-address] id 010002ff";
// Every other recipient becomes class 2, the blind copy too. An absent name turns into an empty
// one, and an absent identifier prints nothing after "id".
const std::string ccAll = "; 2 [Bob][bob@x] id 07; 2 [Cy][cy@x] id ; 2 [][di@x] id 0000";

TEST(DerivedMessage, SubjectsRecipientsAndTexts) {
    // A reply gets "Re: " in front unless the subject already begins with "re:" in any letter
    // case: "RE:Meeting" stays, while "Re Meeting" lacks the colon and becomes "Re: Re Meeting". A
    // forward wraps the subject every time, even that of a reply. Flags that belong to the other
    // derivation, or to neither, change nothing. A reply carries no note text; a forward carries
    // the source's, after a "From:" line if that is asked for.
    const std::vector<DerivationCase> cases = {
        {"reply", "Meeting", VIM_DERIVE_REPLY, 0, VIM_SUCCESS, "subject [Re: Meeting]" + toAnn + "; text -"},
        {"reply to Re:", "Re: Meeting", VIM_DERIVE_REPLY, 0, VIM_SUCCESS, "subject [Re: Meeting]" + toAnn + "; text -"},
        {"reply to RE:", "RE:Meeting", VIM_DERIVE_REPLY, 0, VIM_SUCCESS, "subject [RE:Meeting]" + toAnn + "; text -"},
        {"reply to re:", "re: x", VIM_DERIVE_REPLY, 0, VIM_SUCCESS, "subject [re: x]" + toAnn + "; text -"},
        {"reply to Re without a colon", "Re Meeting", VIM_DERIVE_REPLY, 0, VIM_SUCCESS,
         "subject [Re: Re Meeting]" + toAnn + "; text -"},
        {"reply to a short subject", "Re", VIM_DERIVE_REPLY, 0, VIM_SUCCESS, "subject [Re: Re]" + toAnn + "; text -"},
        {"reply to an empty subject", "", VIM_DERIVE_REPLY, 0, VIM_SUCCESS, "subject [Re: ]" + toAnn + "; text -"},
        {"reply to an absent subject", nullptr, VIM_DERIVE_REPLY, 0, VIM_SUCCESS, "subject [Re: ]" + toAnn + "; text -"},
        {"reply to all, blind copies included", "Meeting", VIM_DERIVE_REPLY, VIM_DERIVE_REPLY_TO_ALL, VIM_SUCCESS,
         "subject [Re: Meeting]" + toAnn + ccAll + "; text -"},
        {"reply with other bits", "Meeting", VIM_DERIVE_REPLY, 0x2 | 0x8 | VIM_DERIVE_SENDER_LINE, VIM_SUCCESS,
         "subject [Re: Meeting]" + toAnn + "; text -"},
        {"reply to all with other bits", "Meeting", VIM_DERIVE_REPLY, 0xFFFFFFFF, VIM_SUCCESS,
         "subject [Re: Meeting]" + toAnn + ccAll + "; text -"},
        {"forward", "Budget", VIM_DERIVE_FORWARD, 0, VIM_SUCCESS, "subject [Fwd: [Budget]]; text [Text\n]"},
        {"forward of a reply", "Re: Budget", VIM_DERIVE_FORWARD, 0, VIM_SUCCESS,
         "subject [Fwd: [Re: Budget]]; text [Text\n]"},
        {"forward of an empty subject", "", VIM_DERIVE_FORWARD, 0, VIM_SUCCESS, "subject [Fwd: []]; text [Text\n]"},
        {"forward with the sender line", "Budget", VIM_DERIVE_FORWARD, VIM_DERIVE_SENDER_LINE, VIM_SUCCESS,
         "subject [Fwd: [Budget]]; text [From: Ann <ann-address>\nText\n]"},
        {"forward with other bits", "Budget", VIM_DERIVE_FORWARD, 0x2 | 0x8 | VIM_DERIVE_REPLY_TO_ALL, VIM_SUCCESS,
         "subject [Fwd: [Budget]]; text [Text\n]"},
        {"derivation 78", "Budget", 78, 0, VIM_INVALID_SELECTOR, ""},
        {"derivation 0", "Budget", 0, 0, VIM_INVALID_SELECTOR, ""},
    };
    for (const DerivationCase& row : cases) {
        SCOPED_TRACE(row.name);
        Source source;
        source.content.lpszSubject = const_cast<char*>(row.subject);
        // Any address but null will do: a refused derivation must replace it with null.
        VimMessage* derived = reinterpret_cast<VimMessage*>(&source);
        EXPECT_EQ(VIMCREATEDERIVEDMAILMESSAGE(&source.record, row.derivation, row.flags, &derived), row.expected);
        if (row.expected != VIM_SUCCESS) {
            EXPECT_EQ(derived, nullptr);
            continue;
        }
        EXPECT_EQ(summaryOf(*derived->mapiMessage), row.summary);
        // The derived message goes under the source's session and mail handle, and its flags of 0
        // match those of a composed message.
        EXPECT_EQ(derived->session, &source.session);
        EXPECT_EQ(derived->mapiSession, 0x1234u);
        EXPECT_EQ(derived->flags, 0u);
        // Compares pointers, not characters: the source must keep its own subject block.
        EXPECT_EQ(source.content.lpszSubject, row.subject);
        EXPECT_EQ(VIMCLOSEMESSAGE(derived), VIM_SUCCESS);
    }
}

struct SenderCase {
    const char* name;
    uint32_t derivation;
    uint32_t flags;
    VimStatus expected;
    std::string summary;
};

// A source without a sender is never read through: a reply, or a forward with the sender
// line, makes nothing.
TEST(DerivedMessage, SourceWithoutSender) {
    // A plain forward does not need the sender and succeeds. Derivation 78 is refused for its
    // selector even though the sender line is asked for and no sender exists, so the selector is
    // tested first.
    const std::vector<SenderCase> cases = {
        {"reply", VIM_DERIVE_REPLY, 0, VIM_INVALID_OBJECT, ""},
        {"reply to all", VIM_DERIVE_REPLY, VIM_DERIVE_REPLY_TO_ALL, VIM_INVALID_OBJECT, ""},
        {"forward with the sender line", VIM_DERIVE_FORWARD, VIM_DERIVE_SENDER_LINE, VIM_INVALID_OBJECT, ""},
        {"forward", VIM_DERIVE_FORWARD, VIM_DERIVE_REPLY_TO_ALL, VIM_SUCCESS, "subject [Fwd: [Meeting]]; text [Text\n]"},
        {"derivation 78", 78, VIM_DERIVE_SENDER_LINE, VIM_INVALID_SELECTOR, ""},
    };
    for (const SenderCase& row : cases) {
        SCOPED_TRACE(row.name);
        Source source;
        source.content.lpOriginator = nullptr;
        VimMessage* untouched = reinterpret_cast<VimMessage*>(&source);
        VimMessage* derived = untouched;
        EXPECT_EQ(VIMCREATEDERIVEDMAILMESSAGE(&source.record, row.derivation, row.flags, &derived), row.expected);
        if (row.expected != VIM_SUCCESS) {
            // The two refusals differ in what they leave: a missing sender is found before the
            // handle is written, so the old value stays, while an unknown derivation sets it to
            // null.
            EXPECT_EQ(derived, row.expected == VIM_INVALID_OBJECT ? untouched : nullptr);
            continue;
        }
        EXPECT_EQ(summaryOf(*derived->mapiMessage), row.summary);
        EXPECT_EQ(VIMCLOSEMESSAGE(derived), VIM_SUCCESS);
    }
}

TEST(DerivedMessage, AbsentSenderTextsAndNoteText) {
    Source source;
    // The absent name counts as empty, so the sender line has two blanks before the address. The
    // note text is then that line alone, and the reply's identifier is empty although the source
    // gives its size as 4.
    source.originator.lpszName = nullptr;
    source.originator.lpEntryID = nullptr;  // a size without bytes counts as no identifier
    source.content.lpszNoteText = nullptr;
    VimMessage* derived = nullptr;
    // Asserted, because the summary reads through the derived message.
    ASSERT_EQ(VIMCREATEDERIVEDMAILMESSAGE(&source.record, VIM_DERIVE_FORWARD, VIM_DERIVE_SENDER_LINE, &derived),
              VIM_SUCCESS);
    EXPECT_EQ(summaryOf(*derived->mapiMessage), "subject [Fwd: [Meeting]]; text [From:  <ann-address>\n]");
    EXPECT_EQ(VIMCLOSEMESSAGE(derived), VIM_SUCCESS);
    ASSERT_EQ(VIMCREATEDERIVEDMAILMESSAGE(&source.record, VIM_DERIVE_REPLY, 0, &derived), VIM_SUCCESS);
    EXPECT_EQ(summaryOf(*derived->mapiMessage), "subject [Re: Meeting]; 1 [][ann-address] id ; text -");
    EXPECT_EQ(VIMCLOSEMESSAGE(derived), VIM_SUCCESS);
}

TEST(DerivedMessage, HandlesAreTestedFirst) {
    Source source;
    VimMessage* derived = nullptr;
    VimMessage hollow{0x1234, nullptr, 0, &source.session};
    // Derivation 78 and the null output pointer are wrong as well, yet the handle decides the
    // answer. With a good handle the null output pointer comes next, before the derivation.
    EXPECT_EQ(VIMCREATEDERIVEDMAILMESSAGE(nullptr, 78, 0, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMCREATEDERIVEDMAILMESSAGE(&hollow, 78, 0, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMCREATEDERIVEDMAILMESSAGE(&source.record, 78, 0, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMCREATEDERIVEDMAILMESSAGE(&source.record, VIM_DERIVE_REPLY, 0, nullptr), VIM_BAD_PARAM);
    // A received message has no session to send a derived one under.
    StackReadMessage received;
    // The sender is supplied so that the refusals can come from the missing session alone.
    received.content.lpOriginator = &source.originator;
    EXPECT_EQ(VIMCREATEDERIVEDMAILMESSAGE(&received.record, VIM_DERIVE_FORWARD, 0, &derived), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMCREATEDERIVEDMAILMESSAGE(&received.record, VIM_DERIVE_REPLY, 0, &derived), VIM_INVALID_OBJECT);
    EXPECT_EQ(derived, nullptr);
}

// Every allocation of the largest derivations: record, content, subject, then the
// recipient array and each entry's name, address and identifier, or the note text.
TEST(DerivedMessage, EveryAllocationFailureLeavesNothing) {
    // These flags make each derivation allocate the most: all recipients for the reply, the sender
    // line for the forward.
    const std::pair<uint32_t, uint32_t> derivations[] = {{VIM_DERIVE_REPLY, VIM_DERIVE_REPLY_TO_ALL},
                                                         {VIM_DERIVE_FORWARD, VIM_DERIVE_SENDER_LINE}};
    for (auto [derivation, flags] : derivations) {
        // Raises the failing allocation by one until the derivation succeeds, so each of them
        // fails once, with a fresh source each time.
        for (uint32_t failing = 1;; ++failing) {
            SCOPED_TRACE(std::to_string(derivation) + " failing " + std::to_string(failing));
            Source source;
            VimMessage* derived = reinterpret_cast<VimMessage*>(&source);
            MailHookFailAllocation(failing);
            VimStatus status = VIMCREATEDERIVEDMAILMESSAGE(&source.record, derivation, flags, &derived);
            // Switched off before the close, as the last pass leaves a failure that was not used
            // up.
            MailHookFailAllocation(0);
            if (status == VIM_SUCCESS) {
                // The reply needs 3 blocks for record, content and subject, 1 for the array and 3
                // for each of 4 recipients, 16 in all, so it cannot succeed before pass 17. Absent
                // names and identifiers count too, as each gets a block. The forward needs 3 and
                // its note text, 4 in all.
                EXPECT_GT(failing, derivation == VIM_DERIVE_REPLY ? 16u : 4u);
                EXPECT_EQ(VIMCLOSEMESSAGE(derived), VIM_SUCCESS);
                break;
            }
            EXPECT_EQ(status, VIM_INSUFFICIENT_MEMORY);
            EXPECT_EQ(derived, nullptr);
        }
    }
}

}  // namespace
