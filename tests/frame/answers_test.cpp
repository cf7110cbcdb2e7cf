/*
 * Checks entry points whose answers are fixed and need no session: starting and stopping succeed
 * even when repeated, and status text is refused.
 */
#include "vim.h"

#include <gtest/gtest.h>

TEST(Answers, InitializeAndTerminateAlwaysSucceed) {
    // Stopping comes first here, so it must succeed without an earlier start.
    EXPECT_EQ(VIMTERMINATE(), VIM_SUCCESS);
    EXPECT_EQ(VIMINITIALIZE(), VIM_SUCCESS);
    EXPECT_EQ(VIMINITIALIZE(), VIM_SUCCESS);
    EXPECT_EQ(VIMTERMINATE(), VIM_SUCCESS);
    EXPECT_EQ(VIMTERMINATE(), VIM_SUCCESS);
}

TEST(Answers, StatusTextIsNotSupportedAndWritesNothing) {
    EXPECT_EQ(VIMSTATUSTEXT(nullptr, 0, 0, nullptr), VIM_NOT_SUPPORTED);
    EXPECT_EQ(VIMSTATUSTEXT(nullptr, VIM_INVALID_PASSWORD, 64, nullptr), VIM_NOT_SUPPORTED);
    char buffer[8] = "intact";
    EXPECT_EQ(VIMSTATUSTEXT(nullptr, VIM_FAILURE, sizeof buffer, buffer), VIM_NOT_SUPPORTED);
    EXPECT_STREQ(buffer, "intact");
}
