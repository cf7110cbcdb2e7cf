// Mail as other tools write it, read through MAPIReadMail: the cases that Debian's GMime
// alone reads wrong or not at all.
#include "mapi_fixture.h"

#include <cstring>
#include <functional>

namespace {

// The mark after each name keeps the count visible: no recipients give "", and two give "a;b;".
std::string names(const MapiMessage& message) {
    std::string text;
    for (ULONG i = 0; i < message.nRecipCount; ++i) text += textOf(message.lpRecips[i].lpszName) + ";";
    return text;
}

std::string fileNames(const MapiMessage& message) {
    std::string text;
    for (ULONG i = 0; i < message.nFileCount; ++i) text += textOf(message.lpFiles[i].lpszFileName) + ";";
    return text;
}

// A subject GMime folds into many words, each padded: 60 times "Wörter ".
std::string longEncodedSubject() {
    // Each word ends its line with CRLF and the next starts with a space, which makes it a folded
    // continuation of the same header. The last CRLF ends the header itself.
    std::string subject = "Subject:";
    for (int i = 0; i < 60; ++i) subject += " =?UTF-8?B?V8O2cnRlciA=?=\r\n";
    return subject;
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

}  // namespace

class OtherToolsTest : public SimpleMapiTest {
protected:
    // Must sort ahead of whatever else lies in the folder, since readPlaced() takes the first
    // identifier. Being fixed, it also lets the test remove the file by name.
    static constexpr const char* kPlacedName = "1703000000.M1P1Q1.elsewhere";

    // Reads by the identifier deliver() returns, so messages left over from earlier rows don't
    // matter. The session is opened once and then shared by all rows.
    MessagePtr readDelivered(const std::string& bytes) {
        if (alice_ == 0) alice_ = logon("alice");
        return read(alice_, deliver("alice", bytes));
    }
    // A file put into new/ as another program would, bypassing delivery.
    MessagePtr readPlaced(const std::string& bytes) {
        writeFile("placed", bytes);
        // The file is written in full under root() first, so the rename makes it appear in new/
        // whole. With a session already open, the walk below has to find a file that came in
        // behind that session's back.
        std::filesystem::rename(root() / "placed", maildir("alice") / "new" / kPlacedName);
        if (alice_ == 0) alice_ = logon("alice");
        std::vector<std::string> ids = inbox(alice_);
        EXPECT_FALSE(ids.empty());
        return ids.empty() ? MessagePtr() : read(alice_, ids.front());  // the oldest name sorts first
    }

