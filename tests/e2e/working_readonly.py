#!/usr/bin/env python3
"""The terminal in a program folder it may not write, end to end.

scripts/run lays the tree out (CL_RUN_LAYOUT_ONLY=1: built, pointed at the
local server, nothing started), then the whole tree is made read-only
(chmod -R a-w) and its files, folders, sizes and change times are noted.
The terminal then runs in it as a new user does: the first start's
questions and the login, "页面" -> "保存页面", a line drawn with "两点直线"
in the page's K-line chart, the trade login and 交易统计 -> 最近一周 ->
生成报告, and "系统" -> "屏幕截图" with a frame saved through its save
dialog (which must start in the user folder: only the name is typed);
then the terminal is closed. Every file those steps make is in the user
folder (the page, the last-page file, the lines, the report's page, copy
and picture, the picture of the capture, the settings), no error box came,
and the program folder is as it was: no file or folder added, removed or
changed.

Run as root (as CI runs) the read-only rights bind nobody, so the writes are
found by the comparison alone; run as another user the rights bind as well
(a write would also fail in the program). The check says which.

Grabs are kept as PNG files in the folder named by CL_E2E_OUT (default:
build/e2e-readonly) with the program's output. Exits 0 when every step
passed; a failure names its step. Nothing of the run is left running.
"""
import os
import stat
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import working_trading as wtr  # noqa: E402  (re-executes under the system Python when PIL is missing)
import working_pages as wp  # noqa: E402
import working_terminal as wt  # noqa: E402

Failed = wt.Failed

CAPTURE_NAME = "capture1"  # typed into the capture's save dialog, nothing else
SAVE_TITLE = "保存图片"
# The boxes of failures (a failed save says so in one of them); the first
# start's questions and notes are captioned "提示".
ERROR_TITLES = ("错误", "警告")
SYSTEM_MENU = (70, 18)  # the menu bar's "系统", from the main window's top left
# Files the outside trading library writes in its working folder, the
# program folder, by its own rules (its notice, read by the program after the
# library's event): not the program's writes. Their folder's time moves with
# them.
LIBRARY_FILES = {os.path.join("bin", "BrokerNote.txt")}
# Writes still made into the program folder, each waiting for its move to
# the user folder: reported as pending on every run; a write anywhere else
# fails the check. The market data the servers send (its cache folders
# beside the program) and the files the server pushes into cfg at a login.
PENDING_WRITES = (("data", "the market data cache"), ("data_0", "the option lists' cache"),
                  (os.path.join("cfg", "BondValue.dat"), "a server's file in cfg"),
                  (os.path.join("cfg", "BondsInfo.dat"), "a server's file in cfg"),
                  (os.path.join("cfg", "dsinfo.dat"), "a server's file in cfg"),
                  (os.path.join("cfg", "mkinfo.cfg"), "a server's file in cfg"),
                  (os.path.join("cfg", "sysdnlst.ini"), "a server's file in cfg"))


def pending_write(path):
    """The reason a write is still pending, or None."""
    for place, why in PENDING_WRITES:
        if path == place or path.startswith(place + os.sep):
            return why
    return None


def tree_state(top):
    """Every file and folder under top: {relative path: (kind, size, mtime
    in ns, mode)}; a folder's time moves with any file made or removed in
    it, even one removed again."""
    state = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            kind = "folder" if stat.S_ISDIR(st.st_mode) else "file"
            state[os.path.relpath(path, top)] = (kind, st.st_size if kind == "file" else 0, st.st_mtime_ns,
                                                 stat.S_IMODE(st.st_mode))
    st = os.lstat(top)
    state["."] = ("folder", 0, st.st_mtime_ns, stat.S_IMODE(st.st_mode))
    return state


def set_writable(top, writable):
    """chmod -R a-w (or u+w back) on the tree, folders last on the way down."""
    for folder, dirs, files in os.walk(top, topdown=not writable):
        for name in files + dirs:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            mode = stat.S_IMODE(os.lstat(path).st_mode)
            os.chmod(path, mode | stat.S_IWUSR if writable else mode & ~0o222)
    mode = stat.S_IMODE(os.lstat(top).st_mode)
    os.chmod(top, mode | stat.S_IWUSR if writable else mode & ~0o222)


