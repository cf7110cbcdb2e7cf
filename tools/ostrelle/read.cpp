// ostrelle read N: the header (From, To, Cc, Received, Subject) and note text of message N, and
// the names of its attachments. Reading does not mark the message read; "mark-read" does.
#include "command.h"
#include "inbox.h"
#include "printable.h"

#include <cstdio>
#include <string>
#include <string_view>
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

// The recipients of one class as "Name <address>, ..."; empty when there are none.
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

int printNoteText(VimMessage* message) {
    VimItemStream* stream = nullptr;
    VimStatus status = VIMOPENMESSAGEITEM(message, VimReference{1, 0}, VIM_TYPE_TEXT, 0, &stream);
    if (status != VIM_SUCCESS) return fail("cannot read the text", status);
    char buffer[4096];
    VimItemData data{0, buffer, 0, nullptr};
    char last = '\n';
    TerminalText filter(true);
    do {
        data.size = sizeof buffer;
        status = VIMREADMESSAGEITEM(stream, &data);
        std::string_view piece(buffer, status == VIM_SUCCESS ? data.size : 0);
        last = printShown(filter.add(piece.substr(0, piece.find('\0'))), last);
    } while (status == VIM_SUCCESS && data.size != 0);
    last = printShown(filter.finish(), last);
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
