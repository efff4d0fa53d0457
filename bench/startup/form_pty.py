#!/usr/bin/env python3
"""Whole-process figures of the form (`pellorin add`) on an 80x24
pseudo-terminal with TERM=xterm-256color.

    form_pty.py first-draw [--runs N] [--maxrss PATH] NAME=PELLORIN...
        per binary: the time from the start of the process to its first
        complete drawing (the bottom-right frame corner after the title), and,
        with --maxrss, the peak memory of such a run;
    form_pty.py versus-dialog [--runs N] [--dialog PATH] PELLORIN
        the same first complete drawing against `dialog --inputbox` (its box
        with both buttons and its bottom-right corner), in alternating runs;
    form_pty.py typing [--runs N] [--chars N,N...] [--maxrss PATH] PELLORIN
        the time the form takes to take N printable ASCII characters typed into
        its first field, through the terminal, in microseconds per character;
    form_pty.py paste [--runs N] [--bytes N] [--maxrss PATH] PELLORIN
        the same for N bytes of printable ASCII pasted at once (between the
        terminal's bracketed-paste markers), in seconds.

The process gets the pseudo-terminal as its controlling terminal and as its
standard input, output and error. Every run ends with Ctrl-C and must exit
with status 130 (so nothing is saved). HOME must be a home that one
`pellorin load` has prepared; nothing else comes from the caller's
environment. Peak memory comes from the maxrss wrapper (bench/startup/maxrss.c)
run on the terminal in place of pellorin: a child of this process would count
the interpreter's own pages. Prints Markdown tables. Standard library only."""
import argparse
import errno
import fcntl
import os
import select
import signal
import statistics
import struct
import sys
import termios
import time

ROWS, COLUMNS = 24, 80
TITLE = "define database".encode()
CORNER = "╝".encode()
# The typed text never holds the marker, and no escape sequence of
# xterm-256color does, so the marker shows on the terminal only once the form
# has handled every key typed before it.
MARKER = b"#"
TYPED = bytes(c for c in range(0x20, 0x7F) if c != MARKER[0])
PASTE_START, PASTE_END = b"\033[200~", b"\033[201~"
CTRL_C = b"\x03"
INTERRUPTED = 130
CHUNK = 4096
TIMEOUT = 60.0


class FormError(Exception):
    pass


def child_environment():
    return {"PATH": "/usr/local/bin:/usr/bin:/bin", "TZ": "UTC", "LANG": "C.UTF-8",
            "TERM": "xterm-256color", "HOME": os.environ["HOME"]}


class Terminal:
    """One process started in a session of its own on a new pseudo-terminal,
    and the output it has written there."""

    def __init__(self, argv, stdout=None):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        os.set_blocking(master, False)
        # Opened anew after setsid, the terminal becomes the controlling one.
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0 if stdout is None else stdout, 1),
                   (os.POSIX_SPAWN_DUP2, 0, 2)]
        self.started = time.perf_counter()
        self.pid = os.posix_spawn(argv[0], argv, child_environment(),
                                  file_actions=actions, setsid=True)
        os.close(slave)  # so that reading fails once the process has closed it
        self.master = master
        self.output = bytearray()
        self.closed = False
        self.what = os.path.basename(argv[0])

    def _read(self):
        try:
            while True:
                chunk = os.read(self.master, 65536)
                if not chunk:
                    self.closed = True
                    return
                self.output += chunk
        except BlockingIOError:
            pass
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            self.closed = True

    def failure(self, why):
        tail = bytes(self.output[-300:])
        return FormError(f"{self.what}: {why}; the output ended with {tail!r}")

    def wait_until(self, found, what):
        """Reads output until found(output) holds and returns the time it was
        read at; fails when the process closes the terminal first or after
        TIMEOUT seconds."""
        deadline = time.perf_counter() + TIMEOUT
        while not found(self.output):
            if self.closed:
                raise self.failure(f"closed the terminal before {what}")
            left = deadline - time.perf_counter()
            if left <= 0:
                raise self.failure(f"no {what} within {TIMEOUT:.0f} s")
            if select.select([self.master], [], [], left)[0]:
                self._read()
        return time.perf_counter()

    def wait_for_drawing(self):
        def drawn(output):
            title = output.find(TITLE)
            return title >= 0 and output.find(CORNER, title + len(TITLE)) >= 0
        return self.wait_until(drawn, "complete drawing")

    def wait_for_dialog(self):
        def drawn(output):
            cancel = output.find(b"ancel")
            return cancel >= 0 and output.find(b"qj", cancel) >= 0
        return self.wait_until(drawn, "complete drawing")

    def escape(self):
        """Escape, which ends dialog; reads until it has closed the terminal
        and reaps it, whatever its status."""
        self._end_with(b"\033")

    def _end_with(self, key):
        """Types key, reads until the process has closed the terminal (or
        kills it after TIMEOUT), reaps it and returns its exit status."""
        self.type(key)
        deadline = time.perf_counter() + TIMEOUT
        while not self.closed and time.perf_counter() < deadline:
            if select.select([self.master], [], [], deadline - time.perf_counter())[0]:
                self._read()
        os.close(self.master)
        if not self.closed:
            os.kill(self.pid, signal.SIGKILL)
        return os.waitstatus_to_exitcode(os.waitpid(self.pid, 0)[1])

    def wait_for_byte(self, byte):
        """wait_until the byte shows in output read from now on."""
        scanned = len(self.output)

        def shown(output):
            nonlocal scanned
            if output.find(byte, scanned) >= 0:
                return True
            scanned = len(output)
            return False
        return self.wait_until(shown, f"{byte!r} on the terminal")

    def type(self, data):
        """Writes data as typed keys, reading the output meanwhile so that
        neither side of the terminal blocks."""
        view = memoryview(data)
        while view:
            readable, writable, _ = select.select([self.master], [self.master], [], TIMEOUT)
            if readable:
                self._read()
            if self.closed:
                raise self.failure("closed the terminal while keys were typed")
            if not readable and not writable:
                raise self.failure(f"took no input for {TIMEOUT:.0f} s")
            if writable:
                try:
                    view = view[os.write(self.master, view[:CHUNK]):]
                except BlockingIOError:
                    pass

    def interrupt(self, expected):
        """Ctrl-C, then reads until the process has closed the terminal and
        reaps it; fails unless it exits with the expected status."""
        status = self._end_with(CTRL_C)
        if not self.closed or status != expected:
            raise self.failure(f"ended with status {status} after Ctrl-C, not {expected}")


