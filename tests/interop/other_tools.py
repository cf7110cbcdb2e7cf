#!/usr/bin/env python3
"""The client beside the tools users have: mail written by Python's email module and by
mutt (batch mode) read with `ostrelle list`, `read` and `mark-read`; mail sent with
`ostrelle send` read back by Python's email and notmuch; the client without a post office; and
`ostrelle-po deliver` as the delivery agent that maildrop and Postfix hand mail to.

other_tools.py OSTRELLE OSTRELLE_PO

Each group is a table of rows, each row a subtest in a post office of its own in a
temporary folder. mutt, maildrop, notmuch and Postfix rows are skipped where the tool is missing;
Postfix runs on 127.0.0.1 with its configuration in the test's folder, as root, and hands
mail to ostrelle-po running as the post office's owner (nobody).
"""
import email.message
import json
import email.policy
import mailbox
import os
import shutil
import smtplib
import socket
import subprocess
import sys
import tempfile
import time
import unittest

GREEK = "Σύνοψη των αριθμών του τελευταίου τριμήνου και περαιτέρω σκέψεις για το μέλλον"
HTML = ("<html><head><title>Menu</title><style>p {color: red}</style>"
        "<script>document.write('no')</script></head><body><h1>Caf&eacute; &amp; more</h1>"
        "<p>See <a href=\"https://example.org/menu\">the menu</a>.</p></body></html>")
PNG = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89"
PDF = b"%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n"


def python_message(subject="Hello", sender="Ann Example <ann@example.org>", body="Hello.\n", html=None):
    message = email.message.EmailMessage(policy=email.policy.default)
    if sender:
        message["From"] = sender
    message["To"] = "Reader <reader@example.org>"
    message["Subject"] = subject
    message["Date"] = "Tue, 01 Dec 2026 10:00:00 +0000"
    if html is not None:
        message.set_content(html, subtype="html")
    else:
        message.set_content(body)
    return message


def as_bytes(message):
    return message.as_bytes(policy=email.policy.SMTP.clone(linesep="\n"))


def forwarded_and_unnamed():
    message = python_message(body="See the forwarded message.\n")
    inner = python_message(subject="Minutes of the meeting", body="inner\n")
    message.add_attachment(inner)
    image = email.message.MIMEPart(policy=email.policy.default)
    image.set_content(PNG, maintype="image", subtype="png", disposition="attachment")
    message.attach(image)
    return as_bytes(message)


def with_footer():
    message = python_message(body="The news.\n")
    message.make_mixed()
    footer = email.message.MIMEPart(policy=email.policy.default)
    footer.set_content("-- \nlist-unsubscribe: mail list-request\n")
    message.attach(footer)
    return as_bytes(message)


class Office:
    """A post office in a temporary folder, with the tools' environment."""

    def __init__(self, root, ostrelle, ostrelle_po):
        self.root, self.ostrelle, self.ostrelle_po = root, ostrelle, ostrelle_po
        self.folder = os.path.join(root, "postoffice")
        profile = os.path.join(root, "profile")
        os.mkdir(profile)
        self.env = dict(os.environ, OSTRELLE_POSTOFFICE=self.folder, OSTRELLE_PROFILE_DIR=profile, TZ="UTC")
        self.po("init", "--domain", "example.org")
        for login in ("alice", "reader"):
            self.po("user", "add", login, "--name", login.capitalize())

    def run(self, command, stdin=b"", env=None, check=True):
        result = subprocess.run(command, input=stdin, env=env or self.env, capture_output=True)
        if check and result.returncode != 0:
            raise AssertionError(f"{command} failed ({result.returncode}): {result.stderr.decode()}")
        return result

    def po(self, *words, stdin=b"", check=True):
        return self.run([self.ostrelle_po, *words], stdin=stdin, check=check)

    def client(self, *words, user="reader", stdin=b"", check=True):
        return self.run([self.ostrelle, "--user", user, *words], stdin=stdin, check=check)

    def maildir(self, login):
        return os.path.join(self.folder, "mail", login)

    def place(self, login, subfolder, name, data):
        """A file put into the Maildir as another program would, past ostrelle-po."""
        with open(os.path.join(self.maildir(login), subfolder, name), "wb") as out:
            out.write(data)

    def received(self, login):
        box = mailbox.Maildir(self.maildir(login), factory=None, create=False)
        return [email.message_from_bytes(m.as_bytes(), policy=email.policy.default) for m in box]


