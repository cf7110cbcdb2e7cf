/*
 * Checks how references become message identifiers, and how the container's table hands out slots.
 * Some tests walk a delivered inbox through lookupMessage and use the journal to see which calls
 * reached the mail system; others put made-up identifiers straight into the table with
 * addMessageId. Both routes fill the same table: a slot is given at first meeting, in order, and
 * knownCount is the next free one. The conversion of MAPI date texts is tested apart, without an
 * inbox.
 */
#include "container/inbox_fixture.h"
#include "container/container_record.h"
#include "container/mapi_date.h"
#include "container/message_ids.h"
#include "container/message_lookup.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using vimbridge::lookupMessage;

std::string identifierOf(const char* buffer) { return std::string(buffer); }

// One identifier buffer serves all lookups of a test, so found() tells the result of the latest
// lookup only and has to be read before the next one.
class LookupTest : public InboxTest {
protected:
    VimStatus lookup(VimReference& reference) { return lookupMessage(container_, &reference, identifier_); }
    std::string found() const { return identifierOf(identifier_); }

    char identifier_[vimbridge::messageIdBufferSize];
};

TEST_F(LookupTest, WalksOneMessageAtATimeAndAnswersKnownOnesWithoutTheMailSystem) {
    std::string first = deliverMail({"one"});
    std::string second = deliverMail({"two"});
    std::string third = deliverMail({"three"});
    MailHookStartJournal();

    VimReference reference{};
    ASSERT_EQ(lookup(reference), VIM_SUCCESS);
    EXPECT_EQ(found(), first);
    EXPECT_EQ(reference.kind, 1u);
    EXPECT_EQ(reference.index, 0u);
    EXPECT_EQ(container_->knownCount, 1u);

    // Index 1 equals the number of known messages, so it names the next one: the lookup searches
    // once and appends what it finds.
    reference = VimReference{1, 1};
    ASSERT_EQ(lookup(reference), VIM_SUCCESS);
    EXPECT_EQ(found(), second);
    // The journal covers both lookups so far, one search each; entry 1 is the search for the
    // second message.
    ASSERT_EQ(MailHookJournalCount("MAPIFindNext"), 2u);
    MailHookCall call{};
    ASSERT_TRUE(MailHookJournalAt(1, &call));
    EXPECT_EQ(std::string(call.text), first);  // seeded with the slot before
    EXPECT_EQ(call.args[0], 0u);               // flags

    // Starting the journal anew leaves the two searches above out, so the size of 0 checked below
    // speaks for the known slots alone.
    MailHookStartJournal();
    for (uint32_t index : {0u, 1u, 0u}) {
        reference = VimReference{1, index};
        ASSERT_EQ(lookup(reference), VIM_SUCCESS);
        EXPECT_EQ(found(), index == 0 ? first : second);
        // An identifier may fill its whole 64-byte block, so the terminator has to stand in the
        // byte after it.
        EXPECT_EQ(identifier_[64], '\0');
    }
    EXPECT_EQ(MailHookJournalSize(), 0u);

    reference = VimReference{1, 2};
    ASSERT_EQ(lookup(reference), VIM_SUCCESS);
    EXPECT_EQ(found(), third);
    // The start position stands after the last known message; nothing follows it.
    reference = VimReference{};
    ASSERT_EQ(lookup(reference), VIM_SUCCESS);
    EXPECT_EQ(found(), "");
    // With no fourth message the lookup still succeeds: the identifier is empty and the reference
    // stands at the next free slot, 3.
    EXPECT_EQ(reference.index, 3u);
    EXPECT_EQ(container_->knownCount, 3u);
}

