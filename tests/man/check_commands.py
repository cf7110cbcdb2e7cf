#!/usr/bin/env python3
"""Every command a tool's --help lists, and every option its own --help names, is described
in the tool's manual page text (the scdoc source): a command as a "*name*" line of the
COMMANDS section, an option as "*--option*".

  check_commands.py TOOL PAGE.scd
"""
import re
import subprocess
import sys
from pathlib import Path


def help_text(tool, *words):
    return subprocess.run([tool, *words, "--help"], check=True, capture_output=True, text=True).stdout


def listed_commands(tool):
    """The commands under "commands:" in the tool's help: the leading lower-case words of
    each entry, before its description or arguments."""
    name = Path(tool).name
    lines = help_text(tool).splitlines()
    start = lines.index("commands:") + 1
    commands = []
    for line in lines[start:]:
        if not line.startswith("  "):
            break
        entry = re.split(r"\s{2,}", line.strip())[0].split()
        if entry and entry[0] == name:
            entry = entry[1:]
        words = []
        for word in entry:
            if not re.fullmatch(r"[a-z][a-z-]*", word):
                break
            words.append(word)
        commands.append(" ".join(words))
    return commands


def commands_section(page_text):
    match = re.search(r"^# COMMANDS\n(.*?)(?=^# )", page_text, re.S | re.M)
    return match.group(1) if match else ""


def main(tool, page):
    text = Path(page).read_text()
    section = commands_section(text)
    problems = []
    for command in listed_commands(tool):
        if not re.search(rf"^\*{re.escape(command)}\*", section, re.M):
            problems.append(f'"{command}" is not described under COMMANDS in {page}')
        for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text(tool, *command.split())))):
            if f"*{option}*" not in text:
                problems.append(f'{option} of "{command}" is not described in {page}')
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
