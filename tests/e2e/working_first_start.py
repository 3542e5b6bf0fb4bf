#!/usr/bin/env python3
"""A new user's first start, end to end, on a display of its own.

Starts the terminal as the working-terminal check does (scripts/run, a fresh
program tree, an empty home folder, a private Xvfb screen of 1440 x 900) and
presses only Enter. The windows come one at a time: the time-zone question
alone first (no login window behind it), its closing box, then the speed test
over the login window, then the login window alone, which shows its picture
and a visibly checked "记住登录名和密码" box. The 系统通告 pop-up that follows the
login shows the server's page in words (read through the program's window
texts), not its address. The user folder is made under the
empty home ($HOME/.local/share/chenglan, named in the tree's UserPath.INI).
After the run ends, the program tree is deleted and scripts/run lays it out
again: the user's files are all still there, the time-zone answer kept in
them is not asked again, and the login window offers the remembered user.
Grabs are kept in CL_E2E_OUT (default: build/e2e-first-start). Exits 0 when
every step passed; a failure names the step.
"""
import hashlib
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import working_terminal as wt  # noqa: E402  (re-executes under the system Python when PIL is missing)

Failed = wt.Failed
QUESTION = "提示"
SPEED_TEST = "服务器测速"
PICTURE = (10, 50, 390, 310)   # the login window's picture: left of the fields, above the status line
REMEMBER = (440, 222, 14, 14)  # the "记住登录名和密码" check box
STORY_SIGNATURE = "澄岚资讯"  # the line under the headline of every story page of the local server
CHECKED_BLUE = ((22, 120, 196), (40, 140, 216))


