// Every export journals itself under its own name and returns a due fault without acting.
#include "name_service_fixture.h"

#include <functional>

using namespace nstest;

namespace {

// Needs nothing of its own, but the calls below use the fixture's live mail and session handles.
class HookTest : public NameServiceTest {};

TEST_F(HookTest, EveryCallReturnsADueFaultWithoutActing) {
    constexpr NSSTATUS fault = 99;
    // These two values are markers. A call that acted on its output arguments would change out or
    // block, and both are compared after every call. The other variables only fill parameters and
    // are not checked.
    NSHANDLE out = 12345;
    void* block = &out;
    uint32_t unused = 0;
    int32_t moved = 0;
    uint16_t size = 0;
    const NSFraction start{0, 1};
    // Many arguments are invalid on purpose, such as null records and the handle 1. A due fault
    // has to be returned before any of them is looked at. The names must match the exports
    // exactly, because the loop uses them both to arm the fault and to read the journal.
    const std::pair<const char*, std::function<NSSTATUS()>> calls[] = {
        {"LOGON", [&] { return LOGON(nullptr, nullptr, nullptr, nullptr, 3, 8, nullptr, &out); }},
        {"LOGOFF", [&] { return LOGOFF(&out, 0); }},
        {"GETSESSIONINFORMATION", [&] { return GETSESSIONINFORMATION(mail_, 7, nullptr, &size, nullptr, &size); }},
        {"NSBEGINSESSION", [&] { return NSBEGINSESSION(mail_, &out); }},
        {"NSENDSESSION", [&] { return NSENDSESSION(session_); }},
        {"NSOPENHIERARCHY", [&] { return NSOPENHIERARCHY(session_, &unused, &out); }},
        {"NSOPENCLASSLIST", [&] { return NSOPENCLASSLIST(session_, &unused, &out); }},
        {"NSOPENLIST", [&] { return NSOPENLIST(session_, 0, 0, nullptr, 0, 0, 0, &unused, &out); }},
        {"NSOPENDL", [&] { return NSOPENDL(session_, 0, 0, nullptr, 0, &unused, &out); }},
        {"NSSETFRACPOS", [&] { return NSSETFRACPOS(1, &start); }},
        {"NSLISTSEEK", [&] { return NSLISTSEEK(1, 1, &moved); }},
        {"NSGETENTRIES", [&] { return NSGETENTRIES(1, 1, &block); }},
        {"NSSAVELISTPOS", [&] { return NSSAVELISTPOS(1, &unused); }},
        {"NSRESTORELISTPOS", [&] { return NSRESTORELISTPOS(1, 0); }},
        {"NSCLOSELIST", [&] { return NSCLOSELIST(1); }},
        {"NSOPENENTRY", [&] { return NSOPENENTRY(session_, nullptr, 1, &out); }},
        {"NSGETONEFIELD", [&] { return NSGETONEFIELD(1, 0, &block); }},
        {"NSSETONEFIELD", [&] { return NSSETONEFIELD(1, 0, 1, ""); }},
        {"NSGETALLFIELDS", [&] { return NSGETALLFIELDS(1, &block); }},
        {"NSCREATEENTRY", [&] { return NSCREATEENTRY(session_, nullptr, nullptr, &out); }},
        {"NSCREATEDL", [&] { return NSCREATEDL(session_, nullptr, &out); }},
        {"NSCLOSEENTRY", [&] { return NSCLOSEENTRY(1, 1); }},
        {"NSDELETEENTRY", [&] { return NSDELETEENTRY(session_, 0, nullptr); }},
        {"NSUPDATEENTRYLINKS", [&] { return NSUPDATEENTRYLINKS(session_, nullptr, nullptr, nullptr, nullptr, nullptr); }},
    };
    MailHookStartJournal();
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // The fault is armed under this one name just before the call. An export that asked for
        // its fault under another name would miss it and return its own status.
        MailHookFail(name, 1, fault);
        // Comparing with the count before the call proves exactly one new journal entry, and shows
        // that a faulted call is journalled too.
        const size_t before = MailHookJournalCount(name);
        EXPECT_EQ(call(), fault);
        EXPECT_EQ(MailHookJournalCount(name), before + 1);
        EXPECT_EQ(out, 12345u);
        EXPECT_EQ(block, &out);
    }
    // The table passed the real session to NSENDSESSION. Reading the two books, the public list
    // and the personal one, works only if that session is still open.
    EXPECT_EQ(hierarchy(session_).size(), 2u) << "the session was not ended by the faulted NSENDSESSION";
}

}  // namespace
