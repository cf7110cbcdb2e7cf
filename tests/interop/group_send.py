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
import sys
import tempfile

from interop_support import check, maildir_messages, run, scratch_post_office

ACCOUNTS = ("alice", "bob", "carol", "dave", "erin")








def check_delivery(postoffice, subject, members, domain):
    for login in ACCOUNTS:
        copies = [m for m in maildir_messages(postoffice, login) if m["Subject"] == subject]
        wanted = 1 if login in members else 0
        check(len(copies) == wanted, f"{subject!r}: {login} holds {len(copies)} copies")
        for message in copies:
            to = sorted(a.addr_spec for a in message["To"].addresses)
            check(to == sorted(f"{m}@{domain}" for m in members), f"{subject!r}: To {to}")


def main():
    ostrelle, ostrelle_po = sys.argv[1:3]
    with tempfile.TemporaryDirectory(prefix="ostrelle-groups-") as root:
        domain = "example.org"
        postoffice, env = scratch_post_office(root, ostrelle_po, domain,
                                              [(login, login.capitalize()) for login in ACCOUNTS], "alice")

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
            copies = [m for m in maildir_messages(postoffice, login) if m["Subject"] == "Night walk"]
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
