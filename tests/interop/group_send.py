#!/usr/bin/env python3
"""Groups made with the ostrelle client, sent to with `ostrelle send --to GROUP`, the
members' Maildirs read back with Python's email and mailbox modules.

group_send.py OSTRELLE OSTRELLE_PO

In alice's personal book: users for bob, carol and dave; a group "tea" of bob, carol and
the group "night"; "night" holds dave, bob again and "tea" (a loop). A public group
"everyone" of every account, kept with ostrelle-po. Each send must leave exactly one copy
in each member's Maildir and none elsewhere, with every member named once in To. The
client's own commands are checked on the way: match, entry add/set/remove, group
create/add/remove/members, and the public list refusing a session's change.
"""
import email.policy
import mailbox
import os
import subprocess
import sys
import tempfile

ACCOUNTS = ("alice", "bob", "carol", "dave", "erin")


def run(command, env, stdin="", status=0):
    result = subprocess.run(command, input=stdin.encode(), env=env, capture_output=True)
    if result.returncode != status:
        sys.exit(f"{command} gave {result.returncode}: {result.stderr.decode().strip()}")
    return result.stdout.decode() + result.stderr.decode()


def check(condition, what):
    if not condition:
        sys.exit("not as expected: " + what)


def inbox(postoffice, login):
    box = mailbox.Maildir(os.path.join(postoffice, "mail", login), factory=None, create=False)
    return [email.message_from_bytes(m.as_bytes(), policy=email.policy.default) for m in box]


def check_delivery(postoffice, subject, members, domain):
    for login in ACCOUNTS:
        copies = [m for m in inbox(postoffice, login) if m["Subject"] == subject]
        wanted = 1 if login in members else 0
        check(len(copies) == wanted, f"{subject!r}: {login} holds {len(copies)} copies")
        for message in copies:
            to = sorted(a.addr_spec for a in message["To"].addresses)
            check(to == sorted(f"{m}@{domain}" for m in members), f"{subject!r}: To {to}")


def main():
    ostrelle, ostrelle_po = sys.argv[1:3]
    with tempfile.TemporaryDirectory(prefix="ostrelle-groups-") as root:
        postoffice = os.path.join(root, "postoffice")
        profile = os.path.join(root, "profile")
        os.mkdir(profile)
        with open(os.path.join(profile, "msmail.ini"), "w") as ini:
            ini.write("[Microsoft Mail]\nLogin=alice\n")
        env = dict(os.environ, OSTRELLE_POSTOFFICE=postoffice, OSTRELLE_PROFILE_DIR=profile, TZ="UTC")
        domain = "example.org"
        run([ostrelle_po, "init", "--domain", domain], env)
        for login in ACCOUNTS:
            run([ostrelle_po, "user", "add", login, "--name", login.capitalize()], env)

        book = "VIM_PRIVATE"
        for name, address in (("Bobby", "bob"), ("Carol C", f"carol@{domain}"), ("Dave", "dave"),
                              ("Erin", "erin")):
            run([ostrelle, "entry", "add", book, "--name", name, "--address", address], env)
        out = run([ostrelle, "entry", "add", book, "--name", "BOBBY", "--address", "x"], env, status=1)
        check("already" in out, f"a second Bobby: {out!r}")
        run([ostrelle, "entry", "set", book, "erin", "--note", "leaves soon"], env)
        run([ostrelle, "entry", "remove", book, "ERIN"], env)
        out = run([ostrelle, "match", book, "car", "--prefix"], env)
        check(out == f"user\tCarol C\tcarol@{domain}\n", f"match: {out!r}")
        run([ostrelle, "match", book, "car"], env, status=1)

        run([ostrelle, "group", "create", book, "tea"], env)
        run([ostrelle, "group", "create", book, "night"], env)
        for group, member in (("tea", "bobby"), ("tea", "Carol C"), ("tea", "night"), ("night", "Dave"),
                              ("night", "Bobby"), ("night", "tea"), ("tea", "Dave")):
            run([ostrelle, "group", "add", book, group, member], env)
        run([ostrelle, "group", "remove", book, "tea", "dave"], env)
        out = run([ostrelle, "group", "members", book, "tea"], env)
        check(out == f"user\tBobby\tbob\nuser\tCarol C\tcarol@{domain}\ngroup\tnight\n", f"members: {out!r}")
        run([ostrelle, "group", "add", book, "tea", "nobody"], env, status=1)

        run([ostrelle, "send", "--to", "tea", "--subject", "Tea at four"], env, stdin="Bring cake.\n")
        check_delivery(postoffice, "Tea at four", ("bob", "carol", "dave"), domain)
        run([ostrelle, "send", "--to", "night", "--cc", "bob", "--subject", "Night walk"], env, stdin="Lamps.\n")
        for login in ACCOUNTS:
            copies = [m for m in inbox(postoffice, login) if m["Subject"] == "Night walk"]
            check(len(copies) == (1 if login in ("bob", "carol", "dave") else 0),
                  f"night walk: {login} holds {len(copies)}")

        run([ostrelle_po, "group", "add", "everyone"], env)
        for login in ("alice", "bob", "carol"):
            run([ostrelle_po, "group", "member", "add", "everyone", login], env)
        run([ostrelle, "--user", "dave", "send", "--to", "Everyone", "--subject", "All hands"], env, stdin="Now.\n")
        check_delivery(postoffice, "All hands", ("alice", "bob", "carol"), domain)

        out = run([ostrelle, "group", "create", "VIM_PUBLIC", "mine"], env, status=1)
        check("administrator" in out, f"public list: {out!r}")
        run([ostrelle, "group", "create", book, "bob"], env)
        out = run([ostrelle, "send", "--to", "bob", "--subject", "Which bob"], env, stdin="?\n", status=1)
        check("names a group and an account" in out, f"which bob: {out!r}")
        check_delivery(postoffice, "Which bob", (), domain)


if __name__ == "__main__":
    main()
