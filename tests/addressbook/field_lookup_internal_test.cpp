// The field lookup and the readers built on it, on hand-built field blocks, including
// blocks whose sizes and offsets point outside themselves. Every block lies in a vector of
// exactly its size, so a read past it shows under AddressSanitizer.
#include "addressbook/field_block.h"
#include "addressbook/identifier_handles.h"
#include "addressbook/identifier_record.h"
#include "addressbook/list_entry.h"
#include "kernel.h"
#include "mailhooks.h"
#include "mailmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vimbridge;
using Bytes = std::vector<unsigned char>;

// Builds field blocks byte by byte and checks that the lookup and the readers on top of it give
// the right data or nothing. The helpers stack: words make records, records and an index make a
// block, and a block can become a field of another, as in a list entry. Tests pass a block to
// lookupField or entryRecordOf and hand the resulting FieldBytes to the text, value, flag and
// identifier readers. These results point into the block, so it must outlive them. The last tests
// keep identifier copies in a book, with allocation failures planned through the mail hooks.
void put32(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
}

// Overwrites a word in place, low byte first, without changing the vector's size; at + 3 must lie
// inside it. Tests use it to spoil one word of a finished block.
void set32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Copies size + 1 bytes from c_str, so the terminator is part of the data: "Ann" gives 4 bytes.
Bytes textBytes(const std::string& text) { return Bytes(text.c_str(), text.c_str() + text.size() + 1); }

Bytes value32(uint32_t value) {
    Bytes bytes;
    put32(bytes, value);
    return bytes;
}

struct Field {
    uint32_t id;
    Bytes data;
};

// A field block: identifier, size of the rest, index offset, the field records, then the
// index (count, then identifier, size and record offset of each field).
Bytes fieldBlock(uint32_t blockId, const std::vector<Field>& fields) {
    // The first word is reserved for the index offset, known only once the records are written.
    // Offsets count from the start of the body, not of the block. For one field holding "Ann" the
    // record starts at 4 and takes 8 + 4 bytes, so the index offset is 16; the index adds 4 + 12
    // bytes, which makes a body of 32 and a block of 40.
    Bytes body(4, 0);
    std::vector<uint32_t> offsets;
    for (const Field& field : fields) {
        offsets.push_back(static_cast<uint32_t>(body.size()));
        put32(body, field.id);
        put32(body, static_cast<uint32_t>(field.data.size()));
        body.insert(body.end(), field.data.begin(), field.data.end());
    }
    set32(body, 0, static_cast<uint32_t>(body.size()));
    put32(body, static_cast<uint32_t>(fields.size()));
    for (size_t k = 0; k < fields.size(); ++k) {
        put32(body, fields[k].id);
        put32(body, static_cast<uint32_t>(fields[k].data.size()));
        put32(body, offsets[k]);
    }
    Bytes block;
    put32(block, blockId);
    put32(block, static_cast<uint32_t>(body.size()));
    block.insert(block.end(), body.begin(), body.end());
    return block;
}

// A nested field: its record is the nested block itself.
Field nested(uint32_t id, const std::vector<Field>& fields) {
    Bytes block = fieldBlock(id, fields);
    // Drops the block's 8-byte header, because fieldBlock writes the same identifier and size
    // again as the record's header. The finished record is then byte for byte the nested block.
    return Field{id, Bytes(block.begin() + 8, block.end())};
}

Bytes identifierOf(const std::string& name) {
    Bytes record;
    // The size word counts itself, the name and the terminator: "abc" gives 4 + 3 + 1 = 8.
    put32(record, static_cast<uint32_t>(4 + name.size() + 1));
    Bytes text = textBytes(name);
    record.insert(record.end(), text.begin(), text.end());
    return record;
}

// A list entry as NSGETENTRIES hands it out.
Bytes listEntry(const std::vector<Field>& fields) {
    return fieldBlock(0, {nested(NS_FIELD_ENTRY_RECORD, fields)});
}

// Turns a missing text into a visible marker, since a std::string must not be made from a null
// pointer.
std::string textOf(FieldBytes field) {
    const char* text = fieldText(field);
    return text == nullptr ? "<none>" : text;
}

// Offsets inside a one-field block built by fieldBlock.
constexpr size_t bodyStart = 8;
// The index offset word comes first in the body, so the first record lies 8 + 4 = 12 bytes into
// the block.
constexpr size_t firstRecord = bodyStart + 4;

}  // namespace