class FirstStartCheck(wt.Check):
    def __init__(self):
        os.environ.setdefault("CL_E2E_OUT", os.path.join(wt.ROOT, "build", "e2e-first-start"))
        super().__init__()

    def shown(self):
        """The titled windows on the screen: {title: [ids]}."""
        out = {}
        for w, t in self.titled():
            out.setdefault(t, []).append(w)
        return out

    def first_start(self):
        """Enter only, one window at a time: the order the windows came in."""
        order, login_checked = [], False
        since = time.time()
        deadline = time.time() + 120
        while time.time() < deadline:
            if self.program.poll() is not None:
                raise Failed("first start: scripts/run ended with %d" % self.program.returncode)
            now = self.shown()
            if wt.MAIN_TITLE in now:
                break
            others = {t: ws for t, ws in now.items()
                      if t not in (wt.LOGIN_TITLE, wt.POPUP_TITLE) + wt.MESSAGE_TITLES}
            if sum(len(ws) for ws in others.values()) > 1:
                self.grab("several-in-front")
                raise Failed("first start: %s stand at once" % ", ".join('"%s"' % t for t in others))
            if QUESTION in now and wt.LOGIN_TITLE in now:
                self.grab("question-over-login")
                raise Failed("first start: a question box stands over the login window")
            step = next(iter(others), None) or (wt.LOGIN_TITLE if wt.LOGIN_TITLE in now else None)
            if step is None:
                time.sleep(0.3)
                continue
            if not order or order[-1] != step:
                order.append(step)
                time.sleep(0.5)  # painted
                self.grab("first-start-%s" % ("login" if step == wt.LOGIN_TITLE else "asks"))
            if step == wt.LOGIN_TITLE and SPEED_TEST in order and not login_checked:
                self.login_window_look(now[wt.LOGIN_TITLE][0])
                login_checked = True
            # The next window, or the next field of this one; a person takes a
            # moment between key presses.
            wt.run(["xdotool", "key", "Return"], self.env)
            time.sleep(1.0)
        else:
            raise Failed("first start: no main window within 120 s")
        print("First start: %s" % " -> ".join('"%s"' % t for t in order))
        if not order or order[0] != QUESTION:
            raise Failed("first start: the first window was %s, not the time-zone question"
                         % ('"%s"' % order[0] if order else "none"))
        if SPEED_TEST not in order or wt.LOGIN_TITLE not in order[order.index(SPEED_TEST):]:
            raise Failed("first start: the speed test and then the login window did not come in that order")
        if not login_checked:
            raise Failed("first start: the login window never stood alone after the speed test")
        self.notice_shows_its_page()
        self.settle_messages(since)
        return self.windows(wt.MAIN_TITLE)[0]

    def notice_shows_its_page(self):
        """The 系统通告 pop-up that comes after the login shows the server's
        page in words (a story's headline and its source line), not the
        page's address."""
        self.wait("系统通告", 60, lambda: self.windows(wt.POPUP_TITLE))
        seen = []

        def page_shown():
            for w in self.window_texts():
                if w.title != wt.POPUP_TITLE:
                    continue
                pages = [t for cls, _, t in w.children if cls.endswith("HtmlView")]
                seen[:] = pages
                return any(STORY_SIGNATURE in t and "http://" not in t for t in pages)
            return False

        try:
            self.wait("系统通告 page", 60, page_shown)
            print("系统通告 shows: %s" % " / ".join(seen[0].split("\n")[:2]))
        except Failed:
            raise Failed("系统通告: the page view reads %r, not the server's story" % seen)
        finally:
            # The screen as it stands (a grab of the check would close the pop-up first).
            wt.Grab.of_screen(self.env["DISPLAY"]).png(os.path.join(self.out, "notice-page.png"))

    def login_window_look(self, window):
        g = self.grab("login-window", window)
        if g is None:
            raise Failed("login window: gone before its grab")
        x, y, w, h = PICTURE
        rows = g.rgb(x, y, w, h)
        white = sum(1 for r in rows for p in r if p == (255, 255, 255))
        if white > w * h // 10:
            raise Failed("login window: %d of the picture's %d pixels are plain white" % (white, w * h))
        colours = {p for r in rows for p in r}
        if len(colours) < 20:
            raise Failed("login window: the picture holds only %d colours" % len(colours))
        x, y, w, h = REMEMBER
        blue = sum(1 for r in g.rgb(x, y, w, h) for p in r if p in CHECKED_BLUE)
        if blue < w * h // 2:
            raise Failed("login window: the \"记住登录名和密码\" box does not look checked (%d blue pixels)" % blue)

    def user_files(self):
        """Every file of the user folder with its digest."""
        out = {}
        for root, _, files in os.walk(self.user_folder()):
            for f in files:
                path = os.path.join(root, f)
                with open(path, "rb") as fh:
                    out[os.path.relpath(path, self.user_folder())] = hashlib.sha256(fh.read()).hexdigest()
        return out

    def steps(self):
        self.start_display()
        self.start_program("run.log")
        self.wait("local server", 900, lambda: "Local server with a generated market" in self.log())
        main = self.first_start()

        # The user folder is made under the empty home and named in the tree.
        folder = self.user_folder()
        for name in ("Setting.ini", "blocks.ini", "LP3.DAT"):
            if not os.path.isfile(os.path.join(folder, name)):
                raise Failed("user folder: no %s in %s" % (name, folder))
        named = None
        for f in os.listdir(os.path.join(self.tree, "cfg")):
            if f.lower() == "userpath.ini":
                named = self.ini_value(os.path.join(self.tree, "cfg", f), "Path", "UserPath")
        if named != folder + "/":
            raise Failed("user folder: UserPath.INI names %r, not %r" % (named, folder + "/"))
        if self.ini_value(os.path.join(folder, "Setting.ini"), "ClockCheck", "ChinaZone") != "1":
            raise Failed("user folder: the time-zone answer is not kept in its Setting.ini")
        status = self.end_by_closing(main, "close")
        if status != 0:
            raise Failed("close: scripts/run ended with %d" % status)
        kept = self.user_files()

        # The program tree deleted and laid out again: the user's files stay,
        # and what they hold is used.
        shutil.rmtree(self.tree)
        self.start_program("run-again.log")
        self.wait("again: local server", 900, lambda: "Local server with a generated market" in self.log())
        self.first_window("again: first window")
        now = self.user_files()
        lost = sorted(set(kept) - set(now))
        if lost:
            raise Failed("again: the user folder lost %s" % ", ".join(lost))
        asked = []

        def again_asked(windows):
            for w, t in windows:
                if t == QUESTION and w not in asked:
                    asked.append(w)
                    self.grab("again-asks", w)

        # The program folder's speed-test date went with the tree: the speed
        # test comes again, the time-zone question does not.
        self.wait("again: login window", 120,
                  lambda: self.windows(wt.LOGIN_TITLE) or again_asked(self.titled()) or asked)
        if asked:
            raise Failed("again: the time-zone question came although the user folder keeps the answer")
        user = None
        for name in os.listdir(self.user_folder()):
            if name.lower() == "server.ini":
                user = self.ini_value(os.path.join(self.user_folder(), name), "Server", "UserName")
        if not user:
            raise Failed("again: the user folder's Server.ini keeps no user name")
        main = self.login("again: main window after Enter", again_asked)
        if asked:
            raise Failed("again: the time-zone question came although the user folder keeps the answer")
        status = self.end_by_closing(main, "again: close")
        if status != 0:
            raise Failed("again: close: scripts/run ended with %d" % status)


def main():
    return wt.run_check(FirstStartCheck(), "First-start check")


if __name__ == "__main__":
    sys.exit(main())
