/*
 * Reads address lists and subject text by strict pattern matching. plainAddressList cuts the value
 * at its commas, trims each piece and passes it to plainItem, which tries a bare address and then
 * a name with an address in angle brackets. One piece that fits neither form makes the whole
 * result null, so a caller gets a complete list or none.
 */
#include "plain_header.h"

#include <algorithm>

namespace simplemapi {

namespace {

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string_view trimmedBlanks(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // A non-blank was found above, so the search from the end finds one too.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Dot-separated runs of allowed characters, none empty.
bool isDottedRuns(std::string_view text, bool (*allowed)(char)) {
    if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [allowed](char c) { return c == '.' || allowed(c); });
}

bool isLocalPartCharacter(char c) { return isLetterOrDigit(c) || c == '_' || c == '-' || c == '+'; }
bool isDomainCharacter(char c) { return isLetterOrDigit(c) || c == '-'; }

bool isPlainAddress(std::string_view text) {
    size_t at = text.find('@');
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) return false;
    return isDottedRuns(text.substr(0, at), isLocalPartCharacter) && isDottedRuns(text.substr(at + 1), isDomainCharacter);
}

// Words of letters and digits, one space apart.
bool isPlainName(std::string_view text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || isLetterOrDigit(c); });
}

std::optional<MailAddress> plainItem(std::string_view item) {
    if (isPlainAddress(item)) return MailAddress{std::nullopt, std::string(item)};
    size_t open = item.find('<');
    // Empty text stops at the missing '<', before back() could touch it.
    if (open == std::string_view::npos || item.back() != '>' || open == 0 || item[open - 1] != ' ') return std::nullopt;
    std::string_view name = item.substr(0, open - 1);
    // In "Ann Lee <ann@host>" the size is 18 and open is 8: the name is the first 7 characters and
    // the address the 18 - 8 - 2 = 8 after the bracket.
    std::string_view address = item.substr(open + 1, item.size() - open - 2);
    if (!isPlainName(name) || !isPlainAddress(address)) return std::nullopt;
    return MailAddress{std::string(name), std::string(address)};
}

}  // namespace

std::optional<std::vector<MailAddress>> plainAddressList(std::string_view value) {
    std::vector<MailAddress> addresses;
    while (true) {
        size_t comma = value.find(',');
        // With no comma left, substr takes the rest. An empty piece, as after a trailing comma, is
        // refused, and a quoted name holding a comma falls apart into pieces that are refused for
        // their quotes.
        std::optional<MailAddress> address = plainItem(trimmedBlanks(value.substr(0, comma)));
        if (!address) return std::nullopt;
        addresses.push_back(std::move(*address));
        if (comma == std::string_view::npos) return addresses;
        value.remove_prefix(comma + 1);
    }
}

bool isPlainText(std::string_view text) {
    // Empty text passes; a tab or line break does not, so a value still folded over lines is not
    // plain.
    return text.find("=?") == std::string_view::npos &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace simplemapi
