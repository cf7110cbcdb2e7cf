#!/usr/bin/env python3
"""A message sent with `ostrelle send` or `ostrelle smi-send`, read back with Python's
email and mailbox modules as an independent reader.

send_roundtrip.py OSTRELLE OSTRELLE_PO COMMAND    (COMMAND: send or smi-send)

Makes a post office in a temporary folder, sends one message from alice to bob (To) and
carol (Cc), with dave as a blind copy, a text body and a binary attachment, then checks
every recipient's Maildir: one message with the same subject, To, Cc, no Bcc, body and
attachment bytes under the file's base name. Exits 0 when all holds.
"""
import mailbox
import os
import sys
import tempfile

from interop_support import check, maildir_messages, run, scratch_post_office

SUBJECT = "Quarterly figures"
BODY = "Hello Bob,\nthe figures are attached.\n\n-- Alice\n"






def received(postoffice, login):
    messages = maildir_messages(postoffice, login)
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
        domain = "example.org"
        accounts = (("alice", "Alice"), ("bob", "Bob"), ("carol", "Carol"), ("dave", "Dave"))
        postoffice, env = scratch_post_office(root, ostrelle_po, domain, accounts, "alice")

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
