#!/usr/bin/env python3
"""The real terminal under a stream of quotes: how much of a core it takes and
whether it keeps up.

For each rate the local server of the tree (bin/localserver --market) starts
on free ports, with --push-rate N (or, for "idle", its default of one update
a second per subscribed instrument); the tree's program starts on a private
Xvfb screen with a fresh home folder, Enter is pressed until the main window
shows the default page (quote list, minute and K-line charts), and after a
settling time the check reads, over a measuring window:

  cpu      the program's processor time over the window, in % of one core
  thread   its busiest thread and that thread's share
  recvq    the most and the mean of the bytes waiting in the program's quote
           socket (ss, sampled every 0.2 s): a program that keeps up leaves it
           near empty
  rss      the resident memory at the end, in MB
  x        the display server's processor share meanwhile (the program's
           pictures reach the screen through it)

Pages (--pages, one line a page and rate):
  default      the default page as a new user gets it
  board        the quote list's pane turned into the T-shaped option board
               (right click on the list's third row, "变换画面(&P)",
               "期权报价(&O)"), the page's charts unlinked first, so they
               stay on the list's contract
  board-kline  the same board with the page's charts linked (as delivered):
               the minute and K-line charts follow the board's contract

Usage: bench/quote_flood.py [--tree build/run/tree] [--rates idle,1000,10000,50000]
                            [--pages default] [--seconds 15] [--settle 8]

The tree is one `scripts/run` laid out (build/run/tree by default); run it
from a release build for real figures. Nothing here is a pass or fail: the
figures are printed, one line a rate.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MAIN_TITLE = "澄岚智析"
HZ = os.sysconf("SC_CLK_TCK")


def ini_set(path, section, key, value):
    """Sets one key of a GBK INI file with CRLF lines, keeping the rest."""
    with open(path, "rb") as f:
        lines = f.read().decode("gbk", "replace").splitlines()
    out, inside, done = [], False, False
    for line in lines:
        s = line.strip()
        if s.startswith("["):
            if inside and not done:
                out.append("%s=%s" % (key, value))
                done = True
            inside = s[1:s.find("]")].strip().lower() == section.lower()
        elif inside and "=" in s and s.split("=", 1)[0].strip().lower() == key.lower():
            if not done:
                out.append("%s=%s" % (key, value))
                done = True
            continue
        out.append(line)
    if not done:
        if not inside:
            out.append("[%s]" % section)
        out.append("%s=%s" % (key, value))
    with open(path, "wb") as f:
        f.write(("\r\n".join(out) + "\r\n").encode("gbk"))


def ini_get(path, section, key):
    inside = False
    with open(path, "rb") as f:
        for line in f.read().decode("gbk", "replace").splitlines():
            s = line.strip()
            if s.startswith("["):
                inside = s[1:s.find("]")].strip().lower() == section.lower()
            elif inside and "=" in s and s.split("=", 1)[0].strip().lower() == key.lower():
                return s.split("=", 1)[1].strip()
    return ""


def thread_ticks(pid):
    ticks = {}
    for t in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, t)) as f:
                s = f.read()
        except OSError:
            continue
        name = s[s.index("(") + 1:s.rindex(")")]
        fields = s[s.rindex(")") + 2:].split()
        ticks[t] = (name, int(fields[11]) + int(fields[12]))
    return ticks


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def recv_queue(pid, port):
    """Bytes waiting in the program's socket to the quote port."""
    r = subprocess.run(["ss", "-tnpH", "dst", "127.0.0.1:%d" % port], capture_output=True, text=True)
    for line in r.stdout.splitlines():
        if "pid=%d," % pid in line:
            return int(line.split()[1])
    return None


