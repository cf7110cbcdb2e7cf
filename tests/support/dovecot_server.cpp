/*
 * Runs Dovecot as a child process in its own process group, with all its files in one temporary
 * folder. The constructor does the whole start: it makes the folder, then the certificates once,
 * then tries up to three sets of ports. Each try writes the configuration, forks and waits until
 * the server answers; when the start fails, the reason is left in why_. doveadm() works through
 * the same configuration file, while appendAll() logs on over TLS like a mail client. The server
 * is killed before its folder is removed.
 */
#include "dovecot_server.h"

#include "server_support.h"

#include <fcntl.h>
#include <pwd.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

// An id without an account entry is written as its number. The name is copied at once, since
// getpwuid may reuse its storage on the next call.
std::string userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

}  // namespace

DovecotServer::DovecotServer(const std::vector<MailUser>& users) : folder_(makeServerFolder("dovecot")) {
    // start() is not tried without a folder. It sets why_ itself when it fails, so an empty why_
    // below means that the folder was the trouble.
    ready_ = !folder_.empty() && start(users);
    if (!ready_ && why_.empty()) why_ = "the folder for Dovecot could not be made";
}

DovecotServer::~DovecotServer() {
    stop();
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string DovecotServer::imapsUrl() const { return "imaps://127.0.0.1:" + std::to_string(imapsPort_); }
std::string DovecotServer::imapUrl() const { return "imap://127.0.0.1:" + std::to_string(imapPort_); }

bool DovecotServer::makeCertificates() {
    auto openssl = [this](const std::vector<std::string>& arguments) {
        ProcessResult result = runProcess("openssl", arguments);
        if (result.exitCode != 0) why_ = "openssl failed: " + result.err;
        return result.exitCode == 0;
    };
    auto makeCa = [&](const std::string& name, const std::string& subject) {
        // The option -nodes leaves the key unencrypted, so nothing later stops to ask for a
        // passphrase.
        return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", (folder_ / (name + ".key")).string(), "-out", (folder_ / (name + ".pem")).string(),
                        "-days", "2", "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"});
    };
    writeFile(folder_ / "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // The order matters: the last step signs server.csr with the key and certificate of the first
    // CA, so both must exist by then. The other CA signs nothing here.
    return makeCa("ca", "/CN=Ostrelle test CA") && makeCa("other-ca", "/CN=Another test CA") &&
           openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    (folder_ / "server.key").string(), "-out", (folder_ / "server.csr").string(), "-subj",
                    "/CN=localhost"}) &&
           openssl({"x509", "-req", "-in", (folder_ / "server.csr").string(), "-CA", caFile().string(), "-CAkey",
                    (folder_ / "ca.key").string(), "-CAcreateserial", "-out", (folder_ / "server.pem").string(),
                    "-days", "2", "-extfile", (folder_ / "server.ext").string()});
}