    // 0 until the first read needs a session. logon() has it on its list, so TearDown() closes it.
    LHANDLE alice_ = 0;
};

// White space between adjacent encoded words is dropped, so a space in the result has to come from
// inside a word: "Über" and " lang" give "Über lang". In the split row the first word holds only
// the byte C3 and the second starts with 9C; the bytes must be joined before they are converted,
// or the "Ü" is lost.
TEST_F(OtherToolsTest, AdjacentEncodedWordsDecodeAsPythonDoes) {
    struct Row {
        const char* what;
        std::string header;  // header lines, each ended by CRLF
        // Null stands for the sixty-word subject, which the loop builds.
        const char* subject;
        const char* sender;
        const char* recipients;  // names, each followed by ';'
    } rows[] = {
        {"padded words", "Subject: =?UTF-8?B?w5xiZXI=?= =?UTF-8?B?IGxhbmc=?=\r\n", "Über lang", "(null)", ""},
        {"unpadded words", "Subject: =?UTF-8?B?w5w?= =?UTF-8?B?YmVy?=\r\n", "Über", "(null)", ""},
        {"a character split across two words", "Subject: =?UTF-8?B?ww==?= =?UTF-8?B?nGJlcg==?=\r\n", "Über",
         "(null)", ""},
        {"mixed charsets", "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?= =?UTF-8?B?IGF1cyA=?= =?UTF-8?B?S8O2bG4=?=\r\n",
         "Grüße aus Köln", "(null)", ""},
        {"charset names in other cases", "Subject: =?utf-8?b?w5xiZXI=?= =?UTF-8?B?IGxhbmc=?=\r\n", "Über lang",
         "(null)", ""},
        {"folded lines", "Subject: =?UTF-8?B?w5xiZXI=?=\r\n =?UTF-8?B?IGxhbmc=?=\r\n\t=?UTF-8?B?IHVuZCBsw6RuZ2Vy?=\r\n",
         "Über lang und länger", "(null)", ""},
        {"sixty words", longEncodedSubject(), nullptr, "(null)", ""},
        {"names in From, To and Cc",
         "From: =?UTF-8?B?w5xiZXI=?= =?UTF-8?B?IGxhbmc=?= <u@example.org>\r\n"
         "To: =?UTF-8?B?SsO8cg==?= =?UTF-8?B?Z2Vu?= <j@example.org>, =?UTF-8?B?ww==?= =?UTF-8?B?nGxp?= <u2@example.org>\r\n"
         "Cc: \"=?UTF-8?B?w5xiZXI=?= =?UTF-8?B?IGxhbmc=?=\" <c@example.org>\r\n",
         "(null)", "Über lang", "Jürgen;Üli;Über lang;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The header lines bring their own CRLF, so the one added here makes the empty line that
        // ends the header.
        MessagePtr message = readDelivered(row.header + "\r\nbody\r\n");
        ASSERT_TRUE(message);
        std::string subject = row.subject != nullptr ? row.subject : repeated("Wörter ", 60);
        // The space that pads the last word isn't expected back: sixty times "Wörter " is 480
        // bytes in UTF-8, and 479 remain.
        if (row.subject == nullptr) subject.pop_back();
        EXPECT_EQ(textOf(message->lpszSubject), subject);
        // An originator record is expected even without a From header; only its name is null then,
        // which the table writes as "(null)".
        ASSERT_NE(message->lpOriginator, nullptr);
        EXPECT_EQ(textOf(message->lpOriginator->lpszName), row.sender);
        EXPECT_EQ(names(*message), row.recipients);
    }
}

// A failed ASSERT inside a check leaves only that lambda, so the rows after it still run; one in
// the loop itself ends the test. The junk bytes show the fallback for text that isn't UTF-8: each
// byte is read as Latin-1, so FF becomes C3 BF, and the zero byte before "!" is dropped.
TEST_F(OtherToolsTest, MessagesReadWithTheirTextAndNamedParts) {
    using Check = std::function<void(const MapiMessage&)>;
    const std::string html =
        "<html><head><title>Hidden</title><style>p {color: red}</style></head><body>"
        "<script>document.write('no')</script><h1>Caf&eacute; &amp; more</h1><!-- <p>comment</p> -->"
        "<p>See <a href=\"https://example.org/menu\">the menu</a><br>and &lt;b&gt; stays text.</p>"
        "<ul><li>one</li><li>two</li></ul></body></html>";
    // Title, style, script and comment leave nothing behind. A link is followed by its target in
    // angle brackets, a heading or paragraph by an empty line, and an escaped &lt;b&gt; comes out
    // as text instead of being taken for a tag.
    const std::string htmlText = "Café & more\n\nSee the menu <https://example.org/menu>\nand <b> stays text.\n\n"
                                 "* one\n* two\n";
    struct Row {
        const char* what;
        std::string bytes;
        bool placed;  // written into new/ directly rather than delivered
        Check check;
    } rows[] = {
        {"no From", "To: alice@ostrelle.local\r\nSubject: anonymous\r\n\r\nbody\r\n", false,
         [](const MapiMessage& m) {
             ASSERT_NE(m.lpOriginator, nullptr);
             EXPECT_EQ(m.lpOriginator->lpszName, nullptr);
             EXPECT_EQ(m.lpOriginator->lpszAddress, nullptr);
             EXPECT_STREQ(m.lpszNoteText, "body\r\n");
         }},
        {"zero bytes", "", true,
         [](const MapiMessage& m) {
             // Even an empty file yields an originator record, and a note that is empty rather
             // than null.
             ASSERT_NE(m.lpOriginator, nullptr);
             EXPECT_STREQ(m.lpszNoteText, "");
         }},
        {"junk text", "just some words\nno header here: none\n", true,
         [](const MapiMessage& m) {
             // The first line is no header, so the whole file counts as the note, with its line
             // feeds unchanged and no subject.
             ASSERT_NE(m.lpOriginator, nullptr);
             EXPECT_EQ(m.lpszSubject, nullptr);
             EXPECT_STREQ(m.lpszNoteText, "just some words\nno header here: none\n");
         }},
        {"junk bytes", std::string("\xff\xfe caf\xe9\0!", 10), true,
         [](const MapiMessage& m) { EXPECT_STREQ(m.lpszNoteText, "\xC3\xBF\xC3\xBE caf\xC3\xA9!"); }},
        {"HTML only",
         "From: a@example.org\r\nSubject: html\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
             html,
         false,
         [&](const MapiMessage& m) {
             EXPECT_EQ(textOf(m.lpszNoteText), htmlText);
             ASSERT_EQ(m.nFileCount, 1u);
             EXPECT_STREQ(m.lpFiles[0].lpszFileName, "message.html");
             // The note is only a rendering, so the HTML itself comes along as an attachment, byte
             // for byte.
             EXPECT_EQ(fileBytes(m.lpFiles[0].lpszPathName), html);
         }},
        {"HTML as the only alternative, Latin-1 in quoted-printable",
         "From: a@example.org\r\nSubject: alt\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: text/html; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "<p>Gr=FC=DFe</p>\r\n--b--\r\n",
         false,
         [](const MapiMessage& m) {
             // =FC and =DF are undone first and the Latin-1 bytes then converted to UTF-8.
             EXPECT_STREQ(m.lpszNoteText, "Grüße\n");
             EXPECT_EQ(fileNames(m), "message.html;");
         }},
        {"unnamed parts",
         "From: a@example.org\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nmain text\r\n"
         "--b\r\nContent-Type: message/rfc822\r\n\r\nFrom: x@example.org\r\nSubject: =?UTF-8?B?w5xiZXI=?= "
         "=?UTF-8?B?IGRpZS9kYXM=?=\r\n\r\ninner\r\n"
         "--b\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n"
         "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment\r\n\r\n%PDF-1.4\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\n-- \r\nlist footer\r\n--b--\r\n",
         false,
         [](const MapiMessage& m) {
             // The enclosed message is named after its decoded subject "Über die/das", with the
             // slash replaced because it can't stand in a file name. The other two get
             // "attachment" and an extension that follows their content type.
             EXPECT_EQ(fileNames(m), "Über die-das.eml;attachment.png;attachment.pdf;");
             // Both plain text parts go into the note, joined by one line feed. The CRLF before a
             // boundary line belongs to the boundary, so "main text" brings none of its own.
             EXPECT_STREQ(m.lpszNoteText, "main text\n-- \r\nlist footer");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MessagePtr message = row.placed ? readPlaced(row.bytes) : readDelivered(row.bytes);
        ASSERT_TRUE(message);
        row.check(*message);
        // Frees the fixed name for the next placed row, and keeps this file from being the first
        // identifier again.
        if (row.placed) std::filesystem::remove(maildir("alice") / "new" / kPlacedName);
    }
}
