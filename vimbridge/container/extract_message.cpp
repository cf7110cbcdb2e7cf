// VIMEXTRACTMESSAGE: writes a message to an extracted-message file. The texts come from
// outside (a received subject, senders' and recipients' names), so each is written in a
// form that cannot start a line or end its field early: the file always reads back as the
// message it was written from, never with a recipient that a text smuggled in.
#include "compose/message_record.h"
#include "container/extracted_format.h"
#include "container/file_hold.h"
#include "frame/boundary.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using vimbridge::BracketPair;

// A line end inside a text becomes a blank, so that the text stays on its line.
std::string withoutLineEnds(std::string_view text) {
    std::string kept(text);
    for (char& character : kept)
        if (character == '\n') character = ' ';
    return kept;
}

// The rest of a subject, date or conversation line.
std::string lineText(const char* text) { return withoutLineEnds(text == nullptr ? vimbridge::absentText : text); }

// A field in its usual pair, or in the other one when the text holds the usual closing
// bracket. A text holding both closing brackets keeps its usual pair, and each closing
// bracket of that pair in it becomes a blank. An absent text is an empty field.
std::string bracketedField(const char* text, BracketPair usual, BracketPair other) {
    std::string kept = withoutLineEnds(text == nullptr ? "" : text);
    BracketPair pair = usual;
    if (kept.find(usual.closing) != std::string::npos) {
        if (kept.find(other.closing) == std::string::npos)
            pair = other;
        else
            for (char& character : kept)
                if (character == usual.closing) character = ' ';
    }
    return pair.opening + kept + pair.closing;
}

// "<address> (name)"
std::string fieldsOf(const MapiRecipDesc& person) {
    return bracketedField(person.lpszAddress, vimbridge::angleBrackets, vimbridge::parentheses) + " " +
           bracketedField(person.lpszName, vimbridge::parentheses, vimbridge::angleBrackets);
}

// The entries of one class: the first after its keyword on a line of its own, each
// further one on a continuation line after a comma.
std::string recipientLines(const MapiMessage& message, ULONG recipClass, const char* keyword) {
    std::string lines;
    for (ULONG index = 0; index < message.nRecipCount; ++index) {
        const MapiRecipDesc& recipient = message.lpRecips[index];
        if (recipient.ulRecipClass != recipClass) continue;
        lines += lines.empty() ? std::string("\n") + keyword : std::string(",\n") + vimbridge::continuedEntry;
        lines += fieldsOf(recipient);
    }
    return lines;
}

// The whole file: sender, subject and date lines, To and Cc entries, the conversation line
// when there is an identifier, an empty line, the note text and a line end.
std::string extractedText(const MapiMessage& message) {
    std::string text = std::string(vimbridge::senderKeyword) + fieldsOf(*message.lpOriginator) + "\n";
    text += std::string(vimbridge::subjectKeyword) + lineText(message.lpszSubject) + "\n";
    text += std::string(vimbridge::dateKeyword) + lineText(message.lpszDateReceived);
    text += recipientLines(message, MAPI_TO, vimbridge::toKeyword);
    text += recipientLines(message, MAPI_CC, vimbridge::ccKeyword);
    if (message.lpszConversationID != nullptr)
        text += std::string("\n") + vimbridge::conversationKeyword + lineText(message.lpszConversationID);
    text += "\n\n";
    if (message.lpszNoteText != nullptr) text += message.lpszNoteText;
    return text + "\n";
}

VimStatus writeFile(const char* path, const std::string& text) {
    vimbridge::FileHold file(std::fopen(path, "we"));
    if (file == nullptr) return VIM_OPEN_FAILURE;
    bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    // Closing writes what is still buffered: only then is the file known to be whole.
    bool closed = std::fclose(file.release()) == 0;
    return written && closed ? VIM_SUCCESS : VIM_WRITE_FAILURE;
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMEXTRACTMESSAGE(VimMessage* message, uint32_t flags, const char* path) {
    return vimbridge::guarded([&] {
        if (vimbridge::isHollow(message) || message->mapiMessage->lpOriginator == nullptr ||
            message->mapiMessage->lpRecips == nullptr)
            return VIM_INVALID_OBJECT;
        if ((flags & VIM_EXTRACT_REFUSED_FLAG) != 0) return VIM_NOT_SUPPORTED;
        if (path == nullptr) return VIM_BAD_PARAM;
        return writeFile(path, extractedText(*message->mapiMessage));
    });
}

}  // extern "C"
