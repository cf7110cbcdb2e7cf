/*
 * Runs the bounded copy, the plain copy and the length count on tables of edge cases such as null,
 * empty and overlong texts. The copy tests fill an eight-byte destination with marks and then
 * compare all of it, so wrong padding, a missing terminator and a write too far each show up.
 */
#include "frame/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char untouched = '#';

// The explicit count keeps zero bytes in the result; building the string from the pointer alone
// would stop at the first.
std::string bytes(const char* buffer, size_t count) { return std::string(buffer, count); }

// A short source is padded with zeros up to the limit: "abc" with limit 5 gives abc, two zeros and
// three marks. A null source writes a single zero, whatever room the limit leaves.
TEST(CopyBounded, CopiesFillsAndCuts) {
    struct Case {
        const char* name;
        const char* source;
        size_t limit;
        std::string expected;  // the first 8 bytes of the destination afterwards
    };
    const Case cases[] = {
        {"limit 0 writes nothing", "abc", 0, "########"},
        {"limit 0 with a null source writes nothing", nullptr, 0, "########"},
        {"null source writes one zero byte", nullptr, 5, std::string("\0#######", 8)},
        {"short source is filled with zeros", "abc", 5, std::string("abc\0\0###", 8)},
        {"long source is cut without a terminator", "abcdef", 3, "abc#####"},
        {"source of exactly the limit has no terminator", "abc", 3, "abc#####"},
        {"empty source fills with zeros", "", 2, std::string("\0\0######", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char destination[8];
        std::fill(std::begin(destination), std::end(destination), untouched);
        EXPECT_EQ(vimbridge::copyBounded(destination, c.source, c.limit), destination);
        EXPECT_EQ(bytes(destination, sizeof destination), c.expected);
    }
}

TEST(CopyBounded, NullDestinationIsIgnored) {
    EXPECT_EQ(vimbridge::copyBounded(nullptr, "abc", 5), nullptr);
}

// Unlike copyBounded this copy has no limit and no padding: "abc" writes four bytes and leaves
// four marks.
TEST(CopyString, CopiesWithTerminatorOrWritesOneZeroByte) {
    struct Case {
        const char* name;
        const char* source;
        std::string expected;
    };
    const Case cases[] = {
        {"null source", nullptr, std::string("\0#######", 8)},
        {"empty source", "", std::string("\0#######", 8)},
        {"text", "abc", std::string("abc\0####", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char destination[8];
        std::fill(std::begin(destination), std::end(destination), untouched);
        EXPECT_EQ(vimbridge::copyString(destination, c.source), destination);
        EXPECT_EQ(bytes(destination, sizeof destination), c.expected);
    }
    EXPECT_EQ(vimbridge::copyString(nullptr, "abc"), nullptr);
}

// The count saturates and doesn't wrap: 70000 characters give 65535, where a wrapping 16-bit
// counter would give 4464.
TEST(StringLength, CountsUpToTheTerminatorAndStopsAtTheLargest16BitCount) {
    const std::string longest(65535, 'x');
    const std::string longer(70000, 'x');
    struct Case {
        const char* name;
        const char* text;
        uint16_t expected;
    };
    const Case cases[] = {
        {"null", nullptr, 0},
        {"empty", "", 0},
        {"text", "abc", 3},
        {"65535 characters", longest.c_str(), 65535},
        {"more than 65535 characters", longer.c_str(), 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vimbridge::stringLength(c.text), c.expected);
    }
}

}  // namespace