TEST(FieldLookup, FindsPlainFieldData) {
    Bytes block = fieldBlock(7, {{NS_FIELD_NAME, textBytes("Ann")}, {NS_FIELD_ADDRESS, textBytes("ann@po")}});
    FieldBytes address = lookupField(block.data(), NS_FIELD_ADDRESS);
    ASSERT_TRUE(address);
    EXPECT_EQ(textOf(address), "ann@po");
    EXPECT_EQ(address.size, 7u);
    EXPECT_EQ(textOf(lookupField(block.data(), NS_FIELD_NAME)), "Ann");
}

TEST(FieldLookup, ReturnsTheFirstOfEqualIdentifiers) {
    Bytes block = fieldBlock(7, {{NS_FIELD_NAME, textBytes("first")}, {NS_FIELD_NAME, textBytes("second")}});
    EXPECT_EQ(textOf(lookupField(block.data(), NS_FIELD_NAME)), "first");
}

TEST(FieldLookup, AbsentFieldAndNullBlockGiveNothing) {
    Bytes block = fieldBlock(7, {{NS_FIELD_NAME, textBytes("Ann")}});
    EXPECT_FALSE(lookupField(block.data(), NS_FIELD_FREE_TEXT));
    EXPECT_FALSE(lookupField(nullptr, NS_FIELD_NAME));
    // A block without fields still has a well-formed index, whose count is 0.
    Bytes empty = fieldBlock(7, {});
    EXPECT_FALSE(lookupField(empty.data(), NS_FIELD_NAME));
}

TEST(FieldLookup, NestedIdentifierGivesTheNestedBlock) {
    Bytes block = listEntry({{NS_FIELD_NAME, textBytes("Ann")}, {NS_FIELD_IDENTIFIER, identifierOf("x")}});
    FieldBytes record = lookupField(block.data(), NS_FIELD_ENTRY_RECORD);
    ASSERT_TRUE(record);
    // For a nested block the lookup gives the whole record, identifier and size words included,
    // not just the data behind them. That lets the result be searched as a block of its own, as
    // the last check does.
    EXPECT_EQ(record.data, block.data() + firstRecord);
    EXPECT_EQ(readLittleEndian32(record.data), NS_FIELD_ENTRY_RECORD);
    EXPECT_EQ(textOf(lookupField(record, NS_FIELD_NAME)), "Ann");
}

