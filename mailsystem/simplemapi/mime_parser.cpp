#include "mime_parser.h"

#include "block_writer.h"
#include "content_types.h"
#include "encoded_words.h"
#include "failure.h"
#include "gmime_runtime.h"
#include "html_text.h"
#include "plain_header.h"
#include "safe_name.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace simplemapi {

namespace {

// An envelope is read from at most this much of the file: a header longer than that is
// not a header any sender meant, and what lies beyond it is not looked at.
constexpr size_t kHeaderBlockLimit = 1 << 20;
// Most messages are smaller than the first read, which then tells their size as well.
constexpr size_t kHeaderReadChunk = 16 << 10;
// The note text is held in memory whole; a plain-text body beyond this is cut there.
constexpr size_t kNoteTextLimit = 16 << 20;
constexpr size_t kTextReadChunk = 64 << 10;

// Read-only once made, so one set serves every parse of the process.
GMimeParserOptions* parserOptions() {
    static GMimeParserOptions* const options = [] {
        static const char* fallbackCharsets[] = {"UTF-8", "ISO-8859-1", nullptr};
        GMimeParserOptions* made = g_mime_parser_options_new();
        g_mime_parser_options_set_fallback_charsets(made, fallbackCharsets);
        g_mime_parser_options_set_rfc2047_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(made, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(made, TRUE);
        return made;
    }();
    return options;
}

std::optional<std::string> presentText(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::string(text);
}

void appendAddresses(InternetAddressList* list, ULONG recipClass, std::vector<MailRecipient>& out) {
    if (list == nullptr) return;
    int length = internet_address_list_length(list);
    for (int i = 0; i < length; ++i) {
        InternetAddress* entry = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(entry)) {
            appendAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(entry)), recipClass,
                            out);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(entry)) {
            MailAddress who{presentText(internet_address_get_name(entry)),
                            presentText(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(entry)))};
            out.push_back(MailRecipient{recipClass, std::move(who)});
        }
    }
}

void appendParsedAddresses(const std::string& value, ULONG recipClass, std::vector<MailRecipient>& out) {
    if (value.empty()) return;
    if (std::optional<std::vector<MailAddress>> plain = plainAddressList(value)) {
        for (MailAddress& who : *plain) out.push_back(MailRecipient{recipClass, std::move(who)});
        return;
    }
    GObjectPtr<InternetAddressList> list(
        internet_address_list_parse(parserOptions(), joinedEncodedWords(value).c_str()));
    appendAddresses(list.get(), recipClass, out);
}

// The header fields an envelope is made of, unfolded but not yet decoded. Subject, From
// and Sender count once (the first); To, Cc and Bcc may be split over several fields.
struct EnvelopeFields {
    bool anyField = false;  // false for a file that does not start with a header
    std::optional<std::string> subject;
    std::optional<std::string> from;
    std::optional<std::string> sender;
    std::string to;
    std::string cc;
    std::string bcc;
};

bool sameName(std::string_view name, std::string_view wanted) {
    return name.size() == wanted.size() && g_ascii_strncasecmp(name.data(), wanted.data(), name.size()) == 0;
}

bool isFieldName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte > 32 && byte < 127;
    });
}

std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

void appendList(std::string& list, std::string_view value) {
    if (value.empty()) return;
    if (!list.empty()) list += ", ";
    list += value;
}

void keepField(EnvelopeFields& fields, std::string_view name, const std::string& rawValue) {
    std::string_view value = trimmed(rawValue);
    if (sameName(name, "subject") && !fields.subject) fields.subject = std::string(value);
    else if (sameName(name, "from") && !fields.from) fields.from = std::string(value);
    else if (sameName(name, "sender") && !fields.sender) fields.sender = std::string(value);
    else if (sameName(name, "to")) appendList(fields.to, value);
    else if (sameName(name, "cc")) appendList(fields.cc, value);
    else if (sameName(name, "bcc")) appendList(fields.bcc, value);
}

// Walks the header block line by line: a line starting with a blank continues the field
// before it, a line that is no "name: value" is passed over, the first empty line ends it.
EnvelopeFields envelopeFields(std::string_view block) {
    EnvelopeFields fields;
    std::string_view name;
    std::string value;
    bool inField = false;
    size_t position = 0;
    while (position < block.size()) {
        size_t end = block.find('\n', position);
        if (end == std::string_view::npos) end = block.size();
        std::string_view line = block.substr(position, end - position);
        position = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;
        if (line.front() == ' ' || line.front() == '\t') {
            if (inField) value += line;
            continue;
        }
        if (inField) keepField(fields, name, value);
        size_t colon = line.find(':');
        inField = colon != std::string_view::npos && isFieldName(trimmed(line.substr(0, colon)));
        if (!inField) continue;
        name = trimmed(line.substr(0, colon));
        value.assign(line.substr(colon + 1));
        fields.anyField = true;
    }
    if (inField) keepField(fields, name, value);
    return fields;
}

