#!/usr/bin/env python3
"""A message sent with `ostrelle send` or `ostrelle smi-send`, read back with Python's
email and mailbox modules as an independent reader.

send_roundtrip.py OSTRELLE OSTRELLE_PO COMMAND    (COMMAND: send or smi-send)

Makes a post office in a temporary folder, sends one message from alice to bob (To) and
carol (Cc), with dave as a blind copy, a text body and a binary attachment, then checks
every recipient's Maildir: one message with the same subject, To, Cc, no Bcc, body and
attachment bytes under the file's base name. Exits 0 when all holds.
"""
import email.policy
import mailbox
import os
import subprocess
import sys
import tempfile

SUBJECT = "Quarterly figures"
BODY = "Hello Bob,\nthe figures are attached.\n\n-- Alice\n"


def run(command, env, stdin=""):
    result = subprocess.run(command, input=stdin.encode(), env=env, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"{command} failed: {result.stderr.decode().strip()}")
    return result.stdout.decode()


def check(condition, what):
    if not condition:
        sys.exit("not as sent: " + what)


def received(postoffice, login):
    box = mailbox.Maildir(os.path.join(postoffice, "mail", login), factory=None, create=False)
    messages = [email.message_from_bytes(m.as_bytes(), policy=email.policy.default) for m in box]
    check(len(messages) == 1, f"{login} holds {len(messages)} messages")
    return messages[0]


def check_message(message, login, domain, attachment):
    check(message["Subject"] == SUBJECT, f"{login}: subject {message['Subject']!r}")
    to = [a.addr_spec for a in message["To"].addresses]
    cc = [a.addr_spec for a in message["Cc"].addresses]
    check(to == [f"bob@{domain}"], f"{login}: To {to}")
    check(cc == [f"carol@{domain}"], f"{login}: Cc {cc}")
    check(message["Bcc"] is None, f"{login}: a Bcc header is shown")
    body = message.get_body(preferencelist=("plain",)).get_content()
    check(body == BODY, f"{login}: body {body!r}")
    files = list(message.iter_attachments())
    check(len(files) == 1, f"{login}: {len(files)} attachments")
    check(files[0].get_filename() == "figures.bin", f"{login}: name {files[0].get_filename()!r}")
    check(files[0].get_content() == attachment, f"{login}: attachment bytes differ")


def main():
    ostrelle, ostrelle_po, command = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="ostrelle-send-") as root:
        postoffice = os.path.join(root, "postoffice")
        profile = os.path.join(root, "profile")
        os.mkdir(profile)
        with open(os.path.join(profile, "msmail.ini"), "w") as ini:
            ini.write("[Microsoft Mail]\nLogin=alice\n")
        env = dict(os.environ, OSTRELLE_POSTOFFICE=postoffice, OSTRELLE_PROFILE_DIR=profile, TZ="UTC")
        domain = "example.org"
        run([ostrelle_po, "init", "--domain", domain], env)
        for login, name in (("alice", "Alice"), ("bob", "Bob"), ("carol", "Carol"), ("dave", "Dave")):
            run([ostrelle_po, "user", "add", login, "--name", name], env)

        attachment = bytes(range(256)) * 64 + os.urandom(4096)
        attachment_path = os.path.join(root, "figures.bin")
        with open(attachment_path, "wb") as out:
            out.write(attachment)
        output = run([ostrelle, command, "--to", "bob", "--cc", "carol", "--bcc", "dave",
                      "--subject", SUBJECT, "--attach", attachment_path], env, stdin=BODY)
        check(output.startswith("sent to bob"), f"output {output!r}")

        for login in ("bob", "carol", "dave"):
            check_message(received(postoffice, login), login, domain, attachment)
        check(len(list(mailbox.Maildir(os.path.join(postoffice, "mail", "alice"), create=False))) == 0,
              "the sender received a copy")
    print(f"{command}: delivered and read back")


if __name__ == "__main__":
    main()
