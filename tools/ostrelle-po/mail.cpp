// ostrelle-po deliver and mail list: the accounts' mailboxes.
#include "command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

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

int deliverMessage(const Arguments& arguments, postoffice::PostOffice& office) {
    const std::string& login = arguments.positional()[0];
    std::optional<postoffice::Mailbox> mailbox = mailboxOf(office, login);
    if (!mailbox) return fail("no account " + login);
    postoffice::PendingDelivery delivery = mailbox->beginDelivery();
    delivery.copyFrom(STDIN_FILENO);
    struct stat written {};
    if (::fstat(delivery.fd(), &written) != 0 || written.st_size == 0)
        return refuse("no message on standard input");
    std::printf("%s\n", delivery.commit().c_str());
    return 0;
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

const CommandRegistration deliver({"deliver", "deliver LOGIN < MESSAGE", {}, {}, 1, true, deliverMessage});
const CommandRegistration list({"mail list", "mail list LOGIN", {}, {}, 1, true, listMail});

}  // namespace
}  // namespace po
