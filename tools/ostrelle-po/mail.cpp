// ostrelle-po deliver and mail list: the accounts' mailboxes.
#include "command.h"

#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <exception>

namespace po {
namespace {

// How much of a message's start is searched for its Subject header.
constexpr size_t headerScanLimit = 64 * 1024;

std::optional<postoffice::Mailbox> mailboxOf(postoffice::PostOffice& office, const std::string& login) {
    std::optional<postoffice::Account> account = office.accounts().find(login);
    if (!account) return std::nullopt;
    return office.mailbox(*account);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The raw Subject header (unfolded, not decoded) from the message's first bytes.
std::string subjectOf(int fd) {
    std::string head(headerScanLimit, '\0');
    ssize_t got = ::read(fd, head.data(), head.size());
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    std::string subject;
    bool inSubject = false;
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        std::string_view line(head.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;
        bool continuation = line.front() == ' ' || line.front() == '\t';
        if (inSubject && continuation) {
            subject += line;
        } else {
            inSubject = !continuation && startsWithIgnoringCase(line, "subject:");
            if (inSubject) subject = line.substr(8);
        }
        start = end + 1;
    }
    size_t first = subject.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : subject.substr(first);
}

// The mailbox a recipient as an MTA passes it names: a login, or login@domain of this
// post office's domain, ignoring case.
std::optional<postoffice::Mailbox> recipientMailbox(postoffice::PostOffice& office, const std::string& recipient) {
    size_t at = recipient.rfind('@');
    if (at == std::string::npos) return mailboxOf(office, recipient);
    std::string_view domain = std::string_view(recipient).substr(at + 1);
    std::string own = office.domain();
    if (domain.size() != own.size() || !startsWithIgnoringCase(domain, own)) return std::nullopt;
    return mailboxOf(office, recipient.substr(0, at));
}

// The delivery agent an MTA runs: silent on success unless --print-id asks for the new
// message's identifier, and answering with <sysexits.h> statuses, which MTAs read: 67 has
// the message bounced, 75 has it tried again later, 0 means it is in new/.
int deliverMessage(const Arguments& arguments, postoffice::PostOffice& office) {
    const std::string& recipient = arguments.positional()[0];
    try {
        office.checkReachable();
        std::optional<postoffice::Mailbox> mailbox = recipientMailbox(office, recipient);
        if (!mailbox) {
            fail("no account " + recipient);
            return EX_NOUSER;
        }
        postoffice::PendingDelivery delivery = mailbox->beginDelivery();
        delivery.copyFrom(STDIN_FILENO);
        struct stat written {};
        if (::fstat(delivery.fd(), &written) != 0 || written.st_size == 0) {
            fail("no message on standard input");
            return EX_DATAERR;
        }
        std::string id = delivery.commit();
        if (arguments.flag("print-id")) std::printf("%s\n", id.c_str());
        return EX_OK;
    } catch (const std::exception& error) {
        fail(error.what());  // no post office, or the file system or database failed (a full disk)
        return EX_TEMPFAIL;
    }
}

int listMail(const Arguments& arguments, postoffice::PostOffice& office) {
    const std::string& login = arguments.positional()[0];
    std::optional<postoffice::Mailbox> mailbox = mailboxOf(office, login);
    if (!mailbox) return fail("no account " + login);
    for (const postoffice::MessageEntry& entry : mailbox->messages()) {
        std::optional<postoffice::MessageFile> file = mailbox->open(entry.id);
        std::string subject = file ? subjectOf(file->fd()) : std::string();
        std::printf("%s\t%s\t%s\t%s\n", entry.id.c_str(), localMinute(entry.delivered).c_str(),
                    entry.unread() ? "unread" : "read", printable(subject).c_str());
    }
    return 0;
}

const CommandRegistration deliver(
    {"deliver", "deliver [--print-id] LOGIN < MESSAGE", {}, {"print-id"}, 1, false, deliverMessage});
const CommandRegistration list({"mail list", "mail list LOGIN", {}, {}, 1, true, listMail});

}  // namespace
}  // namespace po
