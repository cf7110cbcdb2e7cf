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
import email.policy
import mailbox
import os
import stat
import subprocess
import sys
import tempfile

DOMAIN = "example.org"


def run(command, env, stdin="", status=0):
    result = subprocess.run(command, input=stdin.encode(), env=env, capture_output=True)
    if result.returncode != status:
        sys.exit(f"{command} exited {result.returncode}: {result.stderr.decode().strip()}")
    return result.stdout.decode()


def check(condition, what):
    if not condition:
        sys.exit("not as expected: " + what)


def inbox(postoffice, login):
    box = mailbox.Maildir(os.path.join(postoffice, "mail", login), factory=None, create=False)
    messages = [email.message_from_bytes(m.as_bytes(), policy=email.policy.default) for m in box]
    return sorted(messages, key=lambda m: str(m["Subject"]))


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
        postoffice = os.path.join(root, "postoffice")
        profile = os.path.join(root, "profile")
        temporary = os.path.join(root, "tmp")
        os.mkdir(profile)
        os.mkdir(temporary)
        env = dict(os.environ, OSTRELLE_POSTOFFICE=postoffice, OSTRELLE_PROFILE_DIR=profile, TZ="UTC",
                   TMPDIR=temporary)
        run([ostrelle_po, "init", "--domain", DOMAIN], env)
        for login, name in (("alice", "Alice"), ("bob", "Bob"), ("carol", "Carol"), ("dave", "Dave")):
            run([ostrelle_po, "user", "add", login, "--name", name], env)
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
