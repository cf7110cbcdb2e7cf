#include "mime_builder.h"

#include "block_writer.h"
#include "content_types.h"
#include "failure.h"
#include "gmime_runtime.h"

#include <unistd.h>

#include <algorithm>

namespace simplemapi {

namespace {

constexpr const char* kLegacyCharset = "windows-1252";

struct GFreeString {
    void operator()(char* text) const noexcept { g_free(text); }
};

struct GDateTimeRelease {
    void operator()(GDateTime* time) const noexcept { g_date_time_unref(time); }
};

// The addresses are gathered in a list of their own and appended at once: every addition to
// the message's own list rewrites its whole header, which made n recipients cost n² time.
void addMailboxes(GMimeMessage* message, GMimeAddressType type, const std::vector<OutgoingAddress>& addresses) {
    GObjectPtr<InternetAddressList> gathered(internet_address_list_new());
    for (const OutgoingAddress& entry : addresses) {
        GObjectPtr<InternetAddress> mailbox(
            internet_address_mailbox_new(headerSafe(entry.name).c_str(), headerSafe(entry.address).c_str()));
        internet_address_list_add(gathered.get(), mailbox.get());
    }
    internet_address_list_append(g_mime_message_get_addresses(message, type), gathered.get());
}

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isUtf8(const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); }

// Text that is not UTF-8 comes from the applications that speak VIM and SMI, whose
// charset is windows-1252: the text goes out in it, labelled as such.
const char* charsetOf(const std::string& text) {
    if (isAscii(text)) return "us-ascii";
    return isUtf8(text) ? "utf-8" : kLegacyCharset;
}

GObjectPtr<GMimeObject> textPart(const std::string& text) {
    GObjectPtr<GMimeTextPart> part(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_charset(part.get(), charsetOf(text));
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    GObjectPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part.get()), content.get());
    g_mime_part_set_content_encoding(
        GMIME_PART(part.get()),
        g_mime_part_get_best_content_encoding(GMIME_PART(part.get()), GMIME_ENCODING_CONSTRAINT_7BIT));
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

// The first bytes of an attachment, for telling its type; nothing when they cannot be read.
constexpr size_t kSniffedBytes = 4096;

std::string firstBytes(int fd) {
    std::string bytes(kSniffedBytes, '\0');
    ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return bytes;
}

// The charset a text file is in, as its first bytes tell by the note text's rule; when
// they fill the sniffed block, a UTF-8 sequence cut at their end is left out.
const char* textFileCharset(std::string bytes) {
    if (bytes.size() == kSniffedBytes) {
        size_t start = bytes.size();
        while (start > bytes.size() - 4 && (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80) --start;
        if (start > 0 && static_cast<unsigned char>(bytes[start - 1]) >= 0xC0) bytes.resize(start - 1);
    }
    return charsetOf(bytes);
}

GObjectPtr<GMimeObject> attachmentPart(const OutgoingAttachment& attachment) {
    std::string sniffed = firstBytes(attachment.fd);
    std::string type = attachmentType(attachment.shownName, sniffed);
    size_t slash = type.find('/');
    GObjectPtr<GMimePart> part(g_mime_part_new_with_type(type.substr(0, slash).c_str(), type.substr(slash + 1).c_str()));
    if (type.starts_with("text/"))
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", textFileCharset(sniffed));
    GObjectPtr<GMimeStream> stream = blockReader(attachment.fd);
    GObjectPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part.get(), content.get());
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    g_mime_part_set_filename(part.get(), headerSafe(attachment.shownName).c_str());
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(part.release()));
}

GObjectPtr<GMimeObject> body(const OutgoingMessage& message) {
    if (message.attachments.empty()) return textPart(message.noteText.value_or(""));
    GObjectPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    if (message.noteText) g_mime_multipart_add(mixed.get(), textPart(*message.noteText).get());
    for (const OutgoingAttachment& attachment : message.attachments)
        g_mime_multipart_add(mixed.get(), attachmentPart(attachment).get());
    return GObjectPtr<GMimeObject>(GMIME_OBJECT(mixed.release()));
}

void setDateAndId(GMimeMessage* message, const std::string& domain) {
    std::unique_ptr<GDateTime, GDateTimeRelease> now(g_date_time_new_now_local());
    g_mime_message_set_date(message, now.get());
    std::string host = headerSafe(domain);
    std::unique_ptr<char, GFreeString> id(g_mime_utils_generate_message_id(host.empty() ? "localhost" : host.c_str()));
    g_mime_message_set_message_id(message, id.get());
}

// Header texts are UTF-8 in GMime's hands: text in the legacy charset is converted first,
// a byte that has no character there becoming '?'.
std::string fromLegacyCharset(const std::string& text) {
    std::unique_ptr<char, GFreeString> converted(g_convert_with_fallback(
        text.data(), static_cast<gssize>(text.size()), "UTF-8", kLegacyCharset, "?", nullptr, nullptr, nullptr));
    return converted ? std::string(converted.get()) : std::string(text.size(), '?');
}

}  // namespace

std::string headerSafe(const std::string& text) {
    std::string safe = isUtf8(text) ? text : fromLegacyCharset(text);
    for (char& c : safe)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return safe;
}

void writeMessage(const OutgoingMessage& outgoing, int fd) {
    ensureGMime();
    GObjectPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    addMailboxes(message.get(), GMIME_ADDRESS_TYPE_FROM, {outgoing.from});
    addMailboxes(message.get(), GMIME_ADDRESS_TYPE_TO, outgoing.to);
    addMailboxes(message.get(), GMIME_ADDRESS_TYPE_CC, outgoing.cc);
    g_mime_message_set_subject(message.get(), headerSafe(outgoing.subject).c_str(), "utf-8");
    setDateAndId(message.get(), outgoing.domain);
    g_mime_message_set_mime_part(message.get(), body(outgoing).get());

    GObjectPtr<GMimeStream> out = blockWriter(fd, false);
    if (g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), nullptr, out.get()) < 0 ||
        g_mime_stream_flush(out.get()) != 0)
        fail(MAPI_E_FAILURE);
}

}  // namespace simplemapi
