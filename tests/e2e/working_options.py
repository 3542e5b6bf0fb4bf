#!/usr/bin/env python3
"""The option board, the option filter, a price alert and the settings
dialogs of the terminal, end to end, on a display of its own.

Starts the terminal as the working-terminal check does (scripts/run in a
fresh build folder, an empty home folder, a private Xvfb screen of 1440 x 900,
Enter until the main window) with the local server logging the frames it
receives and taking control lines from a named pipe (CL_SERVER_INPUT), then
drives the program with xdotool and reads the grabs:
- a right click in the default page's quote list, "变换画面(&P)" and
  "期权报价(&O)" show the T-shaped board: its header band with the class and
  month boxes, the calls left and the puts right of the strikes, calls below
  the underlying's price and puts above it in COLOR65, the others COLOR67
  (colours of the shipped clrfont.ini);
- the board follows the market, stands still while the server is stopped
  and moves again after; the month box's next month shows that series;
- a double click on the calls' "幅度%" title asks the server for that
  column over the calls (one sort request holding as many keys as calls) and
  reorders the rows; Down and Enter open the selected contract's chart, and
  PageDown there shows the board's next contract;
- the tool button "期权筛选" with the volume test at 0 % and the block
  "Filter1": the progress runs to its end, the message comes, the block holds
  the contracts, the "自选板块" menu lists it and shows it in the quote list,
  and the server got its keys in batches of at most 500;
- "加入预警" on a board row with the upper limit one tick above the last
  price; the server's "price CODE VALUE" line then sets a price above it and
  the pop-up "预警系统" shows within 3 s; ALARM.SET keeps the record after the
  terminal is closed;
- the board's "属性(&O)" with a larger selected row, "热键定义(&H)" binding
  h81 to CTRL+Y (Ctrl+Y then opens "预警设置"), "周期设置(&Y)" with every
  period unticked warns; a call title dragged onto another; HotKey.ini keeps
  the binding and the board the moved column across a restart.

A step whose feature the program does not have yet is named in PENDING and
skipped with a printed line; the others must pass. Grabs are kept as PNG
files in the folder named by CL_E2E_OUT (default: build/e2e-options) with both
programs' output and the server's frame log. Exits 0 when every step that
ran passed; a failure names its step. Nothing of the run is left running.
"""
import os
import re
import signal
import struct
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import working_charts as wc  # noqa: E402  (re-executes under the system Python when PIL is missing)
import working_terminal as wt  # noqa: E402
import x11  # noqa: E402

Failed = wt.Failed

# Steps whose feature is not in the program yet, with what is missing.
PENDING = {}

SORT_REQUEST = 0x65  # the frame type of a sort-data request
WAIT = 30  # seconds a window or view is given to show
FILTER_BLOCK_NAME = "Filter1"  # the block the screener fills
# The quote list's first row's middle below the pane's top, and its rows'
# height.
FIRST_ROW_Y = 33
ROW_HEIGHT = 18
# The period dialog's list: its top left in the dialog, its rows' height
# and how many show.
PERIOD_LIST = (12, 46)
PERIOD_ROW = 16
PERIOD_ROWS = 12
# The alert dialog's "价格上限" box, its number and "确定".
ALERT_UPPER_BOX = (18, 55)
ALERT_UPPER_EDIT = (235, 55)
ALERT_OK = (187, 272)
ALARM_RECORD = 312
HELD_PRICE = 1000  # the price the server holds the alert's contract at
# The option filter: the tool button (in the main window), and in the
# dialog the volume test's box, the block box and "执行筛选".
FILTER_BUTTON = (803, 54)
FILTER_VOLUME_BOX = (30, 242)
FILTER_BLOCK = (163, 425)
FILTER_RUN = (358, 462)
VOLUME_RANKING = 5  # the server's ranking code of the volumes
# "板块" on the menu bar while a quote list shows.
BLOCKS_MENU = (163, 18)
# The display options as the board opens them: the enlarged row's number
# and "确定".
ROW_ZOOM_EDIT = (188, 80)
ROW_ZOOM_OK = (410, 400)
# "工具" on the menu bar while a board shows; the hot-key dialog's first
# key cell and "确定"; the period dialog's "确定" and "取消".
TOOLS_MENU = (331, 18)
HOTKEY_FIRST_CELL = (250, 55)
HOTKEY_OK = (335, 402)
PERIOD_OK = (294, 195)
PERIOD_CANCEL = (294, 229)
# The calls' "仓差" and "涨跌" titles from the board's left edge.
OI_CHANGE_TITLE_X = 297
CHANGE_PRICE_TITLE_X = 87
# The board's first data row below the top of the header's boxes.
FIRST_BOARD_ROW = 47
# The price steps of the futures (whole-number prices) whose options the
# board may open on, as the generated market sets them.
FUTURE_TICKS = {"cu": 10, "al": 5, "ru": 5}
# The calls' "幅度%" title: its middle, from the board's left edge (the
# shipped column table and fonts).
CHANGE_TITLE_X = 138
# Option codes as the generated market writes them: "C52000cu2706",
# "m2706-C-3300", "SR2706C5900", "IO2612-C-3200".
OPTION_CODE = re.compile(rb"IO\d{4}-[CP]-\d+|[CP]\d+[a-z]{1,2}\d{4}|[a-z]{1,2}\d{4}-[CP]-\d+|[A-Z]{2}\d{4}[CP]\d+")


