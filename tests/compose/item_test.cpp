/*
 * Adds note text and attached files to a message through one call, then checks the status, the
 * file entries and the text. The two share state: each attachment puts one blank into the note
 * text and records its index as the entry's position, so the order of additions shapes both.
 * Several tests make an addition fail midway to fix which parts stay: text is added whole or not
 * at all, while an attachment can leave an unfinished entry behind.
 */
#include "compose_fixture.h"
#include "descriptors.h"

#include <filesystem>
#include <vector>

namespace {

// The position of an entry whose blank could not be added to the note text.
constexpr ULONG noPosition = 0xFFFFFFFFu;

class ItemTest : public ComposeTest {
protected:
    TemporaryFolder folder_;
};

struct SelectorCase {
    const char* name;
    uint32_t itemClass;
    uint32_t kind;
    VimStatus expected;
};

// None of these reads the type, item name or data: all are null.
TEST_F(ItemTest, ClassesAndKindsAreTestedBeforeTheData) {
    // The class decides first, then, for files, the kind, and the data last. Class 4 is
    // unsupported whatever the kind. 0x10037 is 55 and 0x1003E is 62 with a high bit set, so
    // neither value is cut to 16 bits before it is compared.
    const std::vector<SelectorCase> cases = {
        {"class 4", 4, VIM_KIND_FILE, VIM_UNSUPPORTED_TYPE},
        {"class 4, any kind", 4, 0, VIM_UNSUPPORTED_TYPE},
        {"file of kind 5", VIM_ITEM_ATTACHED_FILE, 5, VIM_UNSUPPORTED_TYPE},
        {"file of kind 54", VIM_ITEM_ATTACHED_FILE, 54, VIM_INVALID_SELECTOR},
        {"file of kind 55 with high bits", VIM_ITEM_ATTACHED_FILE, 0x10037, VIM_INVALID_SELECTOR},
        {"class 0", 0, VIM_KIND_FILE, VIM_INVALID_SELECTOR},
        {"class 61", 61, VIM_KIND_FILE, VIM_INVALID_SELECTOR},
        {"class 63", 63, VIM_KIND_FILE, VIM_INVALID_SELECTOR},
        {"class 62 with high bits", 0x1003E, VIM_KIND_FILE, VIM_INVALID_SELECTOR},
        {"file without data", VIM_ITEM_ATTACHED_FILE, VIM_KIND_FILE, VIM_BAD_PARAM},
        {"text without type", VIM_ITEM_NOTE_TEXT, 0, VIM_BAD_PARAM},
    };
    for (const SelectorCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VIMSETMESSAGEITEM(message_, row.itemClass, nullptr, row.kind, nullptr, nullptr),
                  row.expected);
        // A refusal at this stage must leave neither an entry nor a blank.
        EXPECT_EQ(content().nFileCount, 0u);
        EXPECT_EQ(content().lpszNoteText, nullptr);
    }
    // The handle is tested before the class, which would be refused too.
    EXPECT_EQ(VIMSETMESSAGEITEM(nullptr, 4, nullptr, 0, nullptr, nullptr), VIM_INVALID_OBJECT);
}

TEST_F(ItemTest, NullPointersOfEachClassGiveBadParameter) {
    VimItemData noFile{};
    EXPECT_EQ(VIMSETMESSAGEITEM(message_, VIM_ITEM_ATTACHED_FILE, nullptr, VIM_KIND_FILE, "a", &noFile),
              VIM_BAD_PARAM);
    EXPECT_EQ(VIMSETMESSAGEITEM(message_, VIM_ITEM_NOTE_TEXT, "VIM_TEXT", 0, nullptr, nullptr),
              VIM_BAD_PARAM);
    VimItemData noBuffer{};
    // A size above zero with neither a buffer nor a file name.
    noBuffer.size = 3;
    EXPECT_EQ(VIMSETMESSAGEITEM(message_, VIM_ITEM_NOTE_TEXT, "VIM_TEXT", 0, nullptr, &noBuffer),
              VIM_BAD_PARAM);
    EXPECT_EQ(content().nFileCount, 0u);
    EXPECT_EQ(content().lpszNoteText, nullptr);
}

