#include "refusal.h"

#include "address_books.h"
#include "printable.h"

#include <algorithm>
#include <string_view>

namespace ostrelle {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view withoutSmtpPrefix(std::string_view address) {
    constexpr std::string_view prefix = "SMTP:";
    if (address.size() >= prefix.size() && sameIgnoringCase(address.substr(0, prefix.size()), prefix))
        address.remove_prefix(prefix.size());
    return address;
}

// How a recipient fits the entries looked at so far.
struct Fit {
    bool byAddress = false;  // an address (or, for a bare login, its part before the '@')
    int byName = 0;          // accounts or entries of that display name
    int groups = 0;          // groups of that name, which the mail system expands
};

void fitEntry(std::string_view wanted, const BookEntry& entry, Fit& fit) {
    if (entry.type == VIM_AB_ENTRY_GROUP) {
        if (wanted.find('@') == std::string_view::npos && sameIgnoringCase(wanted, entry.name)) ++fit.groups;
        return;
    }
    std::string_view address = entry.address;
    std::string_view login = address.substr(0, address.find('@'));
    bool bare = wanted.find('@') == std::string_view::npos;
    if (!address.empty() && (sameIgnoringCase(wanted, address) || (bare && sameIgnoringCase(wanted, login))))
        fit.byAddress = true;
    if (sameIgnoringCase(wanted, entry.name)) ++fit.byName;
}

bool holdsIgnoringCase(const std::vector<std::string>& texts, std::string_view wanted) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return sameIgnoringCase(text, wanted); });
}

std::string_view domainOf(std::string_view address) {
    size_t at = address.rfind('@');
    return at == std::string_view::npos ? std::string_view() : address.substr(at + 1);
}

// Fits every recipient against the entries of the book named bookName, and collects the
// domains of their addresses; false when the book cannot be read.
bool fitBook(VimSession* session, const char* bookName, const std::vector<std::string>& recipients,
             std::vector<Fit>& fits, std::vector<std::string>& domains) {
    VimAddressBook* book = nullptr;
    if (VIMOPENADDRESSBOOK(session, bookName, &book) != VIM_SUCCESS) return false;
    VimStatus status = forEachEntry(book, VIM_AB_ENTRY_ALL, [&](const BookEntry& entry) {
        for (size_t i = 0; i < recipients.size(); ++i) fitEntry(withoutSmtpPrefix(recipients[i]), entry, fits[i]);
        std::string_view domain = domainOf(entry.address);
        if (!domain.empty() && !holdsIgnoringCase(domains, domain)) domains.emplace_back(domain);
    });
    VIMCLOSEADDRESSBOOK(book);
    return status == VIM_SUCCESS;
}

}  // namespace

std::optional<std::string> refusedRecipient(VimSession* session, const std::vector<std::string>& recipients) {
    std::vector<Fit> publicFits(recipients.size());
    std::vector<Fit> personalFits(recipients.size());
    std::vector<std::string> ownDomains;  // of the post office's accounts
    std::vector<std::string> personalDomains;
    if (!fitBook(session, VIM_AB_PUBLIC, recipients, publicFits, ownDomains) ||
        !fitBook(session, VIM_AB_PRIVATE, recipients, personalFits, personalDomains))
        return std::nullopt;
    for (size_t i = 0; i < recipients.size(); ++i) {
        const Fit& known = publicFits[i];
        const Fit& personal = personalFits[i];
        std::string shown = "\"" + printable(recipients[i].c_str()) + "\"";
        const int groups = known.groups + personal.groups;
        if (groups > 1) return "more than one group is named " + shown;
        if (groups == 1 && (known.byAddress || known.byName != 0))
            return shown + " names a group and an account; give the account's address";
        if (groups == 1) continue;
        if (known.byAddress || personal.byAddress || personal.byName != 0 || known.byName == 1) continue;
        if (known.byName > 1) return "more than one account is named " + shown;
        std::string_view domain = domainOf(withoutSmtpPrefix(recipients[i]));
        bool outside = !domain.empty() && !holdsIgnoringCase(ownDomains, domain);
        // Mail for other domains leaves through an SMTP server or sendmail, where the
        // post office has one: which of the two failed, the client cannot tell.
        if (outside) return shown + " is outside the post office, and the mail system could not send it on";
        return "no account or address book entry named " + shown;
    }
    return std::nullopt;
}

}  // namespace ostrelle
