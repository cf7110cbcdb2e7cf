// The extracted-message file: what its writer puts out and its reader accepts, shared so
// that the two always speak the same language.
#pragma once

#include <cstddef>

namespace vimbridge {

// Keywords of the header lines. A line's first character gives its kind; a To or Cc entry
// may also continue the line before with four blanks, the first taking that line's kind
// and the other three standing for the rest of the keyword.
inline constexpr const char* senderKeyword = "From: ";
inline constexpr const char* subjectKeyword = "Subject: ";
inline constexpr const char* dateKeyword = "Date: ";
inline constexpr const char* toKeyword = "To: ";
inline constexpr const char* ccKeyword = "Cc: ";
inline constexpr const char* conversationKeyword = "X-Conversation-ID: ";
inline constexpr const char* continuedKeyword = "   ";
inline constexpr const char* continuedEntry = "    ";

// What the writer puts for an absent subject, date or conversation identifier.
inline constexpr const char* absentText = "(null)";

// A bracketed field opens with one of these and closes with its partner; either pair may
// enclose either field. The writer's usual pair is the first for addresses, the second for
// display names.
struct BracketPair {
    char opening;
    char closing;
};
inline constexpr BracketPair angleBrackets{'<', '>'};
inline constexpr BracketPair parentheses{'(', ')'};

// Room of the reader's buffers, terminator included: the subject and conversation lines
// are read with their line end through 128 bytes; a sender field holds 127 characters, a
// To or Cc field 1023 (a VimRecipient value).
inline constexpr size_t textLineRoom = 128;
inline constexpr size_t senderFieldRoom = 128;
inline constexpr size_t recipientFieldRoom = 1024;
// The date received is always "YYYY/MM/DD HH:MM".
inline constexpr size_t dateLength = 16;
// The body's length is a signed 16-bit count: 32767 bytes or more are refused.
inline constexpr long long longestBody = 32766;

}  // namespace vimbridge
