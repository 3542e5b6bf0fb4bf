#!/usr/bin/env python3
"""The quote list, F10 and news views of the terminal, end to end, on a
display of its own.

Starts the terminal as the working-terminal check does (scripts/run in a
fresh build folder, an empty home folder, a private Xvfb screen of 1440 x 900,
Enter until the main window) with the local server logging what it receives,
then reads the default page and drives the views with xdotool:
- the quote list's rows run on to the right edge of its sub-window: the
  header row's colour and the rows' grid lines reach the vertical scroll bar,
  however far the columns go; the block tabs' captions are whole inside their
  strip;
- F10 on a futures contract of the list shows the section titles and the
  text the server's web side answered (its log holds both requests); Esc and
  the tool bar's "后退" each bring the list back;
- 即时新闻 (F9) shows the server's headlines page (ten headlines or more), a
  click on a headline shows its story, and Esc and "后退" each bring the list
  back;
- F5 in the page's K-line chart shows its linked trend chart as the lightning
  chart ("闪电图优先(&T)" is checked at start: the tool bar's 闪电图 alone
  pressed, no time labels under the chart), and the tool bar's 走势图 then
  shows the minute chart (走势图 alone pressed, the session's time labels
  under the volume bars).

Grabs are kept as PNG files in the folder named by CL_E2E_OUT (default:
build/e2e-views) with both programs' output. Exits 0 when every step passed;
a failure names its step. Nothing of the run is left running.
"""
import os
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import working_terminal as wt  # noqa: E402  (re-executes under the system Python when PIL is missing)

Failed = wt.Failed

SCROLL_BAR = 17  # the quote list's vertical scroll bar at its right edge
WAIT = 30  # seconds a view is given to show what it should