void DovecotServer::writeConfiguration(const std::vector<MailUser>& users) {
    std::string base = folder_.string();
    // Run as root (as in CI), Dovecot keeps its own users for its processes and mail; run
    // as anyone else, everything runs as that user.
    bool root = ::geteuid() == 0;
    const passwd* dovecot = root ? ::getpwnam("dovecot") : nullptr;
    // Must be set before the loop below, as give() and the password file both use these ids.
    mailUid_ = dovecot != nullptr ? dovecot->pw_uid : ::geteuid();
    mailGid_ = dovecot != nullptr ? dovecot->pw_gid : ::getegid();
    // Left empty for root, so that Dovecot's default users apply.
    std::string internalUsers =
        root ? "" : "default_internal_user = " + userName(mailUid_) + "\ndefault_login_user = " + userName(mailUid_) +
                        "\ndefault_internal_group = " + groupName(mailGid_) + "\n";
    std::string passwords;
    for (const MailUser& user : users) {
        std::filesystem::path home = folder_ / "home" / user.login;
        std::filesystem::create_directories(home);
        give(folder_ / "home");
        give(home);
        // The fields are login, password, uid, gid, an empty comment and home, as in
        // "bob:{PLAIN}pw:1000:1000::/home/bob". A colon inside a login or password would shift
        // them.
        passwords += user.login + ":{PLAIN}" + user.password + ":" + std::to_string(mailUid_) + ":" +
                     std::to_string(mailGid_) + "::" + home.string() + "\n";
    }
    writeFile(folder_ / "users", passwords);
    // Dovecot refuses mail users below first_valid_uid, so it is set to the mail uid itself. The
    // empty chroot settings are needed without root, which alone may change the root folder. The
    // "<" before a certificate path makes Dovecot read the value from that file.
    writeFile(folder_ / "dovecot.conf",
              "base_dir = " + base + "/run\n"
              "state_dir = " + base + "/state\n"
              "log_path = " + base + "/dovecot.log\n"
              "instance_name = ostrelle-test-" + std::to_string(imapsPort_) + "\n" + internalUsers +
              "first_valid_uid = " + std::to_string(mailUid_) + "\n"
              "auth_failure_delay = 0\n"
              "login_trusted_networks = 127.0.0.0/8\n"
              "mail_fsync = never\n"
              "protocols = imap\n"
              "listen = 127.0.0.1\n"
              "ssl = yes\n"
              "ssl_cert = <" + base + "/server.pem\n"
              "ssl_key = <" + base + "/server.key\n"
              "disable_plaintext_auth = yes\n"
              "auth_mechanisms = plain login\n"
              "mail_location = maildir:~/Maildir\n"
              "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + base + "/users\n}\n"
              "userdb {\n  driver = passwd-file\n  args = " + base + "/users\n}\n"
              "service imap-login {\n  chroot =\n"
              "  inet_listener imap {\n    address = 127.0.0.1\n    port = " + std::to_string(imapPort_) + "\n  }\n"
              "  inet_listener imaps {\n    address = 127.0.0.1\n    port = " + std::to_string(imapsPort_) +
              "\n    ssl = yes\n  }\n}\n"
              "service anvil {\n  chroot =\n}\n"
              "service auth {\n  inet_listener {\n    address = 127.0.0.1\n    port = " + std::to_string(authPort_) +
              "\n  }\n}\n"
              "service stats {\n  unix_listener stats-writer {\n    mode = 0666\n  }\n}\n");
}

bool DovecotServer::waitUntilListening() {
    // Remembers that the child was reaped. Asking again would make waitpid return -1, which
    // running() would take for a process still alive.
    bool exited = false;
    auto running = [&] {
        int status = 0;
        exited = exited || ::waitpid(master_, &status, WNOHANG) == master_;
        return !exited;
    };
    auto logText = [this] {
        std::ifstream log(folder_ / "dovecot.log");
        return std::string((std::istreambuf_iterator<char>(log)), {});
    };
    // Its own listeners are bound once it says it is starting up; something else may
    // answer on a port before that.
    auto startedUp = [&] { return logText().find("starting up") != std::string::npos || !running(); };
    // startedUp also turns true when the process has ended, so that the wait is cut short; the
    // last running() tells that case from a real start.
    if (waitForPort(imapsPort_, running) && waitForPort(imapPort_, running) && waitForPort(authPort_, running) &&
        waitFor(startedUp) && running())
        return true;
    why_ = "dovecot did not start: " + logText();
    // The child is already reaped, so its number is dropped; otherwise stop() could signal a
    // process that was given the same number since.
    if (exited) master_ = -1;
    return false;
}

bool DovecotServer::start(const std::vector<MailUser>& users) {
    if (::access("/usr/sbin/dovecot", X_OK) != 0) {
        why_ = "no /usr/sbin/dovecot (Debian's dovecot-imapd)";
        return false;
    }
    // Done once, outside the loop, because the certificates do not depend on the ports.
    if (!makeCertificates()) return false;
    // A port found free may be taken by another test's server before this one binds it:
    // Dovecot then stops, and another set of ports is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnFreePorts(users)) return true;
        // Ends a server that runs but did not become ready, so that the next try begins with no
        // child.
        stop();
    }
    return false;
}

