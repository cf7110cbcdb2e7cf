#include "vim.h"

#include <gtest/gtest.h>

extern "C" {
VimStatus VIMINITIALIZE(void);
VimStatus VIMTERMINATE(void);
}

TEST(Answers, InitializeAndTerminateAlwaysSucceed) {
    EXPECT_EQ(VIMTERMINATE(), VIM_SUCCESS);
    EXPECT_EQ(VIMINITIALIZE(), VIM_SUCCESS);
    EXPECT_EQ(VIMINITIALIZE(), VIM_SUCCESS);
}
