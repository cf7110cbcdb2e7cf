/*
 * Checks VIMQUERYCAPABILITY against a table of selectors and the exact bytes of their replies.
 * Each row is queried at several sizes on a marked buffer, so the test sees both the reply and the
 * bytes that must stay as they were. Further tests try selectors off the table and null buffers,
 * and compare the table with the header's own selector list.
 */
#include "vim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// This value occurs in none of the expected replies, so a byte that still holds it wasn't written.
constexpr unsigned char untouched = 0xAA;

struct Answer {
    uint32_t selector;
    std::vector<unsigned char> bytes;  // exactly what a successful query writes
};

// Two bytes, low byte first: yesNo(1) is 01 00.
std::vector<unsigned char> yesNo(uint16_t value) {
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
}

// Four bytes, low byte first: number(61) is 3D 00 00 00.
std::vector<unsigned char> number(uint32_t value) {
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// The terminator is part of the reply and of the size needed: "Ostrelle 0.0" has 12 characters and
// takes 13 bytes.
std::vector<unsigned char> text(const std::string& value) {
    std::vector<unsigned char> bytes(value.begin(), value.end());
    bytes.push_back(0);
    return bytes;
}

// The order of the rows matters, because the last test compares it with the order in the header.
const std::vector<Answer>& answers() {
    static const std::vector<Answer> table = {
        {3, yesNo(0)},           {5, yesNo(0)},           {7, number(61)},
        {8, yesNo(0)},           {16, yesNo(1)},          {17, yesNo(0)},
        {18, yesNo(0)},          {24, yesNo(0)},          {25, yesNo(0)},
        {31, number(61)},        {39, number(61)},        {41, yesNo(0)},
        {44, yesNo(0)},          {46, number(0xFFFFFFFF)}, {47, number(0xFFFFFFFF)},
        {48, number(0xFFFFFFFF)}, {51, number(61)},       {54, yesNo(0)},
        {64, yesNo(0)},          {65, yesNo(0)},          {68, yesNo(0)},
        {69, yesNo(0)},          {70, number(61)},        {72, text("Ostrelle 0.0")},
        {80, number(61)},        {84, yesNo(0)},          {90, number(61)},
        {99, yesNo(0)},          {105, number(96)},       {106, number(100)},
    };
    return table;
}

// Runs one query on a buffer of 65536 marked bytes and returns the status; buffer keeps
// what the call left.
struct Query {
    // One byte more than the largest 16-bit size, so even a query with size 65535 has a marked
    // byte behind its limit.
    std::vector<unsigned char> buffer = std::vector<unsigned char>(65536, untouched);
    VimStatus run(uint32_t selector, uint16_t size) { return VIMQUERYCAPABILITY(selector, size, buffer.data()); }
    bool untouchedFrom(size_t start) const {
        for (size_t i = start; i < buffer.size(); ++i)
            if (buffer[i] != untouched) return false;
        return true;
    }
};

TEST(Capabilities, EverySelectorAnswersAtItsSizeAndAboveAndRefusesBelow) {
    for (const Answer& answer : answers()) {
        const uint16_t needed = static_cast<uint16_t>(answer.bytes.size());
        for (uint16_t size : {needed, static_cast<uint16_t>(needed + 1), uint16_t{65535}}) {
            SCOPED_TRACE("selector " + std::to_string(answer.selector) + " size " + std::to_string(size));
            Query query;
            ASSERT_EQ(query.run(answer.selector, size), VIM_SUCCESS);
            EXPECT_EQ(std::vector<unsigned char>(query.buffer.begin(), query.buffer.begin() + needed), answer.bytes);
            EXPECT_TRUE(query.untouchedFrom(needed));
        }
        // A reply is whole or absent: one byte too few gives an error and an untouched buffer, not
        // a shortened value.
        for (uint16_t size : {uint16_t{0}, static_cast<uint16_t>(needed - 1)}) {
            SCOPED_TRACE("selector " + std::to_string(answer.selector) + " size " + std::to_string(size));
            Query query;
            EXPECT_EQ(query.run(answer.selector, size), VIM_BUF_TOO_SMALL);
            EXPECT_TRUE(query.untouchedFrom(0));
        }
    }
}

TEST(Capabilities, SelectorsOutsideTheTableAreRefusedWithoutWriting) {
    struct Case {
        uint32_t selector;
        uint16_t size;
    };
    // Selector 2 with size 0 shows that the selector is judged before the size. 16 + 65536 and 72
    // + 65536 equal known selectors in their low 16 bits, so they would be answered if the
    // selector were narrowed to 16 bits.
    const Case cases[] = {
        {0, 4},     {2, 0},          {2, 65535},      {4, 4},          {72 + 1, 64},
        {107, 4},   {16 + 65536, 2}, {72 + 65536, 64}, {0x80000010u, 4}, {0xFFFFFFFFu, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("selector " + std::to_string(c.selector) + " size " + std::to_string(c.size));
        Query query;
        EXPECT_EQ(query.run(c.selector, c.size), VIM_INVALID_SELECTOR);
        EXPECT_TRUE(query.untouchedFrom(0));
    }
}

TEST(Capabilities, NullBufferIsABadParameterWhateverTheSelector) {
    // Selectors 2 and 16 + 65536 are refused when there is a buffer, so VIM_BAD_PARAM here shows
    // that the null check comes first, ahead of the size check too.
    for (uint32_t selector : {2u, 16u, 72u, 16u + 65536u}) {
        SCOPED_TRACE("selector " + std::to_string(selector));
        EXPECT_EQ(VIMQUERYCAPABILITY(selector, 0, nullptr), VIM_BAD_PARAM);
        EXPECT_EQ(VIMQUERYCAPABILITY(selector, 64, nullptr), VIM_BAD_PARAM);
    }
}

TEST(Capabilities, NamedSelectorsAreTheTable) {
    std::vector<uint32_t> named;
// The header's list macro applies NAMED to its selectors in turn, so it expands to one push_back
// for each.
#define NAMED(selector) named.push_back(selector);
    VIM_CAPABILITY_SELECTORS(NAMED)
#undef NAMED
    std::vector<uint32_t> expected;
    for (const Answer& answer : answers()) expected.push_back(answer.selector);
    EXPECT_EQ(named, expected);
}

}  // namespace