def mutt_message(office, *options, body="Hallo!\n"):
    """What mutt in batch mode sends, caught by a sendmail that keeps it."""
    kept = os.path.join(office.root, "mutt-sent.eml")
    sendmail = os.path.join(office.root, "keep-mail")
    with open(sendmail, "w") as script:
        script.write(f"#!/bin/sh\ncat > '{kept}'\n")
    os.chmod(sendmail, 0o700)
    muttrc = os.path.join(office.root, "muttrc")
    with open(muttrc, "w") as rc:
        rc.write(f'set sendmail="{sendmail}"\nset from="Jürgen Müller <jm@example.org>"\nset use_from=yes\n'
                 'set charset="utf-8"\nset send_charset="utf-8"\nset record=""\nset copy=no\n')
    env = dict(office.env, HOME=office.root)
    office.run(["mutt", "-n", "-F", muttrc, *options, "--", "reader@example.org"], stdin=body.encode(), env=env)
    with open(kept, "rb") as sent:
        return sent.read()


OWNER = 65534  # nobody: the Unix user a Postfix pipe runs ostrelle-po as, owner of the post office

POSTFIX_MAIN = """compatibility_level = 3.6
queue_directory = {root}/queue
data_directory = {root}/data
command_directory = /usr/sbin
daemon_directory = /usr/lib/postfix/sbin
meta_directory = /etc/postfix
shlib_directory = /usr/lib/postfix
mail_owner = postfix
setgid_group = postdrop
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
myhostname = mx.example.org
mydomain = example.org
myorigin = example.org
mydestination = example.org
mynetworks = 127.0.0.0/8
local_transport = ostrelle:
local_recipient_maps =
alias_maps =
alias_database =
maillog_file = {root}/maillog
maillog_file_prefixes = {root}
smtputf8_enable = no
biff = no
"""
POSTFIX_MASTER = """127.0.0.1:{port} inet n - n - - smtpd
cleanup unix n - n - 0 cleanup
qmgr unix n - n 300 1 qmgr
rewrite unix - - n - - trivial-rewrite
bounce unix - - n - 0 bounce
defer unix - - n - 0 bounce
trace unix - - n - 0 bounce
verify unix - - n - 1 verify
proxymap unix - - n - - proxymap
smtp unix - - n - - smtp
error unix - - n - - error
retry unix - - n - - error
discard unix - - n - - discard
anvil unix - - n - 1 anvil
scache unix - - n - 1 scache
postlog unix-dgram n - n - 1 postlogd
ostrelle unix - n n - - pipe user=nobody argv={tool} --postoffice {office} deliver ${{user}}
"""


def as_owner(*command):
    return ["setpriv", f"--reuid={OWNER}", f"--regid={OWNER}", "--clear-groups", *command]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Postfix:
    """A Postfix of its own on 127.0.0.1, its queue, log and configuration under root,
    delivering mail for example.org through ostrelle-po deliver into the post office at
    office, which belongs to OWNER."""

    def __init__(self, root, office):
        self.root, self.port = root, free_port()
        config = os.path.join(root, "etc")
        for folder in ("etc", "queue", "data"):
            os.mkdir(os.path.join(root, folder))
        shutil.chown(os.path.join(root, "data"), "postfix")
        with open(os.path.join(config, "main.cf"), "w") as out:
            out.write(POSTFIX_MAIN.format(root=root))
        with open(os.path.join(config, "master.cf"), "w") as out:
            out.write(POSTFIX_MASTER.format(port=self.port, tool=OSTRELLE_PO, office=office))
        self.command = ["postfix", "-c", config]
        subprocess.run([*self.command, "start"], check=True, capture_output=True)

    def stop(self):
        subprocess.run([*self.command, "stop"], capture_output=True)

    def send(self, recipient, message):
        with smtplib.SMTP("127.0.0.1", self.port) as client:
            client.sendmail("ann@example.net", [recipient], message)

    def outcome(self, recipient, deadline=60):
        """The status the log gives the delivery to recipient ("sent", "bounced", "deferred")."""
        wanted = f"to=<{recipient}>, relay=ostrelle"
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            try:
                with open(os.path.join(self.root, "maillog")) as log:
                    for line in log:
                        if wanted in line and "status=" in line:
                            return line.split("status=")[1].split()[0]
            except FileNotFoundError:
                pass
            time.sleep(0.1)
        return None