def start_form(pellorin, maxrss=None):
    """`pellorin add` on a new terminal, under maxrss when given; returns the
    terminal and the pipe that maxrss reports on (None without it)."""
    if not maxrss:
        return Terminal([pellorin, "add"]), None
    reader, writer = os.pipe()
    try:
        return Terminal([maxrss, "-s", str(INTERRUPTED), "1", pellorin, "add"], stdout=writer), reader
    except BaseException:
        os.close(reader)
        raise
    finally:
        os.close(writer)


def end_form(term, report):
    """Ctrl-C; returns the peak RSS in KiB that maxrss reports, or None."""
    term.interrupt(INTERRUPTED if report is None else 0)
    if report is None:
        return None
    with os.fdopen(report) as f:
        return int(f.read().split()[0])


def first_draw_ms(pellorin):
    term, _ = start_form(pellorin)
    drawn = term.wait_for_drawing()
    end_form(term, None)
    return (drawn - term.started) * 1e3


def dialog_first_draw_ms(dialog):
    term = Terminal([dialog, "--inputbox", "hostname", "8", "40"])
    drawn = term.wait_for_dialog()
    term.escape()
    return (drawn - term.started) * 1e3


def drawn_peak_kib(pellorin, maxrss):
    term, report = start_form(pellorin, maxrss)
    term.wait_for_drawing()
    return end_form(term, report)


def typing_run(pellorin, text, maxrss):
    """Seconds from the first byte of `text` written until the marker typed
    after it shows, the bytes written to the terminal over the whole run and, under
    maxrss (when given), the peak RSS in KiB. The wrapper adds its process
    before the first key only."""
    term, report = start_form(pellorin, maxrss)
    term.wait_for_drawing()
    if MARKER in term.output:
        raise term.failure(f"{MARKER!r} was on the terminal before it was typed")
    start = time.perf_counter()
    term.type(text)
    term.type(MARKER)
    end = term.wait_for_byte(MARKER)
    peak = end_form(term, report)
    return end - start, len(term.output), peak


def percentile(sorted_values, fraction):
    return sorted_values[round(fraction * (len(sorted_values) - 1))]


def first_draw(args):
    print("| build | runs | median ms | p10 ms | p90 ms |"
          + (" peak KiB (median of 5) |" if args.maxrss else ""))
    print("|---|---:|---:|---:|---:|" + ("---:|" if args.maxrss else ""))
    for named in args.binaries:
        name, _, pellorin = named.rpartition("=")
        for _ in range(args.warmup):
            first_draw_ms(pellorin)
        times = sorted(first_draw_ms(pellorin) for _ in range(args.runs))
        row = (f"| {name or pellorin} | {len(times)} | {statistics.median(times):.2f} "
               f"| {percentile(times, 0.1):.2f} | {percentile(times, 0.9):.2f} |")
        if args.maxrss:
            peaks = [drawn_peak_kib(pellorin, args.maxrss) for _ in range(5)]
            row += f" {statistics.median(peaks):.0f} |"
        print(row, flush=True)