class Run:
    def __init__(self, tree, rate):
        self.tree, self.rate = tree, rate
        self.tmp = tempfile.mkdtemp(prefix="cl-flood-")
        self.procs = []

    def start(self):
        bin_dir = os.path.join(self.tree, "bin")
        read, write = os.pipe()
        self.xvfb = xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1440x900x24", "-nolisten", "tcp"],
                                pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            piece = os.read(read, 16)
            if not piece:
                raise RuntimeError("Xvfb did not start")
            number += piece
        os.close(read)
        self.display = ":" + number.decode().strip()

        args = [os.path.join(bin_dir, "localserver"), "--market", "--accounts", os.path.join(bin_dir, "LocalServer.ini"),
                "--port", "0", "--quote-port", "0"]
        if self.rate != "idle":
            args += ["--push-rate", str(self.rate)]
        self.server = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(self.server)
        ports = {}
        while "QUOTEPORT" not in ports:
            line = self.server.stdout.readline()
            if not line:
                raise RuntimeError("the local server did not start")
            k, _, v = line.strip().partition(" ")
            ports[k] = int(v)
        self.quote_port = ports["QUOTEPORT"]
        ini = os.path.join(bin_dir, "Server.ini")
        # The delivered demonstration login: a program that ran in the tree
        # before has moved it into its user folder.
        for key in ("UserName", "Password", "SavePass"):
            ini_set(ini, "Server", key, ini_get(os.path.join(ROOT, "resources", "bin", "Server.ini"), "Server", key))
        ini_set(ini, "Server", "Address", "127.0.0.1")
        ini_set(ini, "Server", "Port", ports["PORT"])
        ini_set(ini, "Server", "Port2", ports["QUOTEPORT"])
        ini_set(ini, "RIGHT", "svraddr0", "127.0.0.1")
        ini_set(ini, "RIGHT", "svrport0", ports["PORT"])
        # A user folder of this run's own: a new user on the default page.
        user = os.path.join(self.tmp, "user") + "/"
        os.makedirs(user)
        with open(os.path.join(self.tree, "cfg", "UserPath.INI"), "wb") as f:
            f.write(("[Path]\r\nUserPath=%s\r\nRunUserPath=%s\r\n" % (user, user)).encode())
        env = {k: v for k, v in os.environ.items() if k not in ("QT_QPA_PLATFORM",)}
        env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", HOME=self.tmp,
                   XDG_RUNTIME_DIR=self.tmp)
        self.env = env
        self.program = subprocess.Popen([os.path.join(bin_dir, "chenglan")], cwd=bin_dir, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.program)
        deadline = time.time() + 120
        while time.time() < deadline:
            titles = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ".", "getwindowname", "%@"],
                                    env=env, capture_output=True, text=True).stdout.split("\n")
            if MAIN_TITLE in titles:
                self.main_window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % MAIN_TITLE],
                                                  env=env, capture_output=True, text=True).stdout.split()[0]
                return
            if any(titles):
                subprocess.run(["xdotool", "key", "Return"], env=env)
            time.sleep(1.5)
        raise RuntimeError("no main window within 120 s")

    def xdo(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True)

    def geometry(self):
        r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.main_window], env=self.env,
                           capture_output=True, text=True)
        v = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])

    def open_page(self, page):
        """Turns the default page into the page asked for (the places are the
        end-to-end checks' of tests/e2e/working_options.py)."""
        if page == "default":
            return
        x, y, w, h = self.geometry()
        time.sleep(3)
        if page == "board":
            # "系统" -> "联动(&S)" twice: every pane linked, then none.
            for _ in range(2):
                self.xdo("mousemove", str(x + 67), str(y + 18), "click", "1")
                time.sleep(1)
                self.xdo("mousemove", str(x + 91), str(y + 242), "click", "1")
                time.sleep(1)
        # The quote list's third row: right click, "变换画面(&P)", "期权报价(&O)".
        px, py, pw = x + w * 3 // 100, y + h * 10 // 100 - 20, w * 95 // 100
        rx, ry = px + pw // 3, py + 33 + 2 * 18
        self.xdo("mousemove", str(rx), str(ry), "click", "1")
        time.sleep(0.5)
        self.xdo("mousemove", str(rx), str(ry), "click", "3")
        time.sleep(1)
        for k in ("p", "Right", "o"):
            self.xdo("key", k)
            time.sleep(0.7)

    def measure(self, settle, seconds):
        time.sleep(settle)
        pid = self.program.pid
        before, t0 = thread_ticks(pid), time.time()
        x0 = sum(v for _, v in thread_ticks(self.xvfb.pid).values())
        queue = []
        while time.time() - t0 < seconds:
            q = recv_queue(pid, self.quote_port)
            if q is not None:
                queue.append(q)
            time.sleep(0.2)
        after, dt = thread_ticks(pid), time.time() - t0
        x1 = sum(v for _, v in thread_ticks(self.xvfb.pid).values())
        used = {t: v - before.get(t, (n, 0))[1] for t, (n, v) in after.items()}
        busiest = max(used, key=used.get)
        return {
            "cpu": 100.0 * sum(used.values()) / HZ / dt,
            "thread": "%s %.1f%%" % (after[busiest][0] if busiest != str(pid) else "main",
                                     100.0 * used[busiest] / HZ / dt),
            "recvq": "max %d mean %d" % (max(queue), sum(queue) // len(queue)) if queue else "-",
            "rss": rss_mb(pid),
            "x": 100.0 * (x1 - x0) / HZ / dt,
        }

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


def main():
    a = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    a.add_argument("--tree", default=os.path.join(ROOT, "build", "run", "tree"))
    a.add_argument("--rates", default="idle,1000,10000,50000")
    a.add_argument("--pages", default="default")
    a.add_argument("--seconds", type=float, default=15)
    a.add_argument("--settle", type=float, default=8)
    o = a.parse_args()
    for tool in ("Xvfb", "xdotool", "ss"):
        if not shutil.which(tool):
            sys.exit("%s is missing" % tool)
    print("load average %s" % " ".join("%.1f" % v for v in os.getloadavg()))
    print("%-12s %-8s %8s  %-22s %-26s %8s %6s" % ("page", "rate/s", "cpu %", "busiest thread", "quote recv-q (bytes)",
                                                   "rss MB", "x %"))
    for page in o.pages.split(","):
        if page not in ("default", "board", "board-kline"):
            sys.exit("no page %s" % page)
        for rate in o.rates.split(","):
            run = Run(o.tree, rate)
            try:
                run.start()
                run.open_page(page)
                m = run.measure(o.settle, o.seconds)
                print("%-12s %-8s %8.1f  %-22s %-26s %8.1f %6.1f" % (page, rate, m["cpu"], m["thread"], m["recvq"],
                                                                     m["rss"], m["x"]), flush=True)
            finally:
                run.stop()
    print("load average %s" % " ".join("%.1f" % v for v in os.getloadavg()))


if __name__ == "__main__":
    main()
