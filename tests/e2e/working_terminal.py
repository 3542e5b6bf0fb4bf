#!/usr/bin/env python3
"""The terminal as a new user meets it, end to end, on a display of its own.

Runs scripts/run in a fresh build folder and an empty home folder, with no
time zone set, on a private Xvfb screen (1440 x 900): the local server with
its generated market and the real program. The check presses Enter until the
main window shows (no text is typed), then reads the screen: prices in the
main window move while the server runs and stand still while it is stopped.
Grabs are kept as PNG files in the folder named by CL_E2E_OUT (default: a
folder in the build directory) together with both programs' output. Exits 0
when every step passed; a failure names the step.
"""
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAIN_TITLE = "澄岚智析"
LOGIN_TITLE = "连接至服务器"


class Failed(Exception):
    pass


def run(args, env, **kw):
    return subprocess.run(args, env=env, capture_output=True, text=True, **kw)


# --- Screen grabs: the X window dump of the root window, rows of blue, green
# and red bytes (with a pad byte at 32 bits a pixel).
class Grab:
    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header, self.width, self.height = fields[0], fields[4], fields[5]
        bits, self.stride, colours = fields[11], fields[12], fields[19]
        if bits not in (24, 32):
            raise Failed("grab: %d bits a pixel" % bits)
        self.bpp = bits // 8  # blue, green, red (and a pad byte)
        self.pixels = data[header + 12 * colours:]

    def region(self, x, y, w, h):
        x, y = max(0, x), max(0, y)
        w, h = min(w, self.width - x), min(h, self.height - y)
        b = self.bpp
        return b"".join(self.pixels[(y + r) * self.stride + b * x:(y + r) * self.stride + b * (x + w)] for r in range(h))

    def png(self, path):
        rows = []
        for r in range(self.height):
            b = self.bpp
            line = self.pixels[r * self.stride:r * self.stride + b * self.width]
            rgb = bytearray(3 * self.width)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::b], line[1::b], line[0::b]
            rows.append(b"\0" + bytes(rgb))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 6)))
            f.write(chunk(b"IEND", b""))


