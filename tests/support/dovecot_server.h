// A real Dovecot IMAP server for one test: started on 127.0.0.1 on free ports, with its
// configuration, a test CA with a server certificate, and a password file of test users, all
// in a temporary folder of its own; stopped and removed when the object goes. Messages are
// put in and changed with Dovecot's own doveadm, as another client of the same mailbox.
//
// Needs Debian's dovecot-imapd and openssl; ready() is false (and why() says why) when the
// server could not be started.
#pragma once

#include "process.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct MailUser {
    std::string login;
    std::string password;
};

class DovecotServer {
public:
    explicit DovecotServer(const std::vector<MailUser>& users);
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }

    // imaps://127.0.0.1:PORT and imap://127.0.0.1:PORT (STARTTLS).
    std::string imapsUrl() const;
    std::string imapUrl() const;
    // The port of Dovecot's authentication service, where an MTA checks SMTP logons.
    uint16_t authPort() const { return authPort_; }
    // The CA that signed the server's certificate, and one that did not.
    std::filesystem::path caFile() const { return folder_ / "ca.pem"; }
    std::filesystem::path otherCaFile() const { return folder_ / "other-ca.pem"; }
    const std::filesystem::path& folder() const { return folder_; }

    // Runs doveadm with this server's configuration ("-c FILE" comes first).
    ProcessResult doveadm(const std::vector<std::string>& arguments, const std::string& input = "") const;
    // Saves an RFC 5322 message into user's INBOX; false when doveadm failed.
    bool append(const std::string& user, const std::string& message) const;
    // Appends many messages in order over one IMAP connection of Python's imaplib, as
    // user with password; false when that failed.
    bool appendAll(const MailUser& user, const std::vector<std::string>& messages) const;
    // The folder of user's Maildir, for writing many messages at once before the first
    // logon; give() hands what was written there to the user the server runs mail as.
    std::filesystem::path maildir(const std::string& user) const;
    void give(const std::filesystem::path& path) const;
    // Stops the server now (a server that went away).
    void stop();

private:
    bool start(const std::vector<MailUser>& users);
    bool startOnFreePorts(const std::vector<MailUser>& users);
    bool makeCertificates();
    void writeConfiguration(const std::vector<MailUser>& users);
    bool waitUntilListening();

    std::filesystem::path folder_;
    uint16_t imapsPort_ = 0;
    uint16_t imapPort_ = 0;
    uint16_t authPort_ = 0;
    uid_t mailUid_ = 0;
    gid_t mailGid_ = 0;
    pid_t master_ = -1;
    bool ready_ = false;
    std::string why_;
};
