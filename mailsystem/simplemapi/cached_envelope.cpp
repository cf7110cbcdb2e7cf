#include "cached_envelope.h"

#include "mime_parser.h"

#include <string_view>

namespace simplemapi {

namespace {

// Extra text: 'O' or '-' (an originator record or none), then per recipient its class
// digit and two optional texts, each '1' text '\0' or '0'. Texts never hold '\0'.
constexpr char kOriginator = 'O';
constexpr char kNoOriginator = '-';

void putText(std::string& out, const std::optional<std::string>& text) {
    if (!text) {
        out += '0';
        return;
    }
    out += '1';
    out += *text;
    out += '\0';
}

class ExtraReader {
public:
    explicit ExtraReader(std::string_view extra) : rest_(extra) {}

    bool atEnd() const { return rest_.empty(); }
    char take() {
        if (rest_.empty()) return '\0';
        char c = rest_.front();
        rest_.remove_prefix(1);
        return c;
    }
    std::optional<std::string> text() {
        if (take() != '1') return std::nullopt;
        size_t end = rest_.find('\0');
        std::string value(rest_.substr(0, end));
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return value;
    }

private:
    std::string_view rest_;
};

}  // namespace

postoffice::Envelope toCacheForm(const MailEnvelope& envelope) {
    postoffice::Envelope cached;
    cached.subject = envelope.subject;
    if (envelope.originator) {
        cached.senderName = envelope.originator->name;
        cached.senderAddress = envelope.originator->address;
    }
    cached.extra += envelope.originator ? kOriginator : kNoOriginator;
    for (const MailRecipient& recipient : envelope.recipients) {
        cached.extra += static_cast<char>('0' + recipient.recipClass);
        putText(cached.extra, recipient.who.name);
        putText(cached.extra, recipient.who.address);
    }
    return cached;
}

MailEnvelope fromCacheForm(const postoffice::Envelope& cached) {
    MailEnvelope envelope;
    envelope.subject = cached.subject;
    ExtraReader reader(cached.extra);
    if (reader.take() == kOriginator) envelope.originator = MailAddress{cached.senderName, cached.senderAddress};
    while (!reader.atEnd()) {
        MailRecipient recipient;
        recipient.recipClass = static_cast<ULONG>(reader.take() - '0');
        recipient.who.name = reader.text();
        recipient.who.address = reader.text();
        envelope.recipients.push_back(std::move(recipient));
    }
    return envelope;
}

std::optional<MailEnvelope> cachedEnvelope(postoffice::Mailbox& mailbox, const postoffice::MessageEntry& entry) {
    postoffice::EnvelopeCache& cache = postoffice::EnvelopeCache::of(mailbox.folder());
    if (std::optional<postoffice::Envelope> cached = cache.find(entry)) return fromCacheForm(*cached);
    std::optional<postoffice::MessageFile> file = mailbox.open(entry.id);
    if (!file) return std::nullopt;
    MailEnvelope envelope = parseEnvelope(file->fd());
    cache.store(file->entry(), toCacheForm(envelope));
    return envelope;
}

}  // namespace simplemapi
