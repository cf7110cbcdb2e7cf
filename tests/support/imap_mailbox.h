// An account of the post office whose INBOX lies on the test's own Dovecot server.
#pragma once

#include "dovecot_server.h"
#include "postoffice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class ImapMailbox {
public:
    static constexpr const char* password = "robin's secret";

    // Starts the server with the user login and adds login to office as an account on it,
    // reached by url (imaps unless told) and checked against the server's CA.
    ImapMailbox(postoffice::PostOffice& office, const std::string& login, bool startTls = false)
        : server_(std::make_unique<DovecotServer>(std::vector<MailUser>{{login, password}})), login_(login) {
        if (!server_->ready()) return;
        std::optional<postoffice::ServerUrl> url = postoffice::parseServerUrl(
            startTls ? server_->imapUrl() : server_->imapsUrl(), postoffice::ServerProtocol::Imap);
        postoffice::RemoteAccount remote{*url, std::nullopt, login, server_->caFile()};
        office.addRemoteAccount(login, "Robin Hood", remote);
    }

    bool ready() const { return server_->ready(); }
    const std::string& why() const { return server_->why(); }
    DovecotServer& server() { return *server_; }
    // Saves a message into the INBOX, as another client would.
    void put(const std::string& message) {
        ProcessResult saved = server_->doveadm({"save", "-u", login_, "-m", "INBOX"}, message);
        EXPECT_EQ(saved.exitCode, 0) << saved.err;
    }
    // Runs a doveadm mail command (its words) on the account, "-u LOGIN" between the command
    // and its arguments: another client changing the mailbox.
    ProcessResult mailCommand(std::vector<std::string> command, const std::vector<std::string>& arguments) {
        std::vector<std::string> all = std::move(command);
        all.insert(all.end(), {"-u", login_});
        all.insert(all.end(), arguments.begin(), arguments.end());
        return server_->doveadm(all);
    }

private:
    std::unique_ptr<DovecotServer> server_;
    std::string login_;
};
