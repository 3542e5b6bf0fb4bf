#!/usr/bin/env python3
"""The charts of the terminal, end to end, on a display of its own.

Starts the terminal as the working-terminal check does (scripts/run in a
fresh build folder, an empty home folder, a private Xvfb screen of 1440 x 900,
Enter until the main window) with the local server logging the frames it
receives, then drives the charts of the default page with xdotool and reads
the grabs: Enter on a quote-list row opens the trend chart (price line,
average line, volume bars; the lightning chart, as "闪电图优先(&T)" is checked
at start), which follows the market and stands still while the server is
stopped; as the minute chart Down adds the previous day; a double click shows
the read-out box; the chart menu's "闪电图" shows the moving ticks; Enter
there opens the K-line chart (day bars, the three default panes between
separators), whose last minute bar follows the market; a period typed into
it presses the main window's period button of that period; Up and Down zoom; a
double click shows the cross-hair and the info window and Esc hides them;
PageDown held loads only the instrument shown at release; a share with
capital changes shows its marks after Ctrl+V; Ctrl+O opens the commodity
picker ("选择商品") and the instrument chosen there is drawn over the chart in
the first overlay colour; Ctrl+A and a second instrument make the spread
chart of the two; a line dragged with the
palette's tool in the page's own K-line chart comes back after F10 and F5
and is kept across a restart in "linerec.dat".

A step whose feature the program does not have yet is named in PENDING and
skipped with a printed line; the others must pass. Grabs are kept as PNG
files in the folder named by CL_E2E_OUT (default: build/e2e-charts) with both
programs' output and the server's frame log. Exits 0 when every step that
ran passed; a failure names its step. Nothing of the run is left running.
"""
import os
import signal
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import working_terminal as wt  # noqa: E402  (re-executes under the system Python when PIL is missing)

Failed = wt.Failed

# Steps whose feature is not in the program yet, with what is missing. The
# check skips them (saying so); emptied as the features land.
PENDING = {}

BAR_REQUEST = 12  # the frame type of a bar request
# The trading minutes of the charts' instruments (Shanghai metals) in the
# generated market, HHMM; the night session runs past midnight (24-26 h).
SESSIONS = ((900, 1015), (1030, 1130), (1330, 1500), (2100, 2630))
LIVE_TRIES = 25  # grabs 3 s apart before a chart is found standing still
# Seconds a view is given to show what a key or click asked of it: the
# program draws when its event loop gets there, which on a loaded machine or
# in a sanitizer build may be many seconds after the input.
WAIT = 60


def differing(a, b):
    """The share of two grabbed regions' pixels that differ."""
    return sum(1 for p, q in zip(a, b) if p != q) / max(1, len(a))


