// Extracted-message files: written from received and composed messages, read back into
// composed ones. Messages are compared through a one-line summary of what the file carries.
#include "compose/message_record.h"
#include "container/inbox_fixture.h"
#include "descriptors.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// An absent text shows as "-" and an empty one as "[]", so the expectations can tell a null
// pointer from an empty string. One row depends on this: an empty sender name reads back as "[]",
// an empty recipient address as "-".
std::string textOrNull(const char* text) { return text == nullptr ? "-" : "[" + std::string(text) + "]"; }

// The pieces come in a fixed order whatever the file's order. Subject, date and text are always
// shown, while sender and conversation appear only when their pointers are set. An empty file
// therefore gives "subject -; date -; text []".
std::string summaryOf(const MapiMessage& content) {
    std::string summary;
    if (content.lpOriginator != nullptr)
        summary += "from " + textOrNull(content.lpOriginator->lpszAddress) +
                   textOrNull(content.lpOriginator->lpszName) + "; ";
    summary += "subject " + textOrNull(content.lpszSubject) + "; date " + textOrNull(content.lpszDateReceived);
    for (ULONG index = 0; index < content.nRecipCount; ++index) {
        // Entries follow array order and start with their class number, 1 for MAPI_TO and 2 for
        // MAPI_CC, so both a wrong order and a wrong class change the summary.
        const MapiRecipDesc& recipient = content.lpRecips[index];
        summary += "; " + std::to_string(recipient.ulRecipClass) + " " + textOrNull(recipient.lpszAddress) +
                   textOrNull(recipient.lpszName);
    }
    if (content.lpszConversationID != nullptr) summary += "; conversation " + textOrNull(content.lpszConversationID);
    return summary + "; text " + textOrNull(content.lpszNoteText);
}

