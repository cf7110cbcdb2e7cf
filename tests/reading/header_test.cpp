/*
 * Reads attributes of a received message through VIMGETMESSAGEHEADER and checks the status
 * together with the exact bytes left in the caller's buffer. The get helper wraps one selector,
 * size and buffer into a descriptor. Tests alter content_ and originator_ from the fixture before
 * a call, and the call must reflect the fields as they then stand. Buffers are often filled with a
 * marker first, so that a missing write and a write too far both show.
 */
#include "reading/read_message_fixture.h"

#include <cstring>

namespace {

class HeaderTest : public ReadMessageTest {
protected:
    VimStatus get(uint32_t selector, void* buffer, uint32_t size) {
        VimAttributeDescriptor descriptor{selector, size, buffer};
        return VIMGETMESSAGEHEADER(message(), 1, &descriptor);
    }
};

TEST_F(HeaderTest, EverySelectorWithItsSmallestBuffer) {
    struct Row {
        uint32_t selector;
        uint32_t leastSize;
        std::string expected;  // the bytes written at the buffer's start
    };
    // The raw bytes of the number in the machine's own order, so expected values can be compared
    // with the buffer as plain strings.
    auto value16 = [](uint16_t value) { return std::string(reinterpret_cast<const char*>(&value), 2); };
    auto value32 = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    // The date packs year, month and day into one word and the time into another: 0x07CA is 1994,
    // then 03 and 07, and 0x0905 is 09:05, matching the text form in the last row.
    VimDateTime date{VIM_DATE_TIME_KIND, 0x07CA0307, 0x09050000};
    // Text sizes count the terminator: "Ten chars!" has 10 characters and needs 11 bytes, while
    // the length selector reports 10. The explicit lengths given to std::string take the
    // terminator into the comparison.
    const Row rows[] = {
        {VIM_HEADER_DATE, 12, std::string(reinterpret_cast<const char*>(&date), sizeof date)},
        {VIM_HEADER_FROM_NAME, 12, std::string("Ann Example", 12)},
        {VIM_HEADER_71, 2, value16(1)},
        {VIM_HEADER_79, 2, value16(0)},
        {VIM_HEADER_SUBJECT, 11, std::string("Ten chars!", 11)},
        {VIM_HEADER_SUBJECT_LENGTH, 4, value32(10)},
        {VIM_HEADER_MESSAGE_TYPE, 9, std::string("VIM_MAIL", 9)},
        {VIM_HEADER_MESSAGE_IDENTITY, 17, std::string("1994/03/07 09:05", 17)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        // Eight bytes more than the call is told about serve as a guard. One byte too few must
        // leave the buffer untouched, and the least size must leave the first guard byte as it
        // was.
        std::vector<char> buffer(row.leastSize + 8, '\x7f');
        EXPECT_EQ(get(row.selector, buffer.data(), row.leastSize - 1), VIM_BUF_TOO_SMALL);
        EXPECT_EQ(buffer[0], '\x7f');
        ASSERT_EQ(get(row.selector, buffer.data(), row.leastSize), VIM_SUCCESS);
        EXPECT_EQ(std::string(buffer.data(), row.expected.size()), row.expected);
        EXPECT_EQ(buffer[row.leastSize], '\x7f');
    }
}

TEST_F(HeaderTest, TheSenderAsARecipientRecord) {
    VimRecipient sender;
    std::memset(&sender, 'x', sizeof sender);
    EXPECT_EQ(get(VIM_HEADER_FROM, &sender, sizeof sender - 1), VIM_BUF_TOO_SMALL);
    ASSERT_EQ(get(VIM_HEADER_FROM, &sender, sizeof sender), VIM_SUCCESS);
    EXPECT_EQ(sender.type, VIM_TYPE_RECIPIENT);
    EXPECT_EQ(sender.name.type, VIM_TYPE_NAME);
    EXPECT_STREQ(sender.name.addressType, "MAPI");
    EXPECT_STREQ(sender.name.value, "Ann Example");
    EXPECT_EQ(sender.address.type, VIM_TYPE_NAME);
    EXPECT_STREQ(sender.address.value, "ann@example.org");
    // "MAPI" fills indexes 0 to 3 and its terminator index 4, so index 5 is the first byte that
    // must keep the marker.
    EXPECT_EQ(sender.name.addressType[5], 'x');  // only the texts and their terminators

    // A name of 1500 characters is cut to 1023 and still ends in a terminator. A missing address
    // becomes an empty text and does not make the call fail.
    std::string longName(1500, 'n');
    originator_.lpszName = longName.data();
    originator_.lpszAddress = nullptr;
    ASSERT_EQ(get(VIM_HEADER_FROM, &sender, sizeof sender), VIM_SUCCESS);
    EXPECT_EQ(std::string(sender.name.value), std::string(1023, 'n'));
    EXPECT_STREQ(sender.address.value, "");
}

TEST_F(HeaderTest, MessageIdentityFitsTheBuffer) {
    struct Row {
        const char* name;
        const char* date;
        const char* address;
        uint32_t size;
        std::string expected;  // all size bytes
    };
    // The date takes 16 columns, padded with spaces when short or absent, then comes the address,
    // and the last byte stays zero. With 21 bytes, 21 - 16 - 1 leaves 4 for the address, so "ann@"
    // remains. With 40 bytes, 16 + 15 are used and the other 9 are zero.
    const Row rows[] = {
        {"date alone", "1994/03/07 09:05", "ann@example.org", 17, std::string("1994/03/07 09:05\0", 17)},
        {"date and address", "1994/03/07 09:05", "ann@example.org", 40,
         "1994/03/07 09:05ann@example.org" + std::string(9, '\0')},
        {"address cut", "1994/03/07 09:05", "ann@example.org", 21, std::string("1994/03/07 09:05ann@\0", 21)},
        {"no date", nullptr, "ann@example.org", 34, std::string(16, ' ') + "ann@example.org" + std::string(3, '\0')},
        {"short date", "1994/03", nullptr, 18, "1994/03" + std::string(9, ' ') + std::string(2, '\0')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Exact-size copies, so that reading past their ends would be caught.
        std::unique_ptr<char[]> date;
        if (row.date != nullptr) {
            date.reset(new char[std::strlen(row.date) + 1]);
            std::strcpy(date.get(), row.date);
        }
        content_.lpszDateReceived = date.get();
        originator_.lpszAddress = const_cast<char*>(row.address);
        std::vector<char> buffer(row.size, '\x7f');
        ASSERT_EQ(get(VIM_HEADER_MESSAGE_IDENTITY, buffer.data(), row.size), VIM_SUCCESS);
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), row.expected);
    }
    // The last row's copy was freed at the end of its iteration, so the pointer must be cleared
    // before the next call. Without a date the result is 1 January 1901 at midnight: 0x076D is
    // 1901.
    content_.lpszDateReceived = nullptr;
    VimDateTime date{};
    ASSERT_EQ(get(VIM_HEADER_DATE, &date, sizeof date), VIM_SUCCESS);
    EXPECT_EQ(date.date, 0x076D0101u);
    EXPECT_EQ(date.time, 0u);
}

TEST_F(HeaderTest, RefusalsAndTheOrderOfDescriptors) {
    char subject[32] = "untouched";
    uint16_t value = 7;
    // These selectors are recognised but not served, which gives a different status from the
    // unknown ones in the next loop.
    for (uint32_t selector : {20u, 21u, 27u, 40u, 57u, 60u, 74u, 78u, 82u, 84u}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(get(selector, subject, sizeof subject), VIM_NOT_SUPPORTED);
    }
    // The last value has the subject's selector in its low 16 bits. It must be refused, so the
    // selector has to be compared in full width.
    for (uint32_t selector : {5u, 25u, 76u, 103u, 0x10000u + VIM_HEADER_SUBJECT}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(get(selector, subject, sizeof subject), VIM_INVALID_SELECTOR);
    }
    EXPECT_STREQ(subject, "untouched");
    EXPECT_EQ(get(VIM_HEADER_SUBJECT, nullptr, 32), VIM_BAD_PARAM);

    // Descriptors are handled in order and the first failure ends the call, but what was filled
    // before it stays: the subject arrives although the status is an error.
    VimAttributeDescriptor descriptors[] = {{VIM_HEADER_SUBJECT, sizeof subject, subject}, {57, 2, &value}};
    EXPECT_EQ(VIMGETMESSAGEHEADER(message(), 2, descriptors), VIM_NOT_SUPPORTED);
    EXPECT_STREQ(subject, "Ten chars!");
    // A count of zero succeeds with a valid array, yet a null array is refused even when nothing
    // would be read from it.
    EXPECT_EQ(VIMGETMESSAGEHEADER(message(), 0, descriptors + 1), VIM_SUCCESS);
    EXPECT_EQ(VIMGETMESSAGEHEADER(message(), 0, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMENUMERATEMESSAGEHEADERATTRS(nullptr, nullptr, nullptr, nullptr, nullptr), VIM_NOT_SUPPORTED);

    // Absent texts count as empty.
    content_.lpszSubject = nullptr;
    uint32_t length = 99;
    // An absent subject needs one byte, for the terminator alone.
    ASSERT_EQ(get(VIM_HEADER_SUBJECT, subject, 1), VIM_SUCCESS);
    EXPECT_STREQ(subject, "");
    ASSERT_EQ(get(VIM_HEADER_SUBJECT_LENGTH, &length, 4), VIM_SUCCESS);
    EXPECT_EQ(length, 0u);
}

TEST_F(HeaderTest, MessagesWithoutASenderAreRefused) {
    char subject[32];
    content_.lpOriginator = nullptr;
    EXPECT_EQ(get(VIM_HEADER_SUBJECT, subject, sizeof subject), VIM_INVALID_OBJECT);
    // The message is checked before the array: the same null array gives VIM_BAD_PARAM when the
    // message has a sender.
    EXPECT_EQ(VIMGETMESSAGEHEADER(message(), 0, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMGETMESSAGEHEADER(nullptr, 0, nullptr), VIM_INVALID_OBJECT);

    // A message being composed is a valid handle, as closing it shows, but its header cannot be
    // read with this call.
    VimSession session{1, 0, 0};
    VimMessage* composed = nullptr;
    ASSERT_EQ(VIMCREATEMESSAGE(&session, "VIM_MAIL", &composed), VIM_SUCCESS);
    VimAttributeDescriptor descriptor{VIM_HEADER_SUBJECT, sizeof subject, subject};
    EXPECT_EQ(VIMGETMESSAGEHEADER(composed, 1, &descriptor), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMCLOSEMESSAGE(composed), VIM_SUCCESS);
}

}  // namespace
