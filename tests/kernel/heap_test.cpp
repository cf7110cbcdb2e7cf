/*
 * Checks the kernel's allocation calls, partly with failures forced through
 * MailHookFailAllocation. The hook's countdown is state shared by allocation and reallocation, so
 * the fixture resets it after each test.
 */
#include "kernel.h"
#include "mailhooks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Heap : public testing::Test {
protected:
    void TearDown() override { MailHookReset(); }
};

TEST_F(Heap, BlocksAreZeroFilledAndSizeZeroGivesDistinctBlocks) {
    auto* block = static_cast<unsigned char*>(KernelAlloc(256));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
    void* first = KernelAlloc(0);
    void* second = KernelAlloc(0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(first, second);
    KernelFree(block);
    KernelFree(first);
    KernelFree(second);
    KernelFree(nullptr);
}

TEST_F(Heap, TheNthNextAllocationFailsAndOnlyThatOne) {
    MailHookFailAllocation(3);
    // The reallocation of a null block counts as the second allocation, so the countdown of 3
    // reaches the next KernelAlloc, and the fourth call works again.
    void* first = KernelAlloc(8);
    void* second = KernelRealloc(nullptr, 8);
    void* third = KernelAlloc(8);
    void* fourth = KernelAlloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    for (void* block : {first, second, fourth}) KernelFree(block);
}

TEST_F(Heap, ZeroCancelsAPendingFailure) {
    MailHookFailAllocation(1);
    MailHookFailAllocation(0);
    void* block = KernelAlloc(8);
    EXPECT_NE(block, nullptr);
    KernelFree(block);
}

TEST_F(Heap, FailedReallocationKeepsTheOldBlock) {
    auto* block = static_cast<char*>(KernelAlloc(6));
    ASSERT_NE(block, nullptr);
    // Six bytes take in the terminator, so the block can be compared as a string.
    std::memcpy(block, "kept!", 6);
    MailHookFailAllocation(1);
    EXPECT_EQ(KernelRealloc(block, 4096), nullptr);
    EXPECT_STREQ(block, "kept!");
    // The forced failure is used up, so the same call now succeeds and carries the old contents
    // over.
    auto* grown = static_cast<char*>(KernelRealloc(block, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "kept!");
    KernelFree(grown);
}

}  // namespace
