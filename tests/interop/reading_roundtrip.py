#!/usr/bin/env python3
"""Messages written into a Maildir by Python's mailbox module, read back with `ostrelle
list`, `read`, `save` and `mark-read`.

reading_roundtrip.py OSTRELLE OSTRELLE_PO

Makes a post office in a temporary folder with the account reader, adds plain and
multipart messages (with attachments), some unread and some read, then checks that the
listing shows each with its subject, sender, date received and unread mark, that the
texts and attachment bytes come out unchanged, that reading changes no read state and
that mark-read does. Exits 0 when all holds.
"""
import email.headerregistry
import email.message
import email.policy
import mailbox
import os
import re
import subprocess
import sys
import tempfile
import time

LINE = re.compile(r"^\s*(\d+) ([N ]) (\d{4}/\d\d/\d\d \d\d:\d\d)  (.*?)\s*  (.*)$")

MESSAGES = [
    {"subject": "Plain hello", "from": ("Ann Example", "ann@example.org"), "unread": True,
     "body": "Hello Reader,\nthis is plain text.\n\n-- Ann\n", "files": []},
    {"subject": "Figures attached", "from": ("Bob Builder", "bob@example.org"), "unread": False,
     "body": "Two files follow.\n", "files": [("figures.bin", bytes(range(256)) * 70),
                                              ("notes.txt", b"line 1\nline 2\n")]},
    {"subject": "Already read", "from": ("Carol", "carol@example.org"), "unread": False,
     "body": "Nothing new.\n", "files": []},
    {"subject": "Grüße aus Köln", "from": ("Dörte Brandt", "doerte@example.org"), "unread": True,
     "body": "Schöne Grüße!\n", "files": [("empty.dat", b"")]},
]


def run(command, env, expect_success=True):
    result = subprocess.run(command, env=env, capture_output=True)
    if expect_success and result.returncode != 0:
        sys.exit(f"{command} failed: {result.stderr.decode().strip()}")
    return result.stdout.decode()


def check(condition, what):
    if not condition:
        sys.exit("not as written: " + what)


def make_message(sample):
    message = email.message.EmailMessage(policy=email.policy.default)
    message["From"] = email.headerregistry.Address(sample["from"][0], addr_spec=sample["from"][1])
    message["To"] = "Reader <reader@example.org>"
    message["Subject"] = sample["subject"]
    message.set_content(sample["body"])
    for name, data in sample["files"]:
        message.add_attachment(data, maintype="application", subtype="octet-stream", filename=name)
    stored = mailbox.MaildirMessage(message.as_bytes(policy=email.policy.SMTP.clone(linesep="\n")))
    if not sample["unread"]:
        stored.set_subdir("cur")
        stored.add_flag("S")
    return stored


def listing(ostrelle, env, *options):
    rows = {}
    for line in run([ostrelle, "--user", "reader", "list", *options], env).splitlines():
        match = LINE.match(line)
        check(match is not None, f"listing line {line!r}")
        number, mark, date, sender, subject = match.groups()
        rows[subject] = {"number": number, "unread": mark == "N", "date": date, "sender": sender}
    return rows


def check_listing(rows, expected, keys):
    check(set(rows) == {sample["subject"] for sample in expected}, f"subjects {sorted(rows)}")
    for sample in expected:
        row = rows[sample["subject"]]
        name, address = sample["from"]
        check(row["sender"] == f"{name} <{address}>", f"sender {row['sender']!r}")
        check(row["unread"] == sample["unread"], f"unread mark of {sample['subject']!r}")
        seconds = int(keys[sample["subject"]].split(".")[0])
        check(row["date"] == time.strftime("%Y/%m/%d %H:%M", time.gmtime(seconds)), f"date {row['date']}")


def check_read(ostrelle, env, number, sample):
    output = run([ostrelle, "--user", "reader", "read", number], env)
    header, _, text = output.partition("\n\n")
    lines = header.splitlines()
    name, address = sample["from"]
    check(lines[0] == f"From: {name} <{address}>", f"read header {lines[0]!r}")
    check(lines[1] == "To: Reader <reader@example.org>", f"read header {lines[1]!r}")
    check(lines[3] == f"Subject: {sample['subject']}", f"read header {lines[3]!r}")
    shown = [line for line in lines if line.startswith("Attachment: ")]
    check(shown == [f"Attachment: {n} ({len(d)} bytes)" for n, d in sample["files"]], f"attachments {shown}")
    check(text == sample["body"], f"text {text!r}")


def check_save(ostrelle, env, number, sample, folder):
    os.mkdir(folder)
    run([ostrelle, "--user", "reader", "save", number, folder], env)
    check(sorted(os.listdir(folder)) == sorted(n for n, _ in sample["files"]), f"saved {os.listdir(folder)}")
    for name, data in sample["files"]:
        with open(os.path.join(folder, name), "rb") as saved:
            check(saved.read() == data, f"bytes of {name}")


def main():
    ostrelle, ostrelle_po = sys.argv[1:3]
    with tempfile.TemporaryDirectory(prefix="ostrelle-reading-") as root:
        env = dict(os.environ, OSTRELLE_POSTOFFICE=os.path.join(root, "postoffice"),
                   OSTRELLE_PROFILE_DIR=os.path.join(root, "profile"), TZ="UTC")
        os.mkdir(env["OSTRELLE_PROFILE_DIR"])
        run([ostrelle_po, "init", "--domain", "example.org"], env)
        run([ostrelle_po, "user", "add", "reader", "--name", "Reader"], env)
        box = mailbox.Maildir(os.path.join(env["OSTRELLE_POSTOFFICE"], "mail", "reader"), factory=None,
                              create=False)
        keys = {sample["subject"]: box.add(make_message(sample)) for sample in MESSAGES}

        rows = listing(ostrelle, env)
        check_listing(rows, MESSAGES, keys)
        check(sorted(r["number"] for r in rows.values()) == ["1", "2", "3", "4"], "message numbers")
        unread = listing(ostrelle, env, "--unread")
        check(set(unread) == {s["subject"] for s in MESSAGES if s["unread"]}, f"unread listing {sorted(unread)}")

        for index, sample in enumerate(MESSAGES):
            number = rows[sample["subject"]]["number"]
            check_read(ostrelle, env, number, sample)
            check_save(ostrelle, env, number, sample, os.path.join(root, f"saved-{index}"))
        check_listing(listing(ostrelle, env), MESSAGES, keys)  # reading changed no read state

        first = MESSAGES[0]
        run([ostrelle, "--user", "reader", "mark-read", rows[first["subject"]]["number"]], env)
        check(not listing(ostrelle, env)[first["subject"]]["unread"], "mark-read left the message unread")
        box = mailbox.Maildir(box._path, factory=None, create=False)
        check("S" in box.get_message(keys[first["subject"]]).get_flags(), "the Maildir has no S flag")
        failed = subprocess.run([ostrelle, "--user", "reader", "read", "5"], env=env, capture_output=True)
        check(failed.returncode != 0 and failed.stderr.decode().count("\n") == 1, "a missing message")
    print("reading round trip: all messages as written")


if __name__ == "__main__":
    main()
