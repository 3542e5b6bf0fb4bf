#!/usr/bin/env python3
"""Trading in the demonstration market, end to end, on a display of its own.

Starts the terminal as the working-terminal check does (scripts/run in a
fresh build folder, an empty home folder, a private Xvfb screen of 1440 x 900,
Enter until the main window) with the local server's market day pinned to an
afternoon session (CL_SERVER_CLOCK), its control lines taken from a named pipe
(CL_SERVER_INPUT) and the stand-in trading library writing its journal
(CL_TRADE_JOURNAL), then drives the trade panel with xdotool:
- tools/tradelinkpeer links itself to the terminal over the local trade link
  (the port scripts/run laid out in cfg/usersetting.ini) and subscribes the
  contract: it gets the contract's quote snapshots (QTE|) in every step
  below, at the price the server holds once it holds one;
- F12 shows the trade login with the demonstration account listed and the
  dynamic password chosen (the shipped settings); the check types the
  password and a dynamic password and presses 登录, confirms the broker's
  notice, and within 60 s the page 交易 shows; the journal holds the login
  and the queries of orders, trades and positions;
- F6 shows the page 查询 with its tabs; 查询 on 资金状况 asks the exchange for
  the funds (the journal holds the query and the answer's available funds)
  and the answer fills the page's memo;
- 修改密码 on the same page: the current password and a new one typed twice,
  修改: the exchange takes it (修改密码成功); the trading login closed, the
  new password logs in again; then the password is changed back;
- 参数设置 → 自动止损止盈 gives the first product's long positions a stop
  of two ticks;
- a contract chosen through the order panel's product-group drop-down with
  the keys (Alt+Down, Enter, Enter), 对手价, one lot, 买入 and Enter on the
  question: the fill comes within 10 s, the position (with its stop-loss
  entry) and the trade show, and the floating profit changes when the server
  moves the price;
- the server moves the price under the stop: the engine sends the close,
  the progress page runs the task and returns (its lines in the account's
  event log), the position goes, and the event log holds 3003, 3009 "7|"
  and 3015 lines;
- one more lot bought takes its stop; the server moves the price two ticks
  past it, and the stop's close goes out within 5 s (the contract trades
  every second) and fills;
- a limit buy 20 ticks under the market stays working; 改单 cancels it and
  puts it back into the panel, and the new price goes out; 撤单 cancels that
  one, and the orders list's 全部 shows the cancelled rows;
- Enter on the quote list's row of the contract shows it in the page's
  trend chart; a double click on the ask-1 price of the chart's quote page:
  the contract and that price in the order panel, 买入 sends it at that
  price, it fills, and the chart draws the position's mark;
- 交易统计 → 最近一周 → 生成报告 shows the report with its equity picture,
  and the cache holds one statement per settled day asked;
- with 启用下单工具栏 checked in the settings, 浮动 floats the panel and the
  quick-deal bar comes under the page bar;
  隐藏 hides the panel, the bar stays, and a limit buy typed into the bar and
  sent with 买订立 reaches the exchange at its price; the panel shows again
  and docks with its 浮动;
- the four command buttons (关闭, 浮动, 隐藏, 锁定) each show a picture of
  their own;
- a click into the order panel's price edit opens the list of price
  kinds; a price typed and a click on 买入 send the buy at that price;
- closing the trade panel asks "关闭交易系统？"; with the login closed the
  linked terminal's position and order rows show as marks on the trend
  chart; closing the terminal ends the run with status 0 (the linked
  terminal told), nothing of it left running, and the typed password is in
  no file of the program tree or the user folder.
Grabs are kept as PNG files in the folder named by CL_E2E_OUT (default:
build/e2e-trading) with both programs' output and the journal. Exits 0 when
every step passed; a failure names its step.
"""
import os
import re
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import working_options as wo  # noqa: E402  (re-executes under the system Python when PIL is missing)
import working_terminal as wt  # noqa: E402
import x11  # noqa: E402

Failed = wt.Failed

PASSWORD = "demo2026"  # the demonstration trading account's (bin/LocalServer.ini)
NEW_PASSWORD = "Fresh-2027"  # what the password change sets for a while
DYNAMIC_PASSWORD = "246810"  # any text: the demonstration exchange checks none
CONTRACT = "cu2612"  # the first contract of the first product group
TICK = 10  # its price step
HELD = 70000  # the price the server holds it at (within its limits)
MOVED = 70300  # the price it is moved to for the floating profit
# The trade login page (docked at the main window's bottom, centred): from
# the window's horizontal middle and its bottom edge.
PASSWORD_FIELD = (58, 204)
LOGIN_BUTTON = (45, 142)
NOTICE_CONFIRM = (-43, 47)
# The order panel of the page 交易, from the window's left and bottom edges.
CONTRACT_EDIT = (200, 235)
PRICE_EDIT = (250, 178)
BUY_BUTTON = (193, 118)
# The positions list's first row and the orders list's first row: left,
# bottom offset, width; and the orders block's "全部" button.
# The positions list's rows: left, bottom offset of the first row's top,
# height; the code column's width and the floating profit's column.
POSITIONS = (448, 203, 55)
CODE_WIDTH = 45
PROFIT_COLUMN = (277, 85)
ORDER_ROW = (445, 83, 975)
ROW_HEIGHT = 13
ALL_ORDERS = (430, 114)
TRADE_ROW = (418, 195, 400)  # the trades list's first row (page 当日成交)
PANEL_CLOSE = (10, 238)
PANEL_BACKGROUND = (300, 74)
STATISTICS_ITEM = (45, 118)  # the navigation's 交易统计 (rows 14 pixels apart)
# The page 查询, from the window's left and bottom edges: its tab 修改密码,
# its button 查询, its memo (left, bottom, width, height); on the tab 修改密码
# the current, new and repeated password fields and the button 修改.
PASSWORD_TAB = (487, 234)
QUERY_BUTTON = (163, 96)
QUERY_MEMO = (300, 190, 400, 140)
CURRENT_PASSWORD = (293, 171)
NEW_PASSWORD_FIELD = (293, 143)
REPEATED_PASSWORD = (293, 115)
CHANGE_BUTTON = (253, 87)
PASSWORD_CHANGED = "修改密码成功"
REPORT_TITLE = "交易及账户报告"
LAST_WEEK = (124, 23)  # in the report dialog: 最近一周 and 生成报告
MAKE_REPORT = (499, 53)
EQUITY_LINE = (255, 127, 40)
# The page's quote list's first row (the first contract) and the ask-1 price
# on the quote page of the trend chart that follows the list, as shares of
# the main window's width and height.
FIRST_QUOTE_ROW = (0.208, 0.115)
TREND_ASK_1 = (0.410, 0.563)
SETTINGS_ITEM = (45, 160)  # the navigation's 参数设置
SETTINGS_TITLE = "交易参数设置"
# In the settings dialog: the tab 自动止损止盈, the first product's long
# row, the stop-loss ticks, 修改 and 确定.
AUTO_STOP_TAB = (230, 19)
FIRST_LONG_ROW = (60, 56)
STOP_LOSS_EDIT = (158, 350)
APPLY_STOP = (577, 350)
SETTINGS_OK = (520, 422)
STOP_TICKS = 2
STOP_FIRES = 5  # seconds from a move past a stop to its close going out
STOP_COLUMN = (370, 78)  # 止损/数量, from the positions list's left
WHITE = (255, 255, 255)
QUESTION_TITLE = "确认"
# The quote list's rows are this share of the main window's height apart.
QUOTE_ROW_STEP = 0.0222
# The page's trend chart: its title (the instrument's name and code) and the
# part of its price frame the marks' lines cross, both as shares of the main
# window's width and height (the frame moves down once the trade panel goes;
# the span holds it in both layouts).
TREND_TITLE = (0.018, 0.454, 0.085, 0.022)
TREND_FRAME = (0.07, 0.47, 0.27, 0.5)
# The linked terminal's rows: a long position and a working sell order of the
# contract, in ticks over the held price (the order above the position).
LINK_POSITION_TICKS = 50
LINK_ORDER_TICKS = 100
# The stand-in library's journal: an accepted order call (contract, exchange,
# price, volume, side, offset, hedge, price type, note; the reference after
# "= 0") and a trade return with its record.
ORDER_SENT = re.compile(r'^OrderInsert\("(?P<code>[^"]*)", "[^"]*", (?P<price>[\d.]+), (?P<volume>\d+), '
                        r"'(?P<direction>.)', '(?P<offset>.)', '.', '.', ref, .*\) = 0 (?P<ref>\S+)$")
