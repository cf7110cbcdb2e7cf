"""What the interoperability scripts share: running the tools, checking what they did, a
scratch post office in a folder, and a Maildir read with Python's email module."""
import email
import email.policy
import mailbox
import os
import subprocess
import sys


def run(command, env, stdin="", status=0):
    """Runs command; exits the script unless it ends with status. Gives what it printed."""
    result = subprocess.run(command, input=stdin.encode(), env=env, capture_output=True)
    if result.returncode != status:
        sys.exit(f"{command} exited {result.returncode}: {result.stderr.decode().strip()}")
    return result.stdout.decode() + result.stderr.decode()


def check(condition, what):
    if not condition:
        sys.exit("not as expected: " + what)


def maildir_messages(postoffice, login):
    """The messages of login's Maildir, parsed by Python's email module."""
    box = mailbox.Maildir(os.path.join(postoffice, "mail", login), factory=None, create=False)
    return [email.message_from_bytes(m.as_bytes(), policy=email.policy.default) for m in box]


def scratch_post_office(root, ostrelle_po, domain, accounts, default_login=None, private_tmp=False):
    """A post office in root with accounts ((login, name), ...) and no passwords, the profile
    naming default_login; gives the post office folder and the environment of the tools."""
    postoffice = os.path.join(root, "postoffice")
    profile = os.path.join(root, "profile")
    os.mkdir(profile)
    if default_login:
        with open(os.path.join(profile, "msmail.ini"), "w") as ini:
            ini.write(f"[Microsoft Mail]\nLogin={default_login}\n")
    env = dict(os.environ, OSTRELLE_POSTOFFICE=postoffice, OSTRELLE_PROFILE_DIR=profile, TZ="UTC")
    if private_tmp:
        env["TMPDIR"] = os.path.join(root, "tmp")
        os.mkdir(env["TMPDIR"])
    run([ostrelle_po, "init", "--domain", domain], env)
    for login, name in accounts:
        run([ostrelle_po, "user", "add", login, "--name", name], env)
    return postoffice, env