TEST_F(ItemTest, TextIsAppendedAsItComes) {
    // Pieces are joined without a separator and line breaks are kept as given. The type name
    // matches in any letter case.
    EXPECT_EQ(addText("ab"), VIM_SUCCESS);
    EXPECT_EQ(noteText(), "ab");
    EXPECT_EQ(addText("c", "vim_unwrapped_text"), VIM_SUCCESS);
    EXPECT_EQ(noteText(), "abc");
    EXPECT_EQ(addText("\r\nline\n", "Vim_Text"), VIM_SUCCESS);
    EXPECT_EQ(noteText(), "abc\r\nline\n");
}

TEST_F(ItemTest, TextStartsAtTheOffsetIntoTheBuffer) {
    char bytes[] = "skipKEEP";
    VimItemData data{};
    data.size = 4;
    data.buffer = bytes;
    // The size counts from the offset: 4 bytes from index 4 of "skipKEEP" are "KEEP".
    data.offset = 4;
    EXPECT_EQ(VIMSETMESSAGEITEM(message_, VIM_ITEM_NOTE_TEXT, "VIM_TEXT", 0, nullptr, &data), VIM_SUCCESS);
    EXPECT_EQ(noteText(), "KEEP");
}

TEST_F(ItemTest, TextTypeNamesAreTestedOnlyForDataInMemory) {
    // Empty text succeeds before its type is looked at, and the note text stays absent rather than
    // empty.
    EXPECT_EQ(addText("", "VIM_BINARY"), VIM_SUCCESS);
    EXPECT_EQ(content().lpszNoteText, nullptr);
    // The whole name must match: a shortened one or one with a trailing blank is refused.
    for (const char* refused : {"VIM_BINARY", "VIM_TEXT ", "", "VIM_TEX"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(addText("x", refused), VIM_UNSUPPORTED_TYPE);
        EXPECT_EQ(content().lpszNoteText, nullptr);
    }
    EXPECT_EQ(addTextFile(folder_.write("body.txt", "from file"), "any type"), VIM_SUCCESS);
    EXPECT_EQ(noteText(), "from file");
}

TEST_F(ItemTest, AttachmentsLeaveOnePlaceholderEachWhereTheTextEnded) {
    std::filesystem::path first = folder_.write("first.bin", "1");
    std::filesystem::path second = folder_.write("second.bin", "2");
    ASSERT_EQ(attach(first, "one.bin"), VIM_SUCCESS);
    EXPECT_EQ(noteText(), " ");
    ASSERT_EQ(attach(second, nullptr), VIM_SUCCESS);
    EXPECT_EQ(noteText(), "  ");
    ASSERT_EQ(content().nFileCount, 2u);
    // Taken after both additions, as each one allocates the entry array and could move it.
    const MapiFileDesc& one = content().lpFiles[0];
    const MapiFileDesc& two = content().lpFiles[1];
    EXPECT_EQ(one.ulReserved, 0u);
    EXPECT_EQ(one.flFlags, 0u);
    EXPECT_EQ(one.nPosition, 0u);
    EXPECT_STREQ(one.lpszPathName, first.c_str());
    EXPECT_STREQ(one.lpszFileName, "one.bin");
    EXPECT_EQ(one.lpFileType, nullptr);
    EXPECT_EQ(two.nPosition, 1u);
    EXPECT_STREQ(two.lpszPathName, second.c_str());
    EXPECT_EQ(two.lpszFileName, nullptr);
}

TEST_F(ItemTest, TextThenFileThenText) {
    ASSERT_EQ(addText("Hello"), VIM_SUCCESS);
    ASSERT_EQ(attach(folder_.write("picture.png", "PNG"), "picture.png"), VIM_SUCCESS);
    ASSERT_EQ(addText("World"), VIM_SUCCESS);
    EXPECT_EQ(noteText(), "Hello World");
    // "Hello" fills indexes 0 to 4, so the blank stands at 5 and "World" follows it.
    EXPECT_EQ(content().lpFiles[0].nPosition, 5u);
}

TEST_F(ItemTest, MissingAttachmentKeepsItsEntryAndPlaceholder) {
    std::filesystem::path missing = folder_.path() / "missing.bin";
    // The call reports the missing file after the entry, its blank and its path have been written,
    // and before the shown name is. A caller that gets this status still has one more entry in the
    // message.
    EXPECT_EQ(attach(missing, "missing.bin"), VIM_ATTACHMENT_NOT_FOUND);
    ASSERT_EQ(content().nFileCount, 1u);
    EXPECT_EQ(content().lpFiles[0].nPosition, 0u);
    EXPECT_STREQ(content().lpFiles[0].lpszPathName, missing.c_str());
    EXPECT_EQ(content().lpFiles[0].lpszFileName, nullptr);
    EXPECT_EQ(noteText(), " ");
}

TEST_F(ItemTest, TextFromAFileKeepsItsBytesExactly) {
    std::string bytes = "line one\r\nline two\n\tend";
    // Every byte value but zero, which would end the note text early.
    for (int c = 1; c < 256; ++c) bytes.push_back(static_cast<char>(c));
    ASSERT_EQ(addText("head:"), VIM_SUCCESS);
    EXPECT_EQ(addTextFile(folder_.write("body.txt", bytes)), VIM_SUCCESS);
    EXPECT_EQ(noteText(), "head:" + bytes);
    EXPECT_EQ(addTextFile(folder_.write("ten.txt", "0123456789")), VIM_SUCCESS);
    EXPECT_EQ(noteText(), "head:" + bytes + "0123456789");
}

TEST_F(ItemTest, TextFileThatCannotBeReadChangesNothing) {
    ASSERT_EQ(addText("kept"), VIM_SUCCESS);
    // Counted before the failing calls and compared after them, to catch a file left open.
    size_t descriptors = openDescriptors();
    EXPECT_EQ(addTextFile(folder_.path() / "missing.txt"), VIM_OPEN_FAILURE);
    // A folder in place of a file gives the same status as a missing one.
    EXPECT_EQ(addTextFile(folder_.path()), VIM_OPEN_FAILURE);
    EXPECT_EQ(noteText(), "kept");
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(ItemTest, NoteTextStopsAt65535Characters) {
    const std::string almostFull(65534, 'x');
    ASSERT_EQ(addText(almostFull), VIM_SUCCESS);
    // 65534 + 2 is one over the limit, so the text is refused whole rather than cut to "y"; a
    // single character then fills the note text exactly.
    EXPECT_EQ(addText("yz"), VIM_INSUFFICIENT_MEMORY);
    EXPECT_EQ(addTextFile(folder_.write("two.txt", "yz")), VIM_INSUFFICIENT_MEMORY);
    EXPECT_EQ(noteText(), almostFull);
    ASSERT_EQ(addText("y"), VIM_SUCCESS);
    EXPECT_EQ(noteText().size(), 65535u);

    // With no room for the blank, the entry stays in the list without position or path.
    EXPECT_EQ(attach(folder_.write("late.bin", "late"), "late.bin"), VIM_INSUFFICIENT_MEMORY);
    ASSERT_EQ(content().nFileCount, 1u);
    EXPECT_EQ(content().lpFiles[0].nPosition, noPosition);
    EXPECT_EQ(content().lpFiles[0].lpszPathName, nullptr);
    EXPECT_EQ(noteText().size(), 65535u);
}

TEST_F(ItemTest, TextLongerThanANoteTextIsRefusedAtOnce) {
    EXPECT_EQ(addText(std::string(65536, 'x')), VIM_INSUFFICIENT_MEMORY);
    EXPECT_EQ(content().lpszNoteText, nullptr);
}

struct AttachFailureCase {
    uint32_t failing;       // which allocation of the addition fails
    ULONG fileCount;        // afterwards
    ULONG position;         // of the new entry
    bool hasPath;
    const char* noteText;   // afterwards
};

// An attachment's allocations: the entry array, the note text, the path, the shown name.
TEST_F(ItemTest, FailedAttachmentAllocationKeepsWhatWasWritten) {
    std::filesystem::path file = folder_.write("data.bin", "data");
    // The rows build on each other, starting from one entry and one blank. Failing the array adds
    // nothing, and an extra attachment then makes it two of each. Failing the note text adds a
    // third entry without a blank. Failing the path leaves the blank at index 2, and failing the
    // shown name leaves both blank and path, at index 3. For the first row only the count and the
    // array pointer are compared.
    const std::vector<AttachFailureCase> cases = {
        {1, 1, 0, false, "  "},
        {2, 3, noPosition, false, "  "},
        {3, 4, 2, false, "   "},
        {4, 5, 3, true, "    "},
    };
    ASSERT_EQ(attach(file, "first.bin"), VIM_SUCCESS);
    for (const AttachFailureCase& row : cases) {
        SCOPED_TRACE(row.failing);
        MapiFileDesc* filesBefore = content().lpFiles;
        MailHookFailAllocation(row.failing);
        EXPECT_EQ(attach(file, "shown.bin"), VIM_INSUFFICIENT_MEMORY);
        MailHookFailAllocation(0);
        // Asserted, because the count gives the index of the new entry below.
        ASSERT_EQ(content().nFileCount, row.fileCount);
        if (row.failing == 1) {
            EXPECT_EQ(content().lpFiles, filesBefore);
            ASSERT_EQ(attach(file, nullptr), VIM_SUCCESS);  // the next rows start one entry on
            continue;
        }
        const MapiFileDesc& entry = content().lpFiles[row.fileCount - 1];
        EXPECT_EQ(entry.nPosition, row.position);
        EXPECT_EQ(entry.lpszPathName != nullptr, row.hasPath);
        EXPECT_EQ(entry.lpszFileName, nullptr);
        EXPECT_EQ(entry.lpFileType, nullptr);
        EXPECT_EQ(noteText(), row.noteText);
    }
}

TEST_F(ItemTest, FailedTextGrowthLeavesTheNoteText) {
    ASSERT_EQ(addText("kept"), VIM_SUCCESS);
    std::filesystem::path file = folder_.write("more.txt", "more");
    size_t descriptors = openDescriptors();
    MailHookFailAllocation(1);
    EXPECT_EQ(addText("lost"), VIM_INSUFFICIENT_MEMORY);
    // Set again, since the call before has used the failure up.
    MailHookFailAllocation(1);
    EXPECT_EQ(addTextFile(file), VIM_INSUFFICIENT_MEMORY);
    MailHookFailAllocation(0);
    EXPECT_EQ(noteText(), "kept");
    // The text file must be closed even when the note text cannot grow.
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST(ReadFormItem, IsRefusedAndLeftUntouched) {
    StackReadMessage read;
    char text[] = "received";
    read.content.lpszNoteText = text;
    VimItemData data{};
    data.size = 3;
    data.buffer = const_cast<char*>("new");
    EXPECT_EQ(VIMSETMESSAGEITEM(&read.record, VIM_ITEM_NOTE_TEXT, "VIM_TEXT", 0, nullptr, &data),
              VIM_INVALID_OBJECT);
    data.fileName = const_cast<char*>("/etc/hostname");
    EXPECT_EQ(VIMSETMESSAGEITEM(&read.record, VIM_ITEM_ATTACHED_FILE, nullptr, VIM_KIND_FILE, "x", &data),
              VIM_INVALID_OBJECT);
    // The same pointer shows that no new block was put in, and the characters that the old one was
    // not written to.
    EXPECT_EQ(read.content.lpszNoteText, text);
    EXPECT_STREQ(text, "received");
    EXPECT_EQ(read.content.nFileCount, 0u);
}

}  // namespace
