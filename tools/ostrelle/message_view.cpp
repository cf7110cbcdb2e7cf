/*
 * Prints one opened message to standard output: header, names of the attached files, a blank line
 * and the note text. printMessage runs these steps in order and stops at the first that fails.
 * Recipients are fetched in batches and joined into one string, and the text is streamed in
 * pieces, so a long note is not held in memory whole. Text from the message passes through
 * printable or the terminal filter before it is written.
 */
#include "message_view.h"

#include "command.h"
#include "inbox.h"
#include "printable.h"

#include <cstdio>
#include <vector>

namespace ostrelle {

namespace {

// Asks for the length first, then for the text in a buffer one byte longer for the terminator: a
// length of 12 gives 13 bytes. The vector starts zeroed, so subject can be assigned before the
// second status is looked at.
VimStatus readSubject(VimMessage* message, std::string& subject) {
    uint32_t length = 0;
    VimAttributeDescriptor lengthOf{VIM_HEADER_SUBJECT_LENGTH, sizeof length, &length};
    VimStatus status = VIMGETMESSAGEHEADER(message, 1, &lengthOf);
    if (status != VIM_SUCCESS) return status;
    std::vector<char> text(size_t{length} + 1);
    VimAttributeDescriptor subjectOf{VIM_HEADER_SUBJECT, length + 1, text.data()};
    status = VIMGETMESSAGEHEADER(message, 1, &subjectOf);
    subject = text.data();
    return status;
}

// Reads everything before printing anything, so a failure leaves no half header on the output.
// Each step runs only while status is still good, which keeps the first error for the message.
int printHeader(VimMessage* message) {
    VimRecipient sender{};
    VimDateTime date{};
    VimAttributeDescriptor descriptors[] = {{VIM_HEADER_FROM, sizeof sender, &sender},
                                            {VIM_HEADER_DATE, sizeof date, &date}};
    VimStatus status = VIMGETMESSAGEHEADER(message, 2, descriptors);
    std::string subject;
    if (status == VIM_SUCCESS) status = readSubject(message, subject);
    std::string to;
    std::string cc;
    if (status == VIM_SUCCESS) status = recipientsText(message, VIM_RECIPIENT_TO, to);
    if (status == VIM_SUCCESS) status = recipientsText(message, VIM_RECIPIENT_CC, cc);
    if (status != VIM_SUCCESS) return fail("cannot read the header", status);
    std::printf("From: %s\n", senderText(sender).c_str());
    if (!to.empty()) std::printf("To: %s\n", to.c_str());
    if (!cc.empty()) std::printf("Cc: %s\n", cc.c_str());
    // The subject is made printable here; the people above already were when their text was built.
    std::printf("Received: %s\nSubject: %s\n", dateText(date).c_str(), printable(subject.c_str()).c_str());
    return 0;
}

int printAttachmentNames(VimMessage* message) {
    return forEachAttachment(message, [](const VimItemRecord& record) {
        std::printf("Attachment: %s (%u bytes)\n", printable(record.name).c_str(), record.size);
        return 0;
    });
}

// Prints text the filter let through. Returns the last character printed, or last when
// nothing was.
char printShown(const std::string& shown, char last) {
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    return shown.empty() ? last : shown.back();
}

// last holds the final character shown, so that a newline is added only where the note lacks one.
// It starts as a newline, which keeps an empty note from printing a blank line. If reading fails
// midway, the part already shown is ended the same way before the error is reported.
int printNoteText(VimMessage* message) {
    char last = '\n';
    TerminalText filter(true);
    VimStatus status = forEachTextPiece(message, [&](std::string_view piece) { last = printShown(filter.add(piece), last); });
    // The filter may still hold back characters from the last piece; finish hands them over.
    last = printShown(filter.finish(), last);
    if (last != '\n') std::printf("\n");
    if (status != VIM_SUCCESS) return fail("cannot read the text", status);
    return 0;
}

}  // namespace

// Appends to text and puts ", " before a person whenever text is not empty, so callers pass an
// empty string to avoid a leading comma.
VimStatus recipientsText(VimMessage* message, uint32_t recipientClass, std::string& text) {
    constexpr uint16_t batchSize = 16;
    std::vector<VimRecipient> recipients(batchSize);
    VimAttributeDescriptor descriptor{VIM_RECIPIENT_ATTR_RECIPIENT, sizeof(VimRecipient), recipients.data()};
    VimReference position{};
    uint16_t more = 1;
    while (more != 0) {
        uint16_t count = batchSize;
        VimStatus status =
            VIMENUMERATEMESSAGERECIPIENTS(message, recipientClass, &position, 1, 1, &descriptor, &count, &more);
        if (status != VIM_SUCCESS) return status;
        for (uint16_t index = 0; index < count; ++index)
            text += (text.empty() ? "" : ", ") + personText(recipients[index]);
    }
    return VIM_SUCCESS;
}

// Each piece is a view into buffer, which the next read overwrites, so the callback must use or
// copy it before returning. A successful read of zero bytes ends the loop.
VimStatus forEachTextPiece(VimMessage* message, const std::function<void(std::string_view)>& each) {
    VimItemStream* stream = nullptr;
    VimStatus status = VIMOPENMESSAGEITEM(message, VimReference{1, 0}, VIM_TYPE_TEXT, 0, &stream);
    if (status != VIM_SUCCESS) return status;
    char buffer[4096];
    VimItemData data{0, buffer, 0, nullptr};
    do {
        // size goes in as the room in the buffer and comes back as the bytes read, so it is set
        // again before every read.
        data.size = sizeof buffer;
        status = VIMREADMESSAGEITEM(stream, &data);
        // The text's terminator, and the zero bytes after it, are no part of it.
        std::string_view piece(buffer, status == VIM_SUCCESS ? data.size : 0);
        if (!piece.empty()) each(piece.substr(0, piece.find('\0')));
    } while (status == VIM_SUCCESS && data.size != 0);
    // Reached after a failed read as well, so a stream that was opened is closed on every normal
    // way out.
    VIMCLOSEMESSAGEITEM(stream);
    return status;
}

int printMessage(VimMessage* message) {
    if (int failure = printHeader(message)) return failure;
    if (int failure = printAttachmentNames(message)) return failure;
    std::printf("\n");
    return printNoteText(message);
}

}  // namespace ostrelle
