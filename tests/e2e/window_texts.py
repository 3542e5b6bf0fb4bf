"""Reads what a running terminal's windows show, in words.

The program started with CL_TEST_TEXTS=FILE in its environment writes, each
time it gets SIGUSR1, every visible top-level window and its visible child
windows to FILE (UTF-8, one line a window: kind, class, name, text, tab
separated; line breaks in a text as "\\n"). The file is replaced whole, so a
reader never sees half of it.
"""
import os
import signal
import subprocess
import time


class Window:
    def __init__(self, cls, name, title):
        self.cls, self.name, self.title = cls, name, title
        self.children = []  # (class, name, text)

    def text(self):
        """The texts of the children, one a line."""
        return "\n".join(t for _, _, t in self.children)

    def __repr__(self):
        return "Window(%r, %r, %r, %d children)" % (self.cls, self.name, self.title, len(self.children))


def parse(text):
    """The windows of a dump, in its order."""
    out = []
    for line in text.splitlines():
        parts = line.split("\t", 3)
        if len(parts) < 4:
            continue
        kind, cls, name, words = parts
        words = words.replace("\\n", "\n")
        if kind == "window":
            out.append(Window(cls, name, words))
        elif kind == "child" and out:
            out[-1].children.append((cls, name, words))
    return out


def program_pid(session, name="chenglan"):
    """The terminal's process in a process session (the one scripts/run was
    started in), or None."""
    r = subprocess.run(["pgrep", "-s", str(session), "-x", name], capture_output=True, text=True)
    pids = r.stdout.split()
    return int(pids[0]) if pids else None


def read(pid, path, seconds=15):
    """Asks the program for its windows' texts and returns them parsed; raises
    TimeoutError when no answer is written within the time."""
    try:
        os.remove(path)
    except FileNotFoundError:
        pass
    os.kill(pid, signal.SIGUSR1)
    deadline = time.time() + seconds
    while time.time() < deadline:
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                return parse(f.read())
        time.sleep(0.1)
    raise TimeoutError("no window texts from process %d within %d s" % (pid, seconds))