class OtherToolsTest(unittest.TestCase):
    def office(self):
        root = tempfile.mkdtemp(prefix="ostrelle-tools-")
        self.addCleanup(shutil.rmtree, root)
        return Office(root, OSTRELLE, OSTRELLE_PO)

    def test_reading(self):
        def deliver(data):
            return lambda office: office.po("deliver", "reader", stdin=data(office) if callable(data) else data)

        rows = [
            # (what, needs, put the message in, command, texts the output holds, texts it does not)
            ("python: a long Greek subject", None, deliver(as_bytes(python_message(subject=GREEK))),
             ["list"], [GREEK], []),
            ("python: the same, read", None, deliver(as_bytes(python_message(subject=GREEK))),
             ["read", "1"], ["Subject: " + GREEK], []),
            ("python: no From", None, deliver(as_bytes(python_message(sender=None))),
             ["read", "1"], ["From: (no sender)\n", "Hello.\n"], []),
            ("python: the date received labelled so", None, deliver(as_bytes(python_message())),
             ["read", "1"], ["\nReceived: "], ["\nDate: 20"]),
            ("python: HTML only", None, deliver(as_bytes(python_message(html=HTML))),
             ["read", "1"], ["Attachment: message.html", "Café & more\n", "See the menu <https://example.org/menu>."],
             ["document.write", "color: red"]),
            ("mutt: HTML only", "mutt",
             deliver(lambda office: mutt_message(office, "-e", "set content_type=text/html", "-s", "Menu",
                                                 body=HTML)),
             ["read", "1"], ["From: Jürgen Müller <jm@example.org>", "Café & more\n"], ["<h1>"]),
            ("python: a forwarded message and an unnamed image", None, deliver(forwarded_and_unnamed()),
             ["read", "1"], ["Attachment: Minutes of the meeting.eml", "Attachment: attachment.png"], []),
            ("python: a list's footer", None, deliver(with_footer()),
             ["read", "1"], ["The news.\n", "list-unsubscribe"], ["Attachment:"]),
            ("junk placed in new/", None, lambda office: office.place("reader", "new", "1703000000.x.host",
                                                                        b"no header, just words\n"),
             ["read", "1"], ["From: (no sender)\n", "no header, just words\n"], []),
            ("zero bytes placed in new/", None, lambda office: office.place("reader", "new", "1703000000.y.host", b""),
             ["read", "1"], ["From: (no sender)\n"], []),
            ("trashed by mutt (T flag)", None,
             lambda office: office.place("reader", "cur", "1703000000.z.host:2,ST", as_bytes(python_message())),
             ["list"], [], ["Hello"]),
        ]
        for what, needs, put, command, holds, lacks in rows:
            with self.subTest(what):
                if needs and not shutil.which(needs):
                    self.skipTest(f"{needs} is not installed")
                office = self.office()
                put(office)
                shown = office.client(*command).stdout.decode()
                for text in holds:
                    self.assertIn(text, shown)
                for text in lacks:
                    self.assertNotIn(text, shown)

    def test_mark_read_keeps_maildir_names(self):
        rows = [
            # (file name another tool left in cur/, the name after mark-read)
            ("1703000000.a.host:1,experimental", "1703000000.a.host:2,S"),
            ("1703000000.b.host:1,2,F", "1703000000.b.host:2,S"),
        ]
        for name, after in rows:
            with self.subTest(name):
                office = self.office()
                office.place("reader", "cur", name, as_bytes(python_message()))
                office.client("mark-read", "1")
                self.assertEqual(os.listdir(os.path.join(office.maildir("reader"), "cur")), [after])
                self.assertEqual(mailbox.Maildir(office.maildir("reader")).get_message(after.split(":")[0])
                                 .get_flags(), after.split(",")[1])

    def test_sending(self):
        def files(office):
            paths = []
            for name, data in (("bild.png", PNG), ("bericht.pdf", PDF), ("notes.txt", b"one\ntwo\n"),
                               ("data.bin", bytes(range(256))), ("grüße.txt", "Grüße\n".encode()),
                               ("alt.txt", "Grüße\n".encode("cp1252"))):
                paths += ["--attach", os.path.join(office.root, name)]
                with open(paths[-1], "wb") as out:
                    out.write(data)
            return paths

        def types(message):
            return [(part.get_filename(), part.get_content_type(), part.get_param("charset"))
                    for part in message.iter_attachments()]

        rows = [
            # (what, the words after `send`, standard input, check of the message Python reads)
            ("attachments typed by name and content", files, b"see attachments\n",
             lambda message: self.assertEqual(types(message), [
                 ("bild.png", "image/png", None), ("bericht.pdf", "application/pdf", None),
                 ("notes.txt", "text/plain", "us-ascii"), ("data.bin", "application/octet-stream", None),
                 ("grüße.txt", "text/plain", "utf-8"), ("alt.txt", "text/plain", "windows-1252")])),
            ("text attachments read in their charsets", files, b"see attachments\n",
             lambda message: self.assertEqual(
                 [part.get_content() for part in message.iter_attachments()][-2:], ["Grüße\n", "Grüße\n"])),
            ("a windows-1252 note", lambda office: [], "Grüße, 5 € – bis bald\n".encode("cp1252"),
             lambda message: (
                 self.assertEqual(message.get_body(("plain",)).get_content_charset(), "windows-1252"),
                 self.assertEqual(message.get_body(("plain",)).get_content(), "Grüße, 5 € – bis bald\n"))),
        ]
        for what, words, body, check in rows:
            with self.subTest(what):
                office = self.office()
                office.client("send", "--to", "reader", "--subject", "Files", *words(office), user="alice",
                              stdin=body)
                received = office.received("reader")
                self.assertEqual(len(received), 1)
                check(received[0])

    def test_notmuch_reads_what_ostrelle_sends(self):
        if not shutil.which("notmuch"):
            self.skipTest("notmuch is not installed")

        def leaves(part):
            content = part.get("content")
            if isinstance(content, list):
                return [leaf for child in content for leaf in leaves(child)]
            return [(part.get("content-type"), part.get("filename"), content)]

        rows = [
            # (what, attached file, standard input, the parts notmuch shows)
            ("a PNG attachment", ("bild.png", PNG), b"see the picture\n",
             [("text/plain", None, "see the picture\n"), ("image/png", "bild.png", None)]),
            ("a windows-1252 note", None, "Grüße, 5 €\n".encode("cp1252"), [("text/plain", None, "Grüße, 5 €\n")]),
        ]
        for what, attached, body, parts in rows:
            with self.subTest(what):
                office = self.office()
                words = []
                if attached:
                    words = ["--attach", os.path.join(office.root, attached[0])]
                    with open(words[1], "wb") as out:
                        out.write(attached[1])
                office.client("send", "--to", "reader", "--subject", what, *words, user="alice", stdin=body)
                config = os.path.join(office.root, "notmuch-config")
                with open(config, "w") as out:
                    out.write(f"[database]\npath={office.maildir('reader')}\n[new]\ntags=unread\n"
                              "[maildir]\nsynchronize_flags=true\n")
                env = dict(office.env, NOTMUCH_CONFIG=config)
                office.run(["notmuch", "new", "--quiet"], env=env)
                shown = json.loads(office.run(["notmuch", "show", "--format=json", "--include-html", "*"],
                                              env=env).stdout)
                message = shown[0][0][0]
                self.assertEqual(message["headers"]["Subject"], what)
                got = [(kind, name, text if kind.startswith("text/") else None)
                       for kind, name, text in leaves({"content": message["body"]})]
                self.assertEqual(got, parts)

    def test_a_long_subject_sent_and_listed(self):
        office = self.office()
        office.client("send", "--to", "reader", "--subject", GREEK, user="alice", stdin=b"body\n")
        self.assertEqual(office.received("reader")[0]["Subject"], GREEK)
        self.assertIn(GREEK, office.client("list").stdout.decode())

    def test_refusals_name_the_recipient(self):
        rows = [
            (["--to", "nobody"], 'ostrelle: not sent: no account or address book entry named "nobody"\n'),
            (["--to", "reader", "--cc", "Reader@elsewhere.org"],
             'ostrelle: not sent: "Reader@elsewhere.org" is outside the post office, and the mail system could not '
             'send it on\n'),
            (["--to", "nobody@EXAMPLE.org"], 'ostrelle: not sent: no account or address book entry named '
             '"nobody@EXAMPLE.org"\n'),
        ]
        for words, said in rows:
            with self.subTest(words):
                office = self.office()
                result = office.client("send", "--subject", "x", *words, user="alice", stdin=b"x\n", check=False)
                self.assertEqual((result.returncode, result.stderr.decode()), (1, said))
                self.assertEqual(office.received("reader"), [])

    def test_no_post_office(self):
        rows = [
            ("a missing folder", lambda office: {"OSTRELLE_POSTOFFICE": os.path.join(office.root, "none")},
             os.path.join("{root}", "none")),
            ("a file", lambda office: {"OSTRELLE_POSTOFFICE": os.path.join(office.root, "profile", "msmail.ini")},
             os.path.join("{root}", "profile", "msmail.ini")),
            ("a fresh HOME", lambda office: {"OSTRELLE_POSTOFFICE": "", "XDG_DATA_HOME": "", "HOME": office.root},
             os.path.join("{root}", ".local", "share", "ostrelle", "postoffice")),
        ]
        for what, environment, folder in rows:
            with self.subTest(what):
                office = self.office()
                open(os.path.join(office.root, "profile", "msmail.ini"), "w").close()
                env = dict(office.env, **environment(office))
                result = office.run([OSTRELLE, "--user", "reader", "list"], env=env, check=False)
                said = result.stderr.decode()
                self.assertEqual(result.returncode, 1)
                self.assertIn("no post office in " + folder.format(root=office.root), said)
                self.assertIn('"ostrelle-po init"', said)

    def test_delivery_agents(self):
        def maildrop(office, recipient):
            rules = os.path.join(office.root, "mailfilter")
            with open(rules, "w") as out:
                out.write(f'to "|{OSTRELLE_PO} --postoffice {office.folder} deliver {recipient}"\n')
            os.chmod(rules, 0o600)
            return ["maildrop", rules]

        rows = [
            # (agent, recipient, exit status, messages reader holds afterwards)
            ("maildrop", maildrop, "reader", 0, 1),
            ("maildrop", maildrop, "reader@example.org", 0, 1),
            ("maildrop", maildrop, "nobody", 67, 0),
            ("maildrop", maildrop, "reader@elsewhere.org", 67, 0),
        ]
        for name, agent, recipient, status, held in rows:
            with self.subTest(f"{name} to {recipient}"):
                if not shutil.which(name):
                    self.skipTest(f"{name} is not installed")
                office = self.office()
                message = as_bytes(python_message(subject="Through " + name))
                result = office.run(agent(office, recipient), stdin=message, check=False)
                self.assertEqual(result.returncode, status, result.stderr.decode())
                self.assertEqual(result.stdout, b"")
                received = office.received("reader")
                self.assertEqual(len(received), held)
                if held:
                    self.assertEqual(received[0]["Subject"], "Through " + name)
                    mode = os.stat(office.maildir("reader")).st_mode & 0o777
                    self.assertEqual(mode, 0o700)


    def test_postfix_hands_mail_to_deliver(self):
        if os.geteuid() != 0 or not shutil.which("postfix") or not shutil.which("setpriv"):
            self.skipTest("needs root, Postfix and setpriv")
        if subprocess.run(as_owner(OSTRELLE_PO, "--version"), capture_output=True).returncode != 0:
            self.skipTest("the post office's owner cannot run ostrelle-po from here")
        root = tempfile.mkdtemp(prefix="ostrelle-postfix-")
        self.addCleanup(shutil.rmtree, root)
        os.chmod(root, 0o755)
        office = os.path.join(root, "postoffice")
        os.mkdir(office)
        os.chown(office, OWNER, OWNER)
        for words in (["init", "--domain", "example.org"], ["user", "add", "reader"]):
            subprocess.run(as_owner(OSTRELLE_PO, "--postoffice", office, *words), check=True, capture_output=True)
        postfix = Postfix(root, office)
        self.addCleanup(postfix.stop)
        maildir = os.path.join(office, "mail", "reader")

        def break_tmp():
            shutil.rmtree(os.path.join(maildir, "tmp"))
            with open(os.path.join(maildir, "tmp"), "w") as out:
                out.write("not a folder")

        rows = [
            # (what, recipient, set-up, the log's status, messages reader holds afterwards)
            ("delivered", "reader@example.org", None, "sent", 1),
            ("an unknown user bounces", "nobody@example.org", None, "bounced", 1),
            ("a failing mailbox is tried again later", "Reader@example.org", break_tmp, "deferred", 1),
        ]
        for what, recipient, prepare, status, held in rows:
            with self.subTest(what):
                if prepare:
                    prepare()
                postfix.send(recipient, as_bytes(python_message(subject=what)))
                self.assertEqual(postfix.outcome(recipient), status)
                self.assertEqual(len(os.listdir(os.path.join(maildir, "new"))), held)
                for folder in (office, maildir):
                    status_of = os.stat(folder)
                    self.assertEqual((status_of.st_uid, status_of.st_mode & 0o777), (OWNER, 0o700))


if __name__ == "__main__":
    OSTRELLE = os.path.abspath(sys.argv.pop(1))
    OSTRELLE_PO = os.path.abspath(sys.argv.pop(1))
    unittest.main()
