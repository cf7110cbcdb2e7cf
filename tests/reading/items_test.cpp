/*
 * Walks the items of a received message, its note text and attached files, and fetches them whole
 * or in pieces. An item is named by a kind and an index, and the enumeration moves such a
 * reference forward or backward through the list. The same reference then selects what
 * VIMGETMESSAGEITEM copies or VIMOPENMESSAGEITEM opens. VimItemData carries sizes both ways, the
 * room on entry and the bytes delivered on return, so callers must set it again before each call.
 * A stream goes through open, read and close, and must be closed even when it cannot be read.
 */
#include "reading/read_message_fixture.h"

#include "mailhooks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <utility>

namespace {

using Items = std::vector<std::pair<uint32_t, uint32_t>>;  // kind and index of each record

// The text is kind 1 and has index 0 alone. Files are kind 2 and count from 0. A zeroed reference
// is neither: it is the start position before the text.
constexpr VimReference textItem{1, 0};
constexpr VimReference fileItem(uint32_t index) { return VimReference{2, index}; }

// One call on an item of the message and the status it should give.
struct ItemCall {
    const char* name;
    VimReference item;
    const char* type;
    uint32_t kind;
    VimStatus expected;
};

class ItemsTest : public ReadMessageTest {
protected:
    // items holds the records really written. After a failure it can be shorter than count, which
    // then still has the value passed in.
    struct Listing {
        VimStatus status;
        uint16_t count;
        uint16_t more;
        Items items;
    };
    // Makes one enumeration call from position, which the call advances for the next one. more
    // starts as 9, neither of the two values the tests expect, so a call that does not set it is
    // noticed.
    Listing list(VimReference& position, int32_t skip, uint16_t room, uint32_t filterSelector = 0,
                 uint32_t filterValue = 0) {
        // The vector starts zeroed, and no real item has kind 0. The first such record therefore
        // marks where writing stopped, even if count was left unchanged.
        std::vector<VimItemRecord> records(room + 1);
        uint16_t count = room;
        uint16_t more = 9;
        Listing listing{};
        listing.status = VIMENUMERATEMESSAGEITEMS(message(), &position, skip, &count, records.data(), filterSelector,
                                                  &filterValue, &more);
        listing.count = count;
        listing.more = more;
        for (uint16_t index = 0; index < count && records[index].reference.kind != 0; ++index)
            listing.items.emplace_back(records[index].reference.kind, records[index].reference.index);
        return listing;
    }
    void attachSeveral(int count) {
        // File number n holds n bytes, so the first one is empty.
        for (int index = 0; index < count; ++index) attach("file" + std::to_string(index), std::string(index, 'd'));
    }
};

TEST_F(ItemsTest, OneRecordAtATimeForward) {
    setNoteText("Hello");
    attachSeveral(2);
    VimReference position{};
    const Items expected[] = {{{1, 0}}, {{2, 0}}, {{2, 1}}};
    // more is 1 even after the last file has been returned. The end is noticed by the next call,
    // which succeeds with no records and more set to 0.
    for (const Items& items : expected) {
        Listing listing = list(position, 1, 1);
        EXPECT_EQ(listing.status, VIM_SUCCESS);
        EXPECT_EQ(listing.items, items);
        EXPECT_EQ(listing.more, 1);
    }
    Listing last = list(position, 1, 1);
    EXPECT_EQ(last.status, VIM_SUCCESS);
    EXPECT_EQ(last.count, 0);
    EXPECT_EQ(last.more, 0);
    // Run off the end: the position names no item now.
    EXPECT_EQ(position.kind, 2u);
    EXPECT_EQ(position.index, 2u);
    EXPECT_EQ(list(position, 1, 1).status, VIM_BAD_PARAM);
}

TEST_F(ItemsTest, WalksBothWaysWithSkipsAndFilters) {
    struct Row {
        const char* name;
        int attachments;
        VimReference from;
        int32_t skip;
        uint32_t filterSelector;
        uint32_t filterValue;
        Items items;
    };
    // The item at the starting position is not listed itself; the first result lies skip steps
    // away. In the order text, file 0, file 1 and so on, a skip of 2 from the text gives files 1,
    // 3 and 5, and -2 from file 3 gives file 1 and then the text. The class filter drops items of
    // the other class, and an unrelated filter selector is ignored.
    const Row rows[] = {
        {"everything", 2, {}, 1, 0, 0, {{1, 0}, {2, 0}, {2, 1}}},
        {"backward from file 2", 3, fileItem(2), -1, 0, 0, {{2, 1}, {2, 0}, {1, 0}}},
        {"every second from the text", 6, textItem, 2, 0, 0, {{2, 1}, {2, 3}, {2, 5}}},
        {"every second backward", 4, fileItem(3), -2, 0, 0, {{2, 1}, {1, 0}}},
        {"attachments only", 2, {}, 1, VIM_ITEM_FILTER_CLASS, VIM_ITEM_ATTACHED_FILE, {{2, 0}, {2, 1}}},
        {"attachments only backward", 2, fileItem(1), -1, VIM_ITEM_FILTER_CLASS, VIM_ITEM_ATTACHED_FILE, {{2, 0}}},
        {"attachments only without any", 0, {}, 1, VIM_ITEM_FILTER_CLASS, VIM_ITEM_ATTACHED_FILE, {}},
        {"text only", 2, {}, 1, VIM_ITEM_FILTER_CLASS, VIM_ITEM_NOTE_TEXT, {{1, 0}}},
        {"another filter lists all", 1, {}, 1, 14, 6, {{1, 0}, {2, 0}}},
        {"no attachments", 0, {}, 1, 0, 0, {{1, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows use the same message, so it is emptied here; otherwise the files of earlier
        // rows would still be counted.
        paths_.clear();
        names_.clear();
        files_.clear();
        content_.nFileCount = 0;
        content_.lpFiles = nullptr;
        attachSeveral(row.attachments);
        VimReference position = row.from;
        // Room for 10 records is more than any row yields, so the end is reached within one call
        // and more must be 0.
        Listing listing = list(position, row.skip, 10, row.filterSelector, row.filterValue);
        EXPECT_EQ(listing.status, VIM_SUCCESS);
        EXPECT_EQ(listing.items, row.items);
        EXPECT_EQ(listing.count, row.items.size());
        EXPECT_EQ(listing.more, 0);
    }
}

TEST_F(ItemsTest, RecordsDescribeTheTextAndTheFiles) {
    setNoteText("Twelve chars");
    std::string longSubject(300, 's');
    content_.lpszSubject = longSubject.data();
    attach("report.pdf", std::string(1234, 'r'));
    VimReference position{};
    VimItemRecord records[2];
    // The marker bytes show that empty fields are really written as empty texts and not just left
    // alone.
    std::memset(records, 'x', sizeof records);
    uint16_t count = 2;
    uint16_t more = 9;
    ASSERT_EQ(VIMENUMERATEMESSAGEITEMS(message(), &position, 1, &count, records, 0, nullptr, &more), VIM_SUCCESS);
    EXPECT_EQ(more, 1);  // the array filled before the list was seen to end
    EXPECT_EQ(records[0].itemClass, VIM_ITEM_NOTE_TEXT);
    EXPECT_STREQ(records[0].type, "VIM_TEXT");
    // The text has no file name, so its record is named after the subject, cut from 300 to 255
    // characters plus a terminator.
    EXPECT_EQ(std::string(records[0].name), std::string(255, 's'));
    EXPECT_STREQ(records[0].path, "");
    // The size of the text counts its terminator: 12 characters and 1 byte. The size of a file is
    // its plain length.
    EXPECT_EQ(records[0].size, 13u);
    EXPECT_EQ(records[1].itemClass, VIM_ITEM_ATTACHED_FILE);
    EXPECT_STREQ(records[1].type, "");
    EXPECT_STREQ(records[1].name, "report.pdf");
    EXPECT_EQ(std::string(records[1].path), paths_[0]);
    EXPECT_EQ(records[1].size, 1234u);
    EXPECT_EQ(records[1].reference.kind, 2u);
    EXPECT_EQ(records[1].reference.index, 0u);

    // An absent note text is listed all the same, but with size 0 and not the 1 that a terminator
    // would need.
    content_.lpszNoteText = nullptr;
    position = VimReference{};
    count = 1;
    ASSERT_EQ(VIMENUMERATEMESSAGEITEMS(message(), &position, 1, &count, records, 0, nullptr, &more), VIM_SUCCESS);
    EXPECT_EQ(records[0].size, 0u);
}

TEST_F(ItemsTest, RefusedArgumentsAndAMissingFile) {
    attachSeveral(2);
    VimItemRecord records[4];
    uint16_t count = 4;
    uint16_t more = 9;
    VimReference start{};
    VimReference text = textItem;
    struct Row {
        const char* name;
        VimMessage* message;
        VimReference* position;
        int32_t skip;
        uint16_t* count;
        VimItemRecord* records;
        uint32_t filterSelector;
        uint16_t* more;
        VimStatus expected;
    };
    VimMessage hollow{0x1234, nullptr, vimbridge::fromMailSystem, nullptr};
    VimReference nothing{3, 0};
    VimReference textWithIndex{1, 1};
    // A bad message outranks a bad position, as the first row shows with both null. A skip of 0
    // would never move, and going backward from the start has nowhere to go. The filter value is
    // null in each of these calls, which matters just for the class filter, the one that reads it.
    const Row rows[] = {
        {"null message", nullptr, nullptr, 1, &count, records, 0, &more, VIM_INVALID_OBJECT},
        {"hollow message", &hollow, &start, 1, &count, records, 0, &more, VIM_INVALID_OBJECT},
        {"null position", message(), nullptr, 1, &count, records, 0, &more, VIM_BAD_PARAM},
        {"null count", message(), &start, 1, nullptr, records, 0, &more, VIM_BAD_PARAM},
        {"null records", message(), &start, 1, &count, nullptr, 0, &more, VIM_BAD_PARAM},
        {"null more", message(), &start, 1, &count, records, 0, nullptr, VIM_BAD_PARAM},
        {"skip 0", message(), &text, 0, &count, records, 0, &more, VIM_BAD_PARAM},
        {"start backward", message(), &start, -1, &count, records, 0, &more, VIM_BAD_PARAM},
        {"class filter without value", message(), &start, 1, &count, records, VIM_ITEM_FILTER_CLASS, &more,
         VIM_BAD_PARAM},
        {"unknown kind", message(), &nothing, 1, &count, records, 0, &more, VIM_BAD_PARAM},
        {"text with an index", message(), &textWithIndex, 1, &count, records, 0, &more, VIM_BAD_PARAM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VIMENUMERATEMESSAGEITEMS(row.message, row.position, row.skip, row.count, row.records,
                                           row.filterSelector, nullptr, row.more),
                  row.expected);
    }
    // The size of a file that is gone cannot be read: what was written stays.
    std::filesystem::remove(paths_[1]);
    // The text and file 0 are written before the size of file 1 fails. The position is fresh,
    // count keeps the 4 it was given, and more stays 1 because the end was not reached.
    VimReference position{};
    Listing listing = list(position, 1, 4);
    EXPECT_EQ(listing.status, VIM_FAILURE);
    EXPECT_EQ(listing.count, 4);
    EXPECT_EQ(listing.more, 1);
    EXPECT_EQ(listing.items, (Items{{1, 0}, {2, 0}}));
}

class GetItemTest : public ReadMessageTest {
protected:
    // size goes in as the buffer's room and comes back as what the call left there, so callers set
    // it again before the next call.
    VimStatus getText(const char* type, char* buffer, uint32_t& size) {
        VimItemData data{size, buffer, 0, nullptr};
        VimStatus status = VIMGETMESSAGEITEM(message(), textItem, type, 0, &data);
        size = data.size;
        return status;
    }
    VimStatus getFile(uint32_t index, const std::filesystem::path& target, const char* type = nullptr,
                      uint32_t kind = VIM_KIND_FILE) {
        // The path field is a non-const pointer, hence the cast. It points into target, which
        // outlives the call.
        VimItemData data{0, nullptr, 0, const_cast<char*>(target.c_str())};
        return VIMGETMESSAGEITEM(message(), fileItem(index), type, kind, &data);
    }
    static std::string contentOf(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static struct timespec modificationTime(const std::filesystem::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        return status.st_mtim;
    }
};

TEST_F(GetItemTest, TheNoteTextUnderEitherTypeName) {
    setNoteText("Note text.");
    // Type names match without regard to case, but as a whole: a trailing space is enough for a
    // refusal below.
    for (const char* type : {"VIM_TEXT", "VIM_UNWRAPPED_TEXT", "vim_text", "Vim_Unwrapped_Text"}) {
        SCOPED_TRACE(type);
        char buffer[16];
        uint32_t size = sizeof buffer;
        ASSERT_EQ(getText(type, buffer, size), VIM_SUCCESS);
        EXPECT_EQ(size, 11u);
        EXPECT_STREQ(buffer, "Note text.");
    }
    char buffer[16] = "untouched";
    // The text needs 11 bytes with its terminator, so 10 is one too few, and nothing may be
    // written, not even a part of it.
    uint32_t size = 10;
    EXPECT_EQ(getText("VIM_TEXT", buffer, size), VIM_BUF_TOO_SMALL);
    EXPECT_STREQ(buffer, "untouched");
    size = 16;
    EXPECT_EQ(getText("VIM_TEXT ", buffer, size), VIM_CONV_NOT_SUPPORTED);
    EXPECT_EQ(getText(nullptr, buffer, size), VIM_BAD_PARAM);
    EXPECT_EQ(getText("VIM_TEXT", nullptr, size), VIM_BAD_PARAM);

    content_.lpszNoteText = nullptr;
    // With no note text the reported size is 0, though a terminator is still written when there is
    // room for one. With a room of 0 the buffer must not be touched.
    for (uint32_t given : {0u, 1u, 100u}) {
        SCOPED_TRACE(given);
        size = given;
        std::strcpy(buffer, "x");
        ASSERT_EQ(getText("VIM_TEXT", buffer, size), VIM_SUCCESS);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(buffer[0], given == 0 ? 'x' : '\0');
    }
}

TEST_F(GetItemTest, CopiesAttachmentsWithTheirModificationTime) {
    std::string block(16384, '\0');
    // As 7 is odd, the pattern runs through all 256 byte values before it repeats, zero bytes and
    // line ends included, so a copy that treats the content as text would differ.
    for (size_t index = 0; index < block.size(); ++index) block[index] = static_cast<char>(index * 7);
    attach("block.bin", block);
    attach("empty.txt", "");
    attach("larger.bin", block + block + "tail");
    // UTIME_OMIT leaves the access time alone. The modification time is set far in the past, so a
    // copy that merely kept its own time of writing could not match it.
    const struct timespec past[2] = {{0, UTIME_OMIT}, {763030800, 0}};
    for (const std::string& path : paths_) ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);

    for (uint32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        std::filesystem::path target = folder_ / ("copy-" + names_[index]);
        // The target already holds longer content than empty.txt, so a copy that did not cut the
        // old file off would leave a remainder. The second type, an empty name, then copies over
        // the first copy.
        writeFile(target.filename().string(), "to be replaced by the copy, which is longer than empty");
        for (const char* type : {static_cast<const char*>(nullptr), ""}) {
            ASSERT_EQ(getFile(index, target, type), VIM_SUCCESS);
            EXPECT_EQ(contentOf(target), contentOf(paths_[index]));
            EXPECT_EQ(modificationTime(target).tv_sec, 763030800);
        }
    }
}

TEST_F(GetItemTest, AttachmentRefusalsAndFailures) {
    attach("a.txt", "data");
    std::filesystem::path target = folder_ / "copy";
    // A refused call must not create the target, which is checked after each row. Kinds 5 and 54
    // get the same status here, whereas opening a stream tells kind 5 from other wrong kinds.
    const ItemCall rows[] = {
        {"a type for a file", fileItem(0), "VIM_TEXT", VIM_KIND_FILE, VIM_CONV_NOT_SUPPORTED},
        {"no such file item", fileItem(1), nullptr, VIM_KIND_FILE, VIM_BAD_PARAM},
        {"start position", VimReference{}, nullptr, VIM_KIND_FILE, VIM_BAD_PARAM},
        {"refused kind", fileItem(0), nullptr, 5, VIM_UNSUPPORTED_TYPE},
        {"other kind", fileItem(0), nullptr, 54, VIM_UNSUPPORTED_TYPE},
    };
    for (const ItemCall& row : rows) {
        SCOPED_TRACE(row.name);
        VimItemData data{0, nullptr, 0, const_cast<char*>(target.c_str())};
        EXPECT_EQ(VIMGETMESSAGEITEM(message(), row.item, row.type, row.kind, &data), row.expected);
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    VimItemData noTarget{};
    EXPECT_EQ(VIMGETMESSAGEITEM(message(), fileItem(0), nullptr, VIM_KIND_FILE, &noTarget), VIM_BAD_PARAM);
    EXPECT_EQ(VIMGETMESSAGEITEM(message(), fileItem(0), nullptr, VIM_KIND_FILE, nullptr), VIM_BAD_PARAM);
    // The null message is reported before the missing target path, which alone would give
    // VIM_BAD_PARAM.
    EXPECT_EQ(VIMGETMESSAGEITEM(nullptr, fileItem(0), nullptr, VIM_KIND_FILE, &noTarget), VIM_INVALID_OBJECT);

    EXPECT_EQ(getFile(0, folder_ / "missing-folder" / "copy"), VIM_WRITE_FAILURE);
    MailHookReset();
    // The hook makes an allocation inside the call fail, which must come back as a status. The
    // reset after it lets the next call allocate again and reach its own error.
    MailHookFailAllocation(1);
    EXPECT_EQ(getFile(0, target), VIM_INSUFFICIENT_MEMORY);
    MailHookReset();
    // The message still lists the attachment, but its file is gone: a missing source is a read
    // failure, a missing target folder a write failure.
    std::filesystem::remove(paths_[0]);
    EXPECT_EQ(getFile(0, target), VIM_READ_FAILURE);
}

class StreamTest : public ReadMessageTest {};

TEST_F(StreamTest, ReadsTheNoteTextInPieces) {
    setNoteText("Twenty-five characters..!");
    ASSERT_EQ(note_.size(), 25u);
    VimItemStream* stream = nullptr;
    ASSERT_EQ(VIMOPENMESSAGEITEM(message(), textItem, "vim_unwrapped_text", 0, &stream), VIM_SUCCESS);
    char buffer[10];
    VimItemData data{0, buffer, 0, nullptr};
    std::string delivered;
    std::vector<uint32_t> pieces;
    for (int read = 0; read < 4; ++read) {
        // The last read replaced size with the number of bytes delivered, so the room is set
        // again. Without this the next read would be offered less than the full buffer.
        data.size = sizeof buffer;
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_EQ(VIMREADMESSAGEITEM(stream, &data), VIM_SUCCESS);
        pieces.push_back(data.size);
        delivered.append(buffer, data.size);
        // After 20 bytes, "rs..!" and the terminator remain, 6 in all. The other 4 bytes of the
        // buffer must be zeroed, not left with the marker.
        if (data.size == 6) {
            EXPECT_EQ(std::string(buffer, 10), std::string("rs..!\0\0\0\0\0", 10));
        }
    }
    // The text is 25 bytes and 26 with its terminator, read as 10, 10 and 6. The end is a
    // successful read of 0 bytes, not an error.
    EXPECT_EQ(pieces, (std::vector<uint32_t>{10, 10, 6, 0}));
    EXPECT_EQ(delivered, note_ + '\0');
    EXPECT_EQ(VIMCLOSEMESSAGEITEM(stream), VIM_SUCCESS);
}

TEST_F(StreamTest, OpeningChecksTheItemAndOnlyTheTextIsRead) {
    attach("a.txt", "data");
    // Opening accepts any type name for a file, unlike fetching it whole, but its kind must fit.
    // Kind 5 has a status of its own, apart from other wrong kinds.
    const ItemCall rows[] = {
        {"file with its kind", fileItem(0), "anything", VIM_KIND_FILE, VIM_SUCCESS},
        {"file with the refused kind", fileItem(0), "", 5, VIM_UNSUPPORTED_TYPE},
        {"file with another kind", fileItem(0), "", 7, VIM_INVALID_SELECTOR},
        {"text in another type", textItem, "VIM_MAIL", 0, VIM_CONV_NOT_SUPPORTED},
        {"no type", textItem, nullptr, 0, VIM_BAD_PARAM},
        {"no such item", fileItem(1), "", VIM_KIND_FILE, VIM_BAD_PARAM},
    };
    for (const ItemCall& row : rows) {
        SCOPED_TRACE(row.name);
        VimItemStream* stream = nullptr;
        EXPECT_EQ(VIMOPENMESSAGEITEM(message(), row.item, row.type, row.kind, &stream), row.expected);
        // A refused open leaves no stream to read or close. An opened file stream refuses to be
        // read, yet it still has to be closed.
        if (row.expected != VIM_SUCCESS) continue;
        char buffer[4];
        VimItemData data{sizeof buffer, buffer, 0, nullptr};
        EXPECT_EQ(VIMREADMESSAGEITEM(stream, &data), VIM_BAD_PARAM);
        EXPECT_EQ(VIMCLOSEMESSAGEITEM(stream), VIM_SUCCESS);
    }
    VimItemStream* stream = nullptr;
    EXPECT_EQ(VIMOPENMESSAGEITEM(nullptr, textItem, "VIM_TEXT", 0, &stream), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMOPENMESSAGEITEM(message(), textItem, "VIM_TEXT", 0, nullptr), VIM_BAD_PARAM);
    MailHookFailAllocation(1);
    // The pointer starts as some non-null value, so finding null afterwards proves that the failed
    // call cleared it.
    stream = reinterpret_cast<VimItemStream*>(this);
    EXPECT_EQ(VIMOPENMESSAGEITEM(message(), textItem, "VIM_TEXT", 0, &stream), VIM_INSUFFICIENT_MEMORY);
    EXPECT_EQ(stream, nullptr);
    MailHookReset();
    EXPECT_EQ(VIMREADMESSAGEITEM(nullptr, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMCLOSEMESSAGEITEM(nullptr), VIM_INVALID_OBJECT);

    // A message without note text reads as its terminator alone.
    ASSERT_EQ(VIMOPENMESSAGEITEM(message(), textItem, "VIM_TEXT", 0, &stream), VIM_SUCCESS);
    char buffer[4];
    VimItemData data{sizeof buffer, buffer, 0, nullptr};
    EXPECT_EQ(VIMREADMESSAGEITEM(stream, nullptr), VIM_BAD_PARAM);
    ASSERT_EQ(VIMREADMESSAGEITEM(stream, &data), VIM_SUCCESS);
    // The stream delivers the terminator as 1 byte here, while the enumeration and the whole fetch
    // both report size 0 for an absent text.
    EXPECT_EQ(data.size, 1u);
    // The room is set again because the read left 1 in it. The 0 that follows then means the end
    // of the text and not a lack of room.
    data.size = sizeof buffer;
    ASSERT_EQ(VIMREADMESSAGEITEM(stream, &data), VIM_SUCCESS);
    EXPECT_EQ(data.size, 0u);
    EXPECT_EQ(VIMCLOSEMESSAGEITEM(stream), VIM_SUCCESS);
}

}  // namespace
