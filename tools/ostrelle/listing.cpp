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
    void print(uint16_t index) const {
        // A container meets the messages in inbox order: slot i is message i + 1.
        std::printf("%4u %c %s  %-30s  %s\n", references[index].index + 1, unread[index] ? 'N' : ' ',
                    dateText(dates[index]).c_str(), senderText(senders[index]).c_str(),
                    printable(&subjects[size_t{index} * subjectSize]).c_str());
    }
};

}  // namespace

VimStatus listMessages(VimContainer* container, VimReference& position, uint32_t flags, bool print,
                       uint64_t* newest) {
    Batch batch;
    std::vector<VimAttributeDescriptor> descriptors = batch.descriptors();
    uint16_t more = 1;
    while (more != 0) {
        uint16_t count = batchSize;
        VimStatus status = VIMENUMERATEMESSAGES(container, &position, 1, static_cast<uint16_t>(descriptors.size()),
                                                descriptors.data(), &count, VIM_FILTER_NONE, nullptr, flags, &more);
        if (status != VIM_SUCCESS) return status;
        for (uint16_t index = 0; index < count; ++index) {
            if (print) batch.print(index);
            if (newest != nullptr && minuteKey(batch.dates[index]) > *newest) *newest = minuteKey(batch.dates[index]);
        }
    }
    // An exhausted listing stands one past the last message; one back, a later call goes on
    // after it (from before the first, in an empty inbox).
    --position.index;
    return VIM_SUCCESS;
}

}  // namespace ostrelle