std::optional<std::string> decodedText(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    if (isPlainText(*raw)) return presentText(std::string(trimmed(*raw)).c_str());
    std::unique_ptr<char, void (*)(gpointer)> decoded(
        g_mime_utils_header_decode_text(parserOptions(), joinedEncodedWords(*raw).c_str()), g_free);
    if (!decoded) return std::nullopt;
    return presentText(std::string(trimmed(decoded.get())).c_str());
}

MailEnvelope envelopeOf(const EnvelopeFields& fields) {
    MailEnvelope envelope;
    envelope.subject = decodedText(fields.subject);
    std::vector<MailRecipient> senders;
    if (fields.from) appendParsedAddresses(*fields.from, MAPI_ORIG, senders);
    if (senders.empty() && fields.sender) appendParsedAddresses(*fields.sender, MAPI_ORIG, senders);
    if (!senders.empty()) envelope.originator = senders.front().who;
    appendParsedAddresses(fields.to, MAPI_TO, envelope.recipients);
    appendParsedAddresses(fields.cc, MAPI_CC, envelope.recipients);
    appendParsedAddresses(fields.bcc, MAPI_BCC, envelope.recipients);
    return envelope;
}

// Just past the first line break that an empty line ("\n" or "\r\n") follows; npos when
// bytes hold none.
size_t headerEnd(std::string_view bytes) {
    for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        std::string_view rest = bytes.substr(at + 1);
        if (rest.starts_with('\n') || rest.starts_with("\r\n")) return at + 1;
    }
    return std::string_view::npos;
}

// The header block at the start of fd, up to and with the line that ends it, read into
// block (whatever it held before is dropped). A read that comes back short has met the end
// of the file: its size then goes into fileSize (if given).
std::string_view readHeaderBlock(int fd, std::string& block, std::optional<uint64_t>* fileSize) {
    block.clear();
    off_t offset = 0;
    while (block.size() < kHeaderBlockLimit) {
        size_t old = block.size();
        block.resize(std::min(old + kHeaderReadChunk, kHeaderBlockLimit));
        ssize_t got = ::pread(fd, block.data() + old, block.size() - old, offset);
        if (got < 0 && errno == EINTR) {
            block.resize(old);
            continue;
        }
        if (got >= 0 && static_cast<size_t>(got) < block.size() - old && fileSize != nullptr)
            *fileSize = static_cast<uint64_t>(offset + got);
        block.resize(old + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (got <= 0) break;
        offset += got;
        size_t searchFrom = old > 2 ? old - 2 : 0;
        size_t end = headerEnd(std::string_view(block).substr(searchFrom));
        if (end != std::string_view::npos) {
            block.resize(searchFrom + end);
            break;
        }
    }
    return block;
}

// Envelopes are read one after another: one buffer per thread serves them all, given back
// after a header much longer than most.
class HeaderBuffer {
public:
    HeaderBuffer() : block_(buffer()) {}
    ~HeaderBuffer() {
        if (block_.capacity() > kKeptCapacity) std::string().swap(block_);
    }
    HeaderBuffer(const HeaderBuffer&) = delete;
    HeaderBuffer& operator=(const HeaderBuffer&) = delete;
    std::string_view read(int fd, std::optional<uint64_t>* fileSize = nullptr) {
        return readHeaderBlock(fd, block_, fileSize);
    }

private:
    static constexpr size_t kKeptCapacity = 64 << 10;
    static std::string& buffer() {
        thread_local std::string kept;
        return kept;
    }
    std::string& block_;
};

GObjectPtr<GMimeMessage> constructMessage(GMimeStream* stream) {
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    return GObjectPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), parserOptions()));
}

GObjectPtr<GMimeStream> fileStream(int fd) {
    GObjectPtr<GMimeStream> stream(g_mime_stream_fs_new(fd));
    g_mime_stream_fs_set_owner(GMIME_STREAM_FS(stream.get()), FALSE);
    return stream;
}

bool isTextPlain(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    return type == nullptr || g_mime_content_type_is_type(type, "text", "plain");
}

bool isAttachmentDisposition(GMimeObject* object) {
    const char* disposition = g_mime_object_get_disposition(object);
    return disposition != nullptr && g_ascii_strcasecmp(disposition, GMIME_DISPOSITION_ATTACHMENT) == 0;
}

