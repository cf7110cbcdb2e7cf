/*
 * Builds a private Postfix instance in a temporary folder, starts it and waits until its port
 * answers. The constructor does this in order, and a failure ends it early with the reason in why_
 * and ready_ still false. running_ records that the start command succeeded and decides whether
 * stop() has work to do, so an instance that started but did not listen is still shut down. The
 * remaining methods work from folder_ and port_: sendmail() wraps the same configuration, and
 * delivered() polls the Maildirs that Postfix fills.
 */
#include "postfix_server.h"

#include "process.h"
#include "server_support.h"

#include <unistd.h>

#include <algorithm>

namespace {

// The Unix user Postfix's virtual delivery writes the Maildirs as.
constexpr const char* kMailOwner = "65534";

// The columns are service, type, private, unprivileged, chroot, wakeup, process limit and command.
// The chroot column is n throughout, so the daemons see the ordinary paths that main.cf names.
// virtual has n under unprivileged as well, because it must switch to the owner of the Maildirs.
// The smtpd line is put in front by the constructor, since it holds the port.
const char* const kMaster =
    "pickup unix n - n 60 1 pickup\n"
    "cleanup unix n - n - 0 cleanup\n"
    "qmgr unix n - n 300 1 qmgr\n"
    "rewrite unix - - n - - trivial-rewrite\n"
    "bounce unix - - n - 0 bounce\n"
    "defer unix - - n - 0 bounce\n"
    "trace unix - - n - 0 bounce\n"
    "verify unix - - n - 1 verify\n"
    "proxymap unix - - n - - proxymap\n"
    "tlsmgr unix - - n 1000? 1 tlsmgr\n"
    "smtp unix - - n - - smtp\n"
    "virtual unix - n n - - virtual\n"
    "error unix - - n - - error\n"
    "retry unix - - n - - error\n"
    "discard unix - - n - - discard\n"
    "anvil unix - - n - 1 anvil\n"
    "scache unix - - n - 1 scache\n"
    "postlog unix-dgram n - n - 1 postlogd\n";

}  // namespace

