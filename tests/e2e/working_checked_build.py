#!/usr/bin/env python3
"""The terminal's memory-checked build, driven hard on a display of its own.

Runs the AddressSanitizer build of the terminal (the test build's program,
named by CL_E2E_CHECKED_PROGRAM; default build/test/tree/bin/chenglan) in the
tree scripts/run lays out, against the local server's generated market, and
switches views the way a trader does all day: Enter on a quote-list row opens
its chart and Esc goes back, twenty times; a double click on a row does the
same twenty times; the page bar's pages are clicked through twenty times.
Then a trading-menu program named in Trading.ini outside the program folder
(Exe1=/bin/true) is refused with the error box and nothing is started. The
check fails on any sanitizer report (kept in the output folder), on the
program ending, or on a step that does not show what it should. Skipped, with
a line saying so, when no such build exists.
"""
import glob
import os
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import working_charts as wc  # noqa: E402
import working_terminal as wt  # noqa: E402

Failed = wt.Failed
ROUNDS = 20
ORDER_PROGRAM = "下单测试"
# The share of a drawn page that its moving prices alone change within a second.
PRICES_ONLY = 0.01


class CheckedBuildCheck(wc.ChartsCheck):
    def __init__(self, program):
        os.environ.setdefault("CL_E2E_OUT", os.path.join(wt.ROOT, "build", "e2e-checked_build"))
        super().__init__()
        self.env["CL_RUN_PROGRAM"] = program
        # F12 runs the order programs only where no trading library is laid.
        self.env["CL_RUN_NO_TRADING"] = "1"
        self.reports = os.path.join(self.out, "asan")
        for old in glob.glob(self.reports + ".*"):
            os.remove(old)
        # Reports go to files of their own; the first one ends the program.
        self.env["ASAN_OPTIONS"] = "log_path=%s:halt_on_error=1:detect_leaks=0" % self.reports
        self.env["UBSAN_OPTIONS"] = "log_path=%s:halt_on_error=1:print_stacktrace=1" % self.reports

    def sound(self, what):
        found = glob.glob(self.reports + ".*")
        if found:
            with open(found[0], errors="replace") as f:
                head = "".join(f.readlines()[:12])
            raise Failed("%s: a sanitizer report (%s):\n%s" % (what, found[0], head))
        if self.program.poll() is not None:
            raise Failed("%s: scripts/run ended with %d" % (what, self.program.returncode))

    def coloured(self, g, top):
        """Pixels of the rise and fall colours in the top pane: a quote list
        has several times those of a chart."""
        rise, fall = self.scheme_colours()
        return g.count(*top, rise) + g.count(*top, fall)

    def list_shown(self, top, what, shown=True):
        n = self.coloured(self.grab(what), top)
        return n >= self.listed // 2 if shown else n < self.listed // 3

    def wait_for(self, what, test, seconds=30):
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.sound(what)
            if test():
                return
            time.sleep(0.5)
        raise Failed("%s: not within %d s" % (what, seconds))

    def rounds(self, top, what, open_chart):
        """Opens a row's chart and goes back, ROUNDS times; the list must
        leave and come back each time."""
        x, y, w, h = top
        for i in range(ROUNDS):
            row = y + 28 + 18 * (i % 5)
            open_chart(x + w // 4, row)
            self.wait_for("%s %d: the chart" % (what, i + 1), lambda: self.list_shown(top, what, False))
            # Esc first closes what the chart shows over itself (the
            # lightning chart it opens with), then goes back.
            for escapes in range(4):
                self.key("Escape")
                try:
                    self.wait_for("%s %d: back to the list" % (what, i + 1), lambda: self.list_shown(top, what), 4)
                    break
                except Failed:
                    if escapes == 3:
                        raise

    def enter_rounds(self, top):
        def open_chart(px, py):
            self.click(px, py)
            self.key("Return")
        self.rounds(top, "enter", open_chart)

    def double_click_rounds(self, top):
        self.rounds(top, "double-click", lambda px, py: self.click(px, py, repeat=2))

    def page_bar_rounds(self, main):
        """The page bar down the left edge: its first two tabs (two system
        pages of different layouts) in turn; each click changes most of the
        page, where moving prices alone change a few pixels."""
        mx, my, mw, mh = self.geometry(main)
        page = self.page_area(main)
        before = self.settled(page, "page-bar", 30, PRICES_ONLY).region(*page)
        for i in range(ROUNDS):
            self.click(mx + 12, my + (195 if i % 2 == 0 else 104))
            # The checked build paints slowly on a busy machine: the new page
            # is waited for, not expected at a set moment.
            self.wait_for("page bar %d: the page changes" % (i + 1),
                          lambda: wc.differing(self.grab("page-bar").region(*page), before) >= 0.05)
            self.sound("page bar %d" % (i + 1))
            # The next round is judged against the page drawn to the end: a
            # grab taken while its panes were still being painted would hold
            # part of the page before, and the click back to that page would
            # then change too little of it.
            before = self.settled(page, "page-bar", 30, PRICES_ONLY).region(*page)

    def write_order_programs(self):
        """Trading.ini naming order programs outside the program folder: a
        script that would leave a mark, and /bin/true. Laid out before the
        start, as the menu is built from it then."""
        self.marker = os.path.join(self.tmp, "order-program-ran")
        script = os.path.join(self.tmp, "order.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\ntouch '%s'\n" % self.marker)
        os.chmod(script, 0o755)
        cfg = os.path.join(self.tree, "cfg")
        os.makedirs(cfg, exist_ok=True)
        text = "[CONSIGN]\r\nName0=%s\r\nExe0=%s\r\nName1=%s2\r\nExe1=/bin/true\r\n" % (
            ORDER_PROGRAM, script, ORDER_PROGRAM)
        with open(os.path.join(cfg, "Trading.ini"), "wb") as f:
            f.write(text.encode("gbk"))

    def order_program_refused(self, main):
        """F12 without a trading library runs the first order program: outside
        the program folder it is refused with the error box, and nothing runs."""
        self.click(*self.page_area(main)[:2])
        self.key("F12")
        boxes = self.wait("order program: the error box", 20, lambda: self.windows("错误"))
        self.grab("order-program-refused")
        self.key("Return")
        self.wait("order program: the box closed", 20, lambda: not self.windows("错误"))
        if os.path.exists(self.marker):
            raise Failed("order program: the program outside the program folder ran")
        return boxes

    def steps(self):
        self.write_order_programs()
        main = self.start_and_log_in()
        top, kline = self.panes(main)
        self.listed = self.coloured(self.open_quote_list(main, top), top)
        # The delivered page links its panes, and a linked chart takes the row
        # Enter chooses; unlinked, the chart opens in the list's own pane.
        self.unlink_charts(main)
        self.step("enter-rounds", self.enter_rounds, top)
        self.step("double-click-rounds", self.double_click_rounds, top)
        self.step("page-bar-rounds", self.page_bar_rounds, main)
        self.step("order-program-refused", self.order_program_refused, main)
        self.sound("after the rounds")
        status = self.end_by_closing(main, "close")
        if glob.glob(self.reports + ".*"):
            self.sound("close")
        if status != 0:
            raise Failed("close: scripts/run ended with %d" % status)


def main():
    program = os.environ.get("CL_E2E_CHECKED_PROGRAM") or os.path.join(wt.ROOT, "build", "test", "tree", "bin",
                                                                       "chenglan")
    if not os.access(program, os.X_OK):
        print("Checked-build check: skipped, no memory-checked build at %s" % program)
        return 0
    return wt.run_check(CheckedBuildCheck(program), "Checked-build check")


if __name__ == "__main__":
    sys.exit(main())
