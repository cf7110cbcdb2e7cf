/*
 * Turns the recipient array into a flat list of accounts, in the order of the entries. Each
 * entry's class is checked first, then it is tried as a group, and then as a single account
 * through the Resolver, which group members pass through as well. The first entry that cannot be
 * resolved throws, so a caller never sees a partial list.
 */
#include "recipients.h"

#include "address_text.h"
#include "failure.h"
#include "group_expansion.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace simplemapi {

namespace {

class Resolver {
public:
    Resolver(postoffice::PostOffice& office, const std::string& domain)
        : accounts_(office.accounts()), domain_(domain) {}

    // A non-empty address decides alone: if it finds no account the name is not tried. An empty
    // string counts as absent, and an entry with neither fails.
    postoffice::Account resolve(const MapiRecipDesc& recipient) {
        std::optional<postoffice::Account> account;
        if (recipient.lpszAddress != nullptr && *recipient.lpszAddress != '\0')
            account = byAddress(withoutSmtpPrefix(recipient.lpszAddress));
        else if (recipient.lpszName != nullptr && *recipient.lpszName != '\0')
            account = byName(recipient.lpszName);
        if (!account) fail(MAPI_E_UNKNOWN_RECIPIENT);
        return *account;
    }

private:
    std::optional<postoffice::Account> byAddress(std::string_view address) {
        size_t at = address.rfind('@');
        if (at == std::string_view::npos) return accounts_.find(address);
        // For "ann@host" the host must match the domain, and "ann" is then looked up as the login.
        if (!sameIgnoringCase(address.substr(at + 1), domain_)) return std::nullopt;
        return accounts_.find(address.substr(0, at));
    }

    // A display name names an account only when no other account has it too.
    std::optional<postoffice::Account> byName(std::string_view name) {
        // Listed at the first lookup by name and reused for the message's other recipients.
        if (!everyone_) everyone_ = accounts_.list();
        std::optional<postoffice::Account> match;
        for (const postoffice::Account& account : *everyone_) {
            if (!sameIgnoringCase(account.displayName, name)) continue;
            // A second match ends the search with null, without trying the name as a login, so
            // mail is not sent to a guess.
            if (match) return std::nullopt;
            match = account;
        }
        return match ? match : accounts_.find(name);
    }

    postoffice::Accounts accounts_;
    std::string domain_;
    std::optional<std::vector<postoffice::Account>> everyone_;
};

// A group's members in the group's class, each person once.
void addMembers(Resolver& resolver, ULONG recipClass, const std::vector<std::string>& addresses,
                std::vector<ResolvedRecipient>& resolved) {
    // Compared by account id, since "ann" and "SMTP:ann@host" can be one person. The list covers
    // this one group: someone also named directly or in another group appears again.
    std::vector<int64_t> added;
    for (const std::string& address : addresses) {
        // The record's field is a non-const pointer, but resolve only reads it. With no name set,
        // a member is found by address or fails.
        MapiRecipDesc member{0, recipClass, nullptr, const_cast<char*>(address.c_str()), 0, nullptr};
        postoffice::Account account = resolver.resolve(member);
        if (std::find(added.begin(), added.end(), account.id) != added.end()) continue;
        added.push_back(account.id);
        resolved.push_back(ResolvedRecipient{recipClass, std::move(account)});
    }
}

}  // namespace

std::vector<ResolvedRecipient> resolveRecipients(postoffice::PostOffice& office, const std::string& domain,
                                                 const postoffice::Account& sender, const MapiMessage& message) {
    // A null array is fine with a count of zero, which gives an empty result.
    if (message.nRecipCount != 0 && message.lpRecips == nullptr) fail(MAPI_E_FAILURE);
    Resolver resolver(office, domain);
    GroupExpansion groups(office, sender);
    std::vector<ResolvedRecipient> resolved;
    for (ULONG i = 0; i < message.nRecipCount; ++i) {
        const MapiRecipDesc& recipient = message.lpRecips[i];
        if (recipient.ulRecipClass != MAPI_TO && recipient.ulRecipClass != MAPI_CC &&
            recipient.ulRecipClass != MAPI_BCC)
            fail(MAPI_E_BAD_RECIPTYPE);
        // A group without members still counts as a group: it adds nothing and is not tried as an
        // account.
        if (auto members = groups.membersOf(recipient)) {
            addMembers(resolver, recipient.ulRecipClass, *members, resolved);
            continue;
        }
        resolved.push_back(ResolvedRecipient{recipient.ulRecipClass, resolver.resolve(recipient)});
    }
    return resolved;
}

}  // namespace simplemapi