def option_tick(code):
    """A generated option's price step: a fifth of its future's (at least
    1), in the future's price units."""
    if code.startswith("IO"):
        raise Failed("index option %s: the check holds futures options' prices only" % code)
    m = (re.match(r"[CP]\d+([a-z]{1,2})\d{4}$", code) or re.match(r"([a-z]{1,2})\d{4}-[CP]-\d+$", code) or
         re.match(r"([A-Z]{2})\d{4}[CP]\d+$", code))
    product = m.group(1).lower() if m else ""
    if product not in FUTURE_TICKS:
        raise Failed("no price step known for %s" % code)
    return max(1, FUTURE_TICKS[product] // 5)


def other_side(code):
    """The option of the same series and strike on the other side."""
    for call, put in (("-C-", "-P-"), ("-P-", "-C-")):
        if call in code:
            return code.replace(call, put)
    if code[0] in "CP":
        return ("P" if code[0] == "C" else "C") + code[1:]
    m = re.match(r"([A-Z]+\d{4})([CP])(\d+)$", code)
    if m:
        return m.group(1) + ("P" if m.group(2) == "C" else "C") + m.group(3)
    return code


class OptionsCheck(wc.ChartsCheck):
    def __init__(self):
        os.environ.setdefault("CL_E2E_OUT", os.path.join(wt.ROOT, "build", "e2e-options"))
        super().__init__()
        # The server's control lines: a named pipe held open for writing by
        # the check (opened read-write, so that neither side waits for the
        # other), read by the server as its standard input.
        self.control_path = os.path.join(self.tmp, "server-input")
        os.mkfifo(self.control_path)
        self.control = os.open(self.control_path, os.O_RDWR)
        self.env["CL_SERVER_INPUT"] = self.control_path

    def step(self, name, body, *args):
        wc.PENDING.clear()
        wc.PENDING.update(PENDING)
        return super().step(name, body, *args)

    def stop(self):
        try:
            os.close(self.control)
        except OSError:
            pass
        super().stop()

    def until(self, what, test, seconds=WAIT):
        """Grabs until test(grab) answers; (grab, answer), or fails naming
        what was awaited."""
        deadline = time.time() + seconds
        while True:
            g = self.grab(what.replace(" ", "-"))
            value = test(g)
            if value:
                return g, value
            if time.time() > deadline:
                raise Failed("%s: not within %d s" % (what, seconds))
            time.sleep(1)

    def server_line(self, line):
        os.write(self.control, (line + "\n").encode())

    def sort_requests(self, since=0):
        """The bodies of the sort-data requests among the frames after the
        first `since`."""
        return [body for kind, body in self.frames()[since:] if kind == SORT_REQUEST]

    @staticmethod
    def key_count(body):
        return struct.unpack_from("<H", body, 5)[0] if len(body) >= 9 else 0

    # --- Reading the board off a grab.
    def bands(self, g, x, y, w, h, colour, share=0.5):
        """Runs of rows (y from, y to) where the colour fills at least the
        share of the span."""
        out = []
        for r in range(h):
            n = g.count(x, y + r, w, 1, colour)
            if n >= w * share:
                if out and out[-1][1] >= y + r - 1:
                    out[-1][1] = y + r
                else:
                    out.append([y + r, y + r])
        return out

    def board(self, g, pane):
        """The board in the pane: the rows' span and the in-the-money bands
        of the calls (left) and the puts (right), or None."""
        px, py, pw, ph = pane
        itm = self.colour("COLOR65")
        left = (px + pw * 5 // 100, pw * 30 // 100)
        right = (px + pw * 65 // 100, pw * 30 // 100)
        calls = [b for b in self.bands(g, left[0], py, left[1], ph, itm) if b[1] - b[0] >= 8]
        puts = [b for b in self.bands(g, right[0], py, right[1], ph, itm) if b[1] - b[0] >= 8]
        if not calls or not puts:
            return None
        return {"calls": (calls[0][0], calls[-1][1]), "puts": (puts[0][0], puts[-1][1]), "left": left,
                "right": right}

    def header_band(self, g, pane, top):
        """The board's header band above its rows: lines filled COLOR68 over
        most of the pane's width, and the header's text in COLOR22."""
        px, py, pw, ph = pane
        back = self.colour("COLOR68")
        lines = [y for y in range(py, top) if g.count(px, y, pw, 1, back) >= pw * 6 // 10]
        return lines

    # --- The steps.
    def open_board(self, main, pane):
        """A right click on the quote list's third row opens its menu; "p" marks
        "变换画面(&P)" (the menu has a second &P, so the key only marks it),
        Right opens it and "o" chooses "期权报价(&O)"."""
        px, py, pw, ph = pane
        # The third row: the list starts with this month's contract, and
        # options are written on the months from the month after next on;
        # the board opens on the series of the row's contract.
        x, y = px + pw // 3, py + FIRST_ROW_Y + 2 * ROW_HEIGHT
        self.click(x, y)
        time.sleep(0.5)
        self.click(x, y, button=3)
        time.sleep(1)
        self.key("p")
        time.sleep(0.5)
        self.key("Right")
        time.sleep(0.7)
        self.grab("quote-list-menu")
        self.key("o")
        g, shown = self.until("option board", lambda g: self.board(g, pane), 60)
        return shown

    def layout(self, g, pane):
        """Where the board's parts are in a grab: the header's two boxes
        (x from, x to, y), the first data row's top, the row height and the
        selected row (y from, y to) read from COLOR64 at the calls' left."""
        px, py, pw, ph = pane
        boxes = None
        for y in range(py, py + 60):
            row = g.rgb(px, y, pw // 2, 1)[0]
            runs, start = [], None
            for i, p in enumerate(row + [(0, 0, 0)]):
                if p == (255, 255, 255):
                    start = i if start is None else start
                else:
                    if start is not None and i - start > 40:
                        runs.append((px + start, px + i - 1))
                    start = None
            if len(runs) >= 2:
                boxes = (runs[0], runs[1], y + 6)
                break
        if not boxes:
            raise Failed("no class and month boxes in the board's header")
        # COLOR64, its blue 50 stronger on the half that is the board's own
        # contract.
        mark = self.colour("COLOR64")
        selected = (self.bands(g, px + 5, py, 60, ph, mark, 0.5) or
                    self.bands(g, px + 5, py, 60, ph, (mark[0], mark[1], (mark[2] + 50) & 0xFF), 0.5))
        height = selected[0][1] - selected[0][0] + 1 if selected else ROW_HEIGHT
        # The board's left edge: where the header band's COLOR68 starts on
        # the boxes' line.
        band = self.colour("COLOR68")
        line = g.rgb(px - 40, boxes[2], 80, 1)[0]
        left = next((px - 40 + i for i, p in enumerate(line) if p == band), None)
        if left is None:
            raise Failed("no left edge of the board's header band near x=%d" % px)
        # The title row lies under the header; the first data row under it.
        return {"boxes": boxes, "top": boxes[2] - 6 + FIRST_BOARD_ROW, "height": height, "left": left,
                "selected": tuple(selected[0]) if selected else None}

    def board_picture(self, pane):
        g = self.grab("board")
        b = self.board(g, pane)
        if not b:
            raise Failed("the board's in-the-money fills are gone")
        (ca, cb), (pa, pb) = b["calls"], b["puts"]
        # Strikes ascend downwards: the calls in the money (strikes below the
        # underlying's price) are the top rows, the puts in the money the
        # bottom rows, and the two meet at the underlying's price (one row
        # at the money, COLOR66, may stand between).
        if not (ca < pa and cb < pb):
            raise Failed("calls in the money at y %d-%d, puts at y %d-%d: not calls above and puts below"
                         % (ca, cb, pa, pb))
        if abs(pa - cb) > 2 * 20 + 2:
            raise Failed("the calls' fill ends at y %d, the puts' starts at y %d: they do not meet at one strike"
                         % (cb, pa))
        otm = self.colour("COLOR67")
        lx, lw = b["left"]
        rx, rw = b["right"]
        # Past the underlying's price each side is out of the money: COLOR67.
        dark_calls = self.bands(g, lx, cb + 1, lw, pb - cb, otm, 0.3)
        dark_puts = self.bands(g, rx, ca, rw, pa - ca, otm, 0.3)
        if not dark_calls or not dark_puts:
            raise Failed("no COLOR67 rows beside the in-the-money fills (calls below y %d, puts above y %d)"
                         % (cb, pa))
        header = self.header_band(g, pane, min(ca, pa))
        if len(header) < 10:
            raise Failed("no header band of COLOR68 above the rows (%d lines)" % len(header))
        text = g.count(pane[0], header[0], pane[2], header[-1] - header[0] + 1, self.colour("COLOR22"))
        if text < 60:
            raise Failed("the header band holds %d pixels of its caption colour COLOR22" % text)
        self.layout(g, pane)  # the class and month boxes are there
        return b

    def rows_area(self, pane, shape):
        px, py, pw, ph = pane
        top = min(shape["calls"][0], shape["puts"][0])
        return (px, top, pw, py + ph - top)

    def strike_column(self, pane, shape):
        """The strikes' column between the two sides."""
        px, py, pw, ph = pane
        area = self.rows_area(pane, shape)
        return (px + pw * 43 // 100, area[1], pw * 6 // 100, area[3])

    def next_month(self, pane, shape):
        """The month box's next month, picked while the server is stopped (no
        quote changes the board meanwhile): the strikes' column changes."""
        server = self.server_pid()
        column = self.strike_column(pane, shape)
        os.kill(server, signal.SIGSTOP)
        try:
            # The quotes on their way before the stop drawn first.
            before = self.settled(pane, "month-before", WAIT)
            lay = self.layout(before, pane)
            (x0, x1), y = lay["boxes"][1], lay["boxes"][2]
            self.click((x0 + x1) // 2, y)
            time.sleep(1)
            self.grab("month-list")
            self.key("Down", "Return")
            # No quote comes meanwhile: the header's expiry and code change
            # with the series.
            header = (x1, y - 8, pane[0] + pane[2] - x1, 16)

            def next_series(after):
                if before.region(*header) == after.region(*header):
                    raise Failed("the header still shows the month before's expiry and code")
                if before.region(x0, y - 6, x1 - x0, 12) == after.region(x0, y - 6, x1 - x0, 12):
                    raise Failed("the month box still shows the month before")

            self.grab_until("month-after", next_series, WAIT)
        finally:
            os.kill(server, signal.SIGCONT)
        self.until("board of the next month", lambda g: self.board(g, pane), 30)

    def sort_by_change(self, pane):
        """A double click on the calls' "幅度%" title: one sort request over
        the calls' keys, then the rows in another order."""
        g = self.grab("sort-before")
        shape = self.board(g, pane)
        lay = self.layout(g, pane)
        column = self.strike_column(pane, shape)
        since = len(self.frames())
        # A first click takes the focus from the month box (which keeps it
        # after the pick); the double click after it sorts.
        self.click(lay["left"] + CHANGE_TITLE_X, lay["top"] - 14)
        time.sleep(1.5)
        self.click(lay["left"] + CHANGE_TITLE_X, lay["top"] - 14, repeat=2)
        self.wait("the sort request", 20, lambda: self.sort_requests(since))
        time.sleep(2)
        requests = self.sort_requests(since)
        if len(requests) != 1:
            raise Failed("%d sort requests after the double click, not one" % len(requests))
        keys = self.key_count(requests[0])
        print("  sort request: ranking code %d, %d keys" % (requests[0][0], keys))
        # One key a call: the series has a call at each of its strikes.
        if keys < (column[3] // lay["height"]) - 1:
            raise Failed("the sort request holds %d keys; the board shows more calls" % keys)
        self.until("rows reordered", lambda a: a.region(*column) != g.region(*column), 20)

    def option_codes(self, since):
        """The option codes the frames after the first `since` name."""
        found = []
        for kind, body in self.frames()[since:]:
            for m in OPTION_CODE.finditer(body):
                code = m.group(0).decode()
                if code not in found:
                    found.append(code)
        return found

    def chart_of_selected(self, pane):
        """Down then Enter: the chart of the selected contract, the server
        asked for its data; PageDown there shows the next contract, the one
        a row further down on the board."""
        g = self.grab("chart-before")
        before = self.layout(g, pane)["selected"]
        since = len(self.frames())
        self.key("Down")

        def moved_down(g):
            moved = self.layout(g, pane)["selected"]
            if not before or not moved or moved[0] <= before[0]:
                raise Failed("Down did not move the selection down (%s, then %s)" % (before, moved))
            return moved

        moved = self.grab_until("selection-down", moved_down, WAIT)
        self.key("Return")
        codes = self.wait("the chart's request", 20, lambda: self.option_codes(since))

        def board_gone(g):
            if self.board(g, pane):
                raise Failed("Enter left the board in place")

        self.grab_until("chart", board_gone, WAIT)
        first = codes[0]
        since = len(self.frames())
        self.key("Next")
        nxt = self.wait("the next contract's request", 20, lambda: [c for c in self.option_codes(since) if c != first])
        time.sleep(2)
        self.grab("chart-pagedown")
        print("  chart of %s, PageDown: %s" % (first, nxt[0]))
        return first, nxt[0], moved

    def back_to_board(self, pane, moved, first, second):
        """Esc brings the board back on the chart's contract, in the order it
        had once the server's sort reply is in: its selected row is the row
        Enter was pressed on, the put beside the call the chart began on (a
        row's call, then its put, is the board's order for paging)."""
        if second != other_side(first):
            raise Failed("PageDown from %s showed %s, not %s" % (first, second, other_side(first)))
        self.key("Escape")
        self.until("board after Esc", lambda g: self.board(g, pane), 30)
        self.until("the selection on the row of %s" % second,
                   lambda g: (lambda r: r and abs(r[0] - moved[0]) <= 3)(self.layout(g, pane)["selected"]), 30)


    def untick_all(self, dialog):
        """Unticks every item of the period list: a click on each ticked
        box, the list shown from its start and from its end."""
        x, y, w, h = self.geometry(dialog)
        lx, ly = x + PERIOD_LIST[0], y + PERIOD_LIST[1]
        for turn in range(6):
            self.click(lx + 60, ly + 10)
            self.key("Home" if turn % 2 == 0 else "End")
            time.sleep(0.5)
            g = self.grab("periods-%d" % turn)
            ticked = []
            for r in range(PERIOD_ROWS):
                cy = ly + 4 + r * PERIOD_ROW + PERIOD_ROW // 2
                # A tick: dark pixels inside the box's 9 x 9 middle.
                dark = sum(1 for row in g.rgb(lx + 6, cy - 4, 9, 9) for p in row if max(p) < 90)
                if dark >= 6:
                    ticked.append(cy)
            if not ticked and turn >= 1:
                return
            for cy in ticked:
                self.click(lx + 10, cy)
                time.sleep(0.2)
        raise Failed("boxes still ticked after six rounds")

    def alert(self, pane, code):
        """"加入预警" on the board's selected row (the put the chart paged
        to): the server holds its price, the upper limit is typed one tick
        above it, then the server sets a price above the limit and the
        pop-up "预警系统" shows within 3 s."""
        tick = option_tick(code)
        self.server_line("price %s %d" % (code, HELD_PRICE))
        # The held price reaches the terminal with the next quote records.
        time.sleep(3)
        g = self.grab("alert-before")
        row = self.layout(g, pane)["selected"]
        if not row:
            raise Failed("no selected row to add the alert on")
        px, py, pw, ph = pane
        self.click(px + pw * 75 // 100, (row[0] + row[1]) // 2, button=3)
        time.sleep(1)
        self.key("a")
        dialog = self.wait("the alert dialog \"修改预警条件\"", WAIT, lambda: self.windows("修改预警条件"))[0]
        x, y, w, h = self.geometry(dialog)
        self.click(x + ALERT_UPPER_BOX[0], y + ALERT_UPPER_BOX[1])
        time.sleep(0.5)
        self.click(x + ALERT_UPPER_EDIT[0], y + ALERT_UPPER_EDIT[1])
        self.key("ctrl+a")
        limit = HELD_PRICE + tick
        wt.run(["xdotool", "type", "--delay", "120", str(limit)], self.env)
        time.sleep(0.5)
        self.grab("alert-dialog")
        self.click(x + ALERT_OK[0], y + ALERT_OK[1])
        self.wait("the alert dialog closes", WAIT, lambda: not self.windows("修改预警条件"))
        if self.windows("预警系统"):
            raise Failed("the alert fired before the price passed its limit")
        time.sleep(1)
        self.server_line("price %s %d" % (code, HELD_PRICE + 5 * tick))
        sent = time.time()
        while not self.windows("预警系统"):
            if time.time() - sent > WAIT:
                self.grab("alert-missing")
                raise Failed("no pop-up \"预警系统\" within %d s of the price %d above the limit %d"
                             % (WAIT, HELD_PRICE + 5 * tick, limit))
            time.sleep(0.1)
        popup = self.windows("预警系统")[0]
        time.sleep(0.5)
        self.grab("alert-popup")
        x11.request_close(self.env["DISPLAY"], popup)
        self.wait("the pop-up closes", WAIT, lambda: not self.windows("预警系统"))
        return limit

    def alert_kept(self, code, limit):
        """ALARM.SET in the user folder: one record, of the contract, with
        the upper limit typed."""
        path = os.path.join(self.user_folder(), "ALARM.SET")
        try:
            with open(path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            raise Failed("no ALARM.SET in the user folder")
        records = (len(data) - 10) // ALARM_RECORD
        if data[:6] != b"VMAS04" or (len(data) - 10) % ALARM_RECORD or records != 1:
            raise Failed("ALARM.SET holds %d bytes, not one alert record" % len(data))
        record = data[10:]
        kept = record[9:31].split(b"\0")[0].decode("ascii", "replace")
        upper = struct.unpack_from("<f", record, 32)[0]
        if kept != code or abs(upper - limit) > 1e-3:
            raise Failed("ALARM.SET keeps %s with the upper limit %g, not %s with %d" % (kept, upper, code, limit))

    def option_filter(self, main):
        """"期权筛选" on the tool bar, the volume test at 0 %, the block
        "Filter1", "执行筛选": the progress runs out, the message comes, the
        block holds the contracts and the server got the volumes' keys in
        batches of at most 500."""
        mx, my, mw, mh = self.geometry(main)
        self.click(mx + FILTER_BUTTON[0], my + FILTER_BUTTON[1])
        dialog = self.wait("the dialog \"期权筛选\"", WAIT, lambda: self.windows("期权筛选"))[0]
        time.sleep(1)
        x, y, w, h = self.geometry(dialog)
        self.click(x + FILTER_VOLUME_BOX[0], y + FILTER_VOLUME_BOX[1])
        time.sleep(0.3)
        self.click(x + FILTER_BLOCK[0], y + FILTER_BLOCK[1])
        self.key("ctrl+a")
        # Letters and a digit: xdotool types a Chinese character by remapping
        # a key for it, which a busy server can lose.
        wt.run(["xdotool", "type", "--delay", "150", FILTER_BLOCK_NAME], self.env)
        time.sleep(0.5)
        self.grab("filter-dialog")
        since = len(self.frames())
        self.click(x + FILTER_RUN[0], y + FILTER_RUN[1])
        self.wait("the progress \"当前进度\"", WAIT, lambda: self.windows("当前进度") or self.windows("提示"))
        box = self.wait("the message of the run", 120, lambda: self.windows("提示"))[0]
        if self.windows("当前进度"):
            raise Failed("the progress is still shown beside the message")
        time.sleep(0.5)
        self.grab("filter-message")
        self.key("Return")
        self.wait("the message closes", WAIT, lambda: not self.windows("提示"))
        members = self.block_members(FILTER_BLOCK_NAME)
        batches = [self.key_count(b) for b in self.sort_requests(since) if b[0] == VOLUME_RANKING]
        print("  filter: %d contracts in %s, volume batches %s" % (members, FILTER_BLOCK_NAME, batches))
        if not members:
            raise Failed("the block %s holds no contract" % FILTER_BLOCK_NAME)
        if not batches or max(batches) > 500 or min(batches) < 1:
            raise Failed("the volumes were asked for in batches of %s keys" % batches)
        if sum(batches) < members:
            raise Failed("%d keys asked for, %d contracts kept" % (sum(batches), members))
        if self.windows("期权筛选"):
            raise Failed("the dialog stays open after its run")
        return members

    def block_members(self, name):
        """Members of a user block in the user folder's blocks.ini."""
        count, inside = 0, False
        path = os.path.join(self.user_folder(), "blocks.ini")
        with open(path, encoding="gbk", errors="replace") as f:
            for line in f:
                line = line.strip()
                if line.startswith("["):
                    inside = line == "[%s]" % name
                elif inside and re.match(r"I\d+=", line):
                    count += 1
        return count

    def block_in_menu(self, main, pane):
        """The board's "变换画面(&P)" → "报价画面(&P)" brings the quote list
        back; the main menu's "板块", its last item "自选板块" and the second
        block there (after "我的板块"), "Filter1": the list shows the block, its
        tab added to the strip; "期权报价(&O)" on its third row brings the
        board back."""
        px, py, pw, ph = pane
        before = self.grab("block-board")
        self.click(px + pw * 75 // 100, py + ph // 2, button=3)
        time.sleep(1)
        self.key("p")
        time.sleep(0.5)
        self.key("Right")
        time.sleep(0.5)
        self.key("p")
        listed, _ = self.until("the quote list", lambda g: not self.board(g, pane) and g.region(*pane) != before.region(*pane), WAIT)
        mx, my, mw, mh = self.geometry(main)
        self.click(mx + BLOCKS_MENU[0], my + BLOCKS_MENU[1])
        time.sleep(1)
        self.key("Up")
        time.sleep(0.5)
        self.key("Right")
        time.sleep(0.5)
        self.key("Down")
        time.sleep(0.5)
        self.grab("user-blocks-menu")
        self.key("Return")
        # The block's tab joins the strip under the list (whose rows may
        # well be the same options, of the same market, as before).
        tabs = (px, py + ph + 2, pw, 22)
        self.until("the block's tab", lambda g: g.region(*tabs) != listed.region(*tabs) and not self.board(g, pane), WAIT)
        time.sleep(2)
        self.grab("block-listed")
        self.open_board(main, pane)

    def row_zoom(self, pane):
        """The board's "属性(&O)": "选中行买一卖一字体放大" 6 makes the selected
        row taller."""
        g = self.grab("zoom-before")
        row = self.layout(g, pane)["selected"]
        if not row:
            raise Failed("no selected row on the board")
        px, py, pw, ph = pane
        self.click(px + pw * 75 // 100, (row[0] + row[1]) // 2, button=3)
        time.sleep(1)
        self.key("o")
        dialog = self.wait("the dialog \"参数设置\"", WAIT, lambda: self.windows("参数设置"))[0]
        time.sleep(1)
        x, y, w, h = self.geometry(dialog)
        self.click(x + ROW_ZOOM_EDIT[0], y + ROW_ZOOM_EDIT[1])
        self.key("ctrl+a")
        wt.run(["xdotool", "type", "--delay", "120", "6"], self.env)
        self.grab("zoom-dialog")
        self.click(x + ROW_ZOOM_OK[0], y + ROW_ZOOM_OK[1])
        self.wait("the dialog closes", WAIT, lambda: not self.windows("参数设置"))
        g, taller = self.until("a taller selected row", lambda g: (lambda r: r if r and r[1] - r[0] > row[1] - row[0] + 4 else None)(
            self.layout(g, pane)["selected"]), 15)
        print("  selected row %d px high, %d before" % (taller[1] - taller[0] + 1, row[1] - row[0] + 1))

    def tools_menu(self, main, key):
        """The main menu's "工具" (placed as it is while a board shows), then
        an item by its key."""
        mx, my, mw, mh = self.geometry(main)
        self.click(mx + TOOLS_MENU[0], my + TOOLS_MENU[1])
        time.sleep(1)
        self.key(key)

    def hot_key(self, main):
        """"热键定义(&H)": h81 ("预警设置", the last row but one) gets CTRL+Y;
        Ctrl+Y then opens "预警设置"."""
        self.tools_menu(main, "h")
        dialog = self.wait("the dialog \"设置快捷键\"", WAIT, lambda: self.windows("设置快捷键"))[0]
        time.sleep(1)
        x, y, w, h = self.geometry(dialog)
        self.click(x + HOTKEY_FIRST_CELL[0], y + HOTKEY_FIRST_CELL[1])
        for _ in range(6):
            self.key("Next")
        self.key("Up")
        time.sleep(0.5)
        wt.run(["xdotool", "type", "--delay", "120", "CTRL+Y"], self.env)
        time.sleep(0.5)
        self.grab("hotkey-typed")
        self.click(x + HOTKEY_OK[0], y + HOTKEY_OK[1])
        self.wait("the dialog closes", WAIT, lambda: not self.windows("设置快捷键"))
        if self.ini_value(os.path.join(self.user_folder(), "HotKey.ini"), "HotKey", "h81") != "CTRL+Y":
            raise Failed("HotKey.ini does not hold h81=CTRL+Y")
        time.sleep(1)
        self.key("ctrl+y")
        alerts = self.wait("Ctrl+Y opens \"预警设置\"", WAIT, lambda: self.windows("预警设置"))[0]
        time.sleep(0.5)
        self.grab("ctrl-y")
        x11.request_close(self.env["DISPLAY"], alerts)
        self.wait("\"预警设置\" closes", WAIT, lambda: not self.windows("预警设置"))

    def periods(self, main):
        """"周期设置(&Y)" with every period unticked: "确定" warns and the
        dialog stays; "取消" closes it."""
        self.tools_menu(main, "y")
        dialog = self.wait("the dialog \"周期循环次序\"", WAIT, lambda: self.windows("周期循环次序"))[0]
        time.sleep(1)
        self.untick_all(dialog)
        x, y, w, h = self.geometry(dialog)
        self.click(x + PERIOD_OK[0], y + PERIOD_OK[1])
        self.wait("the warning", WAIT, lambda: self.windows("错误"))
        time.sleep(0.5)
        self.grab("period-warning")
        self.key("Return")
        self.wait("the warning closes", WAIT, lambda: not self.windows("错误"))
        if not self.windows("周期循环次序"):
            raise Failed("the dialog closed although no period is ticked")
        self.click(x + PERIOD_CANCEL[0], y + PERIOD_CANCEL[1])
        self.wait("the dialog closes", WAIT, lambda: not self.windows("周期循环次序"))

    def titles(self, g, pane):
        """The calls' title row."""
        return g.region(*self.titles_area(g, pane))

    def titles_area(self, g, pane):
        lay = self.layout(g, pane)
        return (pane[0], lay["top"] - 26, pane[2] * 38 // 100, 24)

    def move_column(self, pane):
        """The calls' "仓差" title dragged onto "涨跌": the titles change
        (on both sides)."""
        # Strike order first: the sort arrow and colour then mark the
        # strikes' title, not one of the calls'.
        g = self.grab("columns-sorted")
        lay = self.layout(g, pane)
        y = lay["top"] - 14
        mid = pane[0] + pane[2] * 46 // 100
        self.click(mid, y)
        time.sleep(1.5)
        self.click(mid, y, repeat=2)
        # The titles compared with once the sort has marked the strikes'.
        g = self.settled(self.titles_area(g, pane), "columns-before", WAIT)
        x0, x1 = lay["left"] + OI_CHANGE_TITLE_X, lay["left"] + CHANGE_PRICE_TITLE_X
        wt.run(["xdotool", "mousemove", str(x0), str(y), "mousedown", "1"], self.env)
        for x in range(x0, x1 - 1, -20):
            wt.run(["xdotool", "mousemove", str(x), str(y)], self.env)
            time.sleep(0.05)
        wt.run(["xdotool", "mousemove", str(x1), str(y), "mouseup", "1"], self.env)

        def moved(after):
            if self.titles(after, pane) == self.titles(g, pane):
                raise Failed("the titles did not change")
            return self.titles(after, pane)

        return self.grab_until("columns-moved", moved, WAIT)

    def kept_after_restart(self, main, pane, titles):
        """Closed and started again: HotKey.ini holds h81=CTRL+Y and the
        board, opened again, shows the moved column where it was put."""
        self.close_leaving_nothing()
        self.start_program("run2.log")
        self.wait("second start: local server", 120, lambda: "Local server with a generated market" in self.log())
        self.first_window("second start: login window")
        main = self.login("second start: main window after Enter", lambda windows: None)
        time.sleep(3)
        if self.ini_value(os.path.join(self.user_folder(), "HotKey.ini"), "HotKey", "h81") != "CTRL+Y":
            raise Failed("HotKey.ini lost h81=CTRL+Y")
        self.open_board(main, pane)
        if titles is not None:
            self.until("the moved column", lambda g: self.titles(g, pane) == titles, 20)
        return main

    def steps(self):
        main = self.start_and_log_in()
        top, kline = self.panes(main)
        # The quote list's pane, its block tabs left out.
        pane = (top[0], top[1] - 20, top[2], top[3] + 20)
        # The page's charts follow the list and the board; unlinked, Enter on
        # the board opens the chart in the board's own pane.
        self.unlink_charts(main)
        self.step("board-open", self.open_board, main, pane)
        shape = self.step("board-picture", self.board_picture, pane)
        self.step("board-live", self.live, self.rows_area(pane, shape), "board")
        self.step("board-next-month", self.next_month, pane, shape)
        self.step("board-sort", self.sort_by_change, pane)
        first, second, moved = self.step("board-chart", self.chart_of_selected, pane)
        self.step("board-back", self.back_to_board, pane, moved, first, second)
        limit = self.step("alert", self.alert, pane, second)
        self.step("filter", self.option_filter, main)
        self.step("filter-block-listed", self.block_in_menu, main, pane)
        self.step("row-zoom", self.row_zoom, pane)
        self.step("hot-key", self.hot_key, main)
        self.step("periods", self.periods, main)
        titles = self.step("column-moved", self.move_column, pane)
        main = self.step("kept-after-restart", self.kept_after_restart, main, pane, titles)
        self.close_leaving_nothing()
        self.step("alert-kept", self.alert_kept, second, limit)


def main():
    return wt.run_check(OptionsCheck(), "Options check")


if __name__ == "__main__":
    sys.exit(main())
