#!/usr/bin/env python3
"""The installed tree, checked as a user gets it.

  check_install.py tree BUILD PREFIX LIBDIR VERSION
      installs BUILD into PREFIX (made anew) and checks the layout: the public libraries'
      SONAMEs and links, the private folder, RUNPATHs relative to $ORIGIN only, the headers
      (each compiled alone as strict C from the installed folder), the pkg-config and CMake
      files, the manual pages, and the tools' --version.
  check_install.py client pkg-config|cmake PREFIX LIBDIR CONSUMER [CFLAGS]
      builds the consumer program outside the tree against PREFIX alone (with pkg-config,
      or as a CMake project with find_package), makes a scratch post office with the
      installed ostrelle-po and checks what the program lists.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PUBLIC = ("vimbridge", "smibridge")
PRIVATE = ("simplemapi", "mailmgr", "ostrelle-kernel", "ostrelle-dialogs", "ostrelle-postoffice", "ostrelle-remote")
ABI = "1"
HEADERS = ("vim.h", "vimstatus.h", "smi.h")
MANUALS = ("man1/ostrelle.1", "man8/ostrelle-po.8", "man5/ostrelle-postoffice.5")

problems = []


def problem(text):
    problems.append(text)


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def dynamic_section(path):
    """The dynamic section's entries as (tag, value) pairs, from readelf -d."""
    entries = []
    for line in run(["readelf", "-d", str(path)]).splitlines():
        match = re.match(r"\s*0x[0-9a-f]+ \((\w+)\)\s+.*?\[(.*)\]", line)
        if match:
            entries.append((match.group(1), match.group(2)))
    return entries


def is_elf(path):
    with open(path, "rb") as file:
        return file.read(4) == b"\x7fELF"


def check_library_links(libdir):
    for name in PUBLIC:
        link = libdir / f"lib{name}.so"
        soname = libdir / f"lib{name}.so.{ABI}"
        if not link.is_symlink() or os.readlink(link) != soname.name:
            problem(f"{link} is not a link to {soname.name}")
        if not soname.is_symlink() or not re.fullmatch(rf"lib{name}\.so\.{ABI}\.\d+\.\d+", os.readlink(soname)):
            problem(f"{soname} is not a link to lib{name}.so.{ABI}.x.y")
        elif not soname.resolve().is_file():
            problem(f"{soname} points at nothing")
        else:
            found = [value for tag, value in dynamic_section(soname) if tag == "SONAME"]
            if found != [soname.name]:
                problem(f"{soname} has the SONAME {found}")
    for name in PRIVATE:
        if not (libdir / "ostrelle" / f"lib{name}.so").is_file():
            problem(f"lib{name}.so is not in the private folder {libdir / 'ostrelle'}")
    public = {f"lib{name}.so" for name in PUBLIC}
    for path in libdir.glob("lib*.so*"):
        if path.name.split(".so")[0] + ".so" not in public:
            problem(f"{path.name} lies in the public library folder")


def check_search_paths(prefix, build):
    for path in sorted(prefix.rglob("*")):
        if path.is_symlink() or not path.is_file() or not is_elf(path):
            continue
        for tag, value in dynamic_section(path):
            if tag == "RPATH":
                problem(f"{path} has an RPATH ({value}); only RUNPATH is used")
            if tag in ("RPATH", "RUNPATH"):
                for entry in value.split(":"):
                    if not entry.startswith("$ORIGIN"):
                        problem(f"{path} searches {entry}, not relative to $ORIGIN")
                if str(build) in value:
                    problem(f"{path} names the build folder in {value}")


def check_headers(include):
    for header in HEADERS:
        if not (include / header).is_file():
            problem(f"{include / header} is missing")
            continue
        compiled = subprocess.run(["cc", "-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror", "-fsyntax-only",
                                   "-I", str(include), "-x", "c", "-"],
                                  input=f"#include <{header}>\n", capture_output=True, text=True)
        if compiled.returncode != 0:
            problem(f"{header} does not compile alone from {include}:\n{compiled.stderr}")


def check_versions(prefix, version):
    for tool in ("ostrelle", "ostrelle-po"):
        shown = run([str(prefix / "bin" / tool), "--version"]).strip()
        if shown != f"{tool} {version}":
            problem(f"{tool} --version shows {shown!r}, not the release {version}")


