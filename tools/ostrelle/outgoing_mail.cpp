#include "outgoing_mail.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace ostrelle {

namespace {

std::nullopt_t refuse(const std::string& message) {
    fail(message);
    return std::nullopt;
}

std::nullopt_t refuseArguments(const std::string& message) {
    usageError(message);
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

}  // namespace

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
    OutgoingMail mail{arguments.values("to"), arguments.values("cc"), arguments.values("bcc"),
                      arguments.value("subject").value_or(""), arguments.values("attach"),
                      arguments.value("body-file")};
    if (mail.to.empty()) return refuseArguments("a message needs at least one --to recipient");
    if (!arguments.value("subject")) return refuseArguments("a message needs a --subject");
    return mail;
}

std::optional<std::string> readBody(const OutgoingMail& mail) {
    std::ostringstream body;
    if (mail.bodyFile) {
        std::ifstream file(*mail.bodyFile, std::ios::binary);
        if (!file) return refuse("cannot open the body file " + *mail.bodyFile);
        body << file.rdbuf();
        if (file.bad()) return refuse("cannot read the body file " + *mail.bodyFile);
    } else {
        body << std::cin.rdbuf();
        if (std::cin.bad()) return refuse("cannot read the body from standard input");
    }
    return body.str();
}

std::vector<std::string> allRecipients(const OutgoingMail& mail) {
    std::vector<std::string> all = mail.to;
    all.insert(all.end(), mail.cc.begin(), mail.cc.end());
    all.insert(all.end(), mail.bcc.begin(), mail.bcc.end());
    return all;
}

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