bool DovecotServer::startOnFreePorts(const std::vector<MailUser>& users) {
    imapsPort_ = freePort();
    imapPort_ = freePort();
    authPort_ = freePort();
    writeConfiguration(users);
    std::error_code ignored;
    // A log from an earlier try would already hold "starting up" and make the new server look
    // ready too soon.
    std::filesystem::remove(folder_ / "dovecot.log", ignored);
    // Built before the fork, so the child only makes system calls.
    std::string configuration = (folder_ / "dovecot.conf").string();
    master_ = ::fork();
    // Parent and child both call setpgid, so the group exists whichever of them runs first. With
    // -F Dovecot stays in the foreground and master_ remains its process id. If it cannot be
    // executed, the child ends with 127 and running() notices.
    if (master_ == 0) {
        ::setpgid(0, 0);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/usr/sbin/dovecot", "dovecot", "-F", "-c", configuration.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (master_ < 0) {
        why_ = "cannot fork";
        return false;
    }
    ::setpgid(master_, master_);
    return waitUntilListening();
}

void DovecotServer::stop() {
    // More than a shortcut: with 0 the kill below would reach the caller's own group, and with -1
    // it would aim at process 1. It also lets a test call stop() before the destructor does. The
    // negative id signals the whole group, so Dovecot's helper processes in it go as well.
    if (master_ <= 0) return;
    ::kill(-master_, SIGKILL);
    ::waitpid(master_, nullptr, 0);
    master_ = -1;
}

ProcessResult DovecotServer::doveadm(const std::vector<std::string>& arguments, const std::string& input) const {
    std::vector<std::string> all{"-c", (folder_ / "dovecot.conf").string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProcess("/usr/bin/doveadm", all, input);
}

bool DovecotServer::append(const std::string& user, const std::string& message) const {
    // The message travels on standard input, where doveadm save reads it.
    return doveadm({"save", "-u", user, "-m", "INBOX"}, message).exitCode == 0;
}

bool DovecotServer::appendAll(const MailUser& user, const std::vector<std::string>& messages) const {
    std::filesystem::path batch = folder_ / "append";
    std::filesystem::create_directories(batch);
    // Each file is named by its index, and the script opens 0, 1, 2 and so on, which keeps the
    // order of the messages.
    for (size_t i = 0; i < messages.size(); ++i) writeFile(batch / std::to_string(i), messages[i], 0600);
    const std::string script =
        "import imaplib, os, ssl, sys\n"
        "m = imaplib.IMAP4_SSL('127.0.0.1', int(sys.argv[1]), ssl_context=ssl.create_default_context(cafile=sys.argv[2]))\n"
        "m.login(sys.argv[3], sys.argv[4])\n"
        "for i in range(int(sys.argv[6])):\n"
        "    with open(os.path.join(sys.argv[5], str(i)), 'rb') as f:\n"
        "        if m.append('INBOX', None, None, f.read())[0] != 'OK': sys.exit(1)\n"
        "m.logout()\n";
    // After -c and the script, the arguments are sys.argv[1] to sys.argv[6] in this order. The
    // script stops with 1 at the first refused message, and those appended before it stay in the
    // mailbox.
    ProcessResult result = runProcess("python3", {"-c", script, std::to_string(imapsPort_), caFile().string(), user.login,
                                                  user.password, batch.string(), std::to_string(messages.size())});
    std::error_code ignored;
    std::filesystem::remove_all(batch, ignored);
    return result.exitCode == 0;
}

// Must agree with mail_location and the home folders in the password file. It only builds the path
// and creates nothing.
std::filesystem::path DovecotServer::maildir(const std::string& user) const {
    return folder_ / "home" / user / "Maildir";
}

void DovecotServer::give(const std::filesystem::path& path) const {
    // Without root the server runs as the current user, so there is no owner to change.
    if (::geteuid() != 0) return;
    ::chown(path.c_str(), mailUid_, mailGid_);
    std::error_code error;
    // A single file is finished here; for a folder, everything below it follows.
    if (!std::filesystem::is_directory(path, error)) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
        ::chown(entry.path().c_str(), mailUid_, mailGid_);
}