// Each row spoils one word of a valid block; the field must then be absent, and nothing
// outside the block may be read.
TEST(FieldLookup, MalformedBlocksGiveNothing) {
    struct Row {
        const char* name;
        std::function<void(Bytes&)> spoil;
    };
    const Bytes valid = fieldBlock(7, {{NS_FIELD_NAME, textBytes("Ann")}});
    // The stored offset counts from the body, so the header is added: 8 + 16 = 24 in this block.
    const size_t indexAt = bodyStart + readLittleEndian32(valid.data() + bodyStart);
    // Some values are picked to wrap in 32 bits and slip past a plain comparison: 0xFFFFFFFE + 4
    // gives 2, 0x15555556 index entries of 12 bytes come to 2^32 + 8 and wrap to 8, and 0xFFFFFFF8
    // plus the 8-byte record header gives 0. A count of 2 needs 4 + 24 = 28 bytes where the index
    // has 16. At indexAt + 12, after the count, identifier and size, lies the record offset.
    const std::vector<Row> rows = {
        {"index offset past the block", [&](Bytes& b) { set32(b, bodyStart, 1000); }},
        {"index offset wraps", [&](Bytes& b) { set32(b, bodyStart, 0xFFFFFFFE); }},
        {"field count past the block", [&](Bytes& b) { set32(b, indexAt, 2); }},
        {"field count overflows", [&](Bytes& b) { set32(b, indexAt, 0x15555556); }},
        {"record offset past the block", [&](Bytes& b) { set32(b, indexAt + 12, 1000); }},
        {"data size past the block", [&](Bytes& b) { set32(b, firstRecord + 4, 1000); }},
        {"data size wraps", [&](Bytes& b) { set32(b, firstRecord + 4, 0xFFFFFFF8); }},
        {"stated block size cut short", [&](Bytes& b) {
             // A body of 18 bytes ends in the middle of the field count; the vector is cut at the
             // same place.
             set32(b, 4, static_cast<uint32_t>(indexAt - bodyStart + 2));
             b.resize(indexAt + 2);
         }},
        {"stated block size below its index offset", [&](Bytes& b) {
             // Two bytes cannot even hold the index offset word.
             set32(b, 4, 2);
             b.resize(bodyStart + 2);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row spoils a fresh copy, so faults do not add up from row to row.
        Bytes block = valid;
        row.spoil(block);
        EXPECT_FALSE(lookupField(block.data(), NS_FIELD_NAME));
    }
}

TEST(FieldLookup, NestedBlockClaimingMoreThanItsRecordGivesNothing) {
    Bytes block = listEntry({{NS_FIELD_NAME, textBytes("Ann")}});
    FieldBytes record = lookupField(block.data(), NS_FIELD_ENTRY_RECORD);
    ASSERT_TRUE(record);
    set32(block, firstRecord + 4, record.size + 100);  // the nested block's own size word
    EXPECT_FALSE(lookupField(block.data(), NS_FIELD_ENTRY_RECORD));
    // The word was overwritten in place, so record.data is still valid. Passing the record with
    // its earlier size goes around the outer block's check and tests the one made against the size
    // in FieldBytes.
    FieldBytes tooLong{record.data, record.size};
    EXPECT_FALSE(lookupField(tooLong, NS_FIELD_NAME));
}

TEST(FieldReaders, TextMustEndInsideItsField) {
    // In the block these three letters are followed by the index's field count, bytes 1 0 0 0, so
    // a search for the terminator that ran past the field would find one and wrongly succeed.
    Bytes unterminated{'A', 'n', 'n'};
    Bytes block = fieldBlock(7, {{NS_FIELD_NAME, unterminated}});
    EXPECT_EQ(fieldText(lookupField(block.data(), NS_FIELD_NAME)), nullptr);
    EXPECT_EQ(fieldText(FieldBytes{}), nullptr);
}

TEST(FieldReaders, ValuesNeedFourBytes) {
    // Two bytes are not widened to a value. The other field holds the bytes 4, 3, 2, 1 in that
    // order, which must be read lowest first.
    Bytes block = fieldBlock(7, {{NS_FIELD_GROUP_FLAG, Bytes{1, 0}}, {NS_FIELD_ADDRESS, value32(0x01020304)}});
    EXPECT_FALSE(fieldValue32(lookupField(block.data(), NS_FIELD_GROUP_FLAG)));
    EXPECT_EQ(fieldValue32(lookupField(block.data(), NS_FIELD_ADDRESS)), 0x01020304u);
}

TEST(FieldReaders, FieldRecordDataFollowsItsHeader) {
    // A lone record with no block around it: identifier, data size 4, then the data. The reader
    // has only a pointer, so it must take the size from the second word.
    Bytes record;
    put32(record, NS_FIELD_NAME);
    put32(record, 4);
    Bytes text = textBytes("Bob");
    record.insert(record.end(), text.begin(), text.end());
    EXPECT_EQ(textOf(fieldRecordData(record.data())), "Bob");
    EXPECT_FALSE(fieldRecordData(nullptr));
}

TEST(ListEntries, ReadTheEntryRecordsFields) {
    Bytes block = listEntry({{NS_FIELD_NAME, textBytes("Staff")},
                             {NS_FIELD_IDENTIFIER, identifierOf("public")},
                             {NS_FIELD_GROUP_FLAG, value32(1)},
                             {NS_FIELD_PRIVATE_FLAG, Bytes{1}}});
    FieldBytes record = entryRecordOf(block.data());
    ASSERT_TRUE(record);
    EXPECT_STREQ(entryNameOf(record), "Staff");
    EXPECT_EQ(entryIsGroup(record), true);
    EXPECT_TRUE(isPrivateBook(record));
    auto identifier = entryIdentifierOf(record);
    ASSERT_TRUE(identifier);
    // 4 bytes of size word, 6 letters and the terminator.
    EXPECT_EQ(identifier->size, 11u);
    EXPECT_STREQ(containerName(*identifier), "public");
}

TEST(ListEntries, MissingFlagsReadAsAbsentOrPublic) {
    // The private flag is present here but has no data, which reads the same as a missing flag:
    // the book counts as public.
    Bytes block = listEntry({{NS_FIELD_NAME, textBytes("Ann")}, {NS_FIELD_PRIVATE_FLAG, Bytes{}}});
    FieldBytes record = entryRecordOf(block.data());
    EXPECT_FALSE(entryIsGroup(record));
    EXPECT_FALSE(isPrivateBook(record));
    EXPECT_FALSE(entryIdentifierOf(record));
    Bytes bare = listEntry({});
    EXPECT_FALSE(isPrivateBook(entryRecordOf(bare.data())));
}

TEST(IdentifierRecords, StatedSizeMustFitItsField) {
    struct Row {
        const char* name;
        Bytes record;
        bool valid;
    };
    Bytes oversized = identifierOf("abc");
    set32(oversized, 0, 100);
    Bytes unterminatedName = identifierOf("abc");
    // The record now ends after the b, at 6 of the field's 8 bytes. It is still a valid record,
    // but its name has no terminator inside the stated size, so containerName must give null
    // although a zero byte lies further on.
    set32(unterminatedName, 0, 6);
    // 4 is the smallest valid size, because the size word counts itself; 100 is refused because
    // the field holds only 8 bytes.
    const std::vector<Row> rows = {
        {"named", identifierOf("abc"), true},
        {"size word only", value32(4), true},
        {"size below one word", value32(3), false},
        {"size past the field", oversized, false},
        {"shorter than a word", Bytes{8, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(identifierRecordIn(FieldBytes{row.record.data(), uint32_t(row.record.size())}).has_value(),
                  row.valid);
    }
    auto cut = identifierRecordIn(FieldBytes{unterminatedName.data(), uint32_t(unterminatedName.size())});
    ASSERT_TRUE(cut);
    EXPECT_EQ(containerName(*cut), nullptr);
}

class IdentifierHandles : public ::testing::Test {
protected:
    void SetUp() override { MailHookReset(); }
    void TearDown() override {
        // The book is a plain member and is not closed by any call, so its copies must be released
        // here. A test may have released them already; the second release then meets an empty
        // table.
        releaseIdentifiers(book);
        MailHookReset();
    }
    // Dereferences the result without a check, so it is only for well-formed identifiers.
    IdentifierRecord recordOf(const Bytes& bytes) { return *identifierRecordIn(FieldBytes{bytes.data(), uint32_t(bytes.size())}); }
    VimAddressBook book{};
};

TEST_F(IdentifierHandles, HandlesDesignateExactCopies) {
    Bytes first = identifierOf("first");
    Bytes second = identifierOf("second");
    uint32_t one = keepIdentifier(book, recordOf(first));
    uint32_t two = keepIdentifier(book, recordOf(second));
    EXPECT_EQ(one, 1u);
    EXPECT_EQ(two, 2u);
    // Wipes the source, so the copy can match only if it has bytes of its own. It is compared with
    // a rebuilt identifier of 4 + 5 + 1 = 10 bytes.
    first.assign(first.size(), 0);
    ASSERT_NE(identifierOfHandle(book, one), nullptr);
    EXPECT_EQ(std::memcmp(identifierOfHandle(book, one), identifierOf("first").data(), 10), 0);
    EXPECT_EQ(std::memcmp(identifierOfHandle(book, two), second.data(), second.size()), 0);
    // Handles start at 1, so 0 names no copy, and 3 is one past the two given out.
    EXPECT_EQ(identifierOfHandle(book, 0), nullptr);
    EXPECT_EQ(identifierOfHandle(book, 3), nullptr);
    releaseIdentifiers(book);
    EXPECT_EQ(identifierOfHandle(book, one), nullptr);
    EXPECT_EQ(book.identifierCopies, nullptr);
}

TEST_F(IdentifierHandles, AllocationFailureLeavesTheBookUnchanged) {
    Bytes record = identifierOf("first");
    ASSERT_EQ(keepIdentifier(book, recordOf(record)), 1u);
    // With one copy already kept, failing the first or the second allocation must give 0 and leave
    // the count and the earlier copy as they were.
    for (uint32_t failing : {1u, 2u}) {
        SCOPED_TRACE(failing);
        MailHookFailAllocation(failing);
        EXPECT_EQ(keepIdentifier(book, recordOf(record)), 0u);
        EXPECT_EQ(book.identifierCopyCount, 1u);
        EXPECT_NE(identifierOfHandle(book, 1), nullptr);
    }
    // Cancels the planned failure. The next handle is 2, so the failed attempts used up none.
    MailHookFailAllocation(0);
    EXPECT_EQ(keepIdentifier(book, recordOf(record)), 2u);
}