class ChartsCheck(wt.Check):
    def drag(self, a, b):
        """Presses the left button at a and drags to b in eight steps, as a
        hand moves, then lets go."""
        wt.run(["xdotool", "mousemove", str(a[0]), str(a[1]), "mousedown", "1"], self.env)
        for k in range(1, 9):
            time.sleep(0.1)
            wt.run(["xdotool", "mousemove", str(a[0] + (b[0] - a[0]) * k // 8), str(a[1] + (b[1] - a[1]) * k // 8)],
                   self.env)
        wt.run(["xdotool", "mouseup", "1"], self.env)

    def __init__(self):
        os.environ.setdefault("CL_E2E_OUT", os.path.join(wt.ROOT, "build", "e2e-charts"))
        super().__init__()
        self.server_log = os.path.join(self.out, "server-frames.log")
        if os.path.exists(self.server_log):
            os.remove(self.server_log)
        self.env["CL_SERVER_LOG"] = self.server_log
        # The market trades from the start of the check whatever the hour: its
        # day starts in an afternoon session (13:35, trading until 15:00).
        self.env.setdefault("CL_SERVER_CLOCK", "13:35")
        self.clock_start = time.time()
        self.shown_code = None  # the share typed into the K-line chart, shown forward adjusted

    # --- Steps and what is pending.
    def step(self, name, body, *args):
        """Runs one step; a pending one is skipped, or with CL_E2E_TRY_PENDING=1
        run and reported without ending the check (to see which pass now)."""
        pending = name in PENDING
        if pending and (os.environ.get("CL_E2E_TRY_PENDING") != "1" or body is None):
            print("  %s: PENDING (%s), skipped" % (name, PENDING[name]))
            self.skipped.append(name)
            return None
        try:
            value = body(*args)
        except Failed as e:
            if pending:
                print("  %s: PENDING, still fails: %s" % (name, e))
                self.skipped.append(name)
                return None
            raise Failed("%s: %s" % (name, e))
        except Exception as e:  # a fault of the check itself still names its step
            if pending:
                print("  %s: PENDING, the check broke: %r" % (name, e))
                self.skipped.append(name)
                return None
            raise Failed("%s: the check broke: %r" % (name, e))
        print("  %s: %s" % (name, "PENDING, passes now: take it out of PENDING" if pending else "passed"))
        (self.skipped if pending else self.passed).append(name)
        return value

    # --- The default page's panes, as parts of the main window: the quote
    # list (or the chart Enter put in its place) on top, the K-line chart
    # at the bottom right.
    def panes(self, main):
        x, y, w, h = self.geometry(main)
        top = (x + w * 3 // 100, y + h * 10 // 100, w * 95 // 100, h * 48 // 100)
        kline = (x + w * 51 // 100, y + h * 61 // 100, w * 49 // 100, h * 35 // 100)
        return top, kline

    def frames(self):
        """The frames the server received: (frame type, body bytes)."""
        out = []
        try:
            with open(self.server_log, errors="replace") as f:
                lines = f.readlines()
        except FileNotFoundError:
            return out
        for line in lines:
            parts = line.split()
            if len(parts) != 3 or parts[0] != "recv":
                continue
            try:
                data = bytes.fromhex(parts[2])
            except ValueError:
                continue
            if len(data) >= 10 and not data[8] & 0x80:
                out.append((data[1], data[10:]))
        return out

    def bar_requests(self, since):
        """The instruments of the bar requests after the first `since` frames."""
        codes = []
        for kind, body in self.frames()[since:]:
            if kind == BAR_REQUEST and len(body) >= 24:
                codes.append(body[3:24].split(b"\0")[0].decode("ascii", "replace"))
        return codes

    # --- Waiting for the screen: a step grabs again until what it checks
    # holds (grab_until, shared by every check), and only the deadline makes
    # it fail.

    def reading(self, name, read, good, seconds=WAIT):
        """Grabs until good(read(grab)); that reading, or past the deadline
        the last one, for the step's own check to judge."""
        deadline = time.time() + seconds
        while True:
            if self.program.poll() is not None:
                raise Failed("%s: scripts/run ended with %d" % (name, self.program.returncode))
            value = read(self.grab(name))
            if good(value) or time.time() >= deadline:
                return value
            time.sleep(1)

    def settled(self, area, name, seconds=WAIT, tolerance=0.0):
        """A grab once the area holds still (two grabs a second apart agree,
        but for at most `tolerance` of its pixels: moving prices in a page of
        several views): a view drawn to the end, for a later grab to be
        compared with. Never fails by itself: a view that keeps changing is
        the check's to judge."""
        last = self.grab(name)
        deadline = time.time() + seconds
        while time.time() < deadline:
            time.sleep(1)
            g = self.grab(name)
            now, before = g.region(*area), last.region(*area)
            if now == before or differing(now, before) <= tolerance:
                return g
            last = g
        return last

    def redrawn(self, area, before, name):
        """A grab once the area differs from `before` and then holds still:
        the view a key brought, drawn to the end. Never fails by itself."""
        deadline = time.time() + WAIT
        g = self.grab(name)
        while g.region(*area) == before.region(*area) and time.time() < deadline:
            time.sleep(1)
            g = self.grab(name)
        return self.settled(area, name)

    # --- Reading a K-line chart off a grab.
    def kline_layout(self, g, area):
        """The separator rows (COLOR14 across most of the width) and the
        value axis column of a K-line chart: (rows, axis x)."""
        x, y, w, h = area
        line = self.colour("COLOR14")
        want = bytes((line[2], line[1], line[0]))
        rows = []
        for r in range(h):
            data, b = g.region(x, y + r, w, 1), g.bpp
            n = sum(1 for i in range(0, len(data), b) if data[i:i + 3] == want)
            if n >= w * 6 // 10 and (not rows or y + r - rows[-1] > 2):
                rows.append(y + r)
        axis = None
        if len(rows) >= 2:
            for c in range(w // 3):
                if g.count(x + c, rows[0], 1, rows[-1] - rows[0], line) >= (rows[-1] - rows[0]) * 8 // 10:
                    axis = x + c
                    break
        return rows, axis

    def kline_panes(self, g, area, what):
        rows, axis = self.kline_layout(g, area)
        if len(rows) < 4 or axis is None:
            raise Failed("%s: %d separator rows in COLOR14 and %s value axis, not the three panes K, VOL and MACD"
                         % (what, len(rows), "a" if axis is not None else "no"))
        return rows, axis

    def candles(self, g, area, rows, axis):
        """Pixels of the rise and fall candle colours in the main pane, and the
        right-most column that has some."""
        x, y, w, h = area
        rise, fall = self.colour("COLOR21"), (0, 208, 0)
        rgb = g.rgb(axis + 1, rows[0] + 1, x + w - axis - 1, rows[1] - rows[0] - 1)
        count, last = 0, None
        for r in rgb:
            for c, p in enumerate(r):
                if p == rise or p == fall or (p[0] > 200 and p[1] < 90) or (p[1] > 150 and p[0] < 60 and p[2] < 60):
                    count += 1
                    last = c if last is None else max(last, c)
        return count, (axis + 1 + last) if last is not None else None

    def volume_bars(self, g, area, rows, axis):
        """Bars crossing the lowest row the volume bars reach: runs of lit
        pixels along it."""
        x, y, w, h = area
        row = []
        for r in range(rows[2] - 1, rows[1], -1):  # the lowest row the bars reach
            row = g.rgb(axis + 2, r, x + w - axis - 2, 1)[0]
            if sum(1 for p in row if max(p) > 60) >= len(row) // 4:
                break
        runs, lit = 0, False
        for p in row:
            on = max(p) > 60
            if on and not lit:
                runs += 1
            lit = on
        return runs

    def vertical_line(self, g, area, rows, around):
        """A column near `around` with one colour through most of the main
        and volume panes: the cross-hair's vertical line."""
        top, bottom = rows[0] + 1, rows[2] - 1
        for c in range(around - 4, around + 5):
            column = [p for r in g.rgb(c, top, 1, bottom - top) for p in r]
            lit = [p for p in column if max(p) > 60]
            if len(lit) >= len(column) * 7 // 10:
                common = max(set(lit), key=lit.count)
                if lit.count(common) >= len(column) // 2:
                    return c
        return None

    # --- The steps.
    def open_quote_list(self, main, top):
        """The quote list in the page's top pane: the tool bar's "报价" shows
        it where the page starts on a chart."""
        rise, fall = self.scheme_colours()

        def listed(g):
            if g.count(*top, rise) + g.count(*top, fall) < 200:
                raise Failed("the page's top pane shows no quote list, even after \"报价\"")
            return g

        g = self.grab("quote-list")
        if g.count(*top, rise) + g.count(*top, fall) >= 200:
            return g
        x, y, w, h = self.geometry(main)
        self.click(x + w * 633 // 1000, y + 54)
        return self.grab_until("quote-list", listed)

    def unlink_charts(self, main):
        """The page's charts follow the quote list (they are linked), and
        Enter on a row then shows the row in them; the steps below work in
        the list's own pane, where Enter puts a chart when no linked chart
        takes the instrument. "系统" -> "联动(&S)" twice: every pane linked,
        then none."""
        x, y, w, h = self.geometry(main)
        for turn in range(2):
            self.click(x + 67, y + 18)  # the menu bar's "系统"
            time.sleep(1)
            self.click(x + 91, y + 242)  # its "联动(&S)"
            time.sleep(1)

    def hide_side_panel(self):
        """Ctrl+L ("信息窗口") on the current chart: the page's charts show
        their side panel, and the steps read the chart over its whole pane."""
        self.key("ctrl+l")
        time.sleep(1)

    def trend_from_quote_list(self, top, listed):
        x, y, w, h = top
        self.click(x + w // 4, y + 28)
        time.sleep(0.5)
        self.key("Return")
        rise, fall = self.scheme_colours()

        def replaced(g):
            if g.count(*top, rise) + g.count(*top, fall) >= (listed.count(*top, rise) + listed.count(*top, fall)) // 3:
                raise Failed("Enter on a quote-list row left the quote list in place")
            return g

        return self.grab_until("trend-chart", replaced)

    def trend_picture(self, top):
        x, y, w, h = top
        price = self.colour("COLOR44")

        def drawn(g):
            n = g.count(*top, price)
            if n < 100:
                raise Failed("the trend chart holds %d pixels of the price line's COLOR44" % n)
            # The line runs from the session's first minute: lit in the left
            # tenth of the chart; the volume bars fill the lower part.
            if g.count(x, y, w // 8, h, price) == 0:
                raise Failed("the price line does not start at the session's first minute")
            lower = g.rgb(x, y + h * 3 // 4, w, h // 5)
            lit = sum(1 for r in lower for p in r if max(p) > 60)
            if lit < 200:
                raise Failed("no volume bars under the price line (%d lit pixels)" % lit)

        # The chart's bars come from the server after the chart shows.
        self.grab_until("trend-picture", drawn)

    def trading_for(self, seconds):
        """Whether the market trades at any moment of the next `seconds`: the
        server's clock starts at CL_SERVER_CLOCK (HH:MM, optionally xN faster)
        when the server starts, just after the check does."""
        start, _, speed = self.env["CL_SERVER_CLOCK"].partition("x")
        hours, minutes = (int(v) for v in start.split(":"))
        speed = float(speed or 1)
        now = hours * 60 + minutes + (time.time() - self.clock_start) * speed / 60
        for step in range(0, int(seconds * speed / 60) + 2):
            minute = int(now + step) % 1440
            for hhmm in (minute // 60 * 100 + minute % 60, (minute // 60 + 24) * 100 + minute % 60):
                if any(open_ <= hhmm < close for open_, close in SESSIONS):
                    return True
        return False

    def still(self, area, what):
        """Outside the trading hours the chart stands still."""
        a = self.settled(area, what + "-closed")
        for attempt in range(3):
            time.sleep(3)
            b = self.grab(what + "-closed-3s")
            if a.region(*area) != b.region(*area):
                raise Failed("the chart changed while the market was closed")

    def live(self, area, what):
        """Two grabs 3 s apart differ in the area; with the server stopped
        they do not; after SIGCONT they do again. While the market is closed
        (a check run at another hour) the chart stands still instead."""
        if not self.trading_for(3 * LIVE_TRIES * 2 + 30):
            print("  %s: the market is closed at this hour; the chart must stand still" % what)
            return self.still(area, what)
        # Each instrument of the generated market trades one to four times a
        # minute: grabs 3 s apart are taken for up to a minute and a quarter.
        for attempt in range(LIVE_TRIES):
            a = self.grab(what + "-live")
            time.sleep(3)
            b = self.grab(what + "-live-3s")
            if a.region(*area) != b.region(*area):
                break
        else:
            raise Failed("the chart did not change in 3 s, %d times over" % LIVE_TRIES)
        server = self.server_pid()
        os.kill(server, signal.SIGSTOP)
        try:
            # What was on its way before the stop is drawn first.
            a = self.settled(area, what + "-stopped")
            time.sleep(3)
            b = self.grab(what + "-stopped-3s")
        finally:
            os.kill(server, signal.SIGCONT)
        if a.region(*area) != b.region(*area):
            raise Failed("the chart changed while the server was stopped")
        for attempt in range(LIVE_TRIES):
            time.sleep(3)
            c = self.grab(what + "-continued")
            if c.region(*area) != b.region(*area):
                return
        raise Failed("the chart did not change again within %d s of SIGCONT" % (3 * LIVE_TRIES))

    def kline_picture(self, area):
        def drawn(g):
            rows, axis = self.kline_panes(g, area, "the K-line chart")
            count, last = self.candles(g, area, rows, axis)
            if count < 300 or last is None:
                raise Failed("the main pane holds %d pixels of day bars" % count)
            if self.volume_bars(g, area, rows, axis) < 20:
                raise Failed("the volume pane holds fewer than 20 bars")
            return rows, axis, last

        return self.grab_until("kline", drawn)

    def period(self, digit, name):
        """The chart's period by its hot key: the digit typed into the
        keyboard wizard, then Enter ("1" one minute, "6" day bars). Returns
        once the main window's pressed period button has moved (or the
        deadline passed: the steps' own checks judge what shows)."""
        main = self.windows(wt.MAIN_TITLE)[0]
        was = self.pressed_or_none(self.grab("period-before-" + name), main)
        wt.run(["xdotool", "type", "--delay", "120", digit], self.env)
        time.sleep(1)
        self.key("Return")
        self.reading("period-" + name, lambda g: self.pressed_or_none(g, main), lambda pressed: pressed != was)

    def pressed_or_none(self, g, main):
        try:
            return self.pressed_buttons(g, main)
        except Failed:
            return None

    def kline_live(self, area, rows, axis, last):
        """On minute bars the last bar follows the trades (a day bar moves
        less than a pixel in a minute); day bars again afterwards."""
        x, y, w, h = area
        self.click(axis + (x + w - axis) // 2, rows[0] + (rows[1] - rows[0]) // 2)
        time.sleep(0.5)
        self.period("1", "minute")
        try:
            def drawn(g):
                rows, axis = self.kline_panes(g, area, "the minute K-line chart")
                count, last = self.candles(g, area, rows, axis)
                if last is None:
                    raise Failed("the minute K-line chart shows no bars")
                return rows, axis, last

            rows, axis, last = self.grab_until("kline-minute", drawn)
            # The last bar's columns, the value labels right of them included.
            left = max(axis + 1, last - 12)
            self.live((left, rows[0], x + w - left, rows[2] - rows[0]), "kline")
        finally:
            self.period("6", "day")

    def kline_period_buttons(self, main):
        """The period typed into the chart moves the main window's pressed
        period button with it: day bars (6), week bars (7) and back."""
        def one_pressed(g):
            day = self.pressed_buttons(g, main)
            if len(day) != 1:
                raise Failed("with day bars the tool bar shows %d pressed buttons: %s" % (len(day), day))
            return day

        day = self.grab_until("period-buttons-day", one_pressed)
        (d_left, d_right), width = day[0], day[0][1] - day[0][0]

        def week_pressed(g):
            week = self.pressed_buttons(g, main)
            # The week button is the day button's right-hand neighbour.
            if len(week) != 1 or not (d_right <= week[0][0] <= d_right + width // 2):
                raise Failed("after 7 the pressed buttons are %s, the day button was %s" % (week, day[0]))

        def day_again(g):
            back = self.pressed_buttons(g, main)
            if back != day:
                raise Failed("back on day bars the pressed buttons are %s, were %s" % (back, day))

        self.period("7", "week")
        try:
            self.grab_until("period-buttons-week", week_pressed)
        finally:
            self.period("6", "day")
        self.grab_until("period-buttons-back", day_again)

    def kline_zoom(self, area, rows, axis):
        x, y, w, h = area
        self.click(axis + (x + w - axis) // 2, rows[0] + (rows[1] - rows[0]) // 2)

        def bars(g):
            return self.volume_bars(g, area, rows, axis)

        before = bars(self.settled(area, "zoom-before"))
        self.key("Up")
        wider = self.reading("zoom-up", bars, lambda n: n < before)
        self.key("Down", "Down")
        # Down twice passes the starting zoom on its way: only more bars end the wait.
        narrower = self.reading("zoom-down", bars, lambda n: n > before)
        if not wider < before < narrower:
            raise Failed("bars in view: %d at the start, %d after Up, %d after Down twice" % (before, wider, narrower))
        self.key("Up")
        # Zoomed back in before the next step's first grab.
        self.reading("zoom-back", bars, lambda n: n < narrower)

    def kline_crosshair(self, area, rows, axis):
        x, y, w, h = area
        # High in the pane, clear of the averages' lines (a double click on
        # a line is that line's own action).
        cx, cy = axis + (x + w - axis) * 2 // 5, rows[0] + (rows[1] - rows[0]) // 12
        box = self.info_box(area, rows, axis)
        plain = self.settled(box, "crosshair-before")
        self.click(cx, cy, repeat=2)
        # The info window may come a paint after the cross-hair; the next
        # step reads it off this grab, so the wait is for both.
        shown, column = self.reading(
            "crosshair", lambda g: (g, self.vertical_line(g, area, rows, cx)),
            lambda r: r[1] is not None and len(self.info_text(plain, r[0], box)) >= 40)
        if column is None:
            raise Failed("a double click in the main pane shows no cross-hair line")

        def crosshair_left(g):
            return self.vertical_line(g, area, rows, cx) is not None and \
                g.region(column, rows[0], 1, rows[2] - rows[0]) == shown.region(column, rows[0], 1, rows[2] - rows[0])

        self.key("Escape")
        hidden = self.reading("crosshair-esc", lambda g: g,
                              lambda g: not crosshair_left(g) and g.region(*box) != shown.region(*box))
        if crosshair_left(hidden):
            raise Failed("Esc left the cross-hair shown")
        return plain, shown, hidden

    def info_box(self, area, rows, axis):
        """The info window stands over the value axis at the chart's left,
        away from the cross-hair."""
        x, y, w, h = area
        return (x, rows[0] + 1, axis - x, rows[2] - rows[0])

    def info_text(self, plain, shown, box):
        """The rows of the box that hold new text."""
        before, now = plain.rgb(*box), shown.rgb(*box)
        new = {(c, r) for r, row in enumerate(now) for c, p in enumerate(row)
               if max(p) > 60 and p != before[r][c]}
        bw, bh = len(now[0]), len(now)
        # Its frame and the cross-hair's horizontal line left out, the
        # rows that hold text: the bar's date and values, several lines.
        columns = {c for c in range(bw) if sum(1 for r in range(bh) if (c, r) in new) >= bh * 6 // 10}
        lines = {r for r in range(bh) if sum(1 for c in range(bw) if (c, r) in new) >= bw * 6 // 10}
        return {r for c, r in new if c not in columns and r not in lines}

    def kline_info_window(self, area, rows, axis, grabs):
        plain, shown, hidden = grabs
        # Esc takes the info window away with the cross-hair.
        box = self.info_box(area, rows, axis)
        text = self.info_text(plain, shown, box)
        if len(text) < 40:
            raise Failed("beside the cross-hair %d rows hold new text, not an info window with the bar's values"
                         % len(text))
        if hidden.region(*box) == shown.region(*box):
            raise Failed("Esc left the info window shown")

    def kline_pagedown(self, area, rows, axis):
        x, y, w, h = area
        title = (x, y, w, rows[0] - y)
        before = self.grab("pagedown-before")
        since = len(self.frames())
        wt.run(["xdotool", "keydown", "Next"], self.env)
        time.sleep(2)
        wt.run(["xdotool", "keyup", "Next"], self.env)

        def changed(g):
            if g.region(*title) == before.region(*title):
                raise Failed("PageDown held for 2 s did not change the instrument")

        self.grab_until("pagedown-released", changed)
        codes = self.bar_requests(since)
        if len(set(codes)) > 1:
            raise Failed("bars were requested for %d instruments while PageDown was held: %s"
                         % (len(set(codes)), " ".join(sorted(set(codes)))))

    def shares_with_events(self):
        bin_ = os.path.join(self.tree, "bin")
        r = wt.run([os.path.join(bin_, "localserver"), "--market", "--accounts", os.path.join(bin_, "LocalServer.ini"),
                    "--list-events"], self.env)
        listed = [line.split() for line in r.stdout.splitlines() if len(line.split()) == 2]
        return [code for market, code in listed if market == "SSE"]

    def kline_exrights(self, area, rows, axis):
        shares = self.shares_with_events()
        if not shares:
            raise Failed("the local server lists no share with capital changes")
        code = shares[0]
        self.shown_code = code
        x, y, w, h = area
        self.click(axis + (x + w - axis) // 2, rows[0] + (rows[1] - rows[0]) // 2)
        time.sleep(0.5)
        title = (x, y, w, rows[0] - y)
        before = self.grab("wizard-before")
        wt.run(["xdotool", "type", "--delay", "120", code], self.env)
        time.sleep(1.5)
        self.grab("wizard-typed")
        self.key("Return")

        def replaced(g):
            if g.region(*title) == before.region(*title):
                raise Failed("typing %s and Enter did not replace the instrument" % code)

        self.grab_until("wizard-chosen", replaced)
        weights = os.path.join(self.tree, "data", "SSE", "weight", code + ".wgt")
        # (Up to a minute: a loaded machine is slow to ask and to write.)
        self.wait("the weight file of %s" % code, 60, lambda: os.path.exists(weights) and os.path.getsize(weights) >= 72)
        mark = self.colour("COLOR20")
        main = (axis + 1, rows[0] + 1, x + w - axis - 1, rows[1] - rows[0] - 1)
        # The count before Ctrl+V is read once the share's bars, which come
        # after its title, are drawn.
        plain = self.settled(main, "wizard-settled").count(*main, mark)
        self.key("ctrl+v")

        def marked(g):
            marks = g.count(*main, mark)
            if marks <= plain:
                raise Failed("after Ctrl+V the main pane holds %d pixels of COLOR20, %d before" % (marks, plain))

        self.grab_until("ctrl-v", marked)

    # --- Overlay and spread: the commodity picker of the K-line chart.
    def picker(self, keys, what):
        """The chart's picker by its keys: the window "选择商品"."""
        self.key(keys)
        ids = self.wait("%s: the picker \"选择商品\"" % what, 15, lambda: self.windows("选择商品"))
        self.grab(what + "-picker")
        return ids[0]

    def pick_row(self, picker, row, what):
        """A double click on a row of the picker's instrument list (its first
        column, rows 18 pixels high from (156, 10)) chooses that row's
        instrument and closes the picker with OK."""
        px, py, pw, ph = self.geometry(picker)
        self.click(px + 156 + 50, py + 10 + 18 * row + 9, repeat=2)
        self.wait("%s: the picker closes" % what, 15, lambda: not self.windows("选择商品"))

    def other_instruments(self, since):
        """The instruments other than the chart's own whose bars were asked
        for after the first `since` frames."""
        return {c for c in self.bar_requests(since) if c != self.shown_code}

    def kline_overlay(self, area, rows, axis):
        x, y, w, h = area
        self.click(axis + (x + w - axis) // 2, rows[0] + (rows[1] - rows[0]) // 2)
        time.sleep(0.5)
        main_pane = (axis + 1, rows[0] + 1, x + w - axis - 1, rows[1] - rows[0] - 1)
        pen = self.colour("COLOR05")  # the first overlay's colour
        before = self.grab("overlay-before").count(*main_pane, pen)
        since = len(self.frames())
        picker = self.picker("ctrl+o", "overlay")
        self.pick_row(picker, 1, "overlay")

        def overlaid(g):
            after = g.count(*main_pane, pen)
            others = self.other_instruments(since)
            if not others:
                raise Failed("after the picker's OK no bars were asked for another instrument")
            if after - before < 150:
                raise Failed("the overlay added %d pixels of COLOR05 to the main pane (%d before)" % (after - before, before))

        self.grab_until("overlay", overlaid)

    def kline_spread(self, area, rows, axis):
        x, y, w, h = area
        self.click(axis + (x + w - axis) // 2, rows[0] + (rows[1] - rows[0]) // 2)
        time.sleep(0.5)
        before = self.grab("spread-before")
        candles, _ = self.candles(before, area, rows, axis)
        since = len(self.frames())
        picker = self.picker("ctrl+a", "spread")
        self.pick_row(picker, 2, "spread")
        main_pane = (axis + 1, rows[0] + 1, x + w - axis - 1, rows[1] - rows[0] - 1)

        def spread_drawn(spread):
            left, _ = self.candles(spread, area, rows, axis)
            lit = sum(1 for r in spread.rgb(*main_pane) for p in r if max(p) > 60)
            others = self.other_instruments(since)
            if not others:
                raise Failed("after the picker's OK no bars were asked for a second instrument")
            if left > candles // 3:
                raise Failed("the main pane still shows %d pixels of bars (%d before), not the spread" % (left, candles))
            if lit < (x + w - axis) // 2:
                raise Failed("the spread chart's main pane holds %d lit pixels" % lit)

        self.grab_until("spread", spread_drawn)

    def minute_chart(self, main, top):
        """The trend chart as the minute chart: "闪电图优先(&T)" is checked at
        start, so the chart Enter opened shows the lightning chart; the tool
        bar's "走势图" switches it."""
        mx, my, mw, mh = self.geometry(main)
        self.click(mx + mw * 653 // 1000, my + 54)
        time.sleep(2.5)

    def trend_history(self, main, top):
        self.minute_chart(main, top)
        x, y, w, h = top
        self.click(x + w // 2, y + h // 2)  # the chart has the keys
        # The minute chart drawn to the end before its shade is counted.
        before = self.settled(top, "trend-history-before")
        self.key("Down")
        shade = self.colour("COLOR61")

        def previous_day(g):
            if g.count(*top, shade) <= before.count(*top, shade):
                raise Failed("Down added no previous day on COLOR61")

        self.grab_until("trend-history", previous_day)

    def trend_lightning(self, top):
        """The chart menu's "变换画面" > "闪电图" shows the lightning chart,
        whose ticks move between grabs (within the same window as the live
        steps: each instrument trades one to four times a minute)."""
        x, y, w, h = top
        before = self.grab("lightning-before")
        self.click(x + w // 2, y + h // 2, button=3)
        time.sleep(1)
        self.grab("trend-menu")
        # "变换画面(&G)" opens on its first item, "报价画面"; "闪电图" is the third.
        self.key("g")
        time.sleep(0.5)
        self.grab("trend-menu-shown-as")
        self.key("Down", "Down", "Return")

        def changed(g):
            if g.region(*top) == before.region(*top):
                raise Failed("the chart menu's \"闪电图\" changed nothing")

        self.grab_until("lightning", changed)
        if not self.trading_for(3 * LIVE_TRIES + 30):
            print("  lightning: the market is closed at this hour; the chart must stand still")
            return self.still(top, "lightning")
        for attempt in range(LIVE_TRIES):
            a = self.grab("lightning-live")
            time.sleep(3)
            b = self.grab("lightning-live-3s")
            if a.region(*top) != b.region(*top):
                return
        raise Failed("the lightning chart's ticks did not move in 3 s, %d times over" % LIVE_TRIES)

    def trend_readout(self, top):
        x, y, w, h = top
        before = self.grab("readout-before")
        self.click(x + w // 2, y + h // 3, repeat=2)
        # The cross-hair and its box follow the next move of the mouse (while
        # the market trades, a new price would draw them too).
        time.sleep(0.5)
        wt.run(["xdotool", "mousemove", str(x + w // 2 + 6), str(y + h // 3 + 4)], self.env)

        def boxed(g):
            if g.region(x, y, w // 5, h) == before.region(x, y, w // 5, h):
                raise Failed("a double click showed no read-out box")

        self.grab_until("readout", boxed)
        self.key("Escape")

    def trend_enter(self, top):
        """Enter in the trend chart puts the K-line chart in its place: the
        three panes between their separators."""
        x, y, w, h = top
        self.click(x + w // 2, y + h // 2)
        time.sleep(0.5)
        self.key("Return")

        def kline_shown(g):
            rows, axis = self.kline_layout(g, top)
            if len(rows) < 4 or axis is None:
                raise Failed("Enter left no K-line chart in the top pane (%d separator rows in COLOR14)" % len(rows))

        self.grab_until("trend-enter", kline_shown)

    def same_chart(self, area):
        """The page's own K-line chart (bottom right, there again after a
        restart without saving the page) on the share typed before, forward
        adjusted, or on its own instrument when none was typed."""
        x, y, w, h = area
        self.click(x + w // 2, y + h // 4)
        time.sleep(0.5)
        self.hide_side_panel()
        if self.shown_code:
            wt.run(["xdotool", "type", "--delay", "120", self.shown_code], self.env)
            time.sleep(1)
            self.key("Return")
            time.sleep(4)
            self.key("ctrl+v")
            time.sleep(2)

    def palette_place(self, main):
        """The line palette: a child of the main window at (client width -
        204, 52), 83 pixels wide; its first tool, "两点直线", top left."""
        mx, my, mw, mh = self.geometry(main)
        return mx + mw - 204, my + 52, 83

    def lines(self, main, area):
        """The drawing tool, "两点直线", dragged in the page's own K-line
        chart: a line; after F10 and F5 and after a restart the same chart
        shows it at the same pixels and "linerec.dat" keeps it."""
        self.same_chart(area)
        rows, axis = self.grab_until("line-chart", lambda g: self.kline_panes(g, area, "the page's K-line chart"))
        x, y, w, h = area
        mx, my, mw, mh = self.geometry(main)
        px, py, pw = self.palette_place(main)
        palette = (px, py, pw, 200)
        before = self.grab("line-before")
        if not self.palette_shown(before, palette):
            self.click(mx + mw * 438 // 1000, my + 54)  # the tool bar's "画线工具"

        def palette_there(g):
            if not self.palette_shown(g, palette):
                raise Failed("the drawing tool showed no line palette at the main window's (%d, 52)" % (mw - 204))

        self.grab_until("line-palette", palette_there)
        self.click(px + 12, py + 12)  # "两点直线"
        time.sleep(0.5)
        a = (axis + (x + w - axis) // 4, rows[0] + (rows[1] - rows[0]) // 4)
        b = (axis + (x + w - axis) * 3 // 4, rows[0] + (rows[1] - rows[0]) * 3 // 4)
        chosen = self.grab("line-tool")
        # Pressed at one end and dragged to the other, as a user draws it.
        self.drag(a, b)
        time.sleep(1.5)
        # Away from the line: the pointer's own marks are not the line's.
        wt.run(["xdotool", "mousemove", str(x + w // 2), str(y + 4)], self.env)
        box = (a[0], a[1], b[0] - a[0], b[1] - a[1])
        # The line is read once the box has changed and holds still: the
        # drag's marks and the pointer's move behind it, the line drawn.
        drawn = self.redrawn(box, chosen, "line-drawn")
        line = self.line_pixels(chosen, drawn, box)
        if len(line) < min(box[2], box[3]) // 2:
            raise Failed("a drag drew no line (%d new pixels of COLOR35 between its ends)" % len(line))
        return line, box

    def line_missing(self, g, line, box):
        """The line's pixels with none of COLOR35 within 1 pixel on the grab."""
        pen = self.colour("COLOR35")
        bx, by, bw, bh = box
        rows = g.rgb(bx - 1, by - 1, bw + 2, bh + 2)
        shown = {(bx - 1 + c, by - 1 + r) for r, row in enumerate(rows) for c, p in enumerate(row) if p == pen}
        return [p for p in line if not any((p[0] + dx, p[1] + dy) in shown for dx in (-1, 0, 1) for dy in (-1, 0, 1))]

    def line_back_after_f10(self, main, area, line, box):
        """F10 puts the information text in the chart's place; F5 leads back
        through the minute chart to the K-line chart, which shows the line
        at the same pixels again."""
        x, y, w, h = area
        self.click(x + w // 2, y + 4)  # the chart's title strip: the chart has the keys
        time.sleep(0.5)
        self.key("F10")

        def text_shown(g):
            if not self.line_missing(g, line, box) and len(line) > 0:
                raise Failed("F10 left the K-line chart and its line in place")
            return g

        back = self.grab_until("line-f10", text_shown)
        for attempt in range(2):
            self.key("F5")
            # Whether a second F5 is needed is told from the view the first
            # brought, once it is drawn to the end.
            back = self.redrawn(area, back, "line-f5-%d" % attempt)
            rows, axis = self.kline_layout(back, area)
            if len(rows) >= 4 and axis is not None:
                break
        else:
            raise Failed("F5 twice after F10 did not bring the K-line chart back")
        missing = self.line_missing(back, line, box)
        # The chart made again starts as a new one does: with its side panel
        # (narrower bars) and unadjusted, where the line was drawn on the
        # chart without its panel and on the forward-adjusted share.
        remedies = [("ctrl+l", "line-f5-panel-hidden")]
        if self.shown_code:
            remedies.append(("ctrl+v", "line-f5-adjusted"))
        for keys, name in remedies:
            if len(missing) <= len(line) // 10:
                break
            self.key(keys)
            back = self.redrawn(area, back, name)
            missing = self.line_missing(back, line, box)

        def line_back(g):
            missing = self.line_missing(g, line, box)
            if len(missing) > len(line) // 10:
                raise Failed("back on the K-line chart %d of the line's %d pixels are not within 1 pixel"
                             % (len(missing), len(line)))

        if len(missing) > len(line) // 10:
            self.grab_until("line-f5-back", line_back)

    def line_pixels(self, before, after, box):
        """The pixels of a drawn object: in the drawing colour (COLOR35 on the
        background) after, not before."""
        pen = self.colour("COLOR35")
        was, now = before.rgb(*box), after.rgb(*box)
        return {(box[0] + c, box[1] + r) for r, row in enumerate(now) for c, p in enumerate(row)
                if p == pen and was[r][c] != pen}

    def palette_shown(self, g, palette):
        """The palette's glyphs stand on the button face, unlike the chart's
        black: most of its block is lit."""
        px, py, pw, ph = palette
        lit = sum(1 for r in g.rgb(px + 4, py + 4, pw - 8, ph - 8) for p in r if min(p) > 150)
        return lit >= (pw - 8) * (ph - 8) // 2

    def lines_after_restart(self, main, line, box):
        status = self.end_by_closing(main, "lines: close")
        if status != 0:
            raise Failed("closing ended scripts/run with %d" % status)
        users = []
        for folder in (self.tree, self.user_folder()):
            for root, _, files in os.walk(folder):
                users += [os.path.join(root, f) for f in files if f == "linerec.dat"]
        if not users:
            raise Failed("no \"linerec.dat\" in the program tree or the user folder after closing")
        with open(users[0], "rb") as f:
            data = f.read()
        if data[:4] != b"QSL6" or len(data) < 8 or int.from_bytes(data[4:8], "little") != 1 or \
                (len(data) - 8) != 368:
            raise Failed("\"linerec.dat\" reads %r, %d bytes, not \"QSL6\", count 1 and one 368-byte record"
                         % (data[:8], len(data)))
        self.start_program("run-lines.log")
        self.wait("lines: local server", 120, lambda: "Local server with a generated market" in self.log())
        main = self.login("lines: main window", lambda windows: None)
        time.sleep(4)
        # The same chart: the share typed again, forward adjusted again.
        self.same_chart(self.panes(main)[1])

        def line_kept(g):
            missing = self.line_missing(g, line, box)
            if len(missing) > len(line) // 10:
                raise Failed("after the restart %d of the line's %d pixels are not within 1 pixel"
                             % (len(missing), len(line)))

        self.grab_until("line-after-restart", line_kept)
        return main

    def steps(self):
        main = self.start_and_log_in()
        top, kline = self.panes(main)

        listed = self.step("quote-list", self.open_quote_list, main, top)
        self.unlink_charts(main)
        self.step("trend-open", self.trend_from_quote_list, top, listed)
        self.step("trend-picture", self.trend_picture, top)
        self.step("trend-live", self.live, top, "trend")
        self.step("trend-history", self.trend_history, main, top)
        self.step("trend-readout", self.trend_readout, top)
        self.step("trend-lightning", self.trend_lightning, top)
        # The K-line chart: the one Enter opens in the top pane.
        # It fills the top pane down to its time axis, a little lower than
        # the quote list's rows reach.
        mx, my, mw, mh = self.geometry(main)
        area = (top[0], top[1], top[2], mh * 50 // 100)
        self.step("trend-enter", self.trend_enter, area)
        self.hide_side_panel()
        rows, axis, last = self.step("kline-picture", self.kline_picture, area)
        self.step("kline-live", self.kline_live, area, rows, axis, last)
        self.step("kline-period-buttons", self.kline_period_buttons, main)
        self.step("kline-zoom", self.kline_zoom, area, rows, axis)
        grabs = self.step("kline-crosshair", self.kline_crosshair, area, rows, axis)
        if grabs:
            self.step("kline-info-window", self.kline_info_window, area, rows, axis, grabs)
        self.step("kline-pagedown", self.kline_pagedown, area, rows, axis)
        self.step("kline-exrights", self.kline_exrights, area, rows, axis)
        self.step("kline-overlay", self.kline_overlay, area, rows, axis)
        self.step("kline-spread", self.kline_spread, area, rows, axis)
        drawn = self.step("lines", self.lines, main, kline)
        if drawn:
            self.step("lines-f10-f5", self.line_back_after_f10, main, kline, *drawn)
            self.step("lines-kept", self.lines_after_restart, main, *drawn)
        else:
            for name in ("lines-f10-f5", "lines-kept"):
                print("  %s: PENDING (needs the drawn line), skipped" % name)
                self.skipped.append(name)

        # Closing ends the run: nothing of it is left running.
        self.close_leaving_nothing()


def main():
    return wt.run_check(ChartsCheck(), "Charts check")


if __name__ == "__main__":
    sys.exit(main())