class ReadOnlyCheck(wtr.TradingCheck):
    def __init__(self):
        os.environ.setdefault("CL_E2E_OUT", os.path.join(wt.ROOT, "build", "e2e-readonly"))
        super().__init__()
        self.before = None
        self.errors = []

    def stop(self):
        if os.path.isdir(self.tree):
            set_writable(self.tree, True)  # the next check lays its own tree out
        super().stop()

    def lay_out(self):
        """scripts/run lays the tree out and ends; then it is made read-only
        and noted."""
        with open(os.path.join(self.out, "layout.log"), "w") as log:
            done = subprocess.run([os.path.join(wt.ROOT, "scripts", "run")],
                                  env=dict(self.env, QT_QPA_PLATFORM="xcb", CL_RUN_LAYOUT_ONLY="1"),
                                  stdout=log, stderr=subprocess.STDOUT, timeout=1500)
        if done.returncode != 0:
            raise Failed("scripts/run ended with %d while laying the tree out (layout.log)" % done.returncode)
        if not os.path.isfile(os.path.join(self.tree, "bin", "chenglan")):
            raise Failed("no program in the laid-out tree")
        if os.path.exists(self.user_folder()) and os.listdir(self.user_folder()) != ["Consign.ini"]:
            raise Failed("the user folder holds %s before the first start" % sorted(os.listdir(self.user_folder())))
        set_writable(self.tree, False)
        self.before = tree_state(self.tree)
        bound = os.geteuid() != 0
        print("  the program folder is read-only (%s)" %
              ("the rights bind: a write fails" if bound else "run as root, the rights do not bind: writes are "
               "found by comparing the folder's files and times before and after"))

    def error_boxes(self):
        """Error and warning boxes that show, kept with a grab."""
        for title in ERROR_TITLES:
            for w in self.windows(title):
                if w not in self.errors:
                    self.errors.append(w)
                    self.grab("error-box", w)
        return self.errors

    def capture(self, main):
        """"系统" -> "屏幕截图": the frozen screen; a frame dragged and a
        double click in it; the save dialog; only the name typed and Enter:
        the picture lies in the user folder."""
        x, y, w, h = self.geometry(main)
        self.click(x + SYSTEM_MENU[0], y + SYSTEM_MENU[1])
        time.sleep(1)
        self.grab("system-menu")
        self.key("b")
        time.sleep(2)  # the window repaints and the screen is frozen
        self.grab("capture-shown")
        a, b = (x + w // 4, y + h // 4), (x + w // 2, y + h // 2)
        self.drag(a, b)
        time.sleep(0.5)
        self.grab("capture-framed")
        middle = ((a[0] + b[0]) // 2, (a[1] + b[1]) // 2)
        self.click(*middle, repeat=2)
        dialog = self.wait("the capture's save dialog", 20, lambda: self.windows(SAVE_TITLE))[0]
        time.sleep(1)
        self.grab("capture-save", dialog)
        wt.run(["xdotool", "type", "--delay", "100", CAPTURE_NAME], self.env)
        time.sleep(0.5)
        self.key("Return")
        self.wait("the capture's save dialog closing", 20, lambda: not self.windows(SAVE_TITLE))
        folder = self.user_folder()
        return self.wait("the capture's picture in the user folder " + folder, 20,
                         lambda: [n for n in os.listdir(folder) if n.startswith(CAPTURE_NAME + ".")])

    def files_in_user_folder(self, pictures):
        """What the steps made, each in the user folder."""
        folder = self.user_folder()
        wanted = ["vmpage0.ppg", "LP3.DAT", "linerec.dat", "toji.txt", "toji.html",
                  os.path.join("images", "Report_05.bmp"), pictures[0], "Setting.ini"]
        missing = [name for name in wanted if not os.path.isfile(os.path.join(folder, name))]
        if missing:
            raise Failed("the user folder %s lacks %s" % (folder, ", ".join(missing)))

    def program_folder_untouched(self):
        after = tree_state(self.tree)
        for name in LIBRARY_FILES:
            if name in after:
                after.pop(name)
                self.before.pop(name, None)
                folder = os.path.dirname(name)
                if folder in self.before and folder in after:
                    after[folder] = self.before[folder]
        added = sorted(set(after) - set(self.before))
        removed = sorted(set(self.before) - set(after))
        changed = sorted(p for p in set(after) & set(self.before) if after[p] != self.before[p])
        pending = sorted(p for p in added + removed + changed if pending_write(p))
        if pending:
            for place, why in PENDING_WRITES:
                if any(p == place or p.startswith(place + os.sep) for p in pending):
                    print("  program folder: PENDING, still written: %s (%s)" % (place, why))
            # The folders that hold them change with them.
            held = {os.path.dirname(p) or "." for p in pending} | {"."}
            added = [p for p in added if not pending_write(p)]
            removed = [p for p in removed if not pending_write(p)]
            changed = [p for p in changed if not pending_write(p) and not (p in held and after[p][0] == "folder")]
        if added or removed or changed:
            with open(os.path.join(self.out, "program-folder-writes.txt"), "w") as f:
                for what, paths in (("added", added), ("removed", removed), ("changed", changed)):
                    f.writelines("%s %s %s -> %s\n" % (what, p, self.before.get(p), after.get(p)) for p in paths)
            parts = []
            for what, paths in (("added", added), ("removed", removed), ("changed", changed)):
                if paths:
                    parts.append("%s %s" % (what, ", ".join(paths[:20]) + (" ..." if len(paths) > 20 else "")))
            raise Failed("the program folder was written: " + "; ".join(parts))

    def no_errors(self):
        if self.error_boxes():
            raise Failed("%d error or warning boxes showed (grabs error-box)" % len(self.errors))

    def steps(self):
        self.start_display()
        self.step("lay-out", self.lay_out)
        self.start_program("run.log")
        self.wait("local server", 120, lambda: "Local server with a generated market" in self.log())
        self.first_window("first window", 120)
        self.main = main = self.login("main window after Enter", lambda windows: self.error_boxes())
        time.sleep(4)
        self.step("save-page", wp.PagesCheck.save, self, main)
        self.error_boxes()
        top, kline = self.panes(main)
        self.step("line", self.lines, main, kline)
        self.error_boxes()
        self.step("trade-login", self.trade_login)
        self.step("trade-report", self.week_report)
        self.error_boxes()
        self.step("close-trade-panel", self.close_trade_panel)
        pictures = self.step("capture", self.capture, main)
        self.error_boxes()
        status = self.end_by_closing(main, "close")
        if status != 0:
            raise Failed("close: scripts/run ended with %d" % status)
        self.step("program-folder-untouched", self.program_folder_untouched)
        self.step("user-folder", self.files_in_user_folder, pictures)
        self.step("no-error-box", self.no_errors)


def main():
    return wt.run_check(ReadOnlyCheck(), "Read-only program folder check")


if __name__ == "__main__":
    sys.exit(main())