// Binary mode keeps each byte as written, so comparisons also cover line ends. A file that cannot
// be opened gives the same empty string as an empty file.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// std::getline drops the '\n' and reports no extra line after a final one, so "Hello" and
// "Hello\n" give the same list. A '\r' would stay in its line and fail a comparison.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// A session record is all the reader needs: it makes no mail-system call.
class ExtractedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are reset here as well as in TearDown, so a test does not depend on what ran
        // before it.
        MailHookReset();
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrelle-extracted-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable,
        // zero-terminated buffer and not the string's constant characters.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder_ = name.data();
    }
    void TearDown() override {
        MailHookReset();
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, so a clean-up problem
        // does not change the test's result.
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path write(const std::string& bytes) {
        std::filesystem::path path = folder_ / "message.txt";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to a reader. Truncation lets successive rows reuse the one
        // file name.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    // Opens a file, and gives its status and the summary of what it read.
    std::pair<VimStatus, std::string> reopen(const std::filesystem::path& path) {
        // The pointer starts as a non-null value that is no message. A failed open must set it to
        // null to pass the check below, which a null start would satisfy without proving anything.
        // It is dereferenced only after VIM_SUCCESS.
        VimMessage* message = reinterpret_cast<VimMessage*>(this);
        VimStatus status = VIMOPENEXTRACTEDMESSAGE(&session_, path.c_str(), &message);
        if (status != VIM_SUCCESS) {
            EXPECT_EQ(message, nullptr);
            // The empty summary is what table rows with a failing status expect, so callers can
            // compare both values without a branch.
            return {status, ""};
        }
        // The summary is copied into a string of its own before the message is closed, because it
        // is built from texts the message points to. Closing here also means that every successful
        // row tests VIMCLOSEMESSAGE.
        std::string summary = summaryOf(*message->mapiMessage);
        EXPECT_EQ(VIMCLOSEMESSAGE(message), VIM_SUCCESS);
        return {status, summary};
    }

    VimSession session_{0x1234, 0, 0};
    std::filesystem::path folder_;
};

// The writer's own output for a message with every line: the sender Ann, two To entries and
// a Cc entry.
const std::string eightLines =
    "From: <101> (Ann)\nSubject: Hi\nDate: 1994/03/07 09:05\nTo: <102> (Bob),\n    <103> (Cy)\n"
    "Cc: <104> (Di)\n\nHello\n";
// The continuation line gives Cy class 1, inherited from the To line above it, and the text keeps
// the line end that follows "Hello".
const std::string eightLinesRead =
    "from [101][Ann]; subject [Hi]; date [1994/03/07 09:05]; 1 [102][Bob]; 1 [103][Cy]; 2 [104][Di]; "
    "text [Hello\n]";

// One row of the reader's table. The name goes to SCOPED_TRACE, so a failure message says which
// row it belongs to, and the summary stays empty for any status other than VIM_SUCCESS.
struct ReaderCase {
    const char* name;
    std::string file;
    VimStatus expected;
    std::string summary;  // what was read, for VIM_SUCCESS
};

std::string repeated(size_t count, char character) { return std::string(count, character); }

// The same recipient entry, count times, as a file larger than 16 bits can count.
std::string manyEntries(size_t count) {
    const std::string entry = "<" + repeated(1000, 'a') + "> (" + repeated(1000, 'n') + ")";
    std::string entries = "To: " + entry;
    for (size_t index = 1; index < count; ++index) entries += ",\n    " + entry;
    return entries + "\n";
}

// Limits are tested in pairs, the longest accepted text next to one a character longer: 126 for
// subject and conversation, 127 for a sender field, 1023 for a recipient field. A date must have
// exactly 16 characters, so both 15 and 17 are refused. When a limit changes, both rows of its
// pair have to move.
TEST_F(ExtractedFileTest, ReaderAcceptsTheFormatAndRefusesTheRest) {
    const std::string date = "Date: 1994/03/07 09:05\n";
    // This is 32765 letters and a line end, the longest body the reader takes. One more byte gives
    // VIM_INSUFFICIENT_MEMORY, not VIM_READ_FAILURE.
    const std::string bodyOf32766 = repeated(32765, 'b') + "\n";
    // The row with a zero byte passes its length, 13, because a string built from the bare literal
    // would end at that byte and lose the rest. The 65541-byte body is 65536 + 5, so a length cut
    // to 16 bits would be 5 and the body would wrongly be accepted.
    const std::vector<ReaderCase> cases = {
        {"the writer's eight lines", eightLines, VIM_SUCCESS, eightLinesRead},
        {"empty file", "", VIM_SUCCESS, "subject -; date -; text []"},
        {"header without an empty line", "Subject: Hi\n", VIM_SUCCESS, "subject [Hi]; date -; text []"},
        {"no header", "\nbody\n", VIM_SUCCESS, "subject -; date -; text [body\n]"},
        {"either bracket pair for either field", "From: (101) <Ann>\nTo: (102) <Bob>\nCc: <104> <Di>\n",
         VIM_SUCCESS, "from [101][Ann]; subject -; date -; 1 [102][Bob]; 2 [104][Di]; text []"},
        {"field texts holding the other brackets", "To: <a(b)c> (d<e>f)\n", VIM_SUCCESS,
         "subject -; date -; 1 [a(b)c][d<e>f]; text []"},
        {"continuation without a comma, and of a Cc line", "To: <1> (A)\n    <2> (B)\nCc: <3> (C),\n    <4> (D)\n",
         VIM_SUCCESS, "subject -; date -; 1 [1][A]; 1 [2][B]; 2 [3][C]; 2 [4][D]; text []"},
        {"a blank taking the kind with its keyword", "Cc: <1> (A)\n c: <2> (B)\n", VIM_SUCCESS,
         "subject -; date -; 2 [1][A]; 2 [2][B]; text []"},
        {"second field on the next line", "To: <1>\n(A)\n", VIM_SUCCESS, "subject -; date -; 1 [1][A]; text []"},
        {"a blank after a field starts the next line", "To: <1> (A) Subject: Hi\n", VIM_SUCCESS,
         "subject [Hi]; date -; 1 [1][A]; text []"},
        {"later lines replace earlier", "Subject: a\nSubject: b\n" + date + "Date: 2001/02/03 04:05\n", VIM_SUCCESS,
         "subject [b]; date [2001/02/03 04:05]; text []"},
        {"conversation line", "X-Conversation-ID: c-1\n", VIM_SUCCESS, "subject -; date -; conversation [c-1]; text []"},
        {"empty sender fields", "From: <> ()\n", VIM_SUCCESS, "from [][]; subject -; date -; text []"},
        {"126-character subject", "Subject: " + repeated(126, 's') + "\n", VIM_SUCCESS,
         "subject [" + repeated(126, 's') + "]; date -; text []"},
        {"127-character subject", "Subject: " + repeated(127, 's') + "\n", VIM_READ_FAILURE, ""},
        {"126-character conversation", "X-Conversation-ID: " + repeated(126, 'c') + "\n", VIM_SUCCESS,
         "subject -; date -; conversation [" + repeated(126, 'c') + "]; text []"},
        {"127-character conversation", "X-Conversation-ID: " + repeated(127, 'c') + "\n", VIM_READ_FAILURE, ""},
        {"15-character date", "Date: 1994/03/07 09:5\n", VIM_READ_FAILURE, ""},
        {"17-character date", "Date: 1994/03/07 09:055\n", VIM_READ_FAILURE, ""},
        {"absent date as written", "Date: (null)\n", VIM_READ_FAILURE, ""},
        {"first line starting with a blank", " From: <1> (A)\n", VIM_READ_FAILURE, ""},
        {"first line starting with a lower-case letter", "from: <1> (A)\n", VIM_READ_FAILURE, ""},
        {"a line of no kind", "Reply-To: <1> (A)\n", VIM_READ_FAILURE, ""},
        {"a keyword without its blank", "Subject:Hi\n", VIM_READ_FAILURE, ""},
        {"a keyword cut by a line end", "To:\n", VIM_READ_FAILURE, ""},
        {"a continuation of the sender line", "From: <1> (A)\n    <2> (B)\n", VIM_READ_FAILURE, ""},
        {"two sender lines", "From: <1> (A)\nFrom: <2> (B)\n", VIM_READ_FAILURE, ""},
        {"trailing text after a field", "To: <102> (Bob) xyz\n", VIM_READ_FAILURE, ""},
        {"a field followed by another character", "To: <102>(Bob)\n", VIM_READ_FAILURE, ""},
        {"a comma after a sender", "From: <1> (A),\n", VIM_READ_FAILURE, ""},
        {"a comma after an address", "To: <1>, (A)\n", VIM_READ_FAILURE, ""},
        {"a comma without its line end", "To: <1> (A), <2> (B)\n", VIM_READ_FAILURE, ""},
        {"a missing field", "From: 101 (Ann)\n", VIM_READ_FAILURE, ""},
        {"a missing second field", "To: <101>\n\nHello\n", VIM_READ_FAILURE, ""},
        {"mismatched brackets", "From: <101) (Ann)\n", VIM_READ_FAILURE, ""},
        {"a field cut by a line end", "From: <101 (Ann)\n", VIM_READ_FAILURE, ""},
        {"a field cut by the end of the file", "From: <101", VIM_READ_FAILURE, ""},
        {"a last header line without its line end", "Subject: Hi", VIM_READ_FAILURE, ""},
        {"a last entry without its line end", "To: <1> (A)", VIM_READ_FAILURE, ""},
        {"a zero byte in a subject", std::string("Subject: a\0b\n", 13), VIM_READ_FAILURE, ""},
        {"127-character sender fields", "From: <" + repeated(127, 'a') + "> (" + repeated(127, 'n') + ")\n",
         VIM_SUCCESS, "from [" + repeated(127, 'a') + "][" + repeated(127, 'n') + "]; subject -; date -; text []"},
        {"128-character sender address", "From: <" + repeated(128, 'a') + "> (n)\n", VIM_READ_FAILURE, ""},
        {"128-character sender name", "From: <a> (" + repeated(128, 'n') + ")\n", VIM_READ_FAILURE, ""},
        {"1023-character recipient fields", "To: <" + repeated(1023, 'a') + "> (" + repeated(1023, 'n') + ")\n",
         VIM_SUCCESS, "subject -; date -; 1 [" + repeated(1023, 'a') + "][" + repeated(1023, 'n') + "]; text []"},
        {"1024-character recipient address", "To: <" + repeated(1024, 'a') + "> (n)\n", VIM_READ_FAILURE, ""},
        {"1024-character recipient name", "Cc: <a> (" + repeated(1024, 'n') + ")\n", VIM_READ_FAILURE, ""},
        {"a recipient with neither address nor name", "To: <> ()\n", VIM_NAME_NOT_FOUND, ""},
        {"body of 32766 bytes", "\n" + bodyOf32766, VIM_SUCCESS, "subject -; date -; text [" + bodyOf32766 + "]"},
        {"body of 32767 bytes", "\n" + bodyOf32766 + "b", VIM_INSUFFICIENT_MEMORY, ""},
        {"body a 16-bit length would take for 5 bytes", "\n" + repeated(65541, 'b'), VIM_INSUFFICIENT_MEMORY, ""},
    };
    for (const ReaderCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::path path = write(row.file);
        // Counted after the file is written and compared after the reading, so a descriptor left
        // open shows up on refused rows as well as on successful ones.
        size_t descriptors = openDescriptors();
        // The journal starts just before the reading, and its size must still be zero afterwards.
        MailHookStartJournal();
        auto [status, summary] = reopen(path);
        EXPECT_EQ(status, row.expected);
        EXPECT_EQ(summary, row.summary);
        EXPECT_EQ(openDescriptors(), descriptors);
        EXPECT_EQ(MailHookJournalSize(), 0u);
        // Reading must leave the file as it was, whatever the status.
        EXPECT_EQ(fileText(path), row.file);
    }
}

// A header longer than 65535 bytes is read whole, with every entry, and the body after it.
TEST_F(ExtractedFileTest, FilesPastSixteenBitLengthsAreReadWhole) {
    std::string file = manyEntries(40) + "\nHello\n";
    // Without this guard, a shorter entry or a smaller count would let the test pass without ever
    // crossing the 16-bit limit it is about.
    ASSERT_GT(file.size(), 65536u);
    VimMessage* message = nullptr;
    // The temporary path lives until the end of the full expression, so its characters stay valid
    // during the call. The assertion stops the test here on failure, since the lines below
    // dereference the message.
    ASSERT_EQ(VIMOPENEXTRACTEDMESSAGE(&session_, write(file).c_str(), &message), VIM_SUCCESS);
    EXPECT_EQ(message->mapiMessage->nRecipCount, 40u);
    EXPECT_EQ(std::string(message->mapiMessage->lpRecips[0].lpszAddress), repeated(1000, 'a'));
    // The last entry's name is the field furthest into the header, so it shows that the entries
    // were not cut off on the way.
    EXPECT_EQ(std::string(message->mapiMessage->lpRecips[39].lpszName), repeated(1000, 'n'));
    EXPECT_STREQ(message->mapiMessage->lpszNoteText, "Hello\n");
    EXPECT_EQ(VIMCLOSEMESSAGE(message), VIM_SUCCESS);
}

TEST_F(ExtractedFileTest, ReaderTestsItsArgumentsAndTheFile) {
    std::filesystem::path path = write(eightLines);
    VimMessage* message = reinterpret_cast<VimMessage*>(this);
    // All three arguments are bad, and the status names the session, which shows that the session
    // is tested before path and result pointer.
    EXPECT_EQ(VIMOPENEXTRACTEDMESSAGE(nullptr, nullptr, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMOPENEXTRACTEDMESSAGE(&session_, nullptr, &message), VIM_BAD_PARAM);
    EXPECT_EQ(VIMOPENEXTRACTEDMESSAGE(&session_, path.c_str(), nullptr), VIM_BAD_PARAM);
    // A refused argument leaves the caller's pointer untouched. This differs from failures that
    // come once the arguments are accepted, where reopen expects null.
    EXPECT_EQ(message, reinterpret_cast<VimMessage*>(this));
    EXPECT_EQ(reopen(folder_ / "missing.txt").first, VIM_OPEN_FAILURE);
    // A folder can be opened for reading on Linux but gives no bytes, so the failure comes from
    // the read and not from the open.
    EXPECT_EQ(reopen(folder_).first, VIM_READ_FAILURE);
}

// Every allocation of a reading: the record, its content, the originator and its texts, the
// subject, the date, each recipient's array and texts, the body.
TEST_F(ExtractedFileTest, EveryAllocationFailureLeavesNothing) {
    std::filesystem::path path = write(eightLines);
    // Each round fails a later allocation than the one before. The loop has no bound of its own:
    // it ends at the first reading that succeeds, when the failing number lies beyond the
    // reading's last allocation.
    for (uint32_t failing = 1;; ++failing) {
        SCOPED_TRACE(failing);
        MailHookFailAllocation(failing);
        auto [status, summary] = reopen(path);
        // The hook is switched off before the checks, so it cannot fail an allocation outside the
        // reading.
        MailHookFailAllocation(0);
        if (status == VIM_SUCCESS) {
            EXPECT_EQ(summary, eightLinesRead);
            // Success at number 11 or later means that at least ten allocations were made to fail.
            // A hook that had no effect would succeed at 1 and be caught here.
            EXPECT_GT(failing, 10u);
            break;
        }
        // A failed allocation must be reported as such, not as a fault in the file. That the
        // message pointer is null is checked inside reopen.
        EXPECT_EQ(status, VIM_INSUFFICIENT_MEMORY);
    }
}

// A read-form message as Simple MAPI hands one over, in the test's own memory.
struct StackMessage {
    // A MapiRecipDesc holds the name before the address, the reverse of the order in the file. The
    // casts are needed because Simple MAPI declares its texts as non-const; the literals
    // themselves must not be written to.
    MapiRecipDesc originator{0, MAPI_ORIG, const_cast<char*>("Ann"), const_cast<char*>("101"), 0, nullptr};
    std::vector<MapiRecipDesc> recipients;
    // Value initialisation leaves the remaining fields null or zero, so a message has no
    // conversation line unless a test sets one.
    MapiMessage content{};
    VimMessage record{0x1234, &content, vimbridge::fromMailSystem, nullptr};

    StackMessage() {
        content.lpszSubject = const_cast<char*>("Hi");
        content.lpszDateReceived = const_cast<char*>("1994/03/07 09:05");
        // The text has no line end; the one after "Hello" in the expected files is added by the
        // writer.
        content.lpszNoteText = const_cast<char*>("Hello");
        content.lpOriginator = &originator;
        add(MAPI_TO, "Bob", "102");
    }
    void add(ULONG recipClass, const char* name, const char* address) {
        recipients.push_back(MapiRecipDesc{0, recipClass, const_cast<char*>(name), const_cast<char*>(address), 0, nullptr});
        // push_back may move the vector's storage, so count and pointer are set again after each
        // entry. Pushing to recipients directly would leave the content with an old count and
        // perhaps a dangling pointer.
        content.nRecipCount = static_cast<ULONG>(recipients.size());
        content.lpRecips = recipients.data();
    }
};

TEST_F(ExtractedFileTest, WriterTestsTheMessageThenTheFlagsThenThePath) {
    std::filesystem::path path = folder_ / "out.txt";
    StackMessage noSender;
    noSender.content.lpOriginator = nullptr;
    StackMessage noRecipients;
    noRecipients.content.lpRecips = nullptr;
    noRecipients.content.nRecipCount = 0;
    StackMessage plain;
    // A record without content is refused just like a null message.
    VimMessage hollow{0x1234, nullptr, 0, nullptr};
    // Message, flags and path are tested in that order. Here all three are bad and the message is
    // reported; further down a good message with flag 1 and a null path reports the flag.
    EXPECT_EQ(VIMEXTRACTMESSAGE(nullptr, 1, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMEXTRACTMESSAGE(&hollow, 1, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMEXTRACTMESSAGE(&noSender.record, 1, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMEXTRACTMESSAGE(&noRecipients.record, 1, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMEXTRACTMESSAGE(&plain.record, 1, nullptr), VIM_NOT_SUPPORTED);
    // Only the lowest bit of the flags is refused. 0xFFFFFFFF contains it and fails, while 2
    // passes on to the path test and 0xFFFFFFFE, every other bit set, writes the file.
    EXPECT_EQ(VIMEXTRACTMESSAGE(&plain.record, 0xFFFFFFFF, path.c_str()), VIM_NOT_SUPPORTED);
    EXPECT_EQ(VIMEXTRACTMESSAGE(&plain.record, 2, nullptr), VIM_BAD_PARAM);
    // The refused call that did name this path must not have created it.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(VIMEXTRACTMESSAGE(&plain.record, 0xFFFFFFFE, path.c_str()), VIM_SUCCESS);
    EXPECT_EQ(fileText(path), "From: <101> (Ann)\nSubject: Hi\nDate: 1994/03/07 09:05\nTo: <102> (Bob)\n\nHello\n");
    size_t descriptors = openDescriptors();
    EXPECT_EQ(VIMEXTRACTMESSAGE(&plain.record, 0, (folder_ / "no-folder" / "out.txt").c_str()), VIM_OPEN_FAILURE);
    // On Linux /dev/full opens normally but fails each write for lack of space, which reaches the
    // write error without filling a disk. With buffered output such an error may only appear at
    // the flush or close.
    EXPECT_EQ(VIMEXTRACTMESSAGE(&plain.record, 0, "/dev/full"), VIM_WRITE_FAILURE);
    EXPECT_EQ(openDescriptors(), descriptors);
}

struct WriterCase {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. The change runs on a
    // complete StackMessage, so recipients[0] is Bob, and edits to that entry show through
    // lpRecips.
    void (*change)(StackMessage& message);
    std::string file;
    VimStatus reopened;
    std::string summary;  // what the file reads back as, for VIM_SUCCESS
};

// Each case's message extracted to path: the file as written, and what reopening it gives.
void expectWrittenAndReadBack(const std::vector<WriterCase>& cases, const std::filesystem::path& path,
                              const std::function<std::pair<VimStatus, std::string>(const std::filesystem::path&)>& reopen) {
    for (const WriterCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new message for each row keeps one row's changes out of the next.
        StackMessage message;
        row.change(message);
        // The rows share one path, so going on after a failed write would compare the file of the
        // row before. The assertion leaves this helper and skips the remaining rows.
        ASSERT_EQ(VIMEXTRACTMESSAGE(&message.record, 0, path.c_str()), VIM_SUCCESS);
        EXPECT_EQ(fileText(path), row.file);
        auto [status, summary] = reopen(path);
        EXPECT_EQ(status, row.reopened);
        EXPECT_EQ(summary, row.summary);
    }
}

TEST_F(ExtractedFileTest, WriterPutsOutWhatTheReaderReadsBack) {
    // Absent texts do not all come back as absent. A null subject is written as "(null)" and reads
    // back as those six characters. A null date is written the same way, but six characters are
    // not a 16-character date, so the file is refused. A null name or address becomes an empty
    // field.
    const std::vector<WriterCase> cases = {
        {"absent texts",
         [](StackMessage& m) {
             m.content.lpszSubject = nullptr;
             m.originator.lpszName = nullptr;
             m.recipients[0].lpszAddress = nullptr;
             m.content.lpszNoteText = nullptr;
         },
         "From: <101> ()\nSubject: (null)\nDate: 1994/03/07 09:05\nTo: <> (Bob)\n\n\n", VIM_SUCCESS,
         "from [101][]; subject [(null)]; date [1994/03/07 09:05]; 1 -[Bob]; text [\n]"},
        {"absent date", [](StackMessage& m) { m.content.lpszDateReceived = nullptr; },
         "From: <101> (Ann)\nSubject: Hi\nDate: (null)\nTo: <102> (Bob)\n\nHello\n", VIM_READ_FAILURE, ""},
        {"no To or Cc entry, blind copies left out",
         [](StackMessage& m) {
             m.recipients[0].ulRecipClass = MAPI_BCC;
             // Class 7 is neither To, Cc nor Bcc, and is left out like the blind copy. The file
             // then has no recipient line at all and still reads back.
             m.add(7, "Odd", "105");
         },
         "From: <101> (Ann)\nSubject: Hi\nDate: 1994/03/07 09:05\n\nHello\n", VIM_SUCCESS,
         "from [101][Ann]; subject [Hi]; date [1994/03/07 09:05]; text [Hello\n]"},
        {"entries in their classes' order",
         [](StackMessage& m) {
             // The entries are added as Cc, To, Cc after the first To. The writer groups them by
             // class and keeps the order of adding within each: Bob and Cy, then Di and Ed.
             m.add(MAPI_CC, "Di", "104");
             m.add(MAPI_TO, "Cy", "103");
             m.add(MAPI_CC, "Ed", "106");
             m.content.lpszConversationID = const_cast<char*>("c-1");
         },
         "From: <101> (Ann)\nSubject: Hi\nDate: 1994/03/07 09:05\nTo: <102> (Bob),\n    <103> (Cy)\n"
         "Cc: <104> (Di),\n    <106> (Ed)\nX-Conversation-ID: c-1\n\nHello\n",
         VIM_SUCCESS,
         "from [101][Ann]; subject [Hi]; date [1994/03/07 09:05]; 1 [102][Bob]; 1 [103][Cy]; 2 [104][Di]; "
         "2 [106][Ed]; conversation [c-1]; text [Hello\n]"},
    };
    // The helper is a free function and cannot reach the fixture's reopen, so it is passed in
    // through a lambda.
    expectWrittenAndReadBack(cases, folder_ / "out.txt", [this](const auto& path) { return reopen(path); });
}

// Texts from outside that would start a line of their own or end their field early: each
// stays inside its own field and adds no recipient.
TEST_F(ExtractedFileTest, HostileTextsStayInTheirFields) {
    // A line end inside a text is written as a blank, so "Hi\nTo: <eve> (Eve)" stays on the
    // subject line. The date is treated the same way, but the result is longer than 16 characters,
    // so that file is written and then refused by the reader.
    const std::vector<WriterCase> cases = {
        {"a subject adding a recipient", [](StackMessage& m) { m.content.lpszSubject = const_cast<char*>("Hi\nTo: <eve> (Eve)"); },
         "From: <101> (Ann)\nSubject: Hi To: <eve> (Eve)\nDate: 1994/03/07 09:05\nTo: <102> (Bob)\n\nHello\n",
         VIM_SUCCESS,
         "from [101][Ann]; subject [Hi To: <eve> (Eve)]; date [1994/03/07 09:05]; 1 [102][Bob]; text [Hello\n]"},
        {"a name closing its field, holding both closing brackets",
         [](StackMessage& m) { m.recipients[0].lpszName = const_cast<char*>("Bob) <eve> (Eve"); },
         "From: <101> (Ann)\nSubject: Hi\nDate: 1994/03/07 09:05\nTo: <102> (Bob  <eve> (Eve)\n\nHello\n",
         VIM_SUCCESS, "from [101][Ann]; subject [Hi]; date [1994/03/07 09:05]; 1 [102][Bob  <eve> (Eve]; text [Hello\n]"},
        {"a name closing its field and its line",
         [](StackMessage& m) { m.recipients[0].lpszName = const_cast<char*>("Bob),\n    (eve"); },
         "From: <101> (Ann)\nSubject: Hi\nDate: 1994/03/07 09:05\nTo: <102> <Bob),     (eve>\n\nHello\n",
         VIM_SUCCESS, "from [101][Ann]; subject [Hi]; date [1994/03/07 09:05]; 1 [102][Bob),     (eve]; text [Hello\n]"},
        {"an address closing its field, holding both closing brackets",
         [](StackMessage& m) { m.recipients[0].lpszAddress = const_cast<char*>("102> (Bob)\nCc: <eve"); },
         "From: <101> (Ann)\nSubject: Hi\nDate: 1994/03/07 09:05\nTo: <102  (Bob) Cc: <eve> (Bob)\n\nHello\n",
         VIM_SUCCESS,
         "from [101][Ann]; subject [Hi]; date [1994/03/07 09:05]; 1 [102  (Bob) Cc: <eve][Bob]; text [Hello\n]"},
        {"a sender name adding a line",
         [](StackMessage& m) { m.originator.lpszName = const_cast<char*>("Ann)\nCc: (eve"); },
         "From: <101> <Ann) Cc: (eve>\nSubject: Hi\nDate: 1994/03/07 09:05\nTo: <102> (Bob)\n\nHello\n",
         VIM_SUCCESS,
         "from [101][Ann) Cc: (eve]; subject [Hi]; date [1994/03/07 09:05]; 1 [102][Bob]; text [Hello\n]"},
        {"a sender address with an angle bracket",
         [](StackMessage& m) { m.originator.lpszAddress = const_cast<char*>("ann>x"); },
         "From: (ann>x) (Ann)\nSubject: Hi\nDate: 1994/03/07 09:05\nTo: <102> (Bob)\n\nHello\n", VIM_SUCCESS,
         "from [ann>x][Ann]; subject [Hi]; date [1994/03/07 09:05]; 1 [102][Bob]; text [Hello\n]"},
        {"a conversation identifier adding a line",
         [](StackMessage& m) { m.content.lpszConversationID = const_cast<char*>("c-1\nCc: <eve> (Eve)"); },
         "From: <101> (Ann)\nSubject: Hi\nDate: 1994/03/07 09:05\nTo: <102> (Bob)\nX-Conversation-ID: c-1 Cc: <eve> (Eve)"
         "\n\nHello\n",
         VIM_SUCCESS,
         "from [101][Ann]; subject [Hi]; date [1994/03/07 09:05]; 1 [102][Bob]; conversation [c-1 Cc: <eve> (Eve)]; "
         "text [Hello\n]"},
        {"a date adding a line",
         [](StackMessage& m) { m.content.lpszDateReceived = const_cast<char*>("1994/03/07 09:05\nCc: <eve> (Eve)"); },
         "From: <101> (Ann)\nSubject: Hi\nDate: 1994/03/07 09:05 Cc: <eve> (Eve)\nTo: <102> (Bob)\n\nHello\n",
         VIM_READ_FAILURE, ""},
    };
    expectWrittenAndReadBack(cases, folder_ / "out.txt", [this](const auto& path) { return reopen(path); });
}

// A suite name of its own, because GoogleTest allows only one fixture class per suite and this
// test needs the inbox that InboxTest sets up.
class ExtractedInboxTest : public InboxTest {};

// The message of the eight-line example, received in the Maildir at its date.
TEST_F(ExtractedInboxTest, ReceivedMessageRoundTrip) {
    // A Maildir file name starts with the delivery time in seconds since 1970, and 763031100 is
    // 1994/03/07 09:05 UTC. The message has no Date header, so the expected date can only come
    // from this name.
    std::ofstream(maildir(login) / "new" / "763031100.M1P1.test", std::ios::binary)
        << "From: Ann <101>\r\nTo: Bob <102>, Cy <103>\r\nCc: Di <104>\r\nSubject: Hi\r\n\r\nHello";
    VimReference position{};
    VimReference reference{};
    // The only attribute asked for is the message reference, which the enumeration stores in the
    // variable above for VIMOPENMESSAGE to use.
    VimAttributeDescriptor descriptor{VIM_HEADER_MESSAGE_REFERENCE, sizeof reference, &reference};
    uint16_t count = 1;
    uint16_t more = 0;
    ASSERT_EQ(VIMENUMERATEMESSAGES(container_, &position, 1, 1, &descriptor, &count, VIM_FILTER_NONE, nullptr, 0, &more),
              VIM_SUCCESS);
    // The count goes in as the number wanted and comes back as the number found, so it has to be
    // checked before the reference is used.
    ASSERT_EQ(count, 1u);
    VimMessage* received = nullptr;
    ASSERT_EQ(VIMOPENMESSAGE(container_, reference, 0, &received), VIM_SUCCESS);
    std::filesystem::path first = root() / "first.txt";
    EXPECT_EQ(VIMEXTRACTMESSAGE(received, 0, first.c_str()), VIM_SUCCESS);
    EXPECT_EQ(VIMCLOSEMESSAGE(received), VIM_SUCCESS);
    const std::vector<std::string> expected = {
        "From: <101> (Ann)", "Subject: Hi", "Date: 1994/03/07 09:05", "To: <102> (Bob),",
        "    <103> (Cy)",    "Cc: <104> (Di)", "", "Hello"};
    // Comparing lines shows that the received message's "\r\n" line ends are not carried into the
    // file.
    EXPECT_EQ(linesOf(fileText(first)), expected);

    VimMessage* reopened = nullptr;
    ASSERT_EQ(VIMOPENEXTRACTEDMESSAGE(&session_, first.c_str(), &reopened), VIM_SUCCESS);
    EXPECT_EQ(summaryOf(*reopened->mapiMessage), eightLinesRead);
    std::filesystem::path second = root() / "second.txt";
    EXPECT_EQ(VIMEXTRACTMESSAGE(reopened, 0, second.c_str()), VIM_SUCCESS);
    EXPECT_EQ(VIMCLOSEMESSAGE(reopened), VIM_SUCCESS);
    // The writer adds a line end after the text even if it already has one. The first file gives
    // the text "Hello\n", so the second ends in "Hello\n\n", and each further trip adds another
    // line end.
    EXPECT_EQ(fileText(second), fileText(first) + "\n");
}

}  // namespace
