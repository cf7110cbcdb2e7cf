/*
 * Gives commands access to inbox messages by number and turns dates and people into text. A word
 * from the command line is parsed to a number, the inbox is opened, and two enumeration calls turn
 * the number into a reference, from which the message itself can be opened. Inbox and
 * OpenedMessage own the library handles and close them when they go out of scope, so a caller
 * declares the Inbox before the message, which is then closed first. The append functions build
 * text at the end of a line the caller keeps; the functions returning a string wrap them.
 */
#include "inbox.h"

#include "command.h"
#include "printable.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace ostrelle {

Inbox::~Inbox() {
    if (container_ != nullptr) VIMCLOSEMESSAGECONTAINER(container_);
}

// Meant for one call per object: a second would overwrite container_ without closing the container
// it held.
VimStatus Inbox::open(VimSession* session) { return VIMOPENMESSAGECONTAINER(session, nullptr, &container_); }

OpenedMessage::~OpenedMessage() {
    if (message_ != nullptr) VIMCLOSEMESSAGE(message_);
}

// The whole word has to be digits: "12x" stops short of the end, "" and "+3" give an error, and
// "0" is refused because numbering starts at 1.
std::optional<uint32_t> messageNumber(const std::string& word) {
    uint32_t number = 0;
    const char* end = word.data() + word.size();
    auto [stop, error] = std::from_chars(word.data(), end, number);
    // The stride that reaches the message is a signed 32-bit count.
    if (error != std::errc() || stop != end || number == 0 ||
        number > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return number;
}

// An empty result has two meanings, told apart by status: with VIM_SUCCESS the inbox holds too few
// messages, otherwise the enumeration failed. For number 5 the second call steps 5 from the place
// before the first message and so lands on the fifth.
std::optional<VimReference> findMessage(VimContainer* container, uint32_t number, VimStatus& status) {
    VimReference found{};
    VimAttributeDescriptor reference{VIM_HEADER_MESSAGE_REFERENCE, sizeof found, &found};
    // First stand just before the first message, then step to the number-th one.
    VimReference position{};
    uint16_t count = 0;
    uint16_t more = 0;
    status = VIMENUMERATEMESSAGES(container, &position, 1, 1, &reference, &count, VIM_FILTER_NONE, nullptr, 0, &more);
    // When nothing follows the starting place the inbox is empty, and there is nothing to step to.
    if (status != VIM_SUCCESS || more == 0) return std::nullopt;
    // count goes in as the number of messages wanted and comes back as the number delivered. The
    // first call asked for none, so it has to be set again.
    count = 1;
    status = VIMENUMERATEMESSAGES(container, &position, static_cast<int32_t>(number), 1, &reference, &count,
                                  VIM_FILTER_NONE, nullptr, 0, &more);
    if (status != VIM_SUCCESS || count == 0) return std::nullopt;
    return found;
}

// The inbox belongs to the caller because the reference is used together with its container, which
// must still be open then.
int openNumberedMessage(VimSession* session, const std::string& word, Inbox& inbox, VimReference& reference) {
    std::optional<uint32_t> number = messageNumber(word);
    if (!number) return fail("not a message number: " + printable(word.c_str()));
    VimStatus status = inbox.open(session);
    if (status != VIM_SUCCESS) return fail("cannot open the inbox", status);
    std::optional<VimReference> found = findMessage(inbox.get(), *number, status);
    // Tested before found, since findMessage returns nothing for a failure too and the user would
    // be told that the message does not exist.
    if (status != VIM_SUCCESS) return fail("cannot list the inbox", status);
    if (!found) return fail("no message " + std::to_string(*number) + " in the inbox");
    reference = *found;
    return 0;
}

int openNumberedMessage(VimSession* session, const std::string& word, Inbox& inbox, OpenedMessage& message) {
    VimReference reference{};
    if (int failure = openNumberedMessage(session, word, inbox, reference)) return failure;
    VimStatus status = VIMOPENMESSAGE(inbox.get(), reference, 0, message.out());
    if (status != VIM_SUCCESS) return fail("cannot open the message", status);
    return 0;
}

// position carries the place from one call to the next, while count is set to 16 anew for each
// batch because the call overwrites it. more starts at 1 so that the first call is made.
int forEachAttachment(VimMessage* message, const std::function<int(const VimItemRecord&)>& each) {
    VimReference position{};
    uint32_t filesOnly = VIM_ITEM_ATTACHED_FILE;
    uint16_t more = 1;
    while (more != 0) {
        VimItemRecord records[16];
        uint16_t count = 16;
        VimStatus status = VIMENUMERATEMESSAGEITEMS(message, &position, 1, &count, records, VIM_ITEM_FILTER_CLASS,
                                                    &filesOnly, &more);
        if (status != VIM_SUCCESS) return fail("cannot list the attachments", status);
        for (uint16_t index = 0; index < count; ++index)
            if (int failure = each(records[index])) return failure;
    }
    return 0;
}

// Pads but does not cut: 7 with width 4 and blanks gives "   7", while 12345 with width 4 stays
// 12345.
void appendNumber(std::string& line, uint32_t value, size_t width, char fill) {
    // This shortcut writes a tens digit in every case, so a value below 10 may take it only when
    // the fill is '0'; 7 filled with a blank goes the general way.
    if (width == 2 && value < 100 && (fill == '0' || value >= 10)) {
        // The months, days, hours and minutes of every listed line.
        const char digits[2] = {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
        line.append(digits, 2);
        return;
    }
    // digits10 is 9 for 32 bits, so the array has 10 places, enough for 4294967295, and to_chars
    // cannot run out of room.
    char digits[std::numeric_limits<uint32_t>::digits10 + 1];
    auto written = std::to_chars(digits, digits + sizeof digits, value);
    auto length = static_cast<size_t>(written.ptr - digits);
    if (length < width) line.append(width - length, fill);
    line.append(digits, length);
}

// The date packs the year in the upper 16 bits, then month and day in 8 each: 0x07CE0317 gives
// 1998/03/23. The time has the hour in its top 8 bits and the minute in the next 8: 0x0E050000
// gives 14:05. Its lower 16 bits are not shown.
void appendDateText(std::string& line, const VimDateTime& dateTime) {
    appendNumber(line, dateTime.date >> 16, 4, '0');
    line += '/';
    appendNumber(line, (dateTime.date >> 8) & 0xFF, 2, '0');
    line += '/';
    appendNumber(line, dateTime.date & 0xFF, 2, '0');
    line += ' ';
    appendNumber(line, dateTime.time >> 24, 2, '0');
    line += ':';
    appendNumber(line, (dateTime.time >> 16) & 0xFF, 2, '0');
}

// Writes straight into line and cuts back what turns out not to be needed, which spares temporary
// strings. Lengths are taken after appendPrintable, so the tests are on the text as shown.
void appendPersonText(std::string& line, const VimRecipient& person) {
    const size_t nameAt = line.size();
    appendPrintable(line, person.name.value);
    const size_t nameLength = line.size() - nameAt;
    if (nameLength == 0) {
        appendPrintable(line, person.address.value);
        return;
    }
    line += " <";
    const size_t addressAt = line.size();
    appendPrintable(line, person.address.value);
    const size_t addressLength = line.size() - addressAt;
    // An address that is missing or the same as the name adds nothing: for "ann" and "ann" the
    // line holds "ann <ann" here and is cut back to "ann".
    if (addressLength == 0 || line.compare(addressAt, addressLength, line, nameAt, nameLength) == 0)
        line.resize(nameAt + nameLength);
    else
        line += '>';
}

void appendSenderText(std::string& line, const VimRecipient& sender) {
    const size_t senderAt = line.size();
    appendPersonText(line, sender);
    // The length is compared, not tested for zero, because line may already hold the start of a
    // listing line.
    if (line.size() == senderAt) line += "(no sender)";
}

std::string dateText(const VimDateTime& dateTime) {
    std::string text;
    appendDateText(text, dateTime);
    return text;
}

std::string personText(const VimRecipient& person) {
    std::string text;
    appendPersonText(text, person);
    return text;
}

std::string senderText(const VimRecipient& sender) {
    std::string text;
    appendSenderText(text, sender);
    return text;
}

}  // namespace ostrelle
