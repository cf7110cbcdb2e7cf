/*
 * Looks an envelope up in the cache and, when it is absent or stored in another form, parses the
 * message and stores the result. The subject and originator go into the cache's own fields, the
 * recipients into one string that ExtraReader takes apart in the order toCacheForm wrote it. The
 * tag in front tells this layout from others, so a changed layout needs a new tag.
 */
#include "cached_envelope.h"

#include "mime_parser.h"
#include "unique_fd.h"

#include <string_view>

namespace simplemapi {

namespace {

// Extra text: the form's tag, 'O' or '-' (an originator record or none), then per
// recipient its class digit and two optional texts, each '1' text '\0' or '0'. Texts
// never hold '\0'.
constexpr std::string_view kFormTag = "mapi1:";
constexpr char kOriginator = 'O';
constexpr char kNoOriginator = '-';

// Keeps a missing text apart from an empty one: null gives "0", an empty text gives '1' and '\0'
// with nothing between.
void putText(std::string& out, const std::optional<std::string>& text) {
    if (!text) {
        out += '0';
        return;
    }
    out += '1';
    out += *text;
    out += '\0';
}

// Never reads past the end: on text cut short, take gives '\0' and text gives null or whatever is
// left.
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
    cached.extra = kFormTag;
    // The sender fields alone would not tell a missing originator from one that has neither name
    // nor address.
    cached.extra += envelope.originator ? kOriginator : kNoOriginator;
    for (const MailRecipient& recipient : envelope.recipients) {
        // Class 1 is stored as '1' and read back by subtracting '0', so only small class values
        // survive the single character.
        cached.extra += static_cast<char>('0' + recipient.recipClass);
        putText(cached.extra, recipient.who.name);
        putText(cached.extra, recipient.who.address);
    }
    return cached;
}

std::optional<MailEnvelope> fromCacheForm(postoffice::Envelope cached) {
    if (!std::string_view(cached.extra).starts_with(kFormTag)) return std::nullopt;
    MailEnvelope envelope;
    envelope.subject = std::move(cached.subject);
    // The reader views cached.extra, which must stay in place while the other fields are moved
    // out.
    ExtraReader reader(std::string_view(cached.extra).substr(kFormTag.size()));
    if (reader.take() == kOriginator)
        envelope.originator = MailAddress{std::move(cached.senderName), std::move(cached.senderAddress)};
    while (!reader.atEnd()) {
        MailRecipient recipient;
        recipient.recipClass = static_cast<ULONG>(reader.take() - '0');
        recipient.who.name = reader.text();
        recipient.who.address = reader.text();
        envelope.recipients.push_back(std::move(recipient));
    }
    return envelope;
}

std::optional<MailEnvelope> cachedEnvelope(postoffice::Mailbox& mailbox, postoffice::EnvelopeCache& cache,
                                           const postoffice::MessageEntry& entry,
                                           const std::function<void()>& missing) {
    bool recorded = false;
    // Notes whether find asked for the file's identity. If it did, missing is not called, even
    // when the lookup gives nothing.
    auto current = [&] {
        recorded = true;
        return mailbox.identify(entry);
    };
    std::optional<postoffice::Envelope> cached = cache.find(entry, current);
    if (!cached && !recorded && missing) {
        missing();
        cached = cache.find(entry, current);
    }
    if (cached)
        if (std::optional<MailEnvelope> envelope = fromCacheForm(std::move(*cached))) return envelope;
    MailEnvelope envelope;
    postoffice::FileIdentity identity;
    // The identity has to belong to the very file that is parsed, as both are stored together.
    files::UniqueFd listed(mailbox.openListed(entry, &identity));
    if (listed.get() >= 0) {
        envelope = parseEnvelope(listed.get());
    } else {
        // When the listed file cannot be opened, the message is looked for by its id; only if that
        // fails too does it count as gone.
        std::optional<postoffice::MessageFile> file = mailbox.open(entry.id);
        if (!file) return std::nullopt;
        envelope = parseEnvelope(file->fd());
        identity = file->identity();
    }
    cache.store(entry, identity, toCacheForm(envelope));
    return envelope;
}

}  // namespace simplemapi