bool isNoteCandidate(GMimeObject* object) {
    return GMIME_IS_PART(object) && isTextPlain(object) && !isAttachmentDisposition(object);
}

bool needsCharsetConversion(const char* charset) {
    return charset != nullptr && g_ascii_strcasecmp(charset, "utf-8") != 0 &&
           g_ascii_strcasecmp(charset, "utf8") != 0 && g_ascii_strcasecmp(charset, "us-ascii") != 0;
}

void addFilter(GMimeStream* filtered, GMimeFilter* filter) {
    if (filter == nullptr) return;
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), filter);
    g_object_unref(filter);
}

// What stream holds, read in pieces up to the note-text limit. Zero bytes are left out:
// the text ends up as a C string.
std::string streamText(GMimeStream* stream) {
    std::string text;
    std::vector<char> chunk(kTextReadChunk);
    while (text.size() < kNoteTextLimit) {
        ssize_t got = g_mime_stream_read(stream, chunk.data(), chunk.size());
        if (got <= 0) break;
        text.append(chunk.data(), static_cast<size_t>(got));
    }
    if (text.size() > kNoteTextLimit) text.resize(kNoteTextLimit);
    std::erase(text, '\0');
    return text;
}

// The part's text, transfer encoding undone and converted to UTF-8, read in pieces up to
// the note-text limit.
std::string decodeText(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (content == nullptr) return {};
    GMimeStream* source = g_mime_data_wrapper_get_stream(content);
    if (source == nullptr) return {};
    g_mime_stream_reset(source);
    GObjectPtr<GMimeStream> filtered(g_mime_stream_filter_new(source));
    GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        encoding == GMIME_CONTENT_ENCODING_UUENCODE)
        addFilter(filtered.get(), g_mime_filter_basic_new(encoding, FALSE));
    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    if (needsCharsetConversion(charset)) addFilter(filtered.get(), g_mime_filter_charset_new(charset, "UTF-8"));

    return streamText(filtered.get());
}

std::optional<std::string> attachmentName(GMimeObject* object) {
    if (GMIME_IS_PART(object)) return presentText(g_mime_part_get_filename(GMIME_PART(object)));
    return presentText(g_mime_object_get_content_disposition_parameter(object, "filename"));
}

bool isTextHtml(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    return type != nullptr && g_mime_content_type_is_type(type, "text", "html");
}

// An HTML body: what a message without plain text says in its place.
bool isHtmlNoteCandidate(GMimeObject* object) {
    return GMIME_IS_PART(object) && isTextHtml(object) && !isAttachmentDisposition(object);
}

// A further plain-text part shown inline (a mailing list's footer): part of the text.
bool isInlineText(GMimeObject* object) { return isNoteCandidate(object) && !attachmentName(object); }

// A subject made a file name: no folder separators, not longer than a name should be.
std::string subjectFileName(std::optional<std::string> subject) {
    constexpr size_t kSubjectNameLimit = 100;
    std::string name = subject.value_or("message");
    for (char& c : name)
        if (c == '/' || c == '\\') c = '-';
    files::cutUtf8(name, kSubjectNameLimit);
    return name + ".eml";
}

// The subject of a message carried in a message part, decoded as envelopes are.
std::optional<std::string> innerSubject(GMimeObject* object) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (inner == nullptr) return std::nullopt;
    GMimeHeader* header =
        g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(inner)), "Subject");
    const char* raw = header == nullptr ? nullptr : g_mime_header_get_raw_value(header);
    if (raw == nullptr) return std::nullopt;
    std::unique_ptr<char, void (*)(gpointer)> unfolded(g_mime_utils_header_unfold(raw), g_free);
    return decodedText(std::string(unfolded.get()));
}

// The name a part without one is given so that a user can open it: a carried message
// after its subject, anything else after its type's usual extension. Null when the type
// says nothing more than "data".
std::optional<std::string> nameForUnnamed(GMimeObject* object) {
    if (GMIME_IS_MESSAGE_PART(object)) return subjectFileName(innerSubject(object));
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (type == nullptr) return std::nullopt;
    std::unique_ptr<char, void (*)(gpointer)> mimeType(g_mime_content_type_get_mime_type(type), g_free);
    std::optional<std::string> extension = usualExtension(mimeType.get());
    if (!extension || *extension == "bin") return std::nullopt;
    return "attachment." + *extension;
}

ssize_t writeData(GMimeObject* object, GMimeStream* out) {
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        return inner == nullptr ? 0 : g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out);
    }
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    return content == nullptr ? 0 : g_mime_data_wrapper_write_to_stream(content, out);
}

void appendToNote(std::string& note, const std::string& more) {
    if (more.empty()) return;
    if (!note.empty() && note.back() != '\n') note += '\n';
    note.append(more, 0, kNoteTextLimit - std::min(note.size(), kNoteTextLimit));
}