FILL = re.compile(r"^event 22 status 0 data record trade (?P<ref>\S+) (?P<code>\S+) direction (?P<direction>.) "
                  r"offset (?P<offset>.) price (?P<price>[\d.]+) volume (?P<volume>\d+)$")
SIDES = {"0": "buy", "1": "sell"}
# The trade panel's command buttons, docked at the main window's right edge:
# 20 x 20 each, their tops from the panel's top (关闭, 浮动, 隐藏, 锁定); the
# docked panel's top from the window's bottom.
COMMAND_TOPS = (("关闭", 0), ("浮动", 20), ("隐藏", 40), ("锁定", 66))
DOCKED_TOP = 248
# The floating panel: centred, 800 pixels wide and 269 high, its caption
# strip in this blue from 3 pixels under its top; its command buttons 787
# pixels right of its left edge, 48 under its top plus the button's top.
FLOAT_SIZE = (800, 269)
FLOAT_CAPTION = (0, 72, 241)
FLOAT_COMMANDS = (787, 48)
# In the settings dialog, on its first tab: the box 启用下单工具栏.
QUICK_DEAL_BOX = (368, 75)
# The quick-deal bar: 28 pixels high, across the window; from its left and
# top: the contract box, the volume, the price and 买订立.
BAR_HEIGHT = 28
BAR_CONTRACT = (50, 13)
BAR_VOLUME = (163, 14)
BAR_PRICE = (279, 14)
BAR_BUY_OPEN = (368, 14)


