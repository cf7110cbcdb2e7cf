#!/usr/bin/env python3
"""Python's mailbox module as an independent Maildir writer and reader.

maildir_tool.py write MAILDIR   adds three messages: "first" (new), "second" (seen, in cur/
                                with flag S), "third" (new); prints their keys in order
maildir_tool.py read MAILDIR    prints "subject<TAB>subdir<TAB>flags" per message, by subject
"""
import email.message
import mailbox
import sys


def write(path):
    box = mailbox.Maildir(path, create=False)
    for subject, seen in (("first", False), ("second", True), ("third", False)):
        note = email.message.EmailMessage()
        note["From"] = "Python <python@example.org>"
        note["Subject"] = subject
        note.set_content("body of " + subject + "\n")
        message = mailbox.MaildirMessage(note)
        if seen:
            message.set_subdir("cur")
            message.set_flags("S")
        print(box.add(message))


def read(path):
    box = mailbox.Maildir(path, create=False)
    rows = sorted((m["Subject"], m.get_subdir(), m.get_flags()) for m in box)
    for row in rows:
        print("\t".join(row))


if __name__ == "__main__":
    {"write": write, "read": read}[sys.argv[1]](sys.argv[2])
