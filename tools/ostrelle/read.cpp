// ostrelle read N: the header and note text of message N, and the names of its
// attachments. Reading does not mark the message read; "mark-read" does.
#include "command.h"
#include "inbox.h"
#include "printable.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ostrelle {
namespace {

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

int printHeader(VimMessage* message) {
    VimRecipient sender{};
    VimDateTime date{};
    VimAttributeDescriptor descriptors[] = {{VIM_HEADER_FROM, sizeof sender, &sender},
                                            {VIM_HEADER_DATE, sizeof date, &date}};
    VimStatus status = VIMGETMESSAGEHEADER(message, 2, descriptors);
    std::string subject;
    if (status == VIM_SUCCESS) status = readSubject(message, subject);
    if (status != VIM_SUCCESS) return fail("cannot read the header", status);
    std::printf("From: %s\nReceived: %s\nSubject: %s\n", senderText(sender).c_str(), dateText(date).c_str(),
                printable(subject.c_str()).c_str());
    return 0;
}

int printAttachmentNames(VimMessage* message) {
    return forEachAttachment(message, [](const VimItemRecord& record) {
        std::printf("Attachment: %s (%u bytes)\n", printable(record.name).c_str(), record.size);
        return 0;
    });
}

// Control characters other than line ends and tabs are shown as '?'. Returns the last
// character printed, or last when the piece printed nothing.
char printText(const char* piece, size_t size, char last) {
    for (size_t index = 0; index < size && piece[index] != '\0'; ++index) {
        unsigned char byte = static_cast<unsigned char>(piece[index]);
        bool shown = byte >= 0x20 ? byte != 0x7F : byte == '\n' || byte == '\t';
        last = shown ? piece[index] : '?';
        std::fputc(last, stdout);
    }
    return last;
}

int printNoteText(VimMessage* message) {
    VimItemStream* stream = nullptr;
    VimStatus status = VIMOPENMESSAGEITEM(message, VimReference{1, 0}, VIM_TYPE_TEXT, 0, &stream);
    if (status != VIM_SUCCESS) return fail("cannot read the text", status);
    char buffer[4096];
    VimItemData data{0, buffer, 0, nullptr};
    char last = '\n';
    do {
        data.size = sizeof buffer;
        status = VIMREADMESSAGEITEM(stream, &data);
        if (status == VIM_SUCCESS) last = printText(buffer, data.size, last);
    } while (status == VIM_SUCCESS && data.size != 0);
    VIMCLOSEMESSAGEITEM(stream);
    if (last != '\n') std::printf("\n");
    if (status != VIM_SUCCESS) return fail("cannot read the text", status);
    return 0;
}

int read(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 1) return usageError("read takes one message number");
    Inbox inbox;
    OpenedMessage message;
    if (int failure = openNumberedMessage(session, arguments.positional()[0], inbox, message)) return failure;
    if (int failure = printHeader(message.get())) return failure;
    if (int failure = printAttachmentNames(message.get())) return failure;
    std::printf("\n");
    return printNoteText(message.get());
}

const CommandRegistration registration({"read", "read N", "message N: header, attachments and text (not marked read)", {}, true, read});

}  // namespace
}  // namespace ostrelle