class TradingCheck(wo.OptionsCheck):
    def __init__(self):
        os.environ.setdefault("CL_E2E_OUT", os.path.join(wt.ROOT, "build", "e2e-trading"))
        super().__init__()
        self.journal_path = os.path.join(self.out, "trade-journal.log")
        if os.path.exists(self.journal_path):
            os.remove(self.journal_path)
        self.env["CL_TRADE_JOURNAL"] = self.journal_path
        self.main = None
        self.held = HELD
        self.price_set = False  # the server holds the contract at self.held
        self.codes_before = None
        self.peer = None
        self.peer_log = os.path.join(self.out, "tradelinkpeer.log")

    def stop(self):
        if self.peer and self.peer.poll() is None:
            self.peer.stdin.close()  # the peer ends with its input
            try:
                self.peer.wait(10)
            except subprocess.TimeoutExpired:
                self.peer.kill()
                self.peer.wait()
        super().stop()

    # --- The stand-in library's journal: a line per call and event.
    def journal(self):
        try:
            with open(self.journal_path, "rb") as f:
                return f.read().decode("gbk", "replace").splitlines()
        except FileNotFoundError:
            return []

    def await_journal(self, what, pattern, since, seconds):
        """The first journal line after the first `since` that matches;
        fails naming what was awaited."""
        rx = re.compile(pattern)

        def found():
            for line in self.journal()[since:]:
                if rx.search(line):
                    return line
            return None

        return self.wait("journal: %s" % what, seconds, found)

    def sent_order(self, what, pattern, since, seconds, manual=True):
        """The order call (OrderInsert) the journal holds after its first
        `since` lines that matches, as its contract, price, volume, side,
        offset and reference; a manual order's record in the event log
        (3011, then 3012 with the reference) names the same order. Prints
        what went out."""
        line = self.await_journal(what, pattern, since, seconds)
        m = ORDER_SENT.match(line)
        if not m:
            raise Failed("%s: %r is no accepted order" % (what, line))
        order = m.groupdict()
        if manual:
            record = "3011|%s|%s|%s|" % (order["code"], order["direction"], order["offset"])

            def logged():
                lines = self.event_lines()
                for n, entry in enumerate(lines):
                    if entry.startswith(record) and entry.split("|")[6] == order["volume"] and \
                            float(entry.split("|")[5]) == float(order["price"]) and \
                            "3012|0||%s" % order["ref"] in lines[n + 1:]:
                        return entry
                return None

            self.wait("%s in the event log (%s..., then 3012 with reference %s)" % (what, record, order["ref"]), 10,
                      logged)
        print("    %s: %s %s lot(s) of %s at %s, offset %s, reference %s" % (
            what, SIDES[order["direction"]], order["volume"], order["code"], order["price"], order["offset"],
            order["ref"]))
        return order

    def await_fill(self, what, order, since, seconds):
        """The trade return (event 22) of the order's reference after the
        journal's first `since` lines: its contract, side and volume, at a
        price no worse than the order's. Prints the fill."""
        def found():
            for line in self.journal()[since:]:
                m = FILL.match(line)
                if m and m.group("ref") == order["ref"]:
                    return m.groupdict()
            return None

        fill = self.wait("journal: %s (a trade of reference %s)" % (what, order["ref"]), seconds, found)
        for field in ("code", "direction", "offset", "volume"):
            if fill[field] != order[field]:
                raise Failed("%s: the trade's %s is %s, the order's %s" % (what, field, fill[field], order[field]))
        price, limit = float(fill["price"]), float(order["price"])
        if (price > limit) if order["direction"] == "0" else (price < limit):
            raise Failed("%s: %s at %s, past the order's limit %s" % (what, SIDES[order["direction"]], price, limit))
        print("    %s: %s %s lot(s) of %s at %s (reference %s)" % (
            what, SIDES[fill["direction"]], fill["volume"], fill["code"], fill["price"], fill["ref"]))
        return fill

    # --- The other trading terminal of the local trade link
    # (tools/tradelinkpeer): its commands on its input, a line per datagram
    # it receives on its output, kept in the output folder.
    def peer_lines(self):
        try:
            with open(self.peer_log, errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def peer_say(self, command):
        if self.peer.poll() is not None:
            raise Failed("the link peer ended (%s) before %r" % (self.peer.returncode, command))
        self.peer.stdin.write((command + "\n").encode())
        self.peer.stdin.flush()

    def quotes(self, since=0):
        """The last prices of the contract's quote snapshots (QTE|) the peer
        received after its first `since` lines."""
        rx = re.compile(r"^recv QTE\| 188 code (\S+) last (-?\d+) ")
        return [int(m.group(2)) for line in self.peer_lines()[since:]
                for m in [rx.match(line)] if m and m.group(1).lower() == CONTRACT]

    def held_quote(self, last):
        """Whether a snapshot's raw last price is the held price (raw prices
        are the price times the instrument's divisor, a power of ten)."""
        return last > 0 and last % self.held == 0 and last // self.held in (1, 10, 100, 1000, 10000)

    def quoted(self, body):
        """The step, then the peer's snapshots of the contract during it:
        at least one, and once the server holds the price, one at that
        price."""
        def run(*args):
            since = len(self.peer_lines())
            value = body(*args)

            def seen():
                lasts = self.quotes(since)
                return lasts and (not self.price_set or any(self.held_quote(v) for v in lasts))

            self.wait("the link peer's quotes of %s at %d" % (CONTRACT, self.held) if self.price_set else
                      "the link peer's quotes of %s" % CONTRACT, 10, seen)
            return value

        return run

    def trade_link(self):
        """The peer links itself to the running terminal at the tree's
        Linkport (LOG|, answered ACP| with the terminal's process id) and
        asks for the contract's quotes (SSB|): a snapshot comes at once."""
        port = self.ini_value(os.path.join(self.tree, "cfg", "usersetting.ini"), "Parameter", "Linkport")
        if not port or not port.isdigit():
            raise Failed("cfg/usersetting.ini holds no [Parameter] Linkport (%r)" % port)
        peer = os.path.join(self.env["CL_RUN_BUILD"], "tools", "tradelinkpeer", "tradelinkpeer")
        with open(self.peer_log, "wb") as out:
            self.peer = subprocess.Popen([peer, "--port", port], stdin=subprocess.PIPE, stdout=out,
                                         stderr=subprocess.STDOUT)
        self.peer_say("login")
        accepted = self.wait("the link's acceptance (ACP|) on port %s" % port, 10,
                             lambda: [line for line in self.peer_lines() if line.startswith("recv ACP| ")])
        if accepted[0] != "recv ACP| 8 pid %d" % self.program_pid():
            raise Failed("the link was accepted as %r, not by the terminal's process" % accepted[0])
        since = len(self.peer_lines())
        self.peer_say("ssb %s" % CONTRACT)
        self.wait("the snapshot answering the subscription", 10, lambda: self.quotes(since))

    def program_pid(self):
        """The terminal's process id: the run's process named as the tree's
        program."""
        program = os.path.realpath(os.path.join(self.tree, "bin", "chenglan"))
        for pid in subprocess.run(["pgrep", "-s", str(self.program.pid)], capture_output=True,
                                  text=True).stdout.split():
            try:
                if os.path.realpath("/proc/%s/exe" % pid) == program:
                    return int(pid)
            except OSError:
                pass
        raise Failed("no process of the run runs %s" % program)

    # --- The marks on the page's trend chart.
    def trend_frame(self):
        x, y, w, h = self.geometry(self.main)
        return (x + int(w * TREND_FRAME[0]), y + int(h * TREND_FRAME[1]), int(w * TREND_FRAME[2]),
                int(h * TREND_FRAME[3]))

    def position_marks(self, g):
        """The rows (top y) of the position marks' lines on the trend chart:
        bands of COLOR45 across the frame at least two pixels high (the
        average line, in the same colour, is one pixel wide and never lies
        flat across the frame)."""
        return [b[0] for b in self.bands(g, *self.trend_frame(), self.colour("COLOR45"), 0.6) if b[1] > b[0]]

    def order_marks(self, g, before):
        """The rows of dotted COLOR44 lines across the trend chart's frame
        that the grab `before` does not have: the working orders' marks."""
        old = {y for b in self.bands(before, *self.trend_frame(), self.colour("COLOR44"), 0.3)
               for y in range(b[0], b[1] + 1)}
        return [b[0] for b in self.bands(g, *self.trend_frame(), self.colour("COLOR44"), 0.3)
                if not any(y in old for y in range(b[0] - 1, b[1] + 2))]

    # --- Places on the trade panel.
    def at_middle(self, offset):
        x, y, w, h = self.geometry(self.main)
        return x + w // 2 + offset[0], y + h - offset[1]

    def at_left(self, offset):
        x, y, w, h = self.geometry(self.main)
        return x + offset[0], y + h - offset[1]

    def at_right(self, offset):
        x, y, w, h = self.geometry(self.main)
        return x + w - offset[0], y + h - offset[1]

    def row(self, spec, number=0):
        left, bottom, width = spec
        x, y = self.at_left((left, bottom - number * ROW_HEIGHT))
        return x, y - ROW_HEIGHT // 2, width, ROW_HEIGHT

    def ink(self, g, area):
        """How many pixels of the area are not the list's white."""
        x, y, w, h = area
        return w * h - g.count(x, y, w, h, WHITE)

    def question(self, what, answer="Return", seconds=10):
        """Waits for the question "确认" and answers it (Enter: 是)."""
        self.wait(what, seconds, lambda: self.windows(QUESTION_TITLE))
        time.sleep(0.3)
        self.grab(what.replace(" ", "-"))
        self.key(answer)
        self.wait("%s closed" % what, seconds, lambda: not self.windows(QUESTION_TITLE))

    # --- The steps.
    def trade_login(self, password=PASSWORD):
        """F12, the password and a dynamic password, 登录, the notice's 确认:
        the page 交易 and the login's queries."""
        since = len(self.journal())
        self.key("F12")
        field = self.at_middle(PASSWORD_FIELD)
        self.until("the trade login", lambda g: g.count(field[0] - 40, field[1] - 6, 80, 12, WHITE) > 600, 20)
        self.click(*field)
        time.sleep(0.3)
        run_type = ["xdotool", "type", "--delay", "60"]
        wt.run(run_type + [password], self.env)
        self.key("Return")  # to the security text
        wt.run(run_type + [DYNAMIC_PASSWORD], self.env)
        self.grab("trade-login-filled")
        self.click(*self.at_middle(LOGIN_BUTTON))
        started = time.time()
        login = self.await_journal("the login", r"Initialize\(", since, 20)
        if '"demo"' not in login or "password(%d chars)" % len(password) not in login or \
                "extra(%d chars)" % len(DYNAMIC_PASSWORD) not in login:
            raise Failed("the login went out as %s" % login)
        self.await_journal("the broker's notice", r"^event 28 ", since, 30)
        time.sleep(0.5)
        self.grab("broker-notice")
        self.click(*self.at_middle(NOTICE_CONFIRM))
        for call in ("QueryOrder", "QueryTrade", "QueryInvestorPosition"):
            self.await_journal(call, r"^%s\(.*\) = 0" % call, since, max(5, 60 - (time.time() - started)))
        time.sleep(1)
        g = self.grab("trade-page")
        # The order panel's contract box and the lists' white show.
        if g.count(*self.at_left(CONTRACT_EDIT), 100, 1, WHITE) < 50:
            raise Failed("no order panel where the page 交易 has it")

    def memo_area(self):
        left, bottom, width, height = QUERY_MEMO
        x, y = self.at_left((left, bottom))
        return x, y, width, height

    def funds_query(self):
        """F6: the page 查询 on its first tab, 资金状况, with an empty memo;
        查询 asks the exchange for the account's funds on the trading day;
        the answer's available funds are in the journal and the memo fills
        with the answer."""
        since = len(self.journal())
        self.key("F6")
        self.until("the page 查询 with its empty memo", lambda g: self.ink(g, self.memo_area()) == 0, 10)
        self.click(*self.at_left(QUERY_BUTTON))
        self.await_journal("the funds query", r'^QueryTradingAccount\("\d{8}", 0\) = 0', since, 10)
        answer = self.await_journal("the exchange's funds", r"^funds available -?\d+\.\d\d ", since, 20)
        available = answer.split()[2]
        self.until("the funds answer in the memo", lambda g: self.ink(g, self.memo_area()) > 300, 10)
        print("    available funds %s" % available)

    def change_password(self, old, new):
        """The tab 修改密码: the current password, the new one twice, 修改;
        the exchange takes it and 修改密码成功 shows (Enter closes it)."""
        since = len(self.journal())
        self.click(*self.at_left(PASSWORD_TAB))
        time.sleep(0.5)
        run_type = ["xdotool", "type", "--delay", "60"]
        for place, text in ((CURRENT_PASSWORD, old), (NEW_PASSWORD_FIELD, new), (REPEATED_PASSWORD, new)):
            self.click(*self.at_left(place))
            time.sleep(0.2)
            wt.run(run_type + [text], self.env)
        self.grab("password-change-filled")
        self.click(*self.at_left(CHANGE_BUTTON))
        call = self.await_journal("the password change", r"^ChangePassword\(", since, 10)
        if call != "ChangePassword(0, password(%d chars), password(%d chars)) = 0" % (len(old), len(new)):
            raise Failed("the password change went out as %s" % call)
        self.await_journal("the exchange's answer", r"^event 14 status 0 ", since, 20)
        self.wait("the box %s" % PASSWORD_CHANGED, 10, lambda: self.windows(PASSWORD_CHANGED))
        self.key("Return")
        self.wait("the box %s closed" % PASSWORD_CHANGED, 10, lambda: not self.windows(PASSWORD_CHANGED))

    def password_change(self):
        """修改密码 to a new password; the trading login closed and logged in
        again with the new one; then the old password back the same way."""
        self.key("F6")
        time.sleep(0.5)
        self.change_password(PASSWORD, NEW_PASSWORD)
        since = len(self.journal())
        self.click(*self.at_right(PANEL_CLOSE))
        self.question("close question")
        self.await_journal("the logout", r"Finalize\(\) = 0", since, 10)
        self.trade_login(NEW_PASSWORD)
        self.key("F6")
        time.sleep(0.5)
        self.change_password(NEW_PASSWORD, PASSWORD)
        self.key("F1")

    def auto_stop_setting(self):
        """参数设置 → 自动止损止盈: the first product's long positions get a
        stop-loss of STOP_TICKS ticks (修改, 确定)."""
        self.click(*self.at_left(SETTINGS_ITEM))
        dialog = self.wait("the settings dialog", 10, lambda: self.windows(SETTINGS_TITLE))[0]
        x, y, w, h = self.geometry(dialog)
        for place in (AUTO_STOP_TAB, FIRST_LONG_ROW, STOP_LOSS_EDIT):
            self.click(x + place[0], y + place[1])
            time.sleep(0.5)
        self.key("ctrl+a")
        wt.run(["xdotool", "type", str(STOP_TICKS)], self.env)
        self.click(x + APPLY_STOP[0], y + APPLY_STOP[1])
        time.sleep(0.5)
        self.grab("auto-stop-set")
        self.click(x + SETTINGS_OK[0], y + SETTINGS_OK[1])
        self.wait("the settings dialog closed", 10, lambda: not self.windows(SETTINGS_TITLE))

    def choose_contract(self):
        """The product groups (Alt+Down in the contract box), the first
        group, its first contract: the order panel holds it."""
        self.click(*self.at_left(CONTRACT_EDIT))
        time.sleep(0.3)
        self.key("alt+Down")
        time.sleep(0.8)
        self.grab("product-groups")
        self.key("Return")
        time.sleep(0.8)
        self.grab("group-contracts")
        self.key("Return")
        time.sleep(0.5)

    def fill(self):
        """对手价, one lot, 买入, Enter: the fill within 10 s; the position
        and the trade show, and the floating profit follows the price."""
        self.server_line("price %s %d" % (CONTRACT, HELD))
        self.price_set = True
        self.choose_contract()
        before = self.grab("contract-chosen")
        since = len(self.journal())
        self.click(*self.at_left(BUY_BUTTON))
        self.question("buy question")
        order = self.sent_order("the buy", r'^OrderInsert\("%s", .*\) = 0' % CONTRACT, since, 10)
        if (order["direction"], order["offset"], order["volume"]) != ("0", "0", "1"):
            raise Failed("the buy went out as %s" % order)
        price = float(order["price"])
        if not HELD < price <= HELD + 5 * TICK:
            raise Failed("the buy went out at %s, not at the ask over %d" % (price, HELD))
        self.await_fill("the fill", order, since, 10)
        # The position's row: the first line of the list's code column that
        # changed (codes do not move with the prices; rows below it move down).
        x, y = self.at_left((POSITIONS[0], POSITIONS[1]))
        codes = (x, y, CODE_WIDTH, POSITIONS[2])

        def new_row(g):
            for r in range(codes[3]):
                if g.region(codes[0], codes[1] + r, codes[2], 1) != before.region(codes[0], codes[1] + r, codes[2], 1):
                    return r + 1  # (0 would read as none)
            return None

        g, top = self.until("the position", new_row, 10)
        profit = (x + PROFIT_COLUMN[0], y + top - 2, PROFIT_COLUMN[1], ROW_HEIGHT)
        # The buy made its stop-loss entry (止损/数量).
        stop = (x + STOP_COLUMN[0], y + top - 2, STOP_COLUMN[1], ROW_HEIGHT)
        self.until("the stop-loss entry", lambda g: self.ink(g, stop) > 30, 10)
        self.codes_before = (codes, before)
        # The trades list (当日成交, F3) holds the fill; F1 goes back.
        self.key("F3")
        time.sleep(1)
        trades = self.grab("trades")
        self.key("F1")
        time.sleep(1)
        if self.ink(trades, self.row(TRADE_ROW)) < 100:
            raise Failed("the trades list shows no row")
        # The floating profit moves with the price.
        before = self.grab("position")
        self.server_line("price %s %d" % (CONTRACT, MOVED))
        self.until("the floating profit", lambda g: g.region(*profit) != before.region(*profit), 10)
        self.held = MOVED
        return price

    def event_lines(self):
        """The account's event log of the run, one record a line."""
        folder = os.path.join(self.user_folder(), "demo", "tradelog")
        text = ""
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            with open(os.path.join(folder, name), "rb") as f:
                text += f.read().decode("gbk", "replace")
        return text.splitlines()

    def stop_loss(self, price):
        """The price falls to the stop: the engine sends the close, the
        progress page shows the stop's task and returns to the page 交易
        once the run ends, the position goes, and the event log holds the
        entry (3003), the task (3009 "7|") and its run (3015)."""
        since = len(self.journal())
        # The stop lies STOP_TICKS under the fill, which the exchange makes
        # at its ask (at least a tick over the held price, and not above the
        # order's limit): STOP_TICKS under the held price is under it.
        if price <= HELD:
            raise Failed("the buy's limit %s is not over the held price" % price)
        self.held = HELD - STOP_TICKS * TICK
        self.server_line("price %s %d" % (CONTRACT, self.held))
        close = re.compile(r"^OrderInsert\(\"%s\", \"[A-Z]+\", [\d.]+, 1, '1', '[134]', " % CONTRACT)
        self.until("the stop's close", lambda g: any(close.match(line) for line in self.journal()[since:]), 90)
        order = self.sent_order("the stop's close", close.pattern, since, 1, manual=False)
        self.await_fill("the close's fill", order, since, 10)
        # The progress page's lines go to the event log as they show: the
        # stop's task (kind 1) started on the page, filled, and the run's
        # end, which takes the panel back to the page it left.
        task = re.compile(r"^3015\|0\|1\|0\|对 %s\(" % CONTRACT)
        steps = [re.compile(r"^3015\|0\|1\|0\|全部成交"), re.compile(r"^3015\|0\|\|0\|所有任务均已结束")]

        def run_ended():
            lines = self.event_lines()
            starts = [n for n, line in enumerate(lines) if task.match(line)]
            if not starts:
                return False
            at = starts[-1]
            for rx in steps:
                later = [n for n, line in enumerate(lines) if n > at and rx.match(line)]
                if not later:
                    return False
                at = later[0]
            return True

        self.wait("the progress page's task, its fill and the run's end in the event log", 10, run_ended)
        # Back on the page 交易: the positions list where it was, without
        # the position.
        codes, before = self.codes_before
        self.until("the position gone", lambda g: g.region(*codes) == before.region(*codes), 10)
        lines = self.event_lines()
        for what, prefix in (("entry", "3003|%s|" % CONTRACT), ("task", "3009|7|"), ("run", "3015|")):
            if not any(line.startswith(prefix) for line in lines):
                raise Failed("the event log has no %s line (%s...)" % (what, prefix))

    def stop_file_price(self):
        """The stop-loss price of the first entry of the contract's long
        stop file (<user folder>/demo/stoporder/<code>21.sto: an 8-byte
        magic, then 56-byte entries, the stop price a double at 16); None
        while it holds none."""
        folder = os.path.join(self.user_folder(), "demo", "stoporder")
        names = [n for n in os.listdir(folder) if n.lower() == CONTRACT + "21.sto"] if os.path.isdir(folder) else []
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            if data[:8] == b"vmstop2\0" and len(data) >= 8 + 56:
                return struct.unpack_from("<d", data, 8 + 16)[0]
        return None

    def stop_within_seconds(self):
        """A stop two ticks under water fires within STOP_FIRES seconds of
        the price move: one lot bought at 对手价 takes its automatic stop
        STOP_TICKS under the fill (the stop file holds it); the server holds
        the price two ticks under that stop, and with the default rule (two
        consecutive trades at or past the stop) the close goes out within
        STOP_FIRES seconds, since the contract trades every second, and
        fills."""
        since = len(self.journal())
        self.click(*self.at_left(BUY_BUTTON))
        self.question("stop buy question")
        order = self.sent_order("the buy", r'^OrderInsert\("%s", "[A-Z]+", [\d.]+, 1, \'0\', \'0\', ' % CONTRACT, since, 10)
        self.await_fill("the buy's fill", order, since, 10)
        stop = self.wait("the buy's stop-loss entry in the stop file", 10, self.stop_file_price)
        since = len(self.journal())
        self.held = int(round(stop)) - 2 * TICK
        self.server_line("price %s %d" % (CONTRACT, self.held))
        moved = time.time()
        close = r"^OrderInsert\(\"%s\", \"[A-Z]+\", [\d.]+, 1, '1', '[134]', " % CONTRACT
        order = self.sent_order("the stop's close within %d s of the move to %d (stop %s)" % (STOP_FIRES, self.held, stop),
                                close, since, STOP_FIRES, manual=False)
        print("    the stop fired %.1f s after the price moved two ticks past it" % (time.time() - moved))
        self.await_fill("the stop's fill", order, since, 10)
        self.wait("the stop file emptied", 10, lambda: self.stop_file_price() is None)

    def limit_order(self):
        """A limit buy 20 ticks under the market stays working; 改单 cancels
        it and puts it back into the panel, the new price goes out; 撤单
        cancels that one; 全部 shows both cancelled."""
        limit = self.held - 20 * TICK

        def cancelled(ref):
            """The order return of the reference with nothing traded, cancelled ('5')."""
            return r"^event 21 status 0 data record order %s %s .* traded 0 status 5$" % (re.escape(ref), CONTRACT)

        self.click(*self.at_left(PRICE_EDIT))
        time.sleep(0.3)
        x, y = self.at_left(PANEL_BACKGROUND)
        wt.run(["xdotool", "mousemove", str(x), str(y)], self.env)  # the price words' list goes
        time.sleep(0.5)
        self.key("ctrl+a")
        wt.run(["xdotool", "type", "--delay", "60", str(limit)], self.env)
        self.grab("limit-price")
        since = len(self.journal())
        self.click(*self.at_left(BUY_BUTTON))
        self.question("limit question")
        ref = self.sent_order("the limit buy", r'^OrderInsert\("%s", "[A-Z]+", %d, 1, \'0\', ' % (CONTRACT, limit), since,
                              10)["ref"]
        order = self.row(ORDER_ROW)
        self.until("the working order", lambda g: self.ink(g, order) > 200, 10)
        time.sleep(2)
        if any(m and m.group("ref") == ref for m in map(FILL.match, self.journal()[since:])):
            raise Failed("the limit buy 20 ticks under the market filled")
        # 改单: the order's menu, "改单(&M)".
        since = len(self.journal())
        ox, oy = order[0] + 115, order[1] + ROW_HEIGHT // 2
        self.click(ox, oy, button=3)
        time.sleep(0.8)
        self.grab("order-menu")
        self.key("m")
        self.await_journal("the modify's cancel", r'^OrderAction\("%s", ' % ref, since, 10)
        self.await_journal("the exchange's cancel of the old order", cancelled(ref), since, 10)
        time.sleep(1)
        self.grab("modify-in-panel")
        # The price edit has the focus and the pointer rests on 买入.
        self.key("ctrl+a")
        moved_limit = limit - 5 * TICK
        wt.run(["xdotool", "type", "--delay", "60", str(moved_limit)], self.env)
        wt.run(["xdotool", "click", "1"], self.env)
        self.question("modified question")
        ref = self.sent_order("the modified order", r'^OrderInsert\("%s", "[A-Z]+", %d, 1, \'0\', ' % (CONTRACT, moved_limit),
                              since, 10)["ref"]
        self.until("the modified order", lambda g: self.ink(g, order) > 200, 10)
        # 撤单: the menu's "撤单(&Q)".
        since = len(self.journal())
        self.click(ox, oy, button=3)
        time.sleep(0.8)
        self.key("q")
        self.await_journal("the cancel", r'^OrderAction\("%s", ' % ref, since, 10)
        line = self.await_journal("the exchange's cancel", cancelled(ref), since, 10)
        print("    cancelled: %s" % line.split(" order ", 1)[1])
        self.until("the cancelled order leaves the working list", lambda g: self.ink(g, order) < 100, 10)
        self.click(*self.at_left(ALL_ORDERS))
        g, _ = self.until("all orders", lambda g: all(self.ink(g, self.row(ORDER_ROW, n)) > 200 for n in range(3)), 10)

    def chart_order(self):
        """Enter on the quote list's row of the contract opens its trend
        chart (the page's, linked to the list: Enter on another row first
        shows another instrument there); a double click on the trend chart's
        ask-1 price puts the contract and that price into the order panel;
        买入 sends it at that price, it fills, and the chart draws the
        position's mark across its frame."""
        x, y, w, h = self.geometry(self.main)
        title = (x + int(w * TREND_TITLE[0]), y + int(h * TREND_TITLE[1]), int(w * TREND_TITLE[2]),
                 int(h * TREND_TITLE[3]))
        shown = self.grab("trend-before").region(*title)
        for row in (1, 0):
            self.click(x + int(w * FIRST_QUOTE_ROW[0]), y + int(h * (FIRST_QUOTE_ROW[1] + row * QUOTE_ROW_STEP)))
            time.sleep(0.3)
            self.key("Return")
            # A new title that stays (the chart's loading bar shows there
            # while its data comes).
            seen = [shown]

            def settled(g):
                now = g.region(*title)
                kept = now != shown and now == seen[-1]
                seen.append(now)
                return kept

            before, _ = self.until("the trend chart of the quote list's row %d" % (row + 1), settled, 10)
            shown = seen[-1]
        if self.position_marks(before):
            raise Failed("the trend chart shows a position mark before the buy")
        price_edit = self.at_left(PRICE_EDIT)
        edit = (price_edit[0] - 120, price_edit[1] - 8, 240, 16)
        self.click(x + int(w * TREND_ASK_1[0]), y + int(h * TREND_ASK_1[1]), repeat=2)
        self.until("the ask-1 price in the order panel", lambda g: g.region(*edit) != before.region(*edit), 10)
        since = len(self.journal())
        self.click(*self.at_left(BUY_BUTTON))
        self.question("chart buy question")
        order = self.sent_order("the chart's buy", r'^OrderInsert\("%s", .*\) = 0' % CONTRACT, since, 10)
        price = float(order["price"])
        if (order["direction"], order["volume"]) != ("0", "1") or price != self.held + TICK:
            raise Failed("the buy went out as %s, not one lot at the ask-1 price %d" % (order, self.held + TICK))
        self.await_fill("the chart's fill", order, since, 10)
        self.until("the position mark on the trend chart", self.position_marks, 10)

    def week_report(self):
        """交易统计, 最近一周, 生成报告: the report with the equity picture;
        a statement asked for each settled day of the week, and the cache
        folder holds one file per day asked."""
        since = len(self.journal())
        self.click(*self.at_left(STATISTICS_ITEM))
        dialog = self.wait("the report dialog", 10, lambda: self.windows(REPORT_TITLE))[0]
        x, y, w, h = self.geometry(dialog)
        self.click(x + LAST_WEEK[0], y + LAST_WEEK[1])
        time.sleep(0.3)
        self.click(x + MAKE_REPORT[0], y + MAKE_REPORT[1])
        self.await_journal("a statement", r"^QuerySettlementInfo\(", since, 20)
        g, _ = self.until("the equity picture",
                          lambda g: g.count(x + w // 2, y + 150, w // 2, h // 3, EQUITY_LINE) > 100, 30)
        days = sorted({m.group(1) for line in self.journal()[since:]
                       for m in [re.match(r'^QuerySettlementInfo\("(\d{8})"', line)] if m})
        if len(days) < 3:
            raise Failed("statements of %d days asked for the week: %s" % (len(days), ", ".join(days)))
        cache = os.path.join(self.user_folder(), "demo", "settle")
        kept = sorted(os.listdir(cache)) if os.path.isdir(cache) else []
        if kept != days:
            raise Failed("the cache holds %s for the statements of %s" % (", ".join(kept) or "nothing", ", ".join(days)))
        x11.request_close(self.env["DISPLAY"], dialog)
        self.wait("the report dialog closed", 10, lambda: not self.windows(REPORT_TITLE))

    def close_trade_panel(self):
        """The trade panel's 关闭 asks "关闭交易系统？" (the question "确认");
        否 keeps the login, 是 ends it (the library is finalized)."""
        for answer in ("n", "y"):
            since = len(self.journal())
            self.click(*self.at_right(PANEL_CLOSE))
            self.question("close question", answer)
            if answer == "n":
                time.sleep(1)
                if any("Finalize" in line for line in self.journal()[since:]):
                    raise Failed("否 closed the trading system")
        self.await_journal("the logout", r"Finalize\(\) = 0", since, 10)

    def link_marks(self):
        """With the trading login closed the charts draw the linked
        terminal's rows: its position (a solid COLOR45 line) and its working
        order (a dotted COLOR44 line, above it at its higher price) on the
        contract's trend chart; an empty position batch takes the position's
        mark away."""
        self.until("the login's own marks gone", lambda g: not self.position_marks(g), 10)
        before = self.grab("before-link-rows")
        position = self.held + LINK_POSITION_TICKS * TICK
        order = self.held + LINK_ORDER_TICKS * TICK
        self.peer_say("pos 1 0 %s 0 0 2 %d 5" % (CONTRACT, position))
        self.peer_say("odr 1 0 SHFE %s 901 1 1 1 0 %d" % (CONTRACT, order))

        def both(g):
            # The order's line lies above the position's (its price is the
            # higher); the volume bars below share its colour.
            positions = self.position_marks(g)
            orders = [y for y in self.order_marks(g, before) if positions and y < positions[0]]
            return orders and (positions, orders)

        g, (positions, orders) = self.until("the linked terminal's position and order marks", both, 10)
        if len(positions) != 1:
            raise Failed("the linked terminal's one position drew position lines at %s" % positions)
        self.peer_say("pos 0 0 %s 0 0 0 0 0" % CONTRACT)
        self.until("the position mark gone with the empty batch, the order's kept",
                   lambda g: not self.position_marks(g) and any(y < positions[0] for y in self.order_marks(g, before)),
                   10)

    def link_goodbye(self):
        """The terminal's end told the linked terminal (ERR|)."""
        deadline = time.time() + 10
        while "recv ERR| 4" not in self.peer_lines():
            if time.time() > deadline:
                raise Failed("the linked terminal got no goodbye (ERR|) when the terminal ended")
            time.sleep(0.2)

    def password_kept_nowhere(self):
        """The typed passwords are in no file of the tree or the user folder.
        In a file of the program folder that came from resources/, the lines
        it was delivered with are the distribution's, never written by the
        program (the layout may change other lines): the delivered Server.ini
        carries the public demonstration account, whose password is the
        trading account's too."""
        found = []
        for top in (self.tree, self.user_folder()):
            for folder, _, files in os.walk(top):
                for name in files:
                    path = os.path.join(folder, name)
                    try:
                        with open(path, "rb") as f:
                            data = f.read()
                        shipped = os.path.join(wt.ROOT, "resources", os.path.relpath(path, self.tree))
                        if top == self.tree and os.path.isfile(shipped):
                            with open(shipped, "rb") as f:
                                delivered = set(f.read().splitlines())
                            data = b"\n".join(l for l in data.splitlines() if l not in delivered)
                        if any(p.encode() in data for p in (PASSWORD, NEW_PASSWORD)):
                            found.append(path)
                    except OSError:
                        pass
        if found:
            raise Failed("the password is kept in %s" % ", ".join(found))

    # --- The quick-deal bar, the command buttons and the price-kind list.
    def float_caption(self, g):
        """The top of the floating panel (its caption strip 3 pixels under
        it), or None while no floating panel shows where it opens."""
        x, y, w, h = self.geometry(self.main)
        left, top = x + (w - FLOAT_SIZE[0]) // 2, y + (h - FLOAT_SIZE[1]) // 2
        strip = self.bands(g, left + 100, top - 20, FLOAT_SIZE[0] - 200, 60, FLOAT_CAPTION, 0.8)
        return strip[0][0] - 3 if strip else None

    def quick_deal_hidden(self):
        """With 启用下单工具栏 checked in the settings, 浮动 floats the panel
        and the quick-deal bar comes across the main
        window under the page bar (the views move down by its height); 隐藏
        hides the panel and the bar stays; the contract, one lot and a limit
        price typed into the bar and 买订立 send the buy (the question's
        Enter): the journal holds it at that price, and the panel shows
        again; 浮动 on it docks it and the bar goes."""
        # The settings dialog shows the docked panel's 启用下单工具栏
        # unchecked (and its 确定 earlier turned the setting off): checked.
        self.click(*self.at_left(SETTINGS_ITEM))
        dialog = self.wait("the settings dialog", 10, lambda: self.windows(SETTINGS_TITLE))[0]
        dx, dy, _, _ = self.geometry(dialog)
        time.sleep(0.5)
        self.click(dx + QUICK_DEAL_BOX[0], dy + QUICK_DEAL_BOX[1])
        time.sleep(0.5)
        self.grab("quick-deal-setting")
        self.click(dx + SETTINGS_OK[0], dy + SETTINGS_OK[1])
        self.wait("the settings dialog closed", 10, lambda: not self.windows(SETTINGS_TITLE))
        x, y, w, h = self.geometry(self.main)
        wt.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)], self.env)
        time.sleep(0.5)
        before = self.grab("before-float")
        self.click(*self.at_right((10, DOCKED_TOP - 30)))
        floating, top = self.until("the floating panel", self.float_caption, 10)
        left = x + (w - FLOAT_SIZE[0]) // 2
        # The bar: the first row of the window's left part that changed,
        # with what was there now a bar's height lower.
        bar = None
        for row in range(y + 20, y + 300):
            if floating.region(x, row, 150, 1) != before.region(x, row, 150, 1):
                bar = row
                break
        if bar is None or any(floating.region(x, bar + BAR_HEIGHT + k, 150, 1) != before.region(x, bar + k, 150, 1)
                              for k in range(8)):
            raise Failed("no quick-deal bar of %d pixels came under the page bar (first change at %s)"
                         % (BAR_HEIGHT, bar))
        print("    the quick-deal bar at %d pixels under the window's top" % (bar - y))
        self.click(left + FLOAT_COMMANDS[0], top + FLOAT_COMMANDS[1] + 50)  # 隐藏
        # (The bar's buttons: its contract box may show a caret.)
        buttons = (x + BAR_BUY_OPEN[0] - 30, bar, 6 * 62, BAR_HEIGHT)
        self.until("the panel hidden, the bar kept",
                   lambda g: self.float_caption(g) is None and g.region(*buttons) == floating.region(*buttons), 10)
        price = self.held - 30 * TICK
        run_type = ["xdotool", "type", "--delay", "60"]
        for place, text in ((BAR_CONTRACT, CONTRACT), (BAR_VOLUME, "1"), (BAR_PRICE, str(price))):
            self.click(x + place[0], bar + place[1])
            time.sleep(0.3)
            self.key("End", "shift+Home")  # the whole text (the price edit takes no Ctrl+A)
            wt.run(run_type + [text], self.env)
            time.sleep(0.3)
        self.grab("quick-deal-filled")
        since = len(self.journal())
        self.click(x + BAR_BUY_OPEN[0], bar + BAR_BUY_OPEN[1])
        self.question("bar buy question")
        line = self.await_journal("the bar's buy", r'^OrderInsert\("%s", ' % CONTRACT, since, 10)
        if not re.match(r'^OrderInsert\("%s", "[A-Z]+", %d, 1, \'0\', \'0\', .*\) = 0 ' % (CONTRACT, price), line):
            raise Failed("the bar's buy went out as %s, not one lot to open at %d" % (line, price))
        _, top = self.until("the panel shown again after the send", self.float_caption, 10)
        self.click(left + FLOAT_COMMANDS[0], top + FLOAT_COMMANDS[1] + 30)  # 浮动: docks
        self.until("the panel docked, the bar gone",
                   lambda g: self.float_caption(g) is None and
                   g.region(x, bar, 150, BAR_HEIGHT) == before.region(x, bar, 150, BAR_HEIGHT), 10)

    def command_buttons(self):
        """The docked panel's four command buttons (关闭, 浮动, 隐藏, 锁定)
        each show a picture of their own."""
        x, y, w, h = self.geometry(self.main)
        wt.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)], self.env)
        time.sleep(0.5)
        g = self.grab("command-buttons")
        pictures = {}
        for name, top in COMMAND_TOPS:
            bx, by = x + w - 20, y + h - DOCKED_TOP + top
            picture = g.region(bx + 2, by + 2, 16, 16)
            rows = g.rgb(bx + 2, by + 2, 16, 16)
            ground = rows[0][0]
            if sum(1 for r in rows for p in r if p != ground) < 10:
                raise Failed("the button %s shows no picture" % name)
            pictures.setdefault(picture, []).append(name)
        same = [names for names in pictures.values() if len(names) > 1]
        if same:
            raise Failed("the buttons %s show the same picture" % " and ".join("/".join(n) for n in same))

    def price_list_buy(self):
        """A click into the order panel's price edit opens the list of price
        kinds over the panel; with it open, a price typed and a click on 买入
        send the buy at the typed price (the question's Enter)."""
        price = self.held - 40 * TICK
        px, py = self.at_left(PRICE_EDIT)
        bx, by = self.at_left(BUY_BUTTON)
        between = (bx - 40, py + 12, px - bx + 80, by - py)
        x, y, w, h = self.geometry(self.main)
        wt.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)], self.env)
        time.sleep(0.5)
        before = self.grab("before-price-list")
        self.click(px, py)
        time.sleep(0.5)
        g = self.grab("price-list-open")
        if g.region(*between) == before.region(*between):
            raise Failed("no list of price kinds opened at the click into the price edit")
        self.key("ctrl+a")
        wt.run(["xdotool", "type", "--delay", "60", str(price)], self.env)
        time.sleep(0.3)
        since = len(self.journal())
        self.click(bx, by)
        self.question("list buy question")
        line = self.await_journal("the buy", r'^OrderInsert\("%s", ' % CONTRACT, since, 10)
        if not re.match(r'^OrderInsert\("%s", "[A-Z]+", %d, \d+, \'0\', ' % (CONTRACT, price), line):
            raise Failed("the buy went out as %s, not at the typed %d" % (line, price))

    def steps(self):
        self.main = self.start_and_log_in()
        self.step("trade-link", self.trade_link)
        # Every step from here on: the peer gets the contract's quotes.
        quoted = self.quoted
        self.step("trade-login", quoted(self.trade_login))
        self.step("funds-query", quoted(self.funds_query))
        self.step("password-change", quoted(self.password_change))
        self.step("auto-stop-setting", quoted(self.auto_stop_setting))
        price = self.step("order-fill", quoted(self.fill))
        self.step("stop-loss", quoted(self.stop_loss), price)
        self.step("stop-within-seconds", quoted(self.stop_within_seconds))
        self.step("limit-modify-cancel", quoted(self.limit_order))
        self.step("chart-order", quoted(self.chart_order))
        self.step("week-report", quoted(self.week_report))
        self.step("quick-deal-hidden-panel", quoted(self.quick_deal_hidden))
        self.step("command-buttons", quoted(self.command_buttons))
        self.step("price-list-buy", quoted(self.price_list_buy))
        self.step("close-trade-panel", quoted(self.close_trade_panel))
        self.step("link-marks", quoted(self.link_marks))
        self.close_leaving_nothing()
        self.step("link-goodbye", self.link_goodbye)
        self.step("password-kept-nowhere", self.password_kept_nowhere)


def main():
    return wt.run_check(TradingCheck(), "Trading check")


if __name__ == "__main__":
    sys.exit(main())
