// What the session tests share: the journal read back as call names and texts.
#pragma once

#include "mailhooks.h"

#include <string>
#include <vector>

inline std::vector<MailHookCall> journalOf(const std::string& call) {
    std::vector<MailHookCall> found;
    for (size_t i = 0; i < MailHookJournalSize(); ++i) {
        MailHookCall entry{};
        if (MailHookJournalAt(i, &entry) && call == entry.call) found.push_back(entry);
    }
    return found;
}

// The journaled calls among names, in the order they were made.
inline std::vector<std::string> callsAmong(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (size_t i = 0; i < MailHookJournalSize(); ++i) {
        MailHookCall entry{};
        if (!MailHookJournalAt(i, &entry)) continue;
        for (const std::string& name : names)
            if (name == entry.call) found.push_back(name);
    }
    return found;
}

// The login the latest MAPILogon was asked for.
inline std::string lastLogonName() {
    std::vector<MailHookCall> logons = journalOf("MAPILogon");
    return logons.empty() ? std::string("(no logon)") : std::string(logons.back().text);
}