TEST_F(LookupTest, RefusesReferencesThatNameNoSlot) {
    deliverMail({"one"});
    VimReference reference{};
    ASSERT_EQ(lookup(reference), VIM_SUCCESS);
    struct Row {
        const char* name;
        VimReference reference;
        VimStatus expected;
    };
    // One message is known, so index 1 would still be accepted as the next place; index 2 leaves a
    // gap and is refused.
    const Row rows[] = {
        {"beyond the next message", {1, 2}, VIM_INVALID_OBJECT},
        {"item kind", {2, 0}, VIM_INVALID_OBJECT},
        {"kind 0 with an index", {0, 1}, VIM_INVALID_OBJECT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VimReference tried = row.reference;
        EXPECT_EQ(lookup(tried), row.expected);
    }
    EXPECT_EQ(lookupMessage(container_, nullptr, identifier_), VIM_BAD_PARAM);
}

TEST_F(LookupTest, FailuresLeaveTheTableAsItWas) {
    deliverNumbered(2);
    struct Row {
        const char* name;
        uint32_t result;  // 0: the table's allocation fails instead
        VimStatus expected;
    };
    // Reaching the end of the inbox is no error: it gives success with an empty identifier, while
    // real faults give a failing status. The table must not grow in either case.
    const Row rows[] = {
        {"no messages", MAPI_E_NO_MESSAGES, VIM_SUCCESS},
        {"out of memory", MAPI_E_INSUFFICIENT_MEMORY, VIM_INSUFFICIENT_MEMORY},
        {"refused", MAPI_E_INVALID_SESSION, VIM_FAILURE},
        {"table cannot grow", 0, VIM_INSUFFICIENT_MEMORY},
    };
    VimReference known{};
    ASSERT_EQ(lookup(known), VIM_SUCCESS);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.result != 0)
            MailHookFail("MAPIFindNext", 1, row.result);
        else
            MailHookFailAllocation(1);
        // Only slot 0 is known, so this reference forces a search and then an append, the two
        // steps at which the faults strike.
        VimReference reference{1, 1};
        // Filled with x, the buffer can read as empty only if the lookup itself wrote a terminator
        // on its way out.
        std::memset(identifier_, 'x', sizeof identifier_);
        EXPECT_EQ(lookup(reference), row.expected);
        EXPECT_EQ(found(), "");
        EXPECT_EQ(reference.index, 1u);
        EXPECT_EQ(container_->knownCount, 1u);
        // Takes the planted fault away so that it cannot reach the next row.
        MailHookReset();
    }
}

TEST_F(LookupTest, TheIndexFindsIdentifiersAlreadyInTheTable) {
    // The zeroed rest of each block matters, because the bytes after the terminator count as part
    // of the identifier.
    char identifiers[3][vimbridge::messageIdSize] = {};
    std::strcpy(identifiers[0], "first");
    std::strcpy(identifiers[1], "second");
    std::strcpy(identifiers[2], "third");
    for (uint32_t slot = 0; slot < 3; ++slot) {
        VimReference reference{};
        ASSERT_EQ(vimbridge::addMessageId(container_, identifiers[slot], &reference), VIM_SUCCESS);
        EXPECT_EQ(reference.index, slot);
    }
    VimReference again{};
    ASSERT_EQ(vimbridge::addMessageId(container_, identifiers[1], &again), VIM_SUCCESS);
    EXPECT_EQ(again.kind, 1u);
    EXPECT_EQ(again.index, 1u);
    EXPECT_EQ(container_->knownCount, 3u);
    EXPECT_EQ(std::memcmp(vimbridge::messageIdAt(container_, 2), identifiers[2], vimbridge::messageIdSize), 0);

    // Whole 64-byte blocks are compared: a difference after the terminator is another identifier.
    char variant[vimbridge::messageIdSize] = {};
    std::strcpy(variant, "first");
    variant[63] = 'z';
    ASSERT_EQ(vimbridge::addMessageId(container_, variant, &again), VIM_SUCCESS);
    EXPECT_EQ(again.index, 3u);

    MailHookFailAllocation(1);
    char fresh[vimbridge::messageIdSize] = "fresh";
    EXPECT_EQ(vimbridge::addMessageId(container_, fresh, &again), VIM_INSUFFICIENT_MEMORY);
    EXPECT_EQ(container_->knownCount, 4u);
    MailHookReset();
    // The refused identifier was not remembered: adding it again appends it.
    ASSERT_EQ(vimbridge::addMessageId(container_, fresh, &again), VIM_SUCCESS);
    EXPECT_EQ(again.index, 4u);
}

