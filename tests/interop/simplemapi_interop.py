#!/usr/bin/env python3
"""Simple MAPI against Python's email and mailbox modules, both ways.

simplemapi_interop.py TOOL   TOOL is the simplemapi_tool program (setup, read, send).

Messages that Python writes into a Maildir read back right through MAPIReadMail, and what
MAPISendMail delivered parses back right with Python: subject, To, Cc, no Bcc, body and
attachment bytes.
"""
import email
import email.message
import email.policy
import mailbox
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = None
BINARY = bytes(range(256)) * 50


class PostOffice:
    def __init__(self, folder):
        self.folder = folder
        self.env = dict(os.environ, OSTRELLE_POSTOFFICE=os.path.join(folder, "postoffice"), TZ="UTC")
        self.run("setup")

    def run(self, *args):
        done = subprocess.run([TOOL, *args], env=self.env, capture_output=True, check=False)
        if done.returncode != 0:
            raise AssertionError("%s failed: %s" % (" ".join(args), done.stderr.decode(errors="replace")))
        return done.stdout.decode()

    def maildir(self, login):
        return mailbox.Maildir(os.path.join(self.folder, "postoffice", "mail", login), create=False)

    def read(self, login):
        """The inbox as MAPIReadMail gives it: a list of dicts, texts decoded from UTF-8."""
        messages = []
        for line in self.run("read", login).splitlines():
            key, _, value = line.partition(" ")
            if key == "message":
                messages.append({"recipients": [], "files": []})
                continue
            current = messages[-1]
            if key == "unread":
                current["unread"] = value == "1"
                continue
            if key == "recipient":
                current["recipients"].append({"class": int(value)})
                continue
            text = None if value == "-" else bytes.fromhex(value)
            if key.startswith("recipient-"):
                current["recipients"][-1][key[10:]] = text.decode() if text is not None else None
            elif key == "file-name":
                current["files"].append({"name": text.decode() if text is not None else None})
            elif key == "file-data":
                current["files"][-1]["data"] = text if text is not None else b""
            else:
                current[key] = text.decode() if text is not None else None
        return messages


class InteropTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.office = PostOffice(self.temp.name)

    def tearDown(self):
        self.temp.cleanup()

    def file(self, name, data):
        path = os.path.join(self.temp.name, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def test_python_written_messages_read_back(self):
        note = email.message.EmailMessage()
        note["From"] = "J\u00fcrgen M\u00fcller <jm@example.org>"
        note["To"] = "Alice Archer <alice@ostrelle.local>, bob@ostrelle.local"
        note["Cc"] = "Carol <carol@ostrelle.local>"
        note["Subject"] = "Gr\u00fc\u00dfe aus K\u00f6ln \u2013 \u65e5\u672c"
        note.set_content("Hallo Alice,\nanbei die Zahlen. \u2603\n", charset="utf-8", cte="quoted-printable")
        note.add_attachment(BINARY, maintype="application", subtype="octet-stream", filename="zahlen.bin")
        note.add_attachment(b"", maintype="text", subtype="plain", filename="leer.txt")
        note.add_attachment(b"x" * 10, maintype="application", subtype="pdf", filename="\u00dcbersicht \u00e9t\u00e9.pdf")
        box = self.office.maildir("alice")
        box.add(mailbox.MaildirMessage(note))
        seen = email.message.EmailMessage()
        seen["From"] = "python@example.org"
        seen["Subject"] = "already read"
        seen.set_content("old news\n")
        seen_message = mailbox.MaildirMessage(seen)
        seen_message.set_subdir("cur")
        seen_message.set_flags("S")
        box.add(seen_message)

        messages = {m["subject"]: m for m in self.office.read("alice")}
        self.assertEqual(len(messages), 2)
        first = messages["Gr\u00fc\u00dfe aus K\u00f6ln \u2013 \u65e5\u672c"]
        self.assertEqual(first["from-name"], "J\u00fcrgen M\u00fcller")
        self.assertEqual(first["from-address"], "jm@example.org")
        self.assertEqual(first["note"], "Hallo Alice,\nanbei die Zahlen. \u2603\n")
        self.assertTrue(first["unread"])
        self.assertEqual(
            [(r["class"], r["name"], r["address"]) for r in first["recipients"]],
            [(1, "Alice Archer", "alice@ostrelle.local"), (1, None, "bob@ostrelle.local"),
             (2, "Carol", "carol@ostrelle.local")])
        self.assertEqual([f["name"] for f in first["files"]],
                         ["zahlen.bin", "leer.txt", "\u00dcbersicht \u00e9t\u00e9.pdf"])
        self.assertEqual([f["data"] for f in first["files"]], [BINARY, b"", b"x" * 10])
        self.assertFalse(messages["already read"]["unread"])
        self.assertEqual(messages["already read"]["note"], "old news\n")

    def test_mapi_sent_messages_parse_back(self):
        subject = "Quartalszahlen \u2013 r\u00e9sum\u00e9 \u65e5\u672c"
        body = "Hallo Bob,\n\nanbei die Zahlen.\nGr\u00fc\u00dfe\n"
        self.office.run("send", "alice", "--subject", subject, "--note", body,
                        "--to", "bob", "--cc", "SMTP:carol@ostrelle.local", "--bcc", "alice",
                        "--file", self.file("zahlen.bin", BINARY),
                        "--file", self.file("e.txt", b"") + "=leer.txt",
                        "--file", self.file("u.pdf", b"pdf") + "=\u00dcbersicht.pdf")
        for login in ("bob", "carol", "alice"):
            with self.subTest(login=login):
                messages = list(self.office.maildir(login))
                self.assertEqual(len(messages), 1)
                parsed = email.message_from_bytes(messages[0].as_bytes(), policy=email.policy.default)
                self.assertEqual(parsed["Subject"], subject)
                self.assertEqual(parsed["From"].addresses[0].addr_spec, "alice@ostrelle.local")
                self.assertEqual(parsed["From"].addresses[0].display_name, "Alice Archer")
                self.assertEqual([a.addr_spec for a in parsed["To"].addresses], ["bob@ostrelle.local"])
                self.assertEqual(parsed["To"].addresses[0].display_name, "Bob B\u00e4cker")
                self.assertEqual([a.addr_spec for a in parsed["Cc"].addresses], ["carol@ostrelle.local"])
                self.assertIsNone(parsed["Bcc"])
                self.assertIsNotNone(parsed["Date"])
                self.assertIsNotNone(parsed["Message-ID"])
                self.assertEqual(parsed.get_body(preferencelist=("plain",)).get_content(), body)
                attachments = [(part.get_filename(), part.get_content_type(), part.get_payload(decode=True))
                               for part in parsed.iter_attachments()]
                self.assertEqual(attachments,
                                 [("zahlen.bin", "application/octet-stream", BINARY), ("leer.txt", "text/plain", b""),
                                  ("\u00dcbersicht.pdf", "application/pdf", b"pdf")])
                self.assertNotIn(b"Bcc", messages[0].as_bytes())


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
