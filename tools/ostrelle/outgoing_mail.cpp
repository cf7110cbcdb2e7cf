/*
 * Turns the parsed options into an OutgoingMail and supplies the steps that work from it: adding
 * recipients, reading the body, naming attachments and wording the result. A command calls
 * outgoingMailOf first and hands its result, or the lists in it, to the others. Errors are printed
 * where they are found, so a caller that gets nothing or a non-zero status only has to stop.
 */
#include "outgoing_mail.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace ostrelle {

namespace {

// Returning nullopt_t lets a function with any optional result print and leave in one return
// statement.
std::nullopt_t refuse(const std::string& message) {
    fail(message);
    return std::nullopt;
}

std::nullopt_t refuseArguments(const std::string& message) {
    usageError(message);
    return std::nullopt;
}

VimStatus addRecipient(VimMessage* message, uint32_t recipientClass, const std::string& address) {
    VimRecipient recipient{};
    // The address must leave room for its terminating NUL, so one that exactly fills the field is
    // refused too; the copy below then takes size() + 1 bytes.
    if (address.size() >= sizeof recipient.address.value) return VIM_BAD_PARAM;
    std::memcpy(recipient.address.value, address.c_str(), address.size() + 1);
    return VIMSETMESSAGERECIPIENT(message, recipientClass, &recipient);
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

}  // namespace

// Stops at the first address that fails; those before it stay on the message, so the caller should
// give the message up.
int addRecipients(VimMessage* message, uint32_t recipientClass, const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) {
        VimStatus status = addRecipient(message, recipientClass, address);
        if (status == VIM_BAD_PARAM) return fail("address too long: " + address);
        if (status != VIM_SUCCESS) return fail("cannot add the recipient " + address, status);
    }
    return 0;
}

const std::vector<Option> outgoingMailOptions = {
    {"to", true, "ADDRESS", "a recipient (login, name or address); repeat for more"},
    {"cc", true, "ADDRESS", "a copy recipient"},
    {"bcc", true, "ADDRESS", "a blind copy recipient"},
    {"subject", true, "TEXT", "the subject"},
    {"attach", true, "FILE", "attaches FILE; repeat for more"},
    {"body-file", true, "FILE", "the body from FILE instead of standard input"},
};

std::optional<OutgoingMail> outgoingMailOf(const Arguments& arguments) {
    if (!arguments.positional().empty())
        return refuseArguments("unexpected argument \"" + arguments.positional().front() + "\"");
    // The values follow the field order of OutgoingMail. Swapping cc and bcc would still compile,
    // but would show blind copy recipients to the others.
    OutgoingMail mail{arguments.values("to"), arguments.values("cc"), arguments.values("bcc"),
                      arguments.value("subject").value_or(""), arguments.values("attach"),
                      arguments.value("body-file")};
    if (mail.to.empty()) return refuseArguments("a message needs at least one --to recipient");
    // Asks the arguments again because mail.subject is "" both for a missing option and for an
    // empty subject; an empty one is accepted.
    if (!arguments.value("subject")) return refuseArguments("a message needs a --subject");
    return mail;
}

int bodyTooLong() { return fail("the body is too long: a message holds at most 65535 characters"); }

std::optional<std::string> readBody(const OutgoingMail& mail, std::optional<size_t> longest) {
    // The deleter does not run on a null pointer, so standard input stays open when there is no
    // body file.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, std::fclose);
    if (mail.bodyFile) {
        file.reset(std::fopen(mail.bodyFile->c_str(), "rb"));
        if (!file) return refuse("cannot open the body file " + *mail.bodyFile);
    }
    std::FILE* in = file ? file.get() : stdin;
    // One byte beyond the longest body tells that it is too long; nothing further is read.
    const size_t wanted = longest ? *longest + 1 : SIZE_MAX;
    std::string body;
    char chunk[65536];
    while (body.size() < wanted) {
        // A short read does not end the loop, only a read of nothing does. With longest 10, wanted
        // is 11: an 11th byte ends the loop and the body is refused below.
        size_t got = std::fread(chunk, 1, std::min(sizeof chunk, wanted - body.size()), in);
        body.append(chunk, got);
        if (got == 0) break;
    }
    // fread gives 0 at the end and on an error alike; without this check a body cut short by an
    // error would pass as whole.
    if (std::ferror(in))
        return refuse(mail.bodyFile ? "cannot read the body file " + *mail.bodyFile
                                    : std::string("cannot read the body from standard input"));
    if (longest && body.size() > *longest) {
        bodyTooLong();
        return std::nullopt;
    }
    return body;
}

std::vector<std::string> allRecipients(const OutgoingMail& mail) {
    std::vector<std::string> all = mail.to;
    all.insert(all.end(), mail.cc.begin(), mail.cc.end());
    all.insert(all.end(), mail.bcc.begin(), mail.bcc.end());
    return all;
}

// "docs/a.txt" gives "a.txt"; "docs/" has no last part, so the path itself is shown rather than an
// empty name.
std::string shownName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

std::string describeSent(const OutgoingMail& mail) {
    std::string text = "sent to " + joined(mail.to);
    if (!mail.cc.empty()) text += "; cc " + joined(mail.cc);
    if (!mail.bcc.empty()) text += "; bcc " + joined(mail.bcc);
    size_t files = mail.attachments.size();
    if (files != 0) text += "; " + std::to_string(files) + (files == 1 ? " attachment" : " attachments");
    return text;
}

}  // namespace ostrelle
