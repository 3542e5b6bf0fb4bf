#!/usr/bin/env python3
"""Closing the terminal while logged in to trading, end to end.

The trading check logs out before it closes the terminal; a trader often
does not. This check starts the terminal as the trading check does (scripts/run
in a fresh build folder, the local server's market, the stand-in trading
library writing its journal), logs in to trading (F12, the password and a
dynamic password, 登录, the broker's notice confirmed, the login's queries
of orders, trades and positions in the journal) and then closes the
terminal's main window with the login still open. The run must end with
status 0, the library finalised on the way (the journal's Finalize), and
nothing of the run left running.

The same then runs on the memory-checked program (the test build's, named by
CL_E2E_CHECKED_PROGRAM; default build/test/tree/bin/chenglan) with its
sanitizer reports going to files of their own: any report fails the check.
That half is skipped, with a line saying so, when no such build exists.

CL_E2E_ROUNDS (default 1) repeats each half that many times, each round a
fresh start; the check then reports how many rounds ended with status 0.
CL_E2E_TRADE_EXIT_HALF (release or checked) runs one half alone.
Grabs and both programs' output go to the folder named by CL_E2E_OUT
(default: build/e2e-trade_exit), a sub-folder per half and round.
"""
import glob
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import working_terminal as wt  # noqa: E402
import working_trading as wtr  # noqa: E402  (re-executes under the system Python when PIL is missing)

Failed = wt.Failed


class TradeExitCheck(wtr.TradingCheck):
    def __init__(self, out, program=None):
        os.environ["CL_E2E_OUT"] = out
        super().__init__()
        self.reports = None
        if program:
            self.env["CL_RUN_PROGRAM"] = program
            self.reports = os.path.join(self.out, "asan")
            for old in glob.glob(self.reports + ".*"):
                os.remove(old)
            # Reports go to files of their own; the first one ends the program.
            self.env["ASAN_OPTIONS"] = "log_path=%s:halt_on_error=1:detect_leaks=0" % self.reports
            self.env["UBSAN_OPTIONS"] = "log_path=%s:halt_on_error=1:print_stacktrace=1" % self.reports

    def sanitizer_report(self):
        found = glob.glob(self.reports + ".*") if self.reports else []
        if not found:
            return None
        with open(found[0], errors="replace") as f:
            return "%s:\n%s" % (found[0], "".join(f.readlines()[:16]))

    def close_logged_in(self):
        """Closes the main window with the trading login open: the run ends
        with status 0, the library is finalised, no sanitizer report, and
        nothing of the run is left running."""
        since = len(self.journal())
        session = self.program.pid
        status = self.end_by_closing(self.main, "close while logged in to trading")
        report = self.sanitizer_report()
        if report:
            raise Failed("close while logged in to trading: a sanitizer report (%s)" % report)
        if status != 0:
            raise Failed("close while logged in to trading: scripts/run ended with %d" % status)
        if not any("Finalize() = 0" in line for line in self.journal()[since:]):
            raise Failed("close while logged in to trading: the library was not finalised")
        time.sleep(1)
        left = subprocess.run(["pgrep", "-s", str(session)], capture_output=True, text=True).stdout.split()
        if left:
            raise Failed("close while logged in to trading: processes of the run are left: %s" % " ".join(left))

    def steps(self):
        self.main = self.start_and_log_in()
        self.step("trade-login", self.trade_login)
        self.step("close-logged-in", self.close_logged_in)


def run_half(title, out, program, rounds):
    """Runs the check `rounds` times; the number of rounds that passed."""
    passed = 0
    for n in range(rounds):
        folder = out if rounds == 1 else os.path.join(out, "round-%02d" % (n + 1))
        if wt.run_check(TradeExitCheck(folder, program), "%s, round %d" % (title, n + 1)) == 0:
            passed += 1
    print("%s: %d of %d rounds ended with status 0" % (title, passed, rounds))
    return passed


def main():
    rounds = int(os.environ.get("CL_E2E_ROUNDS") or "1")
    half = os.environ.get("CL_E2E_TRADE_EXIT_HALF", "")
    out = os.environ.get("CL_E2E_OUT") or os.path.join(wt.ROOT, "build", "e2e-trade_exit")
    ok = True
    if half != "checked":
        ok = run_half("Trade-exit check", os.path.join(out, "release"), None, rounds) == rounds
    if half == "release":
        return 0 if ok else 1
    checked = os.environ.get("CL_E2E_CHECKED_PROGRAM") or os.path.join(wt.ROOT, "build", "test", "tree", "bin",
                                                                       "chenglan")
    if not os.access(checked, os.X_OK):
        print("Trade-exit check, memory-checked: skipped, no memory-checked build at %s" % checked)
    else:
        ok = run_half("Trade-exit check, memory-checked", os.path.join(out, "checked"), checked, rounds) == rounds and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