class ViewsCheck(wt.Check):
    def __init__(self):
        os.environ.setdefault("CL_E2E_OUT", os.path.join(wt.ROOT, "build", "e2e-views"))
        super().__init__()
        self.server_log = os.path.join(self.out, "server-requests.log")
        if os.path.exists(self.server_log):
            os.remove(self.server_log)
        self.env["CL_SERVER_LOG"] = self.server_log
        # The market trades whatever the hour: its day starts in an
        # afternoon session.
        self.env.setdefault("CL_SERVER_CLOCK", "13:35")

    def requests(self):
        """The web requests the server logged, in order."""
        try:
            with open(self.server_log, errors="replace") as f:
                return [line.split(" ", 2)[2].strip() for line in f if line.startswith("web ")]
        except FileNotFoundError:
            return []

    def until(self, what, test, seconds=WAIT):
        """Grabs until test(grab) answers, or fails naming what was awaited."""
        deadline = time.time() + seconds
        while True:
            g = self.grab(what.replace(" ", "-"))
            value = test(g)
            if value:
                return g, value
            if time.time() > deadline:
                raise Failed("%s: not within %d s" % (what, seconds))
            time.sleep(1)

    # --- The default page: the quote list fills the top pane.
    def top_pane(self, main):
        x, y, w, h = self.geometry(main)
        return (x + w * 3 // 100, y + h * 8 // 100, w * 97 // 100 - w * 3 // 100, h * 50 // 100)

    def header_row(self, g, pane):
        """The y of the quote list's header row (COLOR34) in the pane, found
        at its left where the first columns are; None without one."""
        px, py, pw, ph = pane
        header = self.colour("COLOR34")
        for y in range(py, py + ph // 3):
            if g.count(px, y, 200, 1, header) > 100:
                return y + 3
        return None

    def list_shown(self, g, pane):
        return self.header_row(g, pane) is not None

    def quote_list_width(self, main, pane):
        """The header row and the rows' grid lines run to the scroll bar."""
        g, hy = self.until("quote list", lambda g: self.header_row(g, pane), 60)
        mx, my, mw, mh = self.geometry(main)
        header = self.colour("COLOR34")
        row = g.rgb(mx, hy, mw, 1)[0]
        painted = max((i for i, p in enumerate(row) if p == header), default=-1) + mx
        # The sub-window's right edge: the main window's, less its frame.
        right = mx + mw - 4
        if painted < right - SCROLL_BAR - 12:
            raise Failed("the header row ends at x=%d, the sub-window at x=%d: %d px of black beside the grid"
                         % (painted, right, right - painted))
        # Every row line the grid draws at its left is drawn at the far right too.
        line = self.colour("COLOR26")
        px, py, pw, ph = pane
        far = painted - 6

        def lines_at(x):
            column = g.rgb(x, hy, 1, ph - (hy - py))
            return {i for i, r in enumerate(column) if r[0] == line}

        near = lines_at(px + 40) | lines_at(px + 41)
        if len(near) < 5:
            raise Failed("the list shows %d row lines at its left (x=%d)" % (len(near), px + 40))
        missing = near - lines_at(far)
        if len(missing) > len(near) // 5:
            raise Failed("%d of %d row lines stop before the right edge (x=%d)" % (len(missing), len(near), far))
        return hy

    def tab_strip(self, main, pane, hy):
        """The block tabs' strip below the grid (its background a grey
        darkening from white, read at the pane's right where no tab is):
        it is whole, and captions show across its middle band."""
        g = self.grab("tabs")
        mx, my, mw, mh = self.geometry(main)
        x = mx + mw * 75 // 100
        column = [r[0] for r in g.rgb(x, hy, 1, mh - (hy - my))]
        # The strip's background: a grey that darkens from white row by row.
        top = bottom = None
        for i, p in enumerate(column):
            if min(p) < 240:
                continue
            j = i
            while (j + 1 < len(column) and column[j + 1][0] == column[j + 1][1] == column[j + 1][2]
                   and sum(column[j + 1]) < sum(column[j])):
                j += 1
            if j - i >= 10:
                top, bottom = i, j
                break
        if top is None:
            raise Failed("no tab strip below the grid at x=%d" % x)
        top, bottom = hy + top, hy + bottom
        # The strip is the list's whole 22-pixel tool panel, not a cut part.
        if bottom - top + 1 < 20:
            raise Failed("the tab strip is %d px high" % (bottom - top + 1))
        # Caption ink: pixels far from the strip's background on the same
        # line, in every line of the captions' middle band.
        left = pane[0]
        ink = []
        for y in range(top + 6, bottom - 5):
            back = g.rgb(x, y, 1, 1)[0][0]
            line = g.rgb(left, y, x - 40 - left, 1)[0]
            ink.append(sum(1 for p in line if max(abs(p[k] - back[k]) for k in range(3)) > 90))
        if min(ink) < 20:
            raise Failed("the tab strip (y %d-%d) shows no whole captions: ink by line %s" % (top, bottom, ink))
        return top, bottom

    # --- F10 and news in the top pane.
    def focus_list(self, pane, hy):
        """A click on the list's first data row puts the keyboard there."""
        self.click(pane[0] + 150, hy + 20)
        time.sleep(0.5)

    def back_to_list(self, how, pane, hy, main):
        if how == "Esc":
            self.key("Escape")
        else:
            mx, my, mw, mh = self.geometry(main)
            self.click(mx + 34, my + 54)  # the tool bar's "后退"
        self.until("list after %s" % how, lambda g: self.list_shown(g, pane))

    def f10(self, pane, hy):
        self.focus_list(pane, hy)
        self.key("F10")
        px, py, pw, ph = pane
        selected, text = self.colour("COLOR60"), self.colour("COLOR46")

        def shown(g):
            # The chosen title (COLOR60) in the title cells across the top,
            # the text (COLOR46) below them.
            return g.count(px, py, pw, 70, selected) >= 20 and g.count(px, py + 70, pw, ph - 70, text) >= 100

        self.until("F10 titles and text", shown)
        # The first showing asks the server; later ones read the day's copies
        # of its answers.
        # The server logs a request after answering it: the text can be on
        # screen a moment before its line is in the log.
        for kind in ("type=idx", "type=txt"):
            self.wait("the server's web side asked for %s" % kind, 30,
                      lambda: any("MsgWebClient.aspx" in r and kind in r for r in self.requests()))

    def news(self, pane, hy):
        before = len(self.requests())
        self.focus_list(pane, hy)
        self.key("F9")
        px, py, pw, ph = pane

        def link_rows(g):
            """The rows of link text (blue) in the pane, grouped into lines."""
            rows = [y for y, r in enumerate(g.rgb(px, py, pw // 2, ph)) if sum(1 for p in r if p[2] > 180 and p[0] < 90 and p[1] < 90) >= 6]
            lines = []
            for y in rows:
                if not lines or y > lines[-1][1] + 2:
                    lines.append([y, y])
                else:
                    lines[-1][1] = y
            return lines

        g, lines = self.until("news headlines", lambda g: (lambda l: l if len(l) >= 10 else None)(link_rows(g)))
        if not any(r.split(" ")[1] in ("/", "/index.html") or "Index.html" in r for r in self.requests()[before:]):
            raise Failed("the headlines page did not come from the server's web side")
        # The first headline: a click on the middle of its link.
        y = py + (lines[0][0] + lines[0][1]) // 2
        row = g.rgb(px, y, pw // 2, 1)[0]
        xs = [i for i, p in enumerate(row) if p[2] > 180 and p[0] < 90 and p[1] < 90]
        self.click(px + (xs[0] + xs[-1]) // 2, y)
        self.until("news story", lambda g: len(link_rows(g)) <= 2 and g.count(px, py, pw // 2, ph, (0, 0, 0)) > 300)
        if not any(r.split(" ")[1].startswith("/news/") for r in self.requests()[before:]):
            raise Failed("the story did not come from the server's web side")

    # --- K-line, F5, 走势图 in the page's two charts below the list.
    def trend_pane(self, main):
        """The trend chart's plot, bottom left of the default page (its
        side panel to the right left out)."""
        x, y, w, h = self.geometry(main)
        return (x + w * 2 // 100, y + h * 62 // 100, w * 33 // 100, h * 35 // 100)

    def time_labels(self, g, pane):
        """Rows of text under the plot's bottom frame line: the minute
        chart labels its session's hours there, the lightning chart leaves
        the strip empty. The frame line is the first row lit across the
        pane in its bottom 40 px (the sub-window's own frame lies below)."""
        px, py, pw, ph = pane
        lit = [sum(1 for p in row if max(p) > 150) for row in g.rgb(px, py + ph - 40, pw, 40)]
        frame = next((i for i, n in enumerate(lit) if n >= pw * 9 // 10), None)
        if frame is None:
            return None  # not drawn (yet)
        below = []
        for n in lit[frame + 1:]:
            if n >= pw * 9 // 10:
                break
            below.append(n)
        return sum(1 for n in below if pw // 20 <= n <= pw * 2 // 5)

    def trend_buttons(self, g, main):
        """The pressed tool-bar boxes, and whether the one of 走势图 is."""
        mx, my, mw, mh = self.geometry(main)
        trend = mx + mw * 653 // 1000
        boxes = self.pressed_buttons(g, main)
        return boxes, any(l <= trend < r for l, r in boxes), trend

    def away(self, main):
        """The pointer off the tool bar: a button under it is drawn lit."""
        mx, my, mw, mh = self.geometry(main)
        wt.run(["xdotool", "mousemove", str(mx + mw // 2), str(my + mh * 30 // 100)], self.env)

    def kline_f5_trend(self, main):
        mx, my, mw, mh = self.geometry(main)
        pane = self.trend_pane(main)
        self.click(mx + mw * 65 // 100, my + mh * 75 // 100)  # the K-line chart bottom right
        time.sleep(0.5)
        self.key("F5")
        self.away(main)

        def lightning(g):
            boxes, trend, at = self.trend_buttons(g, main)
            tick = [b for b in boxes if at < b[0] < at + 120]
            return tick[0] if tick and not trend and self.time_labels(g, pane) == 0 else None

        g, tick = self.until("F5 from the K-line shows the lightning chart", lightning)
        self.click(mx + mw * 653 // 1000, my + 54)  # 走势图
        self.away(main)

        def minute(g):
            boxes, trend, at = self.trend_buttons(g, main)
            centre = (tick[0] + tick[1]) // 2
            still = any(l <= centre < r for l, r in boxes)
            return trend and not still and (self.time_labels(g, pane) or 0) >= 5

        self.until("走势图 shows the minute chart", minute)

    def steps(self):
        main = self.start_and_log_in()
        pane = self.top_pane(main)

        hy = self.step("quote-list-width", self.quote_list_width, main, pane)
        self.step("tabs-whole", self.tab_strip, main, pane, hy)
        for how in ("Esc", "后退"):
            self.step("f10-titles-text", self.f10, pane, hy)
            self.step("f10-back-%s" % how, self.back_to_list, how, pane, hy, main)
        for how in ("Esc", "后退"):
            self.step("news-headlines-story", self.news, pane, hy)
            self.step("news-back-%s" % how, self.back_to_list, how, pane, hy, main)
        self.step("kline-f5-trend", self.kline_f5_trend, main)

        # Closing ends the run: nothing of it is left running.
        self.close_leaving_nothing()


def main():
    return wt.run_check(ViewsCheck(), "Views check")


if __name__ == "__main__":
    sys.exit(main())
