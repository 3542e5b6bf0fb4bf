#!/usr/bin/env python3
"""Pages of the terminal, end to end, on a display of its own.

Starts the terminal as the working-terminal check does (scripts/run in a
fresh build folder, an empty home folder, a private Xvfb screen of 1440 x 900,
Enter until the main window), then works on the page a first start opens:
both charts of its lower half show their side panel (quote page and depth)
beside the chart, which Ctrl+L ("信息窗口") takes away and brings back; Enter on another row of the quote list shows that row's
instrument in both charts while the list stays; the K-line chart's third
pane is given KDJ in place of MACD; "页面" -> "保存页面" asks for a name and
writes the page file in the user folder; the program is closed through its
close question and started again, and the changed page is shown: the same
instrument in both charts (their title strips as before the close) and KDJ
in the third pane. The page file and the last-page file say the same.
Enter on yet another row and a close save the page again by themselves
("自动保存页面" is checked at start).

Grabs are kept as PNG files in the folder named by CL_E2E_OUT (default:
build/e2e-pages) with the program's output. Exits 0 when every step passed;
a failure names its step. Nothing of the run is left running.
"""
import os
import struct
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import working_terminal as wt  # noqa: E402  (re-executes under the system Python when PIL is missing)

Failed = wt.Failed

PAGE_NAME = "mypage"  # typed into the page-name dialog (at most 10 characters)
NAME_DIALOG_TITLE = "页面管理"
SIDE_PANEL = 162  # the side panel's width
TITLE_STRIP = (150, 12)  # a chart's name and code at the left of its title line

# Page file layout (all little-endian): header of 76 bytes, then node records
# of 20 bytes, a leaf followed by its 1716-byte attribute record and its
# 5184-byte sub-window record.
HEADER = 76
KIND, PANE_COUNT, PANE_INDICATORS, PERIOD, STOCK_TEXT = 0, 284, 288, 384, 1684
ATTR_SIZE = 1716
LINKED, INFO_VISIBLE = 3874, 3875  # in the sub-window record


def page_leaves(data):
    """The leaves of a page file in pane order: dicts of the view kind, the
    instrument text, the period, the pane indicators and the two flags."""
    if data[:8] != b"vmpage16" or len(data) < HEADER + 20 or struct.unpack_from("<I", data, 72)[0] != len(data) - HEADER:
        raise Failed("the page file is not a whole \"vmpage16\" page (%d bytes)" % len(data))
    leaves = []

    def node(offset, depth):
        if depth > 16 or HEADER + offset + 20 > len(data):
            raise Failed("the page file's tree runs past its body")
        first, second, leaf = struct.unpack_from("<III", data, HEADER + offset)
        if leaf:
            a = HEADER + offset + 20
            d = a + ATTR_SIZE
            panes = min(struct.unpack_from("<I", data, a + PANE_COUNT)[0], 6)
            leaves.append({
                "kind": struct.unpack_from("<h", data, a + KIND)[0],
                "stock": data[a + STOCK_TEXT:a + STOCK_TEXT + 32].split(b"\0")[0].decode("gbk", "replace"),
                "period": data[a + PERIOD],
                "indicators": [data[a + PANE_INDICATORS + 16 * i:a + PANE_INDICATORS + 16 * (i + 1)].split(b"\0")[0]
                               .decode("ascii", "replace") for i in range(panes)],
                "linked": data[d + LINKED],
                "info": data[d + INFO_VISIBLE],
            })
        for child in (first, second):
            if child:
                node(child, depth + 1)

    node(0, 0)
    return leaves


