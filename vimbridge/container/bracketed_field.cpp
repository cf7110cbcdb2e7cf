#include "container/bracketed_field.h"

#include "container/extracted_format.h"

namespace vimbridge {

namespace {

constexpr int fieldRead = 0;
constexpr int fieldRefused = 1;

int closingOf(int opening) {
    if (opening == angleBrackets.opening) return angleBrackets.closing;
    if (opening == parentheses.opening) return parentheses.closing;
    return EOF;
}

// The character after the closing bracket, already read as next.
bool isFollowedRightly(std::FILE* file, int next, FieldEnd end) {
    if (next == ' ' || next == '\n') return true;
    return end == FieldEnd::listEntry && next == ',' && std::getc(file) == '\n';
}

}  // namespace

int readBracketed(std::FILE* file, char* buffer, size_t room, FieldEnd end) {
    int closing = closingOf(std::getc(file));
    if (closing == EOF || room == 0) return fieldRefused;
    for (size_t stored = 0; stored < room; ++stored) {
        int next = std::getc(file);
        if (next == EOF || next == '\n') {
            buffer[stored] = '\0';
            return fieldRefused;
        }
        if (next == closing) {
            buffer[stored] = '\0';
            return isFollowedRightly(file, std::getc(file), end) ? fieldRead : fieldRefused;
        }
        buffer[stored] = static_cast<char>(next);
    }
    // room characters and no closing bracket: the last one gives way to the terminator.
    buffer[room - 1] = '\0';
    return fieldRefused;
}

}  // namespace vimbridge
