/*
 * Compares the library's status table with the client's phrases both ways: a listed status needs a
 * phrase of its own, and an unlisted one must read as unknown.
 */
#include "frame/status.h"
#include "vimstatus.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// The client's phrases cover exactly the statuses the library can return.
TEST(StatusTable, EveryListedStatusHasItsOwnPhraseAndNoOtherValueHasOne) {
    std::set<std::string> phrases;
    for (const vimbridge::StatusMeaning& entry : vimbridge::statusTable) {
        SCOPED_TRACE(entry.meaning);
        EXPECT_STRNE(vimStatusText(entry.code), "unknown status");
        // insert reports false for a phrase already in the set, so two statuses sharing one fail
        // here.
        EXPECT_TRUE(phrases.insert(vimStatusText(entry.code)).second);
    }
    // The equality fails both for a listed code without a phrase and for an unlisted code with
    // one.
    for (VimStatus code = 0; code < 64; ++code) {
        SCOPED_TRACE("status " + std::to_string(code));
        EXPECT_EQ(vimbridge::isListedStatus(code), std::string(vimStatusText(code)) != "unknown status");
    }
    EXPECT_STREQ(vimStatusText(0xFFFFFFFFu), "unknown status");
    EXPECT_STREQ(vimStatusText(VIM_INVALID_PASSWORD), "wrong password");
    EXPECT_STREQ(vimStatusText(VIM_PASSWORD_REQUIRED), "password required");
}
