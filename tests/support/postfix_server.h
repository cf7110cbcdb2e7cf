// A real Postfix for one test, as a submission server: on 127.0.0.1 on a free port with
// STARTTLS required (the certificate of the Dovecot fixture's test CA) and SMTP logons
// checked by that Dovecot's authentication service; mail for the mailboxes it is given,
// of example.org, goes into Maildirs of its own folder, every other recipient is refused.
// Its configuration, queue and log are in a temporary folder; stopped and removed when
// the object goes. Postfix runs only as root: ready() is false (why() says so) otherwise.
#pragma once

#include "dovecot_server.h"

#include <filesystem>
#include <string>
#include <vector>

class PostfixServer {
public:
    // mailboxes: the local parts at example.org that take mail.
    PostfixServer(const DovecotServer& auth, const std::vector<std::string>& mailboxes);
    ~PostfixServer();
    PostfixServer(const PostfixServer&) = delete;
    PostfixServer& operator=(const PostfixServer&) = delete;

    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    // smtp://127.0.0.1:PORT (STARTTLS).
    std::string url() const;
    // The message files delivered to mailbox, oldest first; waits a while for Postfix's
    // queue when wanted is more than the files there.
    std::vector<std::filesystem::path> delivered(const std::string& mailbox, size_t wanted = 0) const;
    void stop();
    // A sendmail program for this Postfix: Postfix's own, told this configuration.
    std::filesystem::path sendmail() const;

private:
    std::filesystem::path folder_;
    uint16_t port_ = 0;
    bool running_ = false;
    bool ready_ = false;
    std::string why_;
};