def versus_dialog(args):
    for _ in range(args.warmup):
        first_draw_ms(args.binary)
        dialog_first_draw_ms(args.dialog)
    ours, theirs = [], []
    for i in range(args.runs):
        # Alternating, and in turn first, so that neither gains from the machine's moods.
        pair = [("pellorin", lambda: first_draw_ms(args.binary)),
                ("dialog", lambda: dialog_first_draw_ms(args.dialog))]
        for name, run in (pair if i % 2 == 0 else reversed(pair)):
            (ours if name == "pellorin" else theirs).append(run())
    ours.sort()
    theirs.sort()
    print("| program | runs | median ms | p10 ms | p90 ms |")
    print("|---|---:|---:|---:|---:|")
    for name, times in (("pellorin add", ours), ("dialog --inputbox", theirs)):
        print(f"| {name} | {len(times)} | {statistics.median(times):.2f} "
              f"| {percentile(times, 0.1):.2f} | {percentile(times, 0.9):.2f} |")
    print(f"\nratio of the medians (pellorin / dialog): "
          f"{statistics.median(ours) / statistics.median(theirs):.2f}")


def typing(args):
    print("| characters | runs | median ms | us per character | output bytes per character |"
          + (" peak KiB |" if args.maxrss else ""))
    print("|---:|---:|---:|---:|---:|" + ("---:|" if args.maxrss else ""))
    for chars in args.chars:
        text = (TYPED * (chars // len(TYPED) + 1))[:chars]
        runs = [typing_run(args.binary, text, args.maxrss) for _ in range(args.runs)]
        seconds = statistics.median(r[0] for r in runs)
        output = statistics.median(r[1] for r in runs)
        row = (f"| {chars} | {len(runs)} | {seconds * 1e3:.1f} | {seconds / chars * 1e6:.2f} "
               f"| {output / chars:.1f} |")
        if args.maxrss:
            row += f" {statistics.median(r[2] for r in runs):.0f} |"
        print(row, flush=True)


def paste(args):
    text = PASTE_START + (TYPED * (args.bytes // len(TYPED) + 1))[:args.bytes] + PASTE_END
    print("| bytes | runs | median s | p10 s | p90 s |" + (" peak KiB |" if args.maxrss else ""))
    print("|---:|---:|---:|---:|---:|" + ("---:|" if args.maxrss else ""))
    runs = [typing_run(args.binary, text, args.maxrss) for _ in range(args.runs)]
    seconds = sorted(r[0] for r in runs)
    row = (f"| {args.bytes} | {len(runs)} | {statistics.median(seconds):.3f} "
           f"| {percentile(seconds, 0.1):.3f} | {percentile(seconds, 0.9):.3f} |")
    if args.maxrss:
        row += f" {statistics.median(r[2] for r in runs):.0f} |"
    print(row, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    draw = commands.add_parser("first-draw")
    draw.add_argument("--runs", type=int, default=30)
    draw.add_argument("--warmup", type=int, default=3)
    draw.add_argument("--maxrss", help="the maxrss wrapper, for peak memory")
    draw.add_argument("binaries", nargs="+", metavar="NAME=PELLORIN")
    draw.set_defaults(run=first_draw)
    versus = commands.add_parser("versus-dialog")
    versus.add_argument("--runs", type=int, default=30)
    versus.add_argument("--warmup", type=int, default=3)
    versus.add_argument("--dialog", default="/usr/bin/dialog")
    versus.add_argument("binary", metavar="PELLORIN")
    versus.set_defaults(run=versus_dialog)
    keys = commands.add_parser("typing")
    keys.add_argument("--runs", type=int, default=3)
    keys.add_argument("--chars", type=lambda s: [int(n) for n in s.split(",")],
                      default=[10000, 100000])
    keys.add_argument("--maxrss", help="the maxrss wrapper, for peak memory")
    keys.add_argument("binary", metavar="PELLORIN")
    keys.set_defaults(run=typing)
    pasted = commands.add_parser("paste")
    pasted.add_argument("--runs", type=int, default=3)
    pasted.add_argument("--bytes", type=int, default=1 << 20)
    pasted.add_argument("--maxrss", help="the maxrss wrapper, for peak memory")
    pasted.add_argument("binary", metavar="PELLORIN")
    pasted.set_defaults(run=paste)
    args = parser.parse_args()
    if "HOME" not in os.environ:
        parser.error("HOME must name a home prepared by `pellorin load`")
    try:
        args.run(args)
    except FormError as e:
        print(f"form_pty: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