// Past the index's first places, through several doublings: every identifier keeps its slot.
TEST_F(LookupTest, TheIndexKeepsEverySlotAsItGrows) {
    constexpr uint32_t count = 5000;
    // As text "cur/10." sorts before "cur/9.", so from number 10 on the identifiers no longer
    // arrive in sorted order.
    auto identifier = [](uint32_t number) {
        std::string text(vimbridge::messageIdSize, '\0');
        std::snprintf(text.data(), text.size(), "cur/%u.M1P1.host:2,S", number);
        return text;
    };
    // The first pass appends, each slot equal to its number; the second adds the same identifiers
    // again and must get the old slots, leaving the count at 5000.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (uint32_t number = 0; number < count; ++number) {
            VimReference reference{};
            ASSERT_EQ(vimbridge::addMessageId(container_, identifier(number).data(), &reference), VIM_SUCCESS);
            ASSERT_EQ(reference.index, number) << "pass " << pass;
        }
        EXPECT_EQ(container_->knownCount, count);
    }
}

TEST(ConvertMapiDate, DigitPositionsAndShortTexts) {
    struct Row {
        const char* text;
        uint32_t date;
        uint32_t time;
    };
    // A date holds the year above the low 16 bits, then the month and the day in a byte each: 1994
    // is 0x07CA, so 1994/03/07 gives 0x07CA0307. A time holds the hour in its top byte and the
    // minute in the next, so 09:05 gives 0x09050000. Parts that a short text does not reach come
    // out as 0.
    const Row rows[] = {
        {"1994/03/07 09:05", 0x07CA0307, 0x09050000},
        {"2026/12/31 23:59", (2026u << 16) | (12u << 8) | 31u, (23u << 24) | (59u << 16)},
        {"1994-03-07T09:05", 0x07CA0307, 0x09050000},  // separators are not looked at
        {"1994/03/07", 0x07CA0307, 0},
        {"1994/0", (1994u << 16), 0},
        {"", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // An exact-size copy, so that reading past its end would be caught.
        size_t size = std::strlen(row.text) + 1;
        std::unique_ptr<char[]> text(new char[size]);
        std::memcpy(text.get(), row.text, size);
        VimDateTime dateTime{};
        vimbridge::convertMapiDate(text.get(), &dateTime);
        EXPECT_EQ(dateTime.kind, VIM_DATE_TIME_KIND);
        EXPECT_EQ(dateTime.date, row.date);
        EXPECT_EQ(dateTime.time, row.time);
    }
    // A null text differs from an empty one: it gives 1901/01/01, as 0x076D is 1901, where ""
    // gives a date of 0.
    VimDateTime absent{};
    vimbridge::convertMapiDate(nullptr, &absent);
    EXPECT_EQ(absent.kind, VIM_DATE_TIME_KIND);
    EXPECT_EQ(absent.date, 0x076D0101u);
    EXPECT_EQ(absent.time, 0u);
}

}  // namespace

TEST_F(LookupTest, IdentifiersMetAgainOutOfOrderKeepTheirSlots) {
    // Sorted identifiers are appended as they come; the first one out of order makes the
    // table look each one up from then on.
    auto padded = [](int number) {
        // Four digits with leading zeros make the text order follow the number order, which the
        // ascending run below depends on.
        std::string identifier(vimbridge::messageIdSize, '\0');
        std::snprintf(identifier.data(), identifier.size(), "id-%04d", number);
        return identifier;
    };
    auto add = [&](int number) {
        VimReference reference{};
        EXPECT_EQ(vimbridge::addMessageId(container_, padded(number).c_str(), &reference), VIM_SUCCESS);
        return reference.index;
    };
    // Number 2n lands in slot n, so 0 to 198 fill slots 0 to 99 and 40 is later found again at 20.
    for (int number = 0; number < 100; ++number) EXPECT_EQ(add(number * 2), static_cast<uint32_t>(number));
    EXPECT_EQ(add(1), 100u);   // between two known ones: new
    EXPECT_EQ(add(40), 20u);   // known
    // Adds the hundred odd numbers from 399 down to 201, which take slots 101 to 200.
    for (int number = 399; number > 200; number -= 2) add(number);  // descending, past the index's growth
    EXPECT_EQ(add(203), add(203));
    EXPECT_EQ(add(0), 0u);
    EXPECT_EQ(add(198), 99u);
    EXPECT_EQ(add(1), 100u);
    // 100 even numbers, the 1 and 100 odd ones make 201; a repeat that was appended by mistake
    // would show here.
    EXPECT_EQ(container_->knownCount, 201u);
}