PostfixServer::PostfixServer(const DovecotServer& auth, const std::vector<std::string>& mailboxes)
    : folder_(makeServerFolder("postfix")) {
    // Returning early still completes the object, so the destructor runs and removes the folder
    // made in the initializer list.
    if (::geteuid() != 0 || ::access("/usr/sbin/postfix", X_OK) != 0) {
        why_ = "Postfix (Debian's postfix) runs only as root";
        return;
    }
    // Dovecot must be up first: its folder supplies the certificate and key, and its port the
    // logon checks.
    if (folder_.empty() || !auth.ready()) {
        why_ = "no folder, or no Dovecot to check logons";
        return;
    }
    port_ = freePort();
    std::string root = folder_.string();
    for (const char* folder : {"etc", "queue", "data", "vmail"}) std::filesystem::create_directories(folder_ / folder);
    // Postfix's own user must be able to write data_directory, and virtual delivery writes under
    // vmail as kMailOwner. Root has just made both folders, so without the two chowns neither
    // could.
    runProcess("chown", {"postfix", (folder_ / "data").string()});
    runProcess("chown", {std::string(kMailOwner) + ":" + kMailOwner, (folder_ / "vmail").string()});
    std::string map;
    for (const std::string& mailbox : mailboxes) map += (map.empty() ? "" : ", ") + mailbox + "@example.org=" + mailbox + "/";
    std::string dovecot = auth.folder().string();
    // The empty mydestination leaves example.org a purely virtual domain. AUTH is offered only
    // after STARTTLS, and both restriction lists end in reject, so a client that has not logged on
    // gets no recipient accepted. maillog_file_prefixes must cover the folder, or Postfix refuses
    // the log file's path.
    writeFile(folder_ / "etc" / "main.cf",
              "compatibility_level = 3.6\n"
              "queue_directory = " + root + "/queue\n"
              "data_directory = " + root + "/data\n"
              "command_directory = /usr/sbin\n"
              "daemon_directory = /usr/lib/postfix/sbin\n"
              "meta_directory = /etc/postfix\n"
              "shlib_directory = /usr/lib/postfix\n"
              "mail_owner = postfix\n"
              "setgid_group = postdrop\n"
              "inet_interfaces = 127.0.0.1\n"
              "inet_protocols = ipv4\n"
              "myhostname = smtp.example.org\n"
              "mydomain = example.org\n"
              "mydestination =\n"
              "local_recipient_maps =\n"
              "alias_maps =\n"
              "alias_database =\n"
              "virtual_mailbox_domains = example.org\n"
              "virtual_mailbox_base = " + root + "/vmail\n"
              "virtual_mailbox_maps = inline:{" + map + "}\n"
              "virtual_uid_maps = static:" + kMailOwner + "\n"
              "virtual_gid_maps = static:" + kMailOwner + "\n"
              "smtpd_tls_cert_file = " + dovecot + "/server.pem\n"
              "smtpd_tls_key_file = " + dovecot + "/server.key\n"
              "smtpd_tls_security_level = encrypt\n"
              "smtpd_tls_auth_only = yes\n"
              "smtpd_sasl_auth_enable = yes\n"
              "smtpd_sasl_type = dovecot\n"
              "smtpd_sasl_path = inet:127.0.0.1:" + std::to_string(auth.authPort()) + "\n"
              "smtpd_relay_restrictions = permit_sasl_authenticated, reject\n"
              "smtpd_recipient_restrictions = permit_sasl_authenticated, reject\n"
              "maillog_file = " + root + "/maillog\n"
              "maillog_file_prefixes = " + root + "\n"
              "smtputf8_enable = no\n"
              "biff = no\n");
    writeFile(folder_ / "etc" / "master.cf",
              "127.0.0.1:" + std::to_string(port_) + " inet n - n - - smtpd\n" + kMaster);
    ProcessResult started = runProcess("/usr/sbin/postfix", {"-c", (folder_ / "etc").string(), "start"});
    running_ = started.exitCode == 0;
    if (!running_) {
        why_ = "postfix start failed: " + started.err + started.out;
        return;
    }
    // No child process is held here that could be watched for an early exit, so the condition is
    // constant and only the time limit ends a failed wait.
    ready_ = waitForPort(port_, [] { return true; });
    if (!ready_) why_ = "postfix did not listen";
}

// The stop command reads the configuration in folder_, so it must come before the removal. The
// error_code form reports a failed removal without throwing, which in a destructor would end the
// program.
PostfixServer::~PostfixServer() {
    stop();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string PostfixServer::url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }

// A second call, such as the destructor's after a test has stopped the server itself, finds
// running_ false and does nothing.
void PostfixServer::stop() {
    if (!running_) return;
    runProcess("/usr/sbin/postfix", {"-c", (folder_ / "etc").string(), "stop"});
    running_ = false;
}

// exec hands sendmail's exit status straight to the caller, and the quoted "$@" keeps arguments
// with spaces whole.
std::filesystem::path PostfixServer::sendmail() const {
    std::filesystem::path program = folder_ / "sendmail";
    writeFile(program, "#!/bin/sh\nexec /usr/sbin/sendmail -C " + (folder_ / "etc").string() + " \"$@\"\n", 0755);
    return program;
}

// With wanted 0 the first look is enough. When time runs out the files of the last look are
// returned, so a caller must check the count.
std::vector<std::filesystem::path> PostfixServer::delivered(const std::string& mailbox, size_t wanted) const {
    std::vector<std::filesystem::path> files;
    waitFor([&] {
        files.clear();
        std::error_code error;
        // The folder may not exist before the first delivery; with error passed, the loop then
        // sees no entries instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(folder_ / "vmail" / mailbox / "new", error))
            files.push_back(entry.path());
        return files.size() >= wanted;
    });
    // Maildir names begin with the delivery time in seconds, so sorting by name sorts by age.
    std::sort(files.begin(), files.end());
    return files;
}