def check_files(prefix, libdir):
    check_headers(prefix / "include" / "ostrelle")
    for pc in ("ostrelle-vim", "ostrelle-smi"):
        if not (libdir / "pkgconfig" / f"{pc}.pc").is_file():
            problem(f"{pc}.pc is missing")
    for name in ("OstrelleConfig.cmake", "OstrelleConfigVersion.cmake"):
        if not (libdir / "cmake" / "Ostrelle" / name).is_file():
            problem(f"the CMake package file {name} is missing")
    for manual in MANUALS:
        page = prefix / "share" / "man" / manual
        if not page.is_file():
            problem(f"{page} is missing")
        else:
            rendered = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", str(page)],
                                      capture_output=True, text=True)
            if rendered.returncode != 0 or rendered.stderr or ".TH" not in page.read_text():
                problem(f"{page} is no clean manual page: {rendered.stderr}")
    for tool in ("ostrelle", "ostrelle-po"):
        if not os.access(prefix / "bin" / tool, os.X_OK):
            problem(f"bin/{tool} is missing")
    if not (prefix / "share" / "doc" / "ostrelle" / "README.md").is_file():
        problem("the README is missing")


def tree(build, prefix, libdir, version):
    shutil.rmtree(prefix, ignore_errors=True)
    run(["cmake", "--install", str(build), "--prefix", str(prefix)])
    libdir = prefix / libdir
    check_library_links(libdir)
    check_search_paths(prefix, build)
    check_files(prefix, libdir)
    check_versions(prefix, version)


def build_with_pkg_config(prefix, libdir, consumer, work, cflags):
    environment = dict(os.environ, PKG_CONFIG_LIBDIR=str(prefix / libdir / "pkgconfig"))
    flags = run(["pkg-config", "--cflags", "--libs", "ostrelle-vim", "ostrelle-smi"], env=environment).split()
    program = work / "inbox_client"
    run(["cc", "-std=c11", "-Wall", "-Wextra", "-Werror", *cflags, str(consumer / "inbox_client.c"),
         "-o", str(program), *flags, f"-Wl,-rpath,{prefix / libdir}"])
    return program


def build_with_cmake(prefix, libdir, consumer, work, cflags):
    source = work / "source"
    shutil.copytree(consumer, source)
    run(["cmake", "-S", str(source), "-B", str(work / "build"), "-G", "Ninja",
         f"-DCMAKE_PREFIX_PATH={prefix}", "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF",
         f"-DCMAKE_C_FLAGS={' '.join(['-Wall', '-Wextra', '-Werror', *cflags])}"])
    run(["cmake", "--build", str(work / "build")])
    return work / "build" / "inbox_client"


MESSAGE = """From: Bob Dodgson <bob@example.org>
To: alice@example.org
Subject: Tea at four
Date: Thu, 24 Dec 2026 10:00:00 +0000
Message-ID: <tea@example.org>

See you.
"""


def client(kind, prefix, libdir, consumer, cflags):
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        builder = build_with_pkg_config if kind == "pkg-config" else build_with_cmake
        program = builder(prefix, libdir, consumer, work, cflags)
        (work / "profile").mkdir()
        (work / "profile" / "msmail.ini").write_text("[Microsoft Mail]\nLogin=alice\n")
        environment = dict(os.environ, OSTRELLE_POSTOFFICE=str(work / "po"),
                           OSTRELLE_PROFILE_DIR=str(work / "profile"), TZ="UTC")
        po = str(prefix / "bin" / "ostrelle-po")
        for command in (["init", "--domain", "example.org"], ["user", "add", "alice", "--name", "Alice Liddell"]):
            run([po, *command], env=environment)
        run([po, "deliver", "alice"], env=environment, input=MESSAGE)
        listing = run([str(program), "alice"], env=environment, cwd=work)
        expected = "Ostrelle 0.0\nBob Dodgson: Tea at four\nAlice Liddell: Sent through SMI\n"
        if listing != expected:
            problem(f"the {kind} client listed {listing!r}, not {expected!r}")
        tool_listing = run([str(prefix / "bin" / "ostrelle"), "--user", "alice", "list"], env=environment, cwd=work)
        if "Tea at four" not in tool_listing or "Sent through SMI" not in tool_listing:
            problem(f"the installed ostrelle listed {tool_listing!r}")
        libraries = run(["ldd", str(program)])
        if str(prefix / libdir / f"libvimbridge.so.{ABI}") not in libraries:
            problem(f"the {kind} client does not load the installed libvimbridge:\n{libraries}")


def main(arguments):
    try:
        if arguments[0] == "tree":
            tree(Path(arguments[1]).resolve(), Path(arguments[2]).resolve(), arguments[3], arguments[4])
        else:
            client(arguments[1], Path(arguments[2]).resolve(), arguments[3], Path(arguments[4]).resolve(), arguments[5:])
    except subprocess.CalledProcessError as error:
        problem(f"{' '.join(error.cmd)} exited {error.returncode}:\n{error.stdout}{error.stderr}")
    for text in problems:
        print(text, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
