#!/usr/bin/env python3
"""The terminal as a new user meets it, end to end, on a display of its own.

Runs scripts/run in a fresh build folder and an empty home folder, with no
time zone set, on a private Xvfb screen (1440 x 900): the local server with
its generated market and the real program. The check presses Enter until the
main window shows (no text is typed), then reads the screen: prices in the
main window move while the server runs and stand still while it is stopped,
in the colour scheme's rise and fall colours; the clock shows the exchange's
hh:mm; the connection light runs, goes off within 2 s of the server's death
and comes back with it. A second start in the same tree asks nothing before
the main window, and closing that window ends the run with status 0 and
nothing left running. Grabs are kept as PNG files in the folder named by CL_E2E_OUT (default: a
folder in the build directory) together with both programs' output. Exits 0
when every step passed; a failure names the step.
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

# The packages scripts/setup installs (PIL among them) belong to the system's
# Python; a python3 of another installation earlier on PATH lacks them.
try:
    import PIL  # noqa: F401
except ImportError:
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MAIN_TITLE = "澄岚智析"
LOGIN_TITLE = "连接至服务器"
CLOSE_QUESTION_TITLE = "确认"
# The windows the server's messages open after a login: the real-time
# message pop-up at the main window's lower right, the welcome or update
# notes on the first start of a version (which turn into the system message
# window at their first close), and the system message window on later
# starts.
POPUP_TITLE = "系统通告"
MESSAGE_TITLES = ("欢迎使用", "软件更新提示", "系统消息")
EXCHANGE_ZONE = 8 * 3600  # the program's clock after the time-zone question's "是"

# The check's own modules, without leaving compiled copies in the clone.
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import clock_face  # noqa: E402
import window_texts  # noqa: E402
import x11  # noqa: E402


class Failed(Exception):
    pass


def run(args, env, **kw):
    return subprocess.run(args, env=env, capture_output=True, text=True, **kw)


# --- Screen grabs: the X window dump of the root window, rows of blue, green
# and red bytes (with a pad byte at 32 bits a pixel).
class Grab:
    @classmethod
    def of_screen(cls, display):
        """The screen read from the X server in one request (x11.grab_root)."""
        g = cls.__new__(cls)
        g.width, g.height, g.stride, bits, g.pixels = x11.grab_root(display)
        if bits not in (24, 32):
            raise Failed("grab: %d bits a pixel" % bits)
        g.bpp = bits // 8
        return g

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header, self.width, self.height = fields[0], fields[4], fields[5]
        bits, self.stride, colours = fields[11], fields[12], fields[19]
        if bits not in (24, 32):
            raise Failed("grab: %d bits a pixel" % bits)
        self.bpp = bits // 8  # blue, green, red (and a pad byte)
        self.pixels = data[header + 12 * colours:]

    def rgb(self, x, y, w, h):
        """Rows of (red, green, blue) of a block."""
        data, b = self.region(x, y, w, h), self.bpp
        w = min(w, self.width - max(0, x))
        return [[(data[i + 2], data[i + 1], data[i]) for i in range(r * w * b, (r + 1) * w * b, b)]
                for r in range(len(data) // (w * b))]

    def count(self, x, y, w, h, rgb):
        """How many pixels of a block are exactly of the colour."""
        want = bytes((rgb[2], rgb[1], rgb[0]))
        data, b = self.region(x, y, w, h), self.bpp
        return sum(1 for i in range(0, len(data), b) if data[i:i + 3] == want)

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


def compiler_cache_of_caller():
    """The compiler cache's folder and settings named outright: ccache finds
    both through HOME, and the check's HOME is new, so the program's build
    would otherwise compile everything again into a cache thrown away with
    the check."""
    env = {}
    if "CCACHE_DIR" not in os.environ:
        try:
            folder = subprocess.run(["ccache", "-k", "cache_dir"], capture_output=True, text=True,
                                    timeout=30).stdout.strip()
        except (OSError, subprocess.SubprocessError):
            return env
        if folder:
            env["CCACHE_DIR"] = folder
        if "CCACHE_CONFIGPATH" not in os.environ:
            home = os.path.expanduser("~")
            config_home = os.environ.get("XDG_CONFIG_HOME") or os.path.join(home, ".config")
            for conf in (os.path.join(home, ".ccache", "ccache.conf"),
                         os.path.join(config_home, "ccache", "ccache.conf")):
                if os.path.isfile(conf):
                    env["CCACHE_CONFIGPATH"] = conf
                    break
    return env


class Check:
    def __init__(self):
        self.out = os.environ.get("CL_E2E_OUT") or os.path.join(ROOT, "build", "e2e")
        os.makedirs(self.out, exist_ok=True)
        for name in os.listdir(self.out):
            if name.endswith((".png", ".log")):
                os.remove(os.path.join(self.out, name))
        self.tmp = tempfile.mkdtemp(prefix="cl-e2e-")
        # The user folder follows HOME alone (no XDG_DATA_HOME of the caller's).
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("TZ", "DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME")}
        self.env.update(compiler_cache_of_caller())
        self.env["HOME"] = os.path.join(self.tmp, "home")
        os.makedirs(self.env["HOME"])
        # A desktop session's runtime folder: without one Qt makes its own
        # in the temporary folder and leaves it there.
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.tmp, "runtime")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        # Where the terminal writes its windows' texts when asked (window_texts).
        self.env["CL_TEST_TEXTS"] = os.path.join(self.tmp, "window-texts.txt")
        # A build folder of its own: a fresh program tree and settings (the
        # compiler cache makes it quick). CL_E2E_RUN_BUILD names one to share
        # between checks: its compiled objects are kept, but the program tree
        # is laid out afresh, so every check still starts as a new user (the
        # user folder lies in the fresh HOME) on a new installation. A user
        # folder that older trees kept in the build folder goes too, or
        # scripts/run would move it into this check's HOME.
        shared = os.environ.get("CL_E2E_RUN_BUILD")
        self.env["CL_RUN_BUILD"] = shared or os.path.join(self.tmp, "run")
        self.tree = os.path.join(self.env["CL_RUN_BUILD"], "tree")
        if shared:
            for made in (self.tree, os.path.join(shared, "VemoUser")):
                shutil.rmtree(made, ignore_errors=True)
        self.xvfb = None
        self.program = None
        self.restarted = None
        self.grabs = 0
        self.run_log = "run.log"
        self.passed = []
        self.skipped = []
        self.clock = clock_face.ClockFace()

    def user_folder(self):
        """The user folder of the check's HOME, where scripts/run points the
        program (cfg/UserPath.INI): the user's settings, pages, formulas and
        lines."""
        return os.path.join(self.env["HOME"], ".local", "share", "chenglan")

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

    def grab(self, name, window=None):
        """The screen, or one window by its own contents. A message window
        that came late is closed first, as the user would, so that it hides
        nothing of the page."""
        self.close_messages()
        if window:
            dump = subprocess.run(["xwd", "-id", window, "-silent"], env=self.env, capture_output=True).stdout
            if not dump:
                return None  # gone meanwhile
            g = Grab(dump)
        else:
            try:
                g = Grab.of_screen(self.env["DISPLAY"])
            except OSError as e:
                raise Failed("grab: %s" % e)
        self.grabs += 1
        g.png(os.path.join(self.out, "%02d-%s.png" % (self.grabs, name)))
        return g

    def windows(self, title):
        r = run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)], self.env)
        return [w for w in r.stdout.split() if w]

    def titled(self):
        """The visible windows that have a title: (id, title) pairs."""
        ids = run(["xdotool", "search", "--onlyvisible", "--name", "."], self.env).stdout.split()
        out = []
        for w in ids:
            title = run(["xdotool", "getwindowname", w], self.env).stdout.strip()
            if title:
                out.append((w, title))
        return out

    def window_texts(self):
        """What the terminal's visible windows show, in words (window_texts)."""
        pid = window_texts.program_pid(self.program.pid)
        if pid is None:
            raise Failed("window texts: the terminal is not running")
        try:
            return window_texts.read(pid, self.env["CL_TEST_TEXTS"])
        except TimeoutError as e:
            raise Failed("window texts: %s" % e)

    def geometry(self, window):
        r = run(["xdotool", "getwindowgeometry", "--shell", window], self.env)
        values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    # --- The program.
    def start_program(self, log_name):
        self.run_log = log_name
        self.stdout = open(os.path.join(self.out, log_name), "w")
        env = dict(self.env, QT_QPA_PLATFORM="xcb")
        self.program = subprocess.Popen([os.path.join(ROOT, "scripts", "run")], env=env, stdout=self.stdout,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def log(self):
        with open(os.path.join(self.out, self.run_log), errors="replace") as f:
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

    def grab_until(self, name, check, seconds=60):
        """Grabs until check(grab) returns without raising Failed; its value.
        Past the deadline the check's last failure stands: a slow machine
        repaints late, and only a view that never shows it fails."""
        deadline = time.time() + seconds
        while True:
            if self.program.poll() is not None:
                raise Failed("%s: scripts/run ended with %d" % (name, self.program.returncode))
            g = self.grab(name)
            try:
                return check(g)
            except Failed:
                if time.time() >= deadline:
                    raise
            time.sleep(1)

    def stop(self):
        if self.program and self.program.poll() is None:
            os.killpg(self.program.pid, signal.SIGTERM)
            try:
                self.program.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(self.program.pid, signal.SIGKILL)
                self.program.wait()
        self.stop_restarted()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        subprocess.run(["rm", "-rf", self.tmp])

    def stop_restarted(self):
        if self.restarted and self.restarted.poll() is None:
            self.restarted.terminate()
            self.restarted.wait()

    def ini_value(self, path, section, key):
        """A value of an INI file of the tree (GBK text, CRLF lines); None when missing."""
        inside = False
        try:
            with open(path, encoding="gbk", errors="replace") as f:
                for line in f:
                    line = line.strip()
                    if line.startswith("["):
                        inside = line[1:line.find("]")].strip().lower() == section.lower()
                    elif inside and "=" in line:
                        k, v = line.split("=", 1)
                        if k.strip().lower() == key.lower():
                            return v.strip()
        except FileNotFoundError:
            pass
        return None

    # --- What the screen shows.
    # --- Steps, input and colours shared by the checks.
    def step(self, name, body, *args):
        """Runs one step; a failure names it."""
        try:
            value = body(*args)
        except Failed as e:
            raise Failed("%s: %s" % (name, e))
        except Exception as e:  # a fault of the check itself still names its step
            raise Failed("%s: the check broke: %r" % (name, e))
        print("  %s: passed" % name)
        self.passed.append(name)
        return value

    def key(self, *keys):
        run(["xdotool", "key", "--delay", "60"] + list(keys), self.env)

    def click(self, px, py, button=1, repeat=1):
        run(["xdotool", "mousemove", str(px), str(py), "click", "--repeat", str(repeat), "--delay", "80",
             str(button)], self.env)

    def pressed_buttons(self, g, main):
        """The tool-bar buttons drawn pressed, as (left, right) columns: a
        pressed button fills its box with one colour from top to bottom,
        where the bar's own background is a gradient."""
        x, y, w, h = self.geometry(main)
        top, bottom = y + 46, y + 62  # inside the tool bar, below the menu bar
        upper, lower = g.rgb(x, top, w, 1)[0], g.rgb(x, bottom, w, 1)[0]
        if upper[w - 4] == lower[w - 4]:
            raise Failed("the tool bar's background is flat: a pressed button cannot be told")
        boxes, start = [], None
        for i in range(w + 1):
            filled = i < w and upper[i] == lower[i] and upper[i] != upper[w - 4]
            if filled and start is None:
                start = i
            elif not filled and start is not None:
                if i - start >= 20:  # a caption's strokes are never this wide
                    boxes.append((x + start, x + i))
                start = None
        return boxes

    def colour(self, key):
        """A colour of the scheme the program starts with: COLORnn of
        [Color<LastTheme>] in the tree's colour file, else the shipped one."""
        theme = self.ini_value(os.path.join(self.tree, "cfg", "Setting.ini"), "Parameter", "LastTheme") or "0"
        for path in (os.path.join(self.tree, "cfg", "clrfont.ini"), os.path.join(ROOT, "resources", "cfg", "clrfont.ini")):
            value = self.ini_value(path, "Color%s" % theme, key)
            if value is not None:
                n = int(value)
                return (n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF)
        raise Failed("colours: %s of [Color%s] is missing" % (key, theme))

    def close_leaving_nothing(self):
        """Closes the main window through its question: scripts/run ends
        with status 0 and nothing of the run is left running."""
        main = self.windows(MAIN_TITLE)
        if not main:
            raise Failed("close: no main window")
        session = self.program.pid
        status = self.end_by_closing(main[0], "close")
        if status != 0:
            raise Failed("close: scripts/run ended with %d" % status)
        time.sleep(1)
        left = subprocess.run(["pgrep", "-s", str(session)], capture_output=True, text=True).stdout.split()
        if left:
            raise Failed("close: processes of the run are left: %s" % " ".join(left))

    def page_area(self, main):
        """The page: the middle of the window, clear of menus, bars and strip."""
        x, y, w, h = self.geometry(main)
        if w < 400 or h < 300:
            raise Failed("main window: %dx%d is too small to hold a page" % (w, h))
        return (x + w // 10, y + h // 5, w * 8 // 10, h * 3 // 5)

    def light_area(self, main):
        """The right of the status bar, the clock left out: title and light."""
        x, y, w, h = self.geometry(main)
        return (x + w - 260, y + h - 40, 200, 40)

    def clock_area(self, main):
        x, y, w, h = self.geometry(main)
        return (x + w - 48, y + h - 40, 48, 40)

    def scheme_colours(self):
        """The rise and fall text colours of the quote lists in the scheme the
        program starts with, from the shipped colour file: COLOR21 and
        COLOR19 of [Color<LastTheme>], COLORREF numbers (0x00bbggrr)."""
        theme = self.ini_value(os.path.join(self.tree, "cfg", "Setting.ini"), "Parameter", "LastTheme") or "0"
        shipped = os.path.join(ROOT, "resources", "cfg", "clrfont.ini")
        colours = []
        for key in ("COLOR21", "COLOR19"):
            value = self.ini_value(shipped, "Color%s" % theme, key)
            if value is None:
                raise Failed("colours: %s of [Color%s] is missing from %s" % (key, theme, shipped))
            n = int(value)
            colours.append((n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF))
        return colours

    def check_clock(self, grab, main, taken, what):
        """The clock panel shows hh:mm of the exchange's zone (UTC+8)."""
        x, y, w, h = self.clock_area(main)
        text, fit = self.clock.read(grab.rgb(x, y, w, h))
        # The grab may straddle the turn of a minute, and the panel, painted
        # once a second, may still show the minute before it a little later
        # on a busy machine.
        expected = {time.strftime("%H:%M", time.gmtime(t + EXCHANGE_ZONE)) for t in (taken - 5, time.time())}
        # A clock leaves well under 0.6 (times full of the thin "1" near 0.5,
        # its drawing here a little off this reader's); a block without one,
        # 0.8 or more.
        if fit > 0.6:
            raise Failed("%s: no hh:mm in the clock panel (fit %.2f)" % (what, fit))
        if text not in expected:
            raise Failed("%s: the clock reads %s, the time is %s in UTC+8" % (what, text, " or ".join(sorted(expected))))
        return text

    # --- The steps.
    def first_window(self, what, seconds=60):
        """Waits for the program's first window: on a first start the
        time-zone question comes alone before the login window, later the
        login window (or the main window) itself."""
        return self.wait(what, seconds, lambda: self.titled())

    def start_and_log_in(self):
        """The display, scripts/run with its local server, and Enter until
        the main window shows and has settled; the main window."""
        self.start_display()
        self.start_program("run.log")
        self.wait("local server", 900, lambda: "Local server with a generated market" in self.log())
        self.first_window("first window", 120)
        main = self.login("main window after Enter", lambda windows: None)
        time.sleep(4)
        return main

    def close_messages(self):
        """Closes the message windows that show, as a user does: the cross
        of the pop-up, the close button of the message window (whose first
        close may turn it into the system message window, closed in turn);
        each must be gone afterwards. True when one was closed."""
        closed = False
        for _ in range(6):
            shown = [(w, POPUP_TITLE) for w in self.windows(POPUP_TITLE)]
            shown += [(w, t) for t in MESSAGE_TITLES for w in self.windows(t)]
            if not shown:
                return closed
            for window, title in shown:
                if title == POPUP_TITLE:
                    try:
                        x, y, w, h = self.geometry(window)
                    except (KeyError, ValueError):
                        continue  # gone meanwhile
                    # The cross sits at the top right of the pop-up.
                    run(["xdotool", "mousemove", str(x + w - 13), str(y + 10), "click", "1"], self.env)
                else:
                    x11.request_close(self.env["DISPLAY"], window)
                deadline = time.time() + 10
                while time.time() < deadline and window in self.windows(title):
                    time.sleep(0.2)
                if window in self.windows(title):
                    raise Failed("message window %s: still shown after closing it" % title)
                print("  message window closed: %s" % title)
                closed = True
        raise Failed("message windows: still coming after six rounds of closing")

    def settle_messages(self, since):
        """The server's messages come right after the main window shows: waits
        until the system messages of this login have been stored (the window
        of the version note opens right then) and then until no message
        window has come for a while, closing each that comes."""
        stored = os.path.join(self.user_folder(), "SYSMSG.TMP")

        def fresh():
            try:
                return os.path.getmtime(stored) >= since - 1
            except OSError:
                return False

        try:
            self.wait("system messages of the login", 60, fresh)
        except Failed:
            pass  # a server without system messages: nothing comes
        quiet = time.time()
        while time.time() - quiet < 3:
            if self.close_messages():
                quiet = time.time()
            time.sleep(0.3)

    def login(self, what, asked):
        """Enter until the main window shows; asked(windows) sees the windows
        standing between (besides the login window), (id, title) pairs, and
        may refuse them."""
        def main_shown():
            shown = self.windows(MAIN_TITLE)
            if shown:
                return shown
            others = [(w, t) for w, t in self.titled()
                      if t not in (LOGIN_TITLE, MAIN_TITLE, POPUP_TITLE) + MESSAGE_TITLES]
            if others:
                asked(others)
            run(["xdotool", "key", "Return"], self.env)
            time.sleep(1.0)
            return None

        since = time.time()
        main = self.wait(what, 60, main_shown)[0]
        self.settle_messages(since)
        return main

    def end_by_closing(self, main, what):
        """Closes the main window as its close button does, answers the
        question that comes (on the default page whether to save it: No; on
        another page whether to quit: Yes), and waits for scripts/run to end;
        its status. Both questions are captioned alike: the short quit
        question makes the narrower box."""
        x11.request_close(self.env["DISPLAY"], main)
        deadline = time.time() + 20
        while self.program.poll() is None and time.time() < deadline:
            for question in self.windows(CLOSE_QUESTION_TITLE):
                self.grab("close-question")
                try:
                    width = self.geometry(question)[2]
                except (KeyError, ValueError):
                    continue  # gone meanwhile
                run(["xdotool", "key", "y" if width < 300 else "n"], self.env)
                break
            time.sleep(0.5)
        if self.program.poll() is None:
            self.grab("close-not-ended")
            raise Failed("%s: the terminal did not end within 20 s of closing its window" % what)
        return self.program.returncode

    def steps(self):
        self.start_display()
        self.start_program("run.log")
        # Building the tree comes first: allow it its time.
        self.wait("local server", 900, lambda: "Local server with a generated market" in self.log())
        self.first_window("first window")
        self.grab("first-window")

        # Enter, and Enter again, until the main window shows: the speed
        # test's button, the user name to the password, the login, and any
        # question on the way take their default answer.
        seen = {}

        def first_asked(windows):
            for w, t in windows:
                if w not in seen:
                    seen[w] = t
                    time.sleep(0.5)  # painted
                    self.grab("first-start-asks", w)

        main = self.login("main window after Enter", first_asked)
        print("First start: Enter settled %s" % (", ".join('"%s"' % t for t in seen.values()) or "nothing"))
        # The speed test ran and its date is kept: later starts skip it
        # until its interval has passed.
        tested = self.ini_value(os.path.join(self.user_folder(), "Server.ini"), "SpeedTest", "LastSpeedTestData")
        today = {time.strftime("%Y%m%d", time.gmtime(time.time() + EXCHANGE_ZONE)), time.strftime("%Y%m%d")}
        if tested not in today:
            raise Failed("speed test: the user folder's Server.ini keeps the date %s, not today's" % tested)
        time.sleep(3)
        area = self.page_area(main)
        # The subscription follows the first showing: allow the page a few
        # rounds of two grabs 3 s apart before calling it still.
        for attempt in range(5):
            first = self.grab("page")
            taken = time.time()
            time.sleep(3)
            second = self.grab("page-3s-later")
            if first.region(*area) != second.region(*area):
                break
        else:
            raise Failed("live prices: the page did not change in 3 s, five times over")
        rise, fall = self.scheme_colours()
        for name, rgb in (("rise", rise), ("fall", fall)):
            n = max(first.count(*area, rgb), second.count(*area, rgb))
            if n < 40:
                raise Failed("scheme colours: the quote list holds %d pixels of the %s colour #%02x%02x%02x"
                             % ((n, name) + rgb))
        self.check_clock(first, main, taken, "clock")

        # The connection light runs while both connections stand: the right
        # of the status bar (the clock left out) changes from second to second.
        light = self.light_area(main)
        for attempt in range(3):
            before = self.grab("light")
            time.sleep(1.0)
            after = self.grab("light-1s-later")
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

        # The server killed: the light goes off (it stands, and
        # shows neither running look); the server started again on the same
        # ports, as scripts/run starts it: the terminal reconnects by itself
        # and prices move again.
        ports = re.search(r"127\.0\.0\.1:(\d+) \(quotes (\d+), web (\d+)\)", self.log())
        if not ports:
            raise Failed("server ports: scripts/run did not name them")
        os.kill(self.server_pid(), signal.SIGKILL)
        # Two grabs a second apart, until the light stands and shows neither
        # running look (at once on a quiet machine; a busy one may take longer
        # to see the connections end).
        killed = time.time()
        while True:
            time.sleep(1)
            dark1 = self.grab("server-killed-a")
            time.sleep(1)
            dark2 = self.grab("server-killed-b")
            stands = dark1.region(*light) == dark2.region(*light)
            unlit = dark1.region(*light) not in (before.region(*light), after.region(*light))
            if stands and unlit:
                break
            if time.time() - killed > 60:
                raise Failed("lost connection: the light %s 60 s after the server was killed"
                             % ("still runs" if not stands else "still shows a connection"))
        tree = os.path.join(self.tree, "bin")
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
        self.stop_restarted()

        # The second start in the same tree and home asks nothing: no speed
        # test (its interval has not passed), no time-zone question (the
        # answer is kept); Enter on the login window logs in.
        self.start_program("run2.log")
        self.wait("second start: local server", 120, lambda: "Local server with a generated market" in self.log())
        self.first_window("second start: login window")

        def second_asked(windows):
            time.sleep(0.5)  # painted
            for w, _ in windows:
                self.grab("second-start-asks", w)
            raise Failed("second start: asked again (%s)" % ", ".join('"%s"' % t for _, t in windows))

        main = self.login("second start: main window after Enter", second_asked)
        time.sleep(2)
        shown = self.grab("second-start")
        self.check_clock(shown, main, time.time() - 0.5, "second start: clock")

        # Closing the main window ends the terminal with status 0; scripts/run
        # stops its server; no process of the run is left.
        server = self.server_pid()
        self.close_leaving_nothing()
        try:
            os.kill(server, 0)
            raise Failed("close: the local server (%d) still runs" % server)
        except ProcessLookupError:
            pass


def run_check(check, title):
    """Runs a check's steps, always stopping what it started; 0 when all
    passed. Prints the step that failed, or how many passed."""
    try:
        check.steps()
    except Failed as e:
        print("%s FAILED at %s (grabs and output in %s)" % (title, e, check.out))
        return 1
    finally:
        check.stop()
    counted = ": %d steps" % len(check.passed) if check.passed else ""
    if check.skipped:
        counted += ", %d pending" % len(check.skipped)
    print("%s passed%s (grabs in %s)" % (title, counted, check.out))
    return 0


def main():
    return run_check(Check(), "End-to-end check")


if __name__ == "__main__":
    sys.exit(main())