class Check:
    def __init__(self):
        self.out = os.environ.get("CL_E2E_OUT") or os.path.join(ROOT, "build", "e2e")
        os.makedirs(self.out, exist_ok=True)
        for name in os.listdir(self.out):
            if name.endswith((".png", ".log")):
                os.remove(os.path.join(self.out, name))
        self.tmp = tempfile.mkdtemp(prefix="cl-e2e-")
        self.env = {k: v for k, v in os.environ.items() if k not in ("TZ", "DISPLAY", "QT_QPA_PLATFORM")}
        self.env["HOME"] = os.path.join(self.tmp, "home")
        os.makedirs(self.env["HOME"])
        # A build folder of its own: a fresh program tree, user folder and
        # settings (the compiler cache makes it quick).
        self.env["CL_RUN_BUILD"] = os.path.join(self.tmp, "run")
        self.xvfb = None
        self.program = None
        self.restarted = None
        self.grabs = 0

    # --- The display.
    def start_display(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1440x900x24",
                                      "-nolisten", "tcp"], pass_fds=[write], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            piece = os.read(read, 16)
            if not piece:
                raise Failed("display: Xvfb did not start")
            number += piece
        os.close(read)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def grab(self, name):
        dump = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True).stdout
        g = Grab(dump)
        self.grabs += 1
        g.png(os.path.join(self.out, "%02d-%s.png" % (self.grabs, name)))
        return g

    def windows(self, title):
        r = run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)], self.env)
        return [w for w in r.stdout.split() if w]

    def geometry(self, window):
        r = run(["xdotool", "getwindowgeometry", "--shell", window], self.env)
        values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    # --- The program.
    def start_program(self):
        self.stdout = open(os.path.join(self.out, "run.log"), "w")
        env = dict(self.env, QT_QPA_PLATFORM="xcb")
        self.program = subprocess.Popen([os.path.join(ROOT, "scripts", "run")], env=env, stdout=self.stdout,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def log(self):
        with open(os.path.join(self.out, "run.log"), errors="replace") as f:
            return f.read()

    def server_pid(self):
        r = subprocess.run(["pgrep", "-s", str(self.program.pid), "-f", "localserver --market"],
                           capture_output=True, text=True)
        pids = r.stdout.split()
        if not pids:
            raise Failed("server: no local server runs beside the terminal")
        return int(pids[0])

    def wait(self, what, seconds, test):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.program.poll() is not None:
                raise Failed("%s: scripts/run ended with %d" % (what, self.program.returncode))
            value = test()
            if value:
                return value
            time.sleep(0.5)
        raise Failed("%s: not within %d s" % (what, seconds))

    def stop(self):
        if self.program and self.program.poll() is None:
            os.killpg(self.program.pid, signal.SIGTERM)
            try:
                self.program.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(self.program.pid, signal.SIGKILL)
                self.program.wait()
        if self.restarted and self.restarted.poll() is None:
            self.restarted.terminate()
            self.restarted.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        subprocess.run(["rm", "-rf", self.tmp])

    # --- The steps.
    def steps(self):
        self.start_display()
        self.start_program()
        # Building the tree comes first: allow it its time.
        self.wait("local server", 900, lambda: "Local server with a generated market" in self.log())
        self.wait("login window", 60, lambda: self.windows(LOGIN_TITLE) or self.windows(MAIN_TITLE))
        self.grab("login")

        # Enter, and Enter again, until the main window shows: the speed
        # test's button, the user name to the password, the login, and any
        # question on the way take their default answer.
        def main_shown():
            shown = self.windows(MAIN_TITLE)
            if shown:
                return shown
            run(["xdotool", "key", "Return"], self.env)
            time.sleep(1.0)
            return None

        main = self.wait("main window after Enter", 60, main_shown)[0]
        time.sleep(3)
        x, y, w, h = self.geometry(main)
        if w < 400 or h < 300:
            raise Failed("main window: %dx%d is too small to hold a page" % (w, h))
        # The page: the middle of the window, clear of menus, bars and strip.
        area = (x + w // 10, y + h // 5, w * 8 // 10, h * 3 // 5)
        # The subscription follows the first showing: allow the page a few
        # rounds of two grabs 3 s apart before calling it still.
        for attempt in range(5):
            first = self.grab("page")
            time.sleep(3)
            second = self.grab("page-3s-later")
            if first.region(*area) != second.region(*area):
                break
        else:
            raise Failed("live prices: the page did not change in 3 s, five times over")

        # The connection light runs while both connections stand: the right
        # of the status bar (the clock left out) changes from second to second.
        light = (x + w - 260, y + h - 40, 200, 40)
        for attempt in range(3):
            before = self.grab("light")
            time.sleep(1.5)
            after = self.grab("light-1.5s-later")
            if before.region(*light) != after.region(*light):
                break
        else:
            raise Failed("connection light: the status bar's light did not move")

        # With the server stopped and the flashes over, nothing moves.
        server = self.server_pid()
        os.kill(server, signal.SIGSTOP)
        try:
            time.sleep(3)
            still1 = self.grab("server-stopped")
            time.sleep(3)
            still2 = self.grab("server-stopped-3s-later")
        finally:
            os.kill(server, signal.SIGCONT)
        if still1.region(*area) != still2.region(*area):
            raise Failed("stopped server: the page changed although no quote can arrive")
        for attempt in range(5):
            time.sleep(3)
            moving = self.grab("server-continued")
            if moving.region(*area) != still2.region(*area):
                break
        else:
            raise Failed("continued server: the page did not change again in 15 s")

        # The server killed: the light stops; the server started again on the
        # same ports, as scripts/run starts it: the terminal reconnects by
        # itself and prices move again.
        ports = re.search(r"127\.0\.0\.1:(\d+) \(quotes (\d+), web (\d+)\)", self.log())
        if not ports:
            raise Failed("server ports: scripts/run did not name them")
        os.kill(self.server_pid(), signal.SIGKILL)
        time.sleep(3)
        dark1 = self.grab("server-killed")
        time.sleep(1.5)
        dark2 = self.grab("server-killed-1.5s-later")
        if dark1.region(*light) != dark2.region(*light):
            raise Failed("lost connection: the light still runs 3 s after the server was killed")
        tree = os.path.join(self.env["CL_RUN_BUILD"], "tree", "bin")
        self.restarted = subprocess.Popen(
            [os.path.join(tree, "localserver"), "--market", "--accounts", os.path.join(tree, "LocalServer.ini"),
             "--port", ports.group(1), "--quote-port", ports.group(2), "--web-port", ports.group(3)],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.out, "restarted-server.log"), "w"))
        for attempt in range(20):
            time.sleep(3)
            again = self.grab("reconnected")
            if again.region(*area) != dark2.region(*area) and again.region(*light) != dark2.region(*light):
                break
        else:
            raise Failed("reconnection: no prices and no light within 60 s of the server's return")

        # Ending the run ends both programs: nothing of it is left behind.
        session = self.program.pid
        os.killpg(session, signal.SIGTERM)
        try:
            self.program.wait(20)
        except subprocess.TimeoutExpired:
            raise Failed("stop: scripts/run did not end within 20 s of SIGTERM")
        time.sleep(1)
        left = subprocess.run(["pgrep", "-s", str(session)], capture_output=True, text=True).stdout.split()
        if left:
            raise Failed("stop: processes of the run are left: %s" % " ".join(left))


def main():
    check = Check()
    try:
        check.steps()
    except Failed as e:
        print("End-to-end check FAILED at %s (grabs and output in %s)" % (e, check.out))
        return 1
    finally:
        check.stop()
    print("End-to-end check passed (grabs in %s)" % check.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
