#include "listing.h"

#include "inbox.h"
#include "printable.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ostrelle {
namespace {

// Messages asked for per call; the arrays below hold one element per message.
constexpr uint16_t batchSize = 64;
constexpr uint32_t subjectSize = 256;
constexpr size_t senderColumn = 30;

struct Batch {
    std::vector<VimReference> references = std::vector<VimReference>(batchSize);
    std::vector<VimDateTime> dates = std::vector<VimDateTime>(batchSize);
    std::vector<VimRecipient> senders = std::vector<VimRecipient>(batchSize);
    std::vector<char> subjects = std::vector<char>(size_t{batchSize} * subjectSize);
    std::vector<uint16_t> unread = std::vector<uint16_t>(batchSize);

    std::vector<VimAttributeDescriptor> descriptors() {
        return {{VIM_HEADER_MESSAGE_REFERENCE, sizeof(VimReference), references.data()},
                {VIM_HEADER_DATE, sizeof(VimDateTime), dates.data()},
                {VIM_HEADER_FROM, sizeof(VimRecipient), senders.data()},
                {VIM_HEADER_SUBJECT, subjectSize, subjects.data()},
                {VIM_HEADER_UNREAD, sizeof(uint16_t), unread.data()}};
    }
    // One line per message, built in line, whose room is kept from line to line.
    void print(uint16_t index, std::string& line) const {
        line.clear();
        // A container meets the messages in inbox order: slot i is message i + 1.
        appendNumber(line, references[index].index + 1, 4, ' ');
        line += unread[index] ? " N " : "   ";
        appendDateText(line, dates[index]);
        line += "  ";
        const size_t senderAt = line.size();
        appendSenderText(line, senders[index]);
        // The column is counted in bytes.
        const size_t senderLength = line.size() - senderAt;
        if (senderLength < senderColumn) line.append(senderColumn - senderLength, ' ');
        line += "  ";
        appendPrintable(line, &subjects[size_t{index} * subjectSize]);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
};

}  // namespace

VimStatus listMessages(VimContainer* container, VimReference& position, uint32_t flags, bool print,
                       uint64_t* newest) {
    Batch batch;
    std::vector<VimAttributeDescriptor> descriptors = batch.descriptors();
    std::string line;
    uint16_t more = 1;
    while (more != 0) {
        uint16_t count = batchSize;
        VimStatus status = VIMENUMERATEMESSAGES(container, &position, 1, static_cast<uint16_t>(descriptors.size()),
                                                descriptors.data(), &count, VIM_FILTER_NONE, nullptr, flags, &more);
        if (status != VIM_SUCCESS) return status;
        for (uint16_t index = 0; index < count; ++index) {
            if (print) batch.print(index, line);
            if (newest != nullptr && minuteKey(batch.dates[index]) > *newest) *newest = minuteKey(batch.dates[index]);
        }
    }
    // An exhausted listing stands one past the last message; one back, a later call goes on
    // after it (from before the first, in an empty inbox).
    --position.index;
    return VIM_SUCCESS;
}

}  // namespace ostrelle
