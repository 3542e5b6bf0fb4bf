#!/usr/bin/env python3
"""Where the resident memory of the terminal goes after login on the default
page: the program is started as bench/quote_flood.py starts it (the tree's
local server with its generated market, a private Xvfb, a fresh home folder,
Enter at the login), left to settle at one update a second per instrument,
and its /proc/PID/smaps is summed by kind of mapping:

  heap                  malloc's main heap ([heap])
  anonymous             other private memory: large blocks malloc maps on
                        their own, window pictures, thread stacks and arenas
  Qt / other libraries  code and data of the shared libraries
  fonts                 font files mapped by FreeType
  shared with X         the window's backing store, shared with the server
  program               the program file's code and data

Usage: bench/rss_split.py [--tree build/run/tree] [--settle 12] [--smaps FILE]
The tree's Server.ini and cfg/UserPath.INI are pointed at the run's server
and user folder, as bench/quote_flood.py does. --smaps keeps the raw file.
"""
import argparse
import collections
import os
import re
import shutil
import time

import quote_flood

KINDS = [
    ("heap", lambda n: n == "[heap]"),
    ("anonymous", lambda n: n == ""),
    ("fonts", lambda n: re.search(r"\.(ttf|ttc|otf|pcf)(\.gz)?$", n)),
    ("shared with X", lambda n: "memfd:xorg" in n or n.startswith("/SYSV") or n.startswith("/dev/shm")),
    ("Qt libraries", lambda n: "libQt6" in n),
    ("other libraries", lambda n: ".so" in n),
    ("program", lambda n: n.endswith("/chenglan")),
]


def split(text):
    """The resident kB of each kind of mapping in an smaps text."""
    sums, name = collections.Counter(), ""
    for line in text.splitlines():
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            parts = line.split(None, 5)
            name = parts[5].strip() if len(parts) > 5 else ""
        elif line.startswith("Rss:"):
            kind = next((k for k, test in KINDS if test(name)), "other")
            sums[kind] += int(line.split()[1])
    return sums


def main():
    a = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    a.add_argument("--tree", default=os.path.join(quote_flood.ROOT, "build", "run", "tree"))
    a.add_argument("--settle", type=float, default=12)
    a.add_argument("--smaps", help="also write the raw smaps here")
    o = a.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise SystemExit("%s is missing" % tool)
    run = quote_flood.Run(o.tree, "idle")
    try:
        run.start()
        time.sleep(o.settle)
        with open("/proc/%d/smaps" % run.program.pid) as f:
            text = f.read()
        rss = quote_flood.rss_mb(run.program.pid)
    finally:
        run.stop()
    if o.smaps:
        with open(o.smaps, "w") as f:
            f.write(text)
    sums = split(text)
    for kind, kb in sums.most_common():
        print("%-16s %7.1f MB" % (kind, kb / 1024.0))
    print("%-16s %7.1f MB (VmRSS %.1f MB)" % ("total", sum(sums.values()) / 1024.0, rss))


if __name__ == "__main__":
    main()