class PagesCheck(wt.Check):
    def __init__(self):
        os.environ.setdefault("CL_E2E_OUT", os.path.join(wt.ROOT, "build", "e2e-pages"))
        super().__init__()
        # The market trades from the start of the check whatever the hour.
        self.env.setdefault("CL_SERVER_CLOCK", "13:35")

    # --- The page a first start opens: the quote list on top, the trend
    # chart bottom left and the K-line chart bottom right.
    def panes(self, main):
        x, y, w, h = self.geometry(main)
        top = (x + w * 3 // 100, y + h * 10 // 100, w * 60 // 100, h * 45 // 100)
        trend = (x + w * 2 // 100, y + h * 61 // 100, w * 49 // 100, h * 35 // 100)
        kline = (x + w * 51 // 100, y + h * 61 // 100, w * 49 // 100, h * 35 // 100)
        return top, trend, kline

    def separators(self, g, area):
        """Rows of a chart's pane separators and grid (COLOR14 over 40 % of
        the area's width at least) and the right-most x they reach."""
        x, y, w, h = area
        line = self.colour("COLOR14")
        rows, right = [], None
        for r in range(h):
            row = g.rgb(x, y + r, w, 1)[0]
            xs = [c for c, p in enumerate(row) if p == line]
            if len(xs) >= w * 4 // 10:
                if not rows or y + r - rows[-1] > 2:
                    rows.append(y + r)
                right = max(right or 0, x + xs[-1])
        return rows, right

    def side_panel(self, g, area, what):
        """The chart stops a side panel's width short of its pane's right
        edge and the panel beside it holds the quote page's text."""
        x, y, w, h = area
        rows, right = self.separators(g, area)
        if not rows:
            raise Failed("%s: no chart lines in COLOR14" % what)
        gap = x + w - right
        if gap < SIDE_PANEL * 8 // 10:
            raise Failed("%s: the chart reaches %d px from its pane's right edge: no side panel beside it" % (what, gap))
        lit = sum(1 for r in g.rgb(right + 3, y, x + w - right - 8, h) for p in r if max(p) > 100)
        if lit < 500:
            raise Failed("%s: the side panel holds %d lit pixels, no quote page" % (what, lit))
        return rows

    def title(self, g, area):
        """The left of a chart's title line, above its first rule and clear
        of the pane's frame (drawn in another colour while the pane is
        current): its instrument's name and code."""
        x, y, w, h = area
        rows, right = self.separators(g, area)
        if not rows:
            raise Failed("a chart without lines in COLOR14 has no title line")
        return g.region(x + 8, rows[0] - TITLE_STRIP[1] - 3, TITLE_STRIP[0], TITLE_STRIP[1])

    def third_pane(self, g, area, rows):
        """The curve pixels of the K-line chart's third pane: those of KDJ's J
        line (COLOR06) and those of MACD's bars (COLOR03, COLOR02)."""
        x, y, w, h = area
        top, bottom = rows[2] + 2, (rows[3] if len(rows) > 3 else y + h) - 2
        box = (x + 40, top, w - SIDE_PANEL - 60, bottom - top)
        return g.count(*box, self.colour("COLOR06")), g.count(*box, self.colour("COLOR03")) + g.count(*box, self.colour("COLOR02"))

    # --- The steps.
    def side_pages(self, main):
        top, trend, kline = self.panes(main)

        def drawn(g):
            self.side_panel(g, trend, "the trend chart")
            rows = self.side_panel(g, kline, "the K-line chart")
            if len(rows) < 3:
                raise Failed("the K-line chart shows %d separators, not its three panes" % len(rows))
            j, bars = self.third_pane(g, kline, rows)
            if bars < 100:
                raise Failed("the K-line chart's third pane holds %d pixels of MACD bars" % bars)
            return g, rows

        # The charts' bars come from the server after the page shows.
        return self.grab_until("first-page", drawn)

    def linked_charts(self, main, first):
        """Enter on another row of the quote list: both charts change their
        title, the quote list stays."""
        top, trend, kline = self.panes(main)
        x, y, w, h = self.geometry(main)
        rise, fall = self.colour("COLOR21"), self.colour("COLOR19")
        self.click(x + w * 11 // 100, y + h * 40 // 100)
        time.sleep(0.5)
        self.key("Return")

        def entered(g):
            if self.title(g, trend) == self.title(first, trend) or self.title(g, kline) == self.title(first, kline):
                raise Failed("after Enter on a row the %s chart still shows its instrument" %
                             ("trend" if self.title(g, trend) == self.title(first, trend) else "K-line"))
            return g

        g = self.grab_until("row-entered", entered)
        listed = g.count(*top, rise) + g.count(*top, fall)
        if listed < (first.count(*top, rise) + first.count(*top, fall)) // 3:
            raise Failed("Enter on a row replaced the quote list")
        return g

    def indicator(self, kline, rows):
        """KDJ typed into the K-line chart's third pane."""
        x, y, w, h = kline
        self.click(x + (w - SIDE_PANEL) // 2, (rows[2] + (rows[3] if len(rows) > 3 else y + h)) // 2)
        time.sleep(0.5)
        wt.run(["xdotool", "type", "--delay", "150", "KDJ"], self.env)
        time.sleep(1.5)
        self.key("Return")

        def kdj(g):
            j, bars = self.third_pane(g, kline, rows)
            if j < 100 or bars >= 100:
                raise Failed("the third pane shows no KDJ (%d pixels of its J line, %d of MACD bars)" % (j, bars))
            return g

        return self.grab_until("kdj", kdj)

    def side_panel_toggled(self, kline):
        """Ctrl+L ("信息窗口") on the current K-line chart takes its side
        panel away, and again brings it back."""
        x, y, w, h = kline
        self.key("ctrl+l")

        def panel_gone(g):
            rows, right = self.separators(g, kline)
            if not rows or x + w - right >= SIDE_PANEL // 2:
                raise Failed("Ctrl+L left the side panel beside the K-line chart")

        self.grab_until("side-panel-off", panel_gone)
        self.key("ctrl+l")
        return self.grab_until("side-panel-on", lambda g: self.side_panel(g, kline, "the K-line chart after Ctrl+L twice"))

    def save(self, main):
        """"页面" -> "保存页面": the name dialog, the name, Enter; the page file
        in the user folder."""
        x, y, w, h = self.geometry(main)
        self.click(x + 114, y + 18)  # the menu bar's "页面"
        time.sleep(1)
        self.grab("page-menu")
        self.key("s")
        dialog = self.wait("the page-name dialog", 20, lambda: self.windows(NAME_DIALOG_TITLE))
        self.grab("page-name")
        wt.run(["xdotool", "type", "--delay", "100", PAGE_NAME], self.env)
        time.sleep(0.5)
        self.key("Return")
        self.wait("the page-name dialog closing", 20, lambda: not self.windows(NAME_DIALOG_TITLE))
        path = os.path.join(self.user_folder(), "vmpage0.ppg")
        data = self.wait("the page file " + path, 20, lambda: os.path.exists(path) and open(path, "rb").read())
        name = data[8:72].split(b"\0")[0].decode("gbk", "replace")
        if name != PAGE_NAME:
            raise Failed("the page file is named %r, not %r" % (name, PAGE_NAME))
        return dialog

    def page_file(self):
        """The saved page after the close: the three panes, the charts on the
        row's instrument, KDJ in the K-line chart's third pane; the last-page
        file names it."""
        folder = self.user_folder()
        with open(os.path.join(folder, "vmpage0.ppg"), "rb") as f:
            leaves = page_leaves(f.read())
        kinds = [leaf["kind"] for leaf in leaves]
        if kinds != [8193, 4097, 4098]:
            raise Failed("the page file holds the views %s, not the quote list, trend and K-line charts" % kinds)
        lst, trend, kline = leaves
        if kline["indicators"][2:3] != ["KDJ"]:
            raise Failed("the K-line chart's panes are %s in the page file" % kline["indicators"])
        if not (lst["stock"] and lst["stock"] == trend["stock"] == kline["stock"]):
            raise Failed("the panes' instruments are %r, %r, %r" % (lst["stock"], trend["stock"], kline["stock"]))
        if not all(leaf["linked"] and leaf["info"] for leaf in (trend, kline)):
            raise Failed("the charts are saved unlinked or without their side panels")
        with open(os.path.join(folder, "LP3.DAT"), "rb") as f:
            last = f.read()
        named = last.split(b"\0")[0].decode("gbk", "replace").replace("\\", "/")
        if len(last) != 260 or not named.endswith("/vmpage0.ppg"):
            raise Failed("the last-page file names %r (%d bytes)" % (named, len(last)))
        return kline["stock"]

    def restored(self, changed, rows):
        self.start_program("run-again.log")
        self.wait("local server again", 120, lambda: "Local server with a generated market" in self.log())
        main = self.login("main window again", lambda windows: None)
        top, trend, kline = self.panes(main)

        def restored(g):
            if self.title(g, trend) != self.title(changed, trend) or self.title(g, kline) != self.title(changed, kline):
                raise Failed("after the restart the charts do not show the instrument of the saved page")
            self.side_panel(g, kline, "the K-line chart after the restart")
            j, bars = self.third_pane(g, kline, rows)
            if j < 100 or bars >= 100:
                raise Failed("after the restart the third pane shows no KDJ (%d pixels of its J line, %d of MACD bars)"
                             % (j, bars))

        # The page's views come one by one and their bars after them.
        self.grab_until("page-again", restored)
        return main

    def auto_saved(self, main, saved_stock):
        """With "自动保存页面" checked (as it starts), the page is saved again
        when the program closes: Enter on another row, close, and the page
        file holds that row's instrument."""
        top, trend, kline = self.panes(main)
        x, y, w, h = self.geometry(main)
        before = self.grab("before-another-row")
        self.click(x + w * 11 // 100, y + h * 15 // 100)
        time.sleep(0.5)
        self.key("Return")

        def entered(g):
            if self.title(g, kline) == self.title(before, kline):
                raise Failed("after Enter on another row the K-line chart still shows its instrument")

        self.grab_until("another-row", entered)
        status = self.end_by_closing(main, "close again")
        if status != 0:
            raise Failed("closing ended scripts/run with %d" % status)
        with open(os.path.join(self.user_folder(), "vmpage0.ppg"), "rb") as f:
            leaves = page_leaves(f.read())
        stocks = [leaf["stock"] for leaf in leaves]
        if stocks[2] == saved_stock or len(set(stocks)) != 1:
            raise Failed("the page file holds %s after the close, not the other row's instrument in every pane" % stocks)

    def steps(self):
        main = self.start_and_log_in()
        top, trend, kline = self.panes(main)

        first, rows = self.step("side-pages", self.side_pages, main)
        self.step("linked-charts", self.linked_charts, main, first)
        self.step("indicator", self.indicator, kline, rows)
        self.step("side-page-toggle", self.side_panel_toggled, kline)
        changed = self.grab("page-changed")
        self.step("save-page", self.save, main)
        status = self.end_by_closing(main, "close")
        if status != 0:
            raise Failed("close: scripts/run ended with %d" % status)
        saved_stock = self.step("page-file", self.page_file)
        main = self.step("page-restored", self.restored, changed, rows)
        self.step("auto-saved", self.auto_saved, main, saved_stock)


def main():
    return wt.run_check(PagesCheck(), "Pages check")


if __name__ == "__main__":
    sys.exit(main())
