// The inbox as the client's commands see it: a container for one command, messages by
// their number (1 for the first message of the inbox), and the texts they show.
#pragma once

#include "vim.h"

#include <functional>
#include <optional>
#include <string>

namespace ostrelle {

// The container of one command, closed when it goes.
class Inbox {
public:
    Inbox() = default;
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;
    ~Inbox();
    VimStatus open(VimSession* session);
    VimContainer* get() const { return container_; }

private:
    VimContainer* container_ = nullptr;
};

// A message opened for one command, closed when it goes.
class OpenedMessage {
public:
    OpenedMessage() = default;
    OpenedMessage(const OpenedMessage&) = delete;
    OpenedMessage& operator=(const OpenedMessage&) = delete;
    ~OpenedMessage();
    VimMessage** out() { return &message_; }
    VimMessage* get() const { return message_; }

private:
    VimMessage* message_ = nullptr;
};

// "N" as a message number: 1 or more, or nothing when the word is not one.
std::optional<uint32_t> messageNumber(const std::string& word);

// The reference of message number in a fresh container: messages are numbered in the order
// the inbox lists them. Nothing when the inbox holds fewer; status set on failure.
std::optional<VimReference> findMessage(VimContainer* container, uint32_t number, VimStatus& status);

// Opens the inbox and message number for a command; prints the error and gives the exit
// status 1 when either cannot be had, else 0.
int openNumberedMessage(VimSession* session, const std::string& word, Inbox& inbox, VimReference& reference);

// The same, and opens the message itself into message.
int openNumberedMessage(VimSession* session, const std::string& word, Inbox& inbox, OpenedMessage& message);

// Calls each with the record of every attached file of message, in order. Gives the first
// non-zero exit status each returns, or 1 after printing the error when the files cannot be
// listed, else 0.
int forEachAttachment(VimMessage* message, const std::function<int(const VimItemRecord&)>& each);

// "YYYY/MM/DD HH:MM".
std::string dateText(const VimDateTime& dateTime);
// "Name <address>", or whichever of the two is there; made printable.
std::string personText(const VimRecipient& person);
// The same for a message's sender; "(no sender)" when the message names none.
std::string senderText(const VimRecipient& sender);

// The texts above appended to a line, for listings that build many.
void appendDateText(std::string& line, const VimDateTime& dateTime);
void appendPersonText(std::string& line, const VimRecipient& person);
void appendSenderText(std::string& line, const VimRecipient& sender);
// value in decimal, filled on the left with fill to at least width characters.
void appendNumber(std::string& line, uint32_t value, size_t width, char fill);

}  // namespace ostrelle
