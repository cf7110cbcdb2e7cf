// The IMAP connection through libetpan. TLS always (imaps, or STARTTLS for imap://), the
// certificate checked before the login is sent; every wait for the server ends after a
// timeout. Fails as ImapConnection says.
#pragma once

#include "imap_connection.h"

#include "remote_accounts.h"

#include <memory>

struct mailimap_flag;

namespace simplemapi {

class EtpanConnection final : public ImapConnection {
public:
    // Seconds to wait for a connection and for each reply.
    static constexpr time_t timeoutSeconds = 30;
    // Bytes of a message asked for in one fetch when it is read whole: it goes to a file
    // piece by piece and never has to fit in memory.
    static constexpr uint32_t wholeReadPiece = 4 << 20;

    // Connects, logs in as remote.remoteLogin with password and selects INBOX.
    EtpanConnection(const postoffice::RemoteAccount& remote, const char* password);
    ~EtpanConnection() override;
    EtpanConnection(const EtpanConnection&) = delete;
    EtpanConnection& operator=(const EtpanConnection&) = delete;

    bool broken() const override { return broken_; }
    uint32_t uidValidity() const override { return uidValidity_; }
    std::vector<ImapMessage> list(uint32_t firstUid = 1) override;
    std::vector<ImapHeader> headers(const std::vector<uint32_t>& uids) override;
    bool fetchWhole(uint32_t uid, const std::function<void(std::string_view)>& write) override;
    void markSeen(uint32_t uid) override;
    bool remove(uint32_t uid) override;

private:
    struct Session;

    // Journals a command about to be sent (each one round trip) as a call "IMAP" with the
    // command's name; a fault the hooks make due breaks the connection with that result.
    void sent(const char* command);
    void connect(const postoffice::RemoteAccount& remote);
    void login(const std::string& user, const char* password);
    void select();
    // Adds flag (taken over) to the message's flags, silently.
    void addFlag(uint32_t uid, mailimap_flag* flag);
    bool exists(uint32_t uid);
    bool hasUidplus();
    // Checks a libetpan result: throws, and marks the connection broken, when it is not
    // a success.
    void check(int result);

    std::unique_ptr<Session> session_;
    uint32_t uidValidity_ = 0;
    bool broken_ = false;
};

}  // namespace simplemapi