class ContentWalker {
public:
    ContentWalker(MailContent& content, const AttachmentFileMaker* makeFile)
        : content_(content), makeFile_(makeFile) {}

    void walk(GMimeObject* object) {
        if (object == nullptr) return;
        if (GMIME_IS_MULTIPART(object)) {
            walkMultipart(GMIME_MULTIPART(object));
        } else if (!content_.noteText && isNoteCandidate(object)) {
            content_.noteText = decodeText(GMIME_PART(object));
        } else if (content_.noteText && isInlineText(object)) {
            appendToNote(*content_.noteText, decodeText(GMIME_PART(object)));
        } else if (!content_.noteText && isHtmlNoteCandidate(object)) {
            takeHtmlNote(GMIME_PART(object));
        } else if (GMIME_IS_PART(object) || GMIME_IS_MESSAGE_PART(object)) {
            attach(object, attachmentName(object));
        }
    }

private:
    void walkMultipart(GMimeMultipart* multipart) {
        int count = g_mime_multipart_get_count(multipart);
        GMimeContentType* type = g_mime_object_get_content_type(GMIME_OBJECT(multipart));
        bool alternative = type != nullptr && g_mime_content_type_is_type(type, "multipart", "alternative");
        if (alternative && !content_.noteText) {
            // Alternatives say one thing in several forms: the plain-text one is the note,
            // and the others are not attachments.
            for (int i = 0; i < count; ++i) {
                GMimeObject* child = g_mime_multipart_get_part(multipart, i);
                if (isNoteCandidate(child)) {
                    walk(child);
                    return;
                }
            }
        }
        for (int i = 0; i < count; ++i) walk(g_mime_multipart_get_part(multipart, i));
    }

    // The text of an HTML body, rendered; the HTML itself stays at hand as message.html.
    void takeHtmlNote(GMimePart* part) {
        bool converted = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset") != nullptr;
        content_.noteText = htmlText(decodeText(part), converted ? "UTF-8" : nullptr);
        attach(GMIME_OBJECT(part), std::string("message.html"));
    }

    void attach(GMimeObject* object, std::optional<std::string> name) {
        if (makeFile_ == nullptr) return;
        if (!name) name = nameForUnnamed(object);
        AttachmentFile file = (*makeFile_)(name);
        GObjectPtr<GMimeStream> out = blockWriter(file.fd, true);
        ssize_t written = writeData(object, out.get());
        bool flushed = g_mime_stream_flush(out.get()) == 0;
        bool closed = g_mime_stream_close(out.get()) == 0;
        if (written < 0 || !flushed || !closed) fail(MAPI_E_ATTACHMENT_WRITE_FAILURE);
        content_.attachments.push_back(MailAttachment{std::move(name), std::move(file.path)});
    }

    MailContent& content_;
    const AttachmentFileMaker* makeFile_;
};

// A file that does not start with a header is no message: all of it is its text, read
// as the parser's fallback charsets say when it is not UTF-8.
std::string rawText(int fd) {
    GObjectPtr<GMimeStream> stream = fileStream(fd);
    g_mime_stream_seek(stream.get(), 0, GMIME_STREAM_SEEK_SET);
    std::string text = streamText(stream.get());
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    std::unique_ptr<char, void (*)(gpointer)> converted(
        g_mime_utils_decode_8bit(parserOptions(), text.data(), text.size()), g_free);
    return converted ? std::string(converted.get()) : std::string();
}

}  // namespace

MailEnvelope parseEnvelope(int fd, std::optional<uint64_t>* fileSize) {
    ensureGMime();
    HeaderBuffer header;
    return envelopeOf(envelopeFields(header.read(fd, fileSize)));
}

MailEnvelope parseEnvelopeText(std::string_view header) {
    ensureGMime();
    return envelopeOf(envelopeFields(header));
}

MailContent parseMessage(int fd, const AttachmentFileMaker* makeFile) {
    ensureGMime();
    MailContent content;
    bool isMessage = false;
    {
        HeaderBuffer header;
        EnvelopeFields fields = envelopeFields(header.read(fd));
        isMessage = fields.anyField;
        content.envelope = envelopeOf(fields);
    }
    if (!isMessage) {
        content.noteText = rawText(fd);
        return content;
    }
    GObjectPtr<GMimeStream> stream = fileStream(fd);
    GObjectPtr<GMimeMessage> message = constructMessage(stream.get());
    if (message) ContentWalker(content, makeFile).walk(g_mime_message_get_mime_part(message.get()));
    return content;
}

}  // namespace simplemapi
