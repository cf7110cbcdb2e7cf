#!/usr/bin/env python3
"""`ostrelle reply --all` and `ostrelle forward` between post-office users, the arrived mail
read with Python's email and mailbox modules as an independent reader; `ostrelle extract`
and `show-extracted` on the way.

reply_roundtrip.py OSTRELLE OSTRELLE_PO

Alice writes to Bob (To) and Carol (Cc). Bob answers everyone: Alice gets "Re: Plans" To
her, Cc Bob and Carol, with Bob's text above Alice's quoted. Carol forwards Alice's message
to Dave with the sender line: Dave gets "Fwd: [Plans]" with the line naming Alice, Alice's
text and Carol's. No temporary file is left behind. Exits 0 when all holds.
"""
import os
import stat
import sys
import tempfile

from interop_support import check, maildir_messages, run, scratch_post_office

DOMAIN = "example.org"






def inbox(postoffice, login):
    return sorted(maildir_messages(postoffice, login), key=lambda m: str(m["Subject"]))


def addresses(message, field):
    return [a.addr_spec for a in message[field].addresses] if message[field] else []


def check_mail(message, subject, to, cc, body, who):
    check(message["Subject"] == subject, f"{who}: subject {message['Subject']!r}")
    check(addresses(message, "To") == to, f"{who}: To {addresses(message, 'To')}")
    check(addresses(message, "Cc") == cc, f"{who}: Cc {addresses(message, 'Cc')}")
    text = message.get_body(preferencelist=("plain",)).get_content()
    check(text == body, f"{who}: body {text!r}")


def main():
    ostrelle, ostrelle_po = sys.argv[1:3]
    with tempfile.TemporaryDirectory(prefix="ostrelle-reply-") as root:
        accounts = (("alice", "Alice"), ("bob", "Bob"), ("carol", "Carol"), ("dave", "Dave"))
        postoffice, env = scratch_post_office(root, ostrelle_po, DOMAIN, accounts, private_tmp=True)
        temporary = env["TMPDIR"]
        alice, bob, carol, dave = (f"{login}@{DOMAIN}" for login in ("alice", "bob", "carol", "dave"))

        run([ostrelle, "--user", "alice", "send", "--to", "bob", "--cc", "carol", "--subject", "Plans"], env,
            stdin="Shall we meet?\n\nAlice\n")

        kept = os.path.join(root, "plans.txt")
        run([ostrelle, "--user", "bob", "extract", "1", kept], env)
        check(stat.S_IMODE(os.stat(kept).st_mode) == 0o600, "the extracted file is not private")
        shown = run([ostrelle, "--user", "bob", "show-extracted", kept], env)
        check(shown.startswith(f"From: Alice <{alice}>\nTo: Bob <{bob}>\nCc: Carol <{carol}>\n"), f"shown {shown!r}")
        check("Subject: Plans\n\nShall we meet?\n\nAlice\n" in shown, f"shown {shown!r}")
        run([ostrelle, "--user", "bob", "extract", "1", kept], env, status=1)

        output = run([ostrelle, "--user", "bob", "reply", "1", "--all"], env, stdin="Yes, at four.\n")
        check(output == f"sent to Alice <{alice}>; cc Bob <{bob}>, Carol <{carol}>\n", f"reply said {output!r}")
        reply_text = "Yes, at four.\n> Shall we meet?\n>\n> Alice\n"
        for login in ("alice", "bob", "carol"):
            replies = [m for m in inbox(postoffice, login) if m["Subject"] == "Re: Plans"]
            check(len(replies) == 1, f"{login} holds {len(replies)} replies")
            check_mail(replies[0], "Re: Plans", [alice], [bob, carol], reply_text, login)

        run([ostrelle, "--user", "carol", "forward", "1", "--to", "dave", "--sender-line"], env, stdin="FYI\n")
        forwarded = inbox(postoffice, "dave")
        check(len(forwarded) == 1, f"dave holds {len(forwarded)} messages")
        check_mail(forwarded[0], "Fwd: [Plans]", [dave], [],
                   f"From: Alice <{alice}>\nShall we meet?\n\nAlice\n\nFYI\n", "dave")

        run([ostrelle, "--user", "carol", "forward", "1"], env, status=2)
        left = [name for name in os.listdir(temporary) if name.startswith("ostrelle-message-")]
        check(not left, f"temporary files left: {left}")
    print("reply and forward: delivered and read back")


if __name__ == "__main__":
    main()
