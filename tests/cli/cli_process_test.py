#!/usr/bin/env python3
"""vespra-cli driven as a user drives it: a real process, with its password typed on a
pseudo-terminal or read from a file, on real files.

    cli_process_test.py --program PATH [--paused-program PATH] [--runner EMULATOR]
                        [unittest arguments]

With a runner (Wine), paths are given to the program in their Windows form and the cases that
need a POSIX terminal, signals or other POSIX processes are skipped. The paused program is the
test build that holds its job at a point a case chooses; the cases that need it are skipped
without it.
"""

import argparse
import errno
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import unittest.mock

PROGRAM = None
PAUSED_PROGRAM = None
RUNNER = None
FILE_HOLDER = None
BLOCK = 1024
# A wait that never ends would hang the suite: every wait is bounded, and a bound reached fails.
PATIENCE = int(os.environ.get("VESPRA_TEST_PATIENCE", "120"))


def encoded(data, key):
    """Each byte combined with the key, which starts again at every block (as whole numbers,
    so that files of many MiB take no time here)."""
    pattern = bytes(key[i % len(key)] for i in range(BLOCK))
    mask = (pattern * (len(data) // BLOCK + 1))[:len(data)]
    whole = int.from_bytes(data, "little") ^ int.from_bytes(mask, "little")
    return whole.to_bytes(len(data), "little")


def program_path(path):
    """The path as the program is to be given it."""
    if RUNNER is None:
        return path
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def shown_path(path):
    """The path of an existing file as the program shows it: on POSIX quoted as ls quotes it
    for the shell, under Wine as it is."""
    if RUNNER is not None:
        return program_path(path)
    listed = subprocess.run(["ls", "-d", "--quoting-style=shell-escape", path],
                            capture_output=True, env=english(), check=True)
    return listed.stdout.decode().rstrip("\n")


def command(*arguments, program=None):
    prefix = [RUNNER] if RUNNER else []
    return prefix + [program or PROGRAM] + list(arguments)


def english():
    environment = dict(os.environ)
    for name in ("LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"):
        environment.pop(name, None)
    environment["LC_ALL"] = "C.UTF-8"
    return environment


def posix_only(case):
    """Skips the class's cases under a runner, which is known only once the test starts."""
    set_up = case.setUp

    def setUp(self):
        if RUNNER is not None:
            self.skipTest("needs POSIX signals, processes or cgroups")
        set_up(self)

    case.setUp = setUp
    return case


class Files(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vespra-cli-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.plain = {}
        # A job a test kills keeps its record, which names its file by device and inode: a
        # later test's file may get that inode, and would be left alone as recorded.
        state = tempfile.mkdtemp(prefix="vespra-state-")
        self.addCleanup(shutil.rmtree, state, True)
        environment = unittest.mock.patch.dict(os.environ, {"XDG_STATE_HOME": state})
        environment.start()
        self.addCleanup(environment.stop)

    def path(self, name):
        return os.path.join(self.folder, name)

    def make(self, name, size, seed=1):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = (bytes(range(seed % 251, 256)) + bytes(range(256))) * (size // 256 + 2)
        data = data[:size]
        with open(path, "wb") as file:
            file.write(data)
        self.plain[path] = data
        return path

    def password_file(self, text):
        path = self.path("password.txt")
        with open(path, "wb") as file:
            file.write(text.encode("utf-8") + b"\n")
        return path

    def read(self, path):
        with open(path, "rb") as file:
            return file.read()

    def assert_plain(self, *paths):
        for path in paths:
            self.assertEqual(self.read(path), self.plain[path], path)

    def assert_encoded(self, key, *paths):
        for path in paths:
            self.assertEqual(self.read(path), encoded(self.plain[path], key), path)

    def run_program(self, *arguments, environment=None):
        return subprocess.run(command(*arguments), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=PATIENCE,
                              env=environment or english())

    def terminal(self, arguments, environment=None, **options):
        """The program on a terminal of its own, ended when the case ends, however it ends."""
        terminal = Terminal(arguments, environment, **options)
        self.addCleanup(terminal.end)
        return terminal


def end_process(process):
    """Kills a process of the case's that still runs, and reaps it."""
    if process.poll() is None:
        process.kill()
    process.wait()


def set_columns(terminal, columns):
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))


class Terminal:
    """The program on a pseudo-terminal of its own, as in a terminal window: stdin, stdout and
    stderr are all the terminal, and so is its /dev/tty."""

    def __init__(self, arguments, environment=None, before_exec=None, columns=80, program=None):
        started = command(*arguments, program=program)
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            try:
                set_columns(0, columns)
                if before_exec:
                    before_exec()
                os.execvpe(started[0], started, environment or english())
            finally:
                os._exit(127)
        self.output = b""
        self.status = None

    def end(self):
        """Kills the program if it still runs, and lets go of its terminal."""
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            self.status = -signal.SIGKILL
            os.close(self.master)

    def read_until_shown(self, pattern):
        """Reads until a frame (the text between two carriage returns) matches the pattern."""
        deadline = time.monotonic() + PATIENCE
        while not any(re.search(pattern, frame) for frame in self.text().split("\r")):
            if time.monotonic() > deadline or not self._read_some(deadline):
                raise AssertionError("never shown: %r; shown: %r" % (pattern, self.output))

    def read_until(self, text):
        deadline = time.monotonic() + PATIENCE
        while text not in self.text():
            if time.monotonic() > deadline or not self._read_some(deadline):
                raise AssertionError("never shown: %r; shown: %r" % (text, self.output))

    def read_until_bytes(self, text):
        deadline = time.monotonic() + PATIENCE
        while text not in self.output:
            if time.monotonic() > deadline or not self._read_some(deadline):
                raise AssertionError("never shown: %r; shown: %r" % (text, self.output))

    def read_pending(self):
        while self._read_some(time.monotonic()):
            pass

    def _read_some(self, deadline):
        ready, _, _ = select.select([self.master], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 65536)
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            chunk = b""
        self.output += chunk
        return bool(chunk)

    def type_hidden(self, text, charset="utf-8"):
        """Types once the terminal no longer echoes: Wine's console turns echo off only some
        time after it has shown the prompt."""
        deadline = time.monotonic() + PATIENCE
        while termios.tcgetattr(self.master)[3] & termios.ECHO:
            if time.monotonic() > deadline:
                raise AssertionError("the terminal still echoes; shown: %r" % self.output)
            time.sleep(0.01)
        self.type(text, charset)

    def type(self, text, charset="utf-8"):
        os.write(self.master, text.encode(charset))

    def finish(self):
        deadline = time.monotonic() + PATIENCE
        while self._read_some(deadline):
            pass
        ended = os.pidfd_open(self.pid)
        try:
            ready, _, _ = select.select([ended], [], [], max(0, deadline - time.monotonic()))
        finally:
            os.close(ended)
        if not ready:
            self.end()
            raise AssertionError("the program never ended; shown: %r" % self.output)
        _, status = os.waitpid(self.pid, 0)
        os.close(self.master)
        self.status = os.waitstatus_to_exitcode(status)
        return self.status

    def text(self):
        """What the terminal shows, without the escape sequences by which Wine's console draws
        it (where a space may be a move of the cursor)."""
        shown = self.output.decode("utf-8", "replace")
        return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown).replace("\r\r\n", "\r\n")


def erased_to_end(output):
    """The program's output as text, without the erase to the line's end it ends frames with."""
    return output.decode("utf-8", "replace").replace("\x1b[K", "")


def terminal_line(output, widths):
    """What the last line of a terminal shows after the output, each stretch of it written at
    the width the terminal had then ((offset, columns), in order). As xterm does, the terminal
    keeps what lies beyond a narrower width, so that widening shows it again; an erase to the
    line's end reaches the width of its time."""
    cells, column = {}, 0
    for index, (start, columns) in enumerate(widths):
        end = widths[index + 1][0] if index + 1 < len(widths) else len(output)
        text = output[start:end].decode("utf-8", "replace")
        for part in re.split(r"(\x1b\[K|\r|\n)", text):
            if part == "\r":
                column = 0
            elif part == "\n":
                cells, column = {}, 0
            elif part == "\x1b[K":
                for erased in range(column, columns):
                    cells.pop(erased, None)
            else:
                for character in part:
                    cells[column] = character
                    column += 1
    return "".join(cells.get(at, " ") for at in range(widths[-1][1]))


class Freezer:
    """A control group that holds the processes in it still, as a paused container is: no
    signal tells them. Made with cgroup v1 (freezer) or v2."""

    def __init__(self):
        v1, v2 = "/sys/fs/cgroup/freezer", "/sys/fs/cgroup"
        if os.path.isdir(v1):
            self.group = tempfile.mkdtemp(prefix="vespra-cli-", dir=v1)
            self.freeze_file = self.frozen_file = os.path.join(self.group, "freezer.state")
            self.values = ("FROZEN", "THAWED", "FROZEN")
        elif os.path.isfile(os.path.join(v2, "cgroup.controllers")):
            self.group = tempfile.mkdtemp(prefix="vespra-cli-", dir=v2)
            self.freeze_file = os.path.join(self.group, "cgroup.freeze")
            self.frozen_file = os.path.join(self.group, "cgroup.events")
            self.values = ("1", "0", "frozen 1")
        else:
            raise OSError("no control groups here")

    @staticmethod
    def _write(path, value):
        with open(path, "w") as file:
            file.write(value)

    def join(self):
        """In the child, before it starts the program."""
        self._write(os.path.join(self.group, "cgroup.procs"), str(os.getpid()))

    def freeze(self):
        """Returns once every process of the group is still: the system freezes them one by one,
        and tells by no event on cgroup v1 when it is done."""
        self._write(self.freeze_file, self.values[0])
        deadline = time.monotonic() + PATIENCE
        while True:
            with open(self.frozen_file) as file:
                if self.values[2] in file.read():
                    return
            if time.monotonic() > deadline:
                raise AssertionError("the job's processes never froze")
            time.sleep(0.01)

    def thaw(self):
        self._write(self.freeze_file, self.values[1])

    def remove(self):
        """Once the processes in it are reaped."""
        os.rmdir(self.group)


class HeldJob:
    """The paused program's job held at a point, as VESPRA_PAUSE_AT names it ("file:2",
    "window:3", "write:3", "giveback:1": the nth time the job reaches that place): the program
    says where it is held and waits there until let go, or until this end of the socket closes
    as the case ends."""

    def __init__(self, test, point):
        if PAUSED_PROGRAM is None:
            test.skipTest("needs the test build that holds a job at a point (POSIX only)")
        self.test = test
        self.point = point
        self.ours, self.theirs = socket.socketpair()
        test.addCleanup(self.ours.close)
        test.addCleanup(self.theirs.close)
        self.ours.settimeout(PATIENCE)

    def environment(self, environment=None):
        environment = dict(environment or english())
        environment["VESPRA_PAUSE_AT"] = self.point
        environment["VESPRA_PAUSE_SOCKET"] = str(self.theirs.fileno())
        return environment

    def inherit(self):
        """In the child, before it starts the program."""
        os.set_inheritable(self.theirs.fileno(), True)

    def started(self):
        """In the test, once the program is started: the program's end is its alone, so that
        the socket closes if the program ends without being held."""
        self.theirs.close()

    def popen(self, arguments, environment=None, **options):
        """The paused program started as a plain process, killed when the case ends."""
        job = subprocess.Popen(command(*arguments, program=PAUSED_PROGRAM),
                               pass_fds=[self.theirs.fileno()],
                               env=self.environment(environment), **options)
        self.test.addCleanup(end_process, job)
        self.started()
        return job

    def wait(self):
        """Waits until the job is held; the offset in its file of the window it is held at."""
        told = b""
        while not told.endswith(b"\n"):
            part = self.ours.recv(64)
            if not part:
                raise AssertionError("the job ended before it was held at " + self.point)
            told += part
        word, offset = told.split()
        if word != b"held":
            raise AssertionError("the job told %r" % told)
        return int(offset)

    def release(self):
        self.ours.send(b"x")


class LeaseBreakTime:
    """While held, the system lets another program into a leased file after `seconds`; the time
    it had is put back when let go. Test processes take turns by a lock, as the C++ fixture's
    do: those that change the time alone."""

    SETTING = "/proc/sys/fs/lease-break-time"

    def __init__(self, seconds):
        self.turn = open("/tmp/vespra-test-lease-break-time.lock", "a")
        fcntl.flock(self.turn, fcntl.LOCK_EX)
        try:
            with open(self.SETTING) as setting:
                self.before = setting.read().strip()
            with open(self.SETTING, "w") as setting:
                setting.write(str(seconds))
        except OSError:
            self.turn.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        with open(self.SETTING, "w") as setting:
            setting.write(self.before)
        self.turn.close()

# Another program that opens the file for writing, waiting in the open as long as the system
# makes it, keeps what it found in it, then writes its marker at each offset it is given.
LET_IN_PROGRAM = r"""
import os, sys
file = os.open(sys.argv[1], os.O_RDWR)
found = os.pread(file, os.fstat(file).st_size, 0)
with open(sys.argv[2], "wb") as seen:
    seen.write(found)
print("in", flush=True)
for line in sys.stdin:
    os.pwrite(file, sys.argv[3].encode(), int(line))
os.close(file)
"""


class PromptTest(Files):
    def test_the_password_is_asked_twice_without_echo_and_encodes(self):
        target = self.make("file", 5000)
        terminal = self.terminal([program_path(target)])
        terminal.read_until("Password:")
        terminal.type_hidden("s3cret\r")
        terminal.read_until("Confirm password:")
        terminal.type_hidden("s3cret\r")
        self.assertEqual(terminal.finish(), 0, terminal.text())
        self.assertNotIn("s3cret", terminal.text())
        self.assertIn("Encoding finished.", terminal.text())
        self.assert_encoded(b"s3cret", target)

    def test_cyrillic_letters_are_their_windows_1251_bytes(self):
        target = self.make("file", 3000)
        terminal = self.terminal([program_path(target)])
        for prompt in ("Password:", "Confirm password:"):
            terminal.read_until(prompt)
            terminal.type_hidden("Пароль\r")
        self.assertEqual(terminal.finish(), 0, terminal.text())
        self.assert_encoded("Пароль".encode("cp1251"), target)

    def test_refusals_change_nothing(self):
        cases = [
            ("mismatch", ["abc", "abd"], "The passwords do not match."),
            ("character without a byte", ["abä"], "This character cannot be in a password: ä"),
            ("empty", [""], "The password must have 1 to 8 characters."),
            ("nine characters", ["123456789"], "The password must have 1 to 8 characters."),
        ]
        for name, entries, message in cases:
            with self.subTest(name):
                target = self.make("file", 2000)
                terminal = self.terminal([program_path(target)])
                for entry, prompt in zip(entries, ("Password:", "Confirm password:")):
                    terminal.read_until(prompt)
                    terminal.type_hidden(entry + "\r")
                self.assertEqual(terminal.finish(), 2, terminal.text())
                self.assertIn(message, terminal.text())
                self.assert_plain(target)

    def test_ctrl_c_at_the_prompt_gives_the_terminal_back_and_changes_nothing(self):
        target = self.make("file", 2000)
        terminal = self.terminal([program_path(target)])
        terminal.read_until("Password:")
        terminal.type_hidden("ab\x03")
        self.assertEqual(terminal.finish(), 130, terminal.text())
        self.assert_plain(target)

    def test_after_a_stop_and_fg_the_prompt_hides_again_and_drops_what_was_typed(self):
        if RUNNER is not None:
            self.skipTest("needs POSIX job control")
        target = self.make("file", 3000)
        terminal = self.terminal([program_path(target)])
        terminal.read_until("Password:")
        terminal.type_hidden("ab")
        os.kill(terminal.pid, signal.SIGSTOP)
        os.waitpid(terminal.pid, os.WUNTRACED)
        # As a shell does while the job is stopped.
        modes = termios.tcgetattr(terminal.master)
        modes[3] |= termios.ECHO
        termios.tcsetattr(terminal.master, termios.TCSANOW, modes)
        os.kill(terminal.pid, signal.SIGCONT)
        terminal.read_until("(resumed: what was typed is dropped)\r\nPassword: ")
        terminal.type_hidden("s3cret\r")
        terminal.read_until("Confirm password:")
        terminal.type_hidden("s3cret\r")
        self.assertEqual(terminal.finish(), 0, terminal.text())
        self.assertNotIn("s3cret", terminal.text())
        self.assert_encoded(b"s3cret", target)

    def test_ctrl_d_at_an_empty_prompt_cancels_and_ends_its_line_first(self):
        if RUNNER is not None:
            self.skipTest("a Windows console has no end of input at a prompt")
        target = self.make("file", 3000)
        for typed in (["\x04"], ["s3cret\r", "\x04"]):
            with self.subTest(prompts=len(typed)):
                terminal = self.terminal([program_path(target)])
                for prompt, keys in zip(("Password:", "Confirm password:"), typed):
                    terminal.read_until(prompt)
                    terminal.type_hidden(keys)
                self.assertEqual(terminal.finish(), 2, terminal.text())
                self.assertRegex(terminal.text(), r"[Pp]assword: *\r?\nvespra-cli: No password "
                                                  r"given; nothing was changed\.\r?\n$")
                self.assertNotIn("must have", terminal.text())
                self.assert_plain(target)

    def test_texts_are_russian_in_a_russian_locale(self):
        target = self.make("file", 2000)
        environment = english()
        environment["LC_ALL"] = "ru_RU.UTF-8"
        terminal = self.terminal([program_path(target)], environment)
        for prompt in ("Введите пароль:", "Подтвердите пароль:"):
            terminal.read_until(prompt)
            terminal.type_hidden("key\r")
        self.assertEqual(terminal.finish(), 0, terminal.text())
        self.assertIn("Кодировка закончена!", terminal.text())

    def test_without_a_terminal_or_a_file_it_says_how_to_give_the_password(self):
        target = self.make("file", 2000)
        result = subprocess.run(command(program_path(target)), stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=PATIENCE, env=english(), start_new_session=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"--password-file", result.stderr)
        self.assert_plain(target)


class PasswordFileTest(Files):
    def test_several_paths_are_one_job_and_a_second_run_restores_them(self):
        first = self.make("a.bin", 70000, 1)
        inner = self.make("folder/sub/b.bin", 1025, 2)
        other = self.make("folder/c.bin", 3, 3)
        hidden = self.make("folder/.hidden", 100, 4)
        password = self.password_file("Ключ1")
        arguments = ["--password-file", program_path(password), program_path(first),
                     program_path(self.path("folder"))]

        result = self.run_program(*arguments)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stdout.decode().strip(), "Encoding finished.")
        self.assertEqual(result.stderr, b"")
        key = "Ключ1".encode("cp1251")
        self.assert_encoded(key, first, inner, other)
        self.assert_plain(hidden)

        self.assertEqual(self.run_program(*arguments).returncode, 0)
        self.assert_plain(first, inner, other)

    def test_password_files_in_each_encoding_and_from_standard_input(self):
        target = self.make("file", 3000)
        key = "Ключ".encode("cp1251")
        cases = [
            ("UTF-8", "Ключ\n".encode("utf-8")),
            ("UTF-8 with a mark", b"\xef\xbb\xbf" + "Ключ\r\n".encode("utf-8")),
            ("UTF-16, as PowerShell 5 writes", "\ufeffКлюч\r\n".encode("utf-16-le")),
            ("UTF-16 big-endian", "\ufeffКлюч".encode("utf-16-be")),
        ]
        for name, content in cases:
            with self.subTest(name):
                path = self.path("key")
                with open(path, "wb") as file:
                    file.write(content)
                result = self.run_program("--password-file", program_path(path),
                                          program_path(target))
                self.assertEqual(result.returncode, 0, result)
                self.assert_encoded(key, target)
                result = subprocess.run(command("--password-file", "-", program_path(target)),
                                        input=content, capture_output=True, timeout=PATIENCE,
                                        env=english())
                self.assertEqual(result.returncode, 0, result)
                self.assert_plain(target)

    def test_a_password_file_is_read_no_further_than_a_bound(self):
        target = self.make("file", 3000)
        big = self.path("big")
        with open(big, "wb") as file:
            file.write(b"k" * (50 << 20))
        sources = [("a large file without a line end", big)]
        if RUNNER is None:
            sources.append(("/dev/zero", "/dev/zero"))
        for name, path in sources:
            with self.subTest(name):
                result = self.run_program("--password-file", program_path(path),
                                          program_path(target))
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(b"The first line of the password file is longer than 4096 bytes: "
                              + program_path(path).encode(), result.stderr)
                self.assert_plain(target)

    def test_an_unreadable_password_file_tells_the_systems_reason(self):
        target = self.make("file", 3000)
        os.makedirs(self.path("folder"))
        cases = [("missing", self.path("none"), "No such file or directory")]
        if RUNNER is None:
            cases.append(("a folder", self.path("folder"), "Is a directory"))
        for name, path, reason in cases:
            with self.subTest(name):
                result = self.run_program("--password-file", program_path(path),
                                          program_path(target))
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(("Cannot read the password file: %s: %s"
                               % (program_path(path), reason)).encode(), result.stderr)
                self.assert_plain(target)

    def test_a_password_file_that_cannot_be_taken_is_told_why_and_changes_nothing(self):
        target = self.make("file", 3000)
        cases = [
            ("UTF-16 without a byte-order mark", "key\r\n".encode("utf-16-le"),
             "The password file holds zero bytes, as UTF-16 without a byte-order mark does; "
             "save it as UTF-8, or as UTF-16 with the mark: "),
            ("UTF-16 big-endian without a mark", "key".encode("utf-16-be"),
             "The password file holds zero bytes, as UTF-16 without a byte-order mark does"),
            ("UTF-16 with an odd last byte", "\ufeffkey".encode("utf-16-le") + b"x",
             "The password file begins as UTF-16 but ends in half a character (an odd number "
             "of bytes): "),
        ]
        for name, content, message in cases:
            with self.subTest(name):
                path = self.path("key")
                with open(path, "wb") as file:
                    file.write(content)
                result = self.run_program("--password-file", program_path(path),
                                          program_path(target))
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(message.encode(), result.stderr)
                self.assert_plain(target)

    def test_standard_input_closed_is_told_as_such(self):
        """Not read from whatever the program opened first in its place (a folder: "-: Is a
        directory")."""
        if RUNNER is not None:
            self.skipTest("needs a POSIX descriptor closed")
        target = self.make("file", 3000)
        result = subprocess.run(command("--password-file", "-", target), capture_output=True,
                                timeout=PATIENCE, env=english(), cwd=self.folder,
                                preexec_fn=lambda: os.close(0))
        self.assertEqual(result.returncode, 2, result)
        self.assertIn(b"vespra-cli: The password file is the standard input (-), but the program "
                      b"was started without one.\n", result.stderr)
        self.assert_plain(target)

    def test_a_missing_path_changes_nothing_at_all(self):
        present = self.make("present", 5000)
        password = self.password_file("abc")
        result = self.run_program("--password-file", program_path(password),
                                  program_path(present), program_path(self.path("missing")))
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"No such file or folder: ", result.stderr)
        self.assertIn(b"missing", result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assert_plain(present)

    def test_usage_errors(self):
        target = self.make("file", 100)
        cases = [
            ("no path", [], b"No file or folder given."),
            ("unknown option", ["--key", "x", target], b"Unknown option: --key"),
            # A unique beginning of an option is that option.
            ("an option's beginning", ["--pass", "x", target],
             b"Cannot read the password file: x: No such file or directory"),
            ("no value", [target, "--password-file"], b"This option needs a value"),
            ("missing password file", ["--password-file", self.path("none"), target],
             b"Cannot read the password file: " + program_path(self.path("none")).encode()
             + b": No such file or directory"),
        ]
        for name, arguments, message in cases:
            with self.subTest(name):
                result = self.run_program(*[program_path(a) if a.startswith("/") else a
                                            for a in arguments])
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(message, result.stderr)
                self.assert_plain(target)

    def test_a_file_reached_twice_is_refused_before_anything_changes(self):
        inner = self.make("folder/sub/inner", 3000, 1)
        folder = self.path("folder")
        password = self.password_file("abc")
        cases = [
            ("the same file twice", [inner, inner]),
            ("a file inside a folder given", [folder, inner]),
            ("a folder inside a folder given", [self.path("folder/sub"), folder]),
            ("the same folder by another spelling", [folder, folder + "/../folder/"]),
        ]
        if RUNNER is None:
            os.symlink(folder, self.path("link"))
            cases.append(("a folder and a link to it", [self.path("link"), folder]))
        for name, paths in cases:
            with self.subTest(name):
                result = self.run_program("--password-file", program_path(password),
                                          *[program_path(p) for p in paths])
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(b"Given twice, or inside another path given", result.stderr)
                self.assert_plain(inner)

    def test_quiet_says_nothing_when_all_was_done_and_tells_what_was_not(self):
        done = self.make("done", 3000, 1)
        held = self.make("read-only", 3000, 2)
        password = program_path(self.password_file("abc"))
        result = self.run_program("--quiet", "--password-file", password, program_path(done))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        os.chmod(held, 0o444)
        result = self.run_program("-q", "--password-file", password, program_path(held))
        self.assertEqual(result.returncode, 1, result)
        self.assertIn(b"Files skipped: 1", result.stdout)
        self.assertIn(program_path(held).encode(), result.stdout)

    def test_version(self):
        result = self.run_program("--version")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout.decode(), r"^vespra-cli \d+\.\d+(\.\d+)?\n$")

    def test_threads_from_1_to_64_and_nothing_else(self):
        files = [self.make("folder/%d" % i, 2000 + i, i) for i in range(100)]
        password = program_path(self.password_file("abc"))
        for value in ("1", "3", "64"):
            with self.subTest(value):
                result = self.run_program("--threads", value, "--password-file", password,
                                          program_path(self.path("folder")))
                self.assertEqual(result.returncode, 0, result)
                self.assert_encoded(b"abc", *files)
                self.run_program("--threads=" + value, "--password-file", password,
                                 program_path(self.path("folder")))
                self.assert_plain(*files)
        for value in ("0", "65", "-1", "2x", "", "007"):
            with self.subTest(value):
                result = self.run_program("--threads=" + value, "--password-file", password,
                                          program_path(self.path("folder")))
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(b"The number of threads must be 1 to 64", result.stderr)
                self.assert_plain(*files)

    def test_help_tells_the_options_and_exit_statuses(self):
        result = self.run_program("--help")
        self.assertEqual(result.returncode, 0)
        for expected in (b"--password-file", b"--dry-run", b"--quiet", b"130"):
            self.assertIn(expected, result.stdout)


class OutputTest(Files):
    def test_output_that_cannot_be_written_is_an_error_whose_status_tells_what_changed(self):
        """2 only when nothing was changed; after a job that changed files 3, whatever else it
        left undone, so that a script that runs a job again on 2 never gives a file back."""
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        password = program_path(self.password_file("abc"))
        target = self.make("file", 3000)
        held = self.make("read-only", 10)
        os.chmod(held, 0o444)
        cases = [
            ("help", ["--help"], 2, False),
            ("summary", ["--password-file", password, program_path(target)], 3, True),
            ("summary of a job that left a file undone",
             ["--password-file", password, program_path(target), program_path(held)], 3, True),
            ("dry run", ["--dry-run", "--password-file", password, program_path(target)], 2,
             False),
            ("dry run that would leave a file alone",
             ["--dry-run", "--password-file", password, program_path(held)], 1, False),
        ]
        # Under Wine the reason is Windows' own words.
        outputs = [("full", "No space left on device" if RUNNER is None else "")]
        if RUNNER is None:
            outputs.append(("a pipe no one reads", "Broken pipe"))
        for output, reason in outputs:
            for name, arguments, status, changes in cases:
                with self.subTest(name, output=output):
                    with self.unwritable(output) as stdout:
                        result = subprocess.run(command(*arguments), stdin=subprocess.DEVNULL,
                                                stdout=stdout, stderr=subprocess.PIPE,
                                                timeout=PATIENCE, env=english())
                    self.assertEqual(result.returncode, status, result)
                    self.assertIn(b"Cannot write the output: " + reason.encode(), result.stderr)
                    if changes:
                        self.assert_encoded(b"abc", target)
                        self.run_program("--quiet", "--password-file", password,
                                         program_path(target))
                    self.assert_plain(target)

    @staticmethod
    def unwritable(output):
        """/dev/full, or the writing end of a pipe whose reading end is closed."""
        if output == "full":
            return open("/dev/full", "wb")
        reading, writing = os.pipe()
        os.close(reading)
        return open(writing, "wb")

    def test_a_job_started_without_stdout_says_its_summary_is_lost(self):
        """Files were changed and what was done could not be told: not the status that says
        nothing was changed."""
        if RUNNER is not None:
            self.skipTest("needs a POSIX descriptor closed")
        target = self.make("file", 3000)
        password = self.password_file("abc")
        result = subprocess.run(command("--password-file", password, target),
                                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=PATIENCE, env=english(), cwd=self.folder,
                                preexec_fn=lambda: os.close(1))
        self.assertEqual(result.returncode, 3, result)
        self.assertIn(b"Cannot write the output: Bad file descriptor", result.stderr)
        self.assert_encoded(b"abc", target)


class DryRunTest(Files):
    def test_lists_every_file_and_changes_nothing(self):
        files = [self.make("folder/a", 3000, 1), self.make("folder/deep/b", 10, 2),
                 self.make("single", 1, 3)]
        password = self.password_file("abc")
        result = self.run_program("--dry-run", "--password-file", program_path(password),
                                  program_path(self.path("folder")), program_path(files[2]))
        self.assertEqual(result.returncode, 0, result)
        lines = result.stdout.decode().splitlines()
        listed = sorted(line for line in lines if line.startswith("would change: "))
        self.assertEqual(listed, sorted("would change: " + program_path(f) for f in files))
        self.assertIn("Files to change: 3", lines)
        self.assertIn("Files to leave alone: 0", lines)
        self.assert_plain(*files)


    def test_asks_for_no_password(self):
        target = self.make("file", 3000)
        terminal = self.terminal(["--dry-run", program_path(target)])
        self.assertEqual(terminal.finish(), 0, terminal.text())
        self.assertNotIn("Password", terminal.text())
        self.assertIn("would change: " + program_path(target), terminal.text())
        self.assert_plain(target)

    def test_tells_and_exits_as_the_job_would(self):
        if RUNNER is not None:
            self.skipTest("Windows has no FIFOs")
        target = self.make("file", 3000)
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        for arguments in (["--dry-run"], ["--password-file", self.password_file("abc")]):
            with self.subTest(arguments=arguments[0]):
                result = self.run_program(*arguments, program_path(target), fifo)
                self.assertEqual(result.returncode, 1, result)
                lines = result.stdout.decode().splitlines()
                self.assertIn("Files skipped: 1 (in use by another program, read-only or out "
                              "of reach).", lines)
                self.assertIn(fifo, lines)
        self.assertIn("Files to leave alone: 1", self.run_program(
            "--dry-run", target, fifo).stdout.decode().splitlines())


class InUseTest(Files):
    def hold(self, path):
        """Another program holds the file open until the test ends: a process of this test on
        POSIX; under Wine a Windows program, since Wine's share modes bind Windows programs
        only."""
        if RUNNER is None:
            holder = subprocess.Popen([sys.executable, "-c",
                                       "import sys,time; f=open(sys.argv[1],'rb');"
                                       " print('y', flush=True); time.sleep(600)", path],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        else:
            if FILE_HOLDER is None:
                self.skipTest("no file holder given")
            # It finds its path between the third and fourth quotes of its command line; Wine
            # quotes an argument that holds a space.
            folder = self.path("file holder")
            os.makedirs(folder)
            program = shutil.copy(FILE_HOLDER, folder)
            holder = subprocess.Popen([RUNNER, program, program_path(path)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self.addCleanup(holder.stdin.close)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.read(1), b"y", "the holder could not open the file")

    def test_a_file_another_program_has_open_is_left_alone_and_named(self):
        held = self.make("held file", 4000, 1)
        free = self.make("free", 4000, 2)
        password = program_path(self.password_file("abc"))
        self.hold(held)

        dry = self.run_program("--dry-run", "--password-file", password, program_path(held),
                               program_path(free))
        self.assertEqual(dry.returncode, 1, dry)
        self.assertIn("would leave alone, in use: " + shown_path(held),
                      dry.stdout.decode().splitlines())

        result = self.run_program("--password-file", password, program_path(held),
                                  program_path(free))
        self.assertEqual(result.returncode, 1, result)
        summary = result.stdout.decode().splitlines()
        self.assertIn("Files skipped: 1 (in use by another program, read-only or out of reach).",
                      summary)
        self.assertIn(shown_path(held), summary)
        self.assert_plain(held)
        self.assert_encoded(b"abc", free)


class TooLongTest(Files):
    def test_a_path_or_a_name_too_long_is_told_so_and_nothing_changes(self):
        present = self.make("present", 3000)
        password = program_path(self.password_file("abc"))
        short_names = self.folder
        while len(short_names) <= 4096:
            short_names = os.path.join(short_names, "a")
        cases = [("a name past 255 bytes", self.path("n" * 256))]
        # Under Wine a path past the limit of Linux, to which it maps the path, is told as not
        # found, and no argument can be as long as Windows' own limit.
        if RUNNER is None:
            cases.append(("a path past the limit", short_names))
        for name, path in cases:
            with self.subTest(name):
                result = self.run_program("--password-file", password, program_path(present),
                                          program_path(path))
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(b"File name too long: " + program_path(path).encode(),
                              result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assert_plain(present)


def make_deep_tree(folder, levels):
    """Folders "a" inside each other below folder, made beside each other, since no path
    reaches the deepest."""
    at = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(levels):
        os.mkdir("a", dir_fd=at)
        inner = os.open("a", os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
        os.close(at)
        at = inner
    os.close(at)


def remove_deep_tree(folder, levels):
    """The tree make_deep_tree made, removed from the bottom up, beside each folder: shutil's
    rmtree recurses once per level, past Python's limit."""
    chain = [os.open(folder, os.O_RDONLY | os.O_DIRECTORY)]
    try:
        while len(chain) <= levels:
            chain.append(os.open("a", os.O_RDONLY | os.O_DIRECTORY, dir_fd=chain[-1]))
        os.close(chain.pop())
        while chain:
            os.rmdir("a", dir_fd=chain[-1])
            os.close(chain.pop())
    finally:
        for at in chain:
            os.close(at)


@posix_only
class UnlistedFolderTest(Files):
    def test_a_tree_deeper_than_a_path_may_be_is_named_where_it_goes_too_deep(self):
        near = self.make("deep/near", 2000)
        deep = self.path("deep")
        make_deep_tree(deep, 4000)
        self.addCleanup(remove_deep_tree, deep, 4000)
        too_deep = deep
        while len(too_deep) + len("/*.*") < 4096:
            too_deep += "/a"
        result = self.run_program("--password-file", self.password_file("abc"), deep)
        self.assertEqual(result.returncode, 1, result)
        lines = result.stdout.decode().splitlines()
        self.assertIn("Folders that could not be listed: 1:", lines)
        self.assertIn(too_deep + " (too deep)", lines)
        self.assert_encoded(b"abc", near)

    def test_a_folder_without_the_right_and_a_file_that_cannot_be_read_are_named_as_such(self):
        """Root lists and reads all: the job then runs as a user of no rights, whose the files
        are."""
        shut = self.path("docs/shut")
        os.makedirs(shut)
        write_only = self.make("docs/write-only", 1000, 1)
        free = self.make("docs/free", 1000, 2)
        password = self.password_file("abc")
        become_nobody = None
        if os.geteuid() == 0:
            for folder in (self.folder, self.path("docs"), os.environ["XDG_STATE_HOME"]):
                os.chmod(folder, 0o777)
            for file in (write_only, free):
                os.chown(file, 65534, 65534)
            os.chmod(password, 0o644)

            def become_nobody():
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
        os.chmod(write_only, 0o200)
        os.chmod(shut, 0)
        self.addCleanup(os.chmod, shut, 0o700)
        result = subprocess.run(command("--password-file", password, self.path("docs")),
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=PATIENCE, env=english(), preexec_fn=become_nobody)
        self.assertEqual(result.returncode, 1, result)
        lines = result.stdout.decode().splitlines()
        self.assertIn("Files that could not be read: 1:", lines)
        self.assertIn(write_only, lines)
        self.assertIn("Folders that could not be listed: 1:", lines)
        self.assertIn(shut + " (no permission)", lines)
        self.assertNotIn("Files skipped", result.stdout.decode())
        os.chmod(write_only, 0o600)
        self.assert_plain(write_only)
        self.assert_encoded(b"abc", free)


@posix_only
class LocaleTest(Files):
    def run_in(self, *arguments, **variables):
        environment = english()
        environment.pop("LC_ALL")
        environment.update(variables)
        return subprocess.run(command(*arguments), capture_output=True, timeout=PATIENCE,
                              env=environment)

    def test_the_language_as_gettext_chooses_it(self):
        russian, english_text = "Не задано ни одного файла".encode(), b"No file or folder given."
        cases = [
            ({"LANG": "ru_RU.UTF-8"}, russian),
            ({"LC_ALL": "ru_RU.UTF-8", "LANG": "en_US.UTF-8"}, russian),
            ({"LANG": "ru_RU.UTF-8", "LANGUAGE": "en"}, english_text),
            ({"LANG": "en_US.UTF-8", "LANGUAGE": "fr:ru:en"}, russian),
            ({"LANG": "en_US.UTF-8", "LANGUAGE": "fr"}, english_text),
            ({"LC_ALL": "C", "LANGUAGE": "ru"}, english_text),
            # A character set without Russian letters.
            ({"LC_ALL": "ru_RU.ISO-8859-1"}, english_text),
        ]
        for variables, expected in cases:
            with self.subTest(**variables):
                self.assertIn(expected, self.run_in(**variables).stderr)

    def russian_locale(self, charset):
        """The environment of a Russian terminal in that character set, its locale made in a
        folder of the case's own."""
        locales = tempfile.mkdtemp(prefix="vespra-locales-")
        self.addCleanup(shutil.rmtree, locales, True)
        name = "ru_RU." + charset
        made = subprocess.run(["localedef", "-i", "ru_RU", "-f", charset,
                               os.path.join(locales, name)], capture_output=True)
        if made.returncode != 0:
            self.skipTest("cannot make the locale %s: %r" % (name, made.stderr))
        environment = english()
        environment.update(LC_ALL=name, LOCPATH=locales)
        return environment

    def test_texts_are_written_in_the_terminals_character_set(self):
        target = self.make("file", 3000)
        result = subprocess.run(command(target, "--password-file", self.path("none")),
                                capture_output=True, timeout=PATIENCE,
                                env=self.russian_locale("KOI8-R"))
        self.assertEqual(result.returncode, 2)
        self.assertIn("Не удалось прочитать файл пароля".encode("koi8-r"), result.stderr)

    def test_a_password_typed_in_the_terminals_set_is_the_same_key(self):
        for charset in ("KOI8-R", "CP1251"):
            with self.subTest(charset):
                target = self.make("file-" + charset, 3000)
                terminal = self.terminal([target], self.russian_locale(charset))
                for prompt in ("Введите пароль:", "Подтвердите пароль:"):
                    terminal.read_until_bytes(prompt.encode(charset))
                    terminal.type_hidden("Пароль\r", charset)
                self.assertEqual(terminal.finish(), 0, terminal.output)
                self.assert_encoded("Пароль".encode("cp1251"), target)

    # UTF-8 names in a terminal of another set: «файл» read there is other letters, «Иван»
    # has a byte CP1251 lacks, «ключ» is written in KOI8-R itself.
    NAMES = ["файл.bin".encode(), "Иван".encode(), "ёж и уж".encode(), b"it's",
             b"a\x1b[2J", "ключ".encode("koi8-r")]

    def test_names_are_shown_as_ls_shows_them_in_the_terminals_locale(self):
        password = self.password_file("abc")
        folder = os.fsencode(self.path("names"))
        os.makedirs(folder)
        paths = [os.path.join(folder, name) for name in self.NAMES]
        for path in paths:
            with open(path, "wb") as file:
                file.write(b"x" * 3000)
            os.chmod(path, 0o444)
        for charset in ("KOI8-R", "CP1251"):
            with self.subTest(charset):
                environment = self.russian_locale(charset)
                shown = []
                for arguments in (["--dry-run", folder], ["--password-file", password, folder]):
                    terminal = self.terminal(arguments, environment)
                    self.assertEqual(terminal.finish(), 1, terminal.output)
                    shown.append(terminal.output.replace(b"\r\n", b"\n").split(b"\n"))
                listed, summary = shown
                for path in paths:
                    quoted = subprocess.run(["ls", "-d", "--quoting-style=shell-escape", path],
                                            capture_output=True, env=environment).stdout
                    quoted = quoted.rstrip(b"\n")
                    self.assertTrue(any(line.endswith(b": " + quoted) for line in listed),
                                    (quoted, listed))
                    self.assertIn(quoted, summary)
                    # Pasted back in that terminal, it is the file's name.
                    echoed = subprocess.run([b"bash", b"-c", b"printf %s " + quoted],
                                            capture_output=True, env=environment)
                    self.assertEqual(echoed.stdout, path)
                # Converted to the terminal's set, the UTF-8 name would be another file.
                self.assertNotIn("файл.bin".encode(charset), b"\n".join(listed + summary))

    def test_the_man_page_tells_every_option_help_tells(self):
        page = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app",
                            "debian", "vespra-cli.1")
        with open(page) as file:
            manual = file.read().replace("\\-", "-")
        helped = self.run_in("--help").stdout.decode()
        options = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", helped))
        self.assertIn("--one-file-system", options)
        for option in options:
            self.assertIn(option, manual)
        for option in set(re.findall(r"^\.BI? (--?[a-z][a-z-]*)", manual, re.M)):
            self.assertIn(option, options)


@posix_only
class CompletionTest(Files):
    SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app",
                          "completion", "vespra-cli")

    def completed(self, *words):
        """What bash offers for the last word, the words split as bash splits them."""
        if shutil.which("bash") is None:
            self.skipTest("no bash")
        script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); '
                  '_vespra_cli; printf "%s\\n" "${COMPREPLY[@]}"')
        result = subprocess.run(["bash", "-c", script, "bash", self.SCRIPT, "vespra-cli"]
                                + list(words), capture_output=True, cwd=self.folder,
                                timeout=PATIENCE)
        self.assertEqual(result.returncode, 0, result)
        return sorted(line for line in result.stdout.decode().splitlines() if line)

    def test_completes_options_and_paths(self):
        self.make("letters/one", 1)
        self.make("lemon pie", 1)
        self.make("key.txt", 1)
        cases = [
            (["--th"], ["--threads"]),
            (["--o"], ["--one-file-system"]),
            (["-"], sorted(["--password-file", "--dry-run", "-x", "--one-file-system",
                            "--threads", "-q", "--quiet", "--recover", "--recover=finish",
                            "--recover=undo", "-h", "--help", "--version", "--"])),
            (["--recover", "=", ""], ["finish", "undo"]),
            (["--recover", "=", "u"], ["undo"]),
            (["--recover", "="], ["finish", "undo"]),
            (["le"], ["lemon pie", "letters"]),
            (["--password-file", "k"], ["key.txt"]),
            (["--password-file", "=", "k"], ["key.txt"]),
            (["--threads", "6"], ["6", "60", "61", "62", "63", "64"]),
            # An option by a unique beginning of its name, as the program takes it.
            (["--thr", "6"], ["6", "60", "61", "62", "63", "64"]),
            (["--pass", "=", "k"], ["key.txt"]),
            (["--rec", "=", "u"], ["undo"]),
            (["--re", "k"], ["key.txt"]),
            (["--", "-"], []),
            (["-q", "letters/"], ["letters/one"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.completed(*words), expected)


@posix_only
class OneFileSystemTest(Files):
    def test_the_walk_stays_on_the_file_system_of_the_path_given(self):
        outside = self.path("folder/mounted")
        os.makedirs(outside)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "none", outside],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a file system here: %r" % mounted.stderr)
        self.addCleanup(subprocess.run, ["umount", "-l", outside])
        here = self.make("folder/here", 3000, 1)
        there = self.make("folder/mounted/there", 3000, 2)
        password = self.password_file("abc")
        for option in ("-x", "--one-file-system"):
            with self.subTest(option):
                result = self.run_program(option, "--password-file", password,
                                          self.path("folder"))
                self.assertEqual(result.returncode, 0, result)
                self.assert_encoded(b"abc", here)
                self.assert_plain(there)
                self.run_program(option, "--password-file", password, self.path("folder"))
                self.assert_plain(here)
        # Named itself, the mounted folder is walked.
        result = self.run_program("-x", "--password-file", password, outside)
        self.assertEqual(result.returncode, 0, result)
        self.assert_encoded(b"abc", there)


@posix_only
class SwappedTargetTest(Files):
    """The job walks what its plan opened: a path swapped for a link to elsewhere while the
    password is awaited leads it nowhere new."""

    def wait_until_held(self, job, target):
        """Until the plan holds the target open, which it does before it asks for the key."""
        folder = "/proc/%d/fd" % job.pid
        for _ in range(PATIENCE * 100):
            for name in os.listdir(folder):
                try:
                    if os.readlink(os.path.join(folder, name)) == target:
                        return
                except FileNotFoundError:
                    pass
            self.assertIsNone(job.poll(), job)
            time.sleep(0.01)
        self.fail("the plan never held %s" % target)

    def test_a_target_swapped_while_the_password_is_awaited_is_walked_as_opened(self):
        for kind in ("folder", "file"):
            with self.subTest(kind):
                name = "%s-target" % kind
                chosen = self.make(name + "/inner", 3000, 1) if kind == "folder" \
                    else self.make(name, 3000, 1)
                victim = self.make("victim-%s/inner" % kind, 3000, 2)
                victim_target = os.path.dirname(victim) if kind == "folder" else victim
                target = self.path(name)
                job = subprocess.Popen(command("--password-file", "-", target),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, env=english())
                self.addCleanup(end_process, job)
                self.wait_until_held(job, target)
                os.rename(target, target + ".moved")
                os.symlink(victim_target, target)
                output, errors = job.communicate(b"abc\n", timeout=PATIENCE)
                self.assertEqual(job.returncode, 0, (output, errors))
                self.assert_plain(victim)
                moved = chosen.replace(target, target + ".moved", 1)
                self.assertEqual(self.read(moved), encoded(self.plain[chosen], b"abc"))


@posix_only
class OddNamesTest(Files):
    """Names that would drive the terminal, forge a line or run a command when pasted reach no
    output raw: each is shown in the shell's quoted form, as ls shows it, which pastes back to
    the very name."""

    # The name, how it is shown, and whether ls shows it so.
    NAMES = [
        (b"a\nwould change: passwd", "'a'$'\\n''would change: passwd'", True),
        (b"\x1b]0;owned\x07", "''$'\\033'']0;owned'$'\\a'", True),
        (b"\x1b[2J", "''$'\\033''[2J'", True),
        (b"csi\x9b" b"2J", "'csi'$'\\233''2J'", True),
        (b"caf\xe9", "'caf'$'\\351'", True),
        (b"$(touch PWNED)", "'$(touch PWNED)'", True),
        (b"two words", "'two words'", True),
        (b"trailing ", "'trailing '", True),
        (b"it's", "\"it's\"", True),
        # ls shows the bidirectional controls as they are, which turn round what follows.
        ("\u202egpj.exe".encode(), "''$'\\342\\200\\256''gpj.exe'", False),
    ]

    def make_odd(self, raw):
        path = os.path.join(os.fsencode(self.path("odd")), raw)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(b"x" * 3000)
        return path

    def assert_no_raw_name(self, output):
        for byte in (b"\x1b", b"\x9b", b"\x07", b"\xe9", "\u202e".encode()):
            self.assertNotIn(byte, output)
        self.assertNotIn(b"\nwould change: passwd", output)

    @staticmethod
    def in_folder(folder, shown):
        """The name's shown form with the folder before it, inside its quotes if it has any."""
        if shown[0] in "'\"":
            return shown[0] + folder + "/" + shown[1:]
        return folder + "/" + shown

    def test_every_output_quotes_an_odd_name(self):
        password = self.password_file("abc")
        paths = [self.make_odd(raw) for raw, _, _ in self.NAMES]
        for path in paths:
            os.chmod(path, 0o444)
        folder = self.path("odd")
        dry = subprocess.run(command("--dry-run", "--password-file", password, folder),
                             capture_output=True, timeout=PATIENCE, env=english())
        self.assert_no_raw_name(dry.stdout + dry.stderr)
        real = subprocess.run(command("--password-file", password, folder),
                              capture_output=True, timeout=PATIENCE, env=english())
        self.assertEqual(real.returncode, 1, real)
        self.assert_no_raw_name(real.stdout + real.stderr)
        for (raw, shown, as_ls), path in zip(self.NAMES, paths):
            quoted = self.in_folder(folder, shown)
            self.assertIn("would leave alone, read-only: " + quoted, dry.stdout.decode())
            self.assertIn(quoted, real.stdout.decode().splitlines())
            if as_ls:
                listed = subprocess.run(["ls", "-d", "--quoting-style=shell-escape", path],
                                        capture_output=True, env=english())
                self.assertEqual(listed.stdout.decode(), quoted + "\n")
            # Pasted into a shell, the quoted form is the name again, and runs nothing.
            echoed = subprocess.run(["bash", "-c", "printf %s " + quoted], capture_output=True,
                                    cwd=self.folder)
            self.assertEqual(echoed.stdout, path)
        self.assertFalse(os.path.exists(self.path("PWNED")))

    def test_an_unknown_option_is_named_quoted(self):
        result = self.run_program("--\x1b[2J", self.path("file"))
        self.assertEqual(result.returncode, 2)
        self.assert_no_raw_name(result.stderr)
        self.assertIn(b"Unknown option: '--'$'\\033''[2J'", result.stderr)

    def test_an_unreadable_password_file_is_named_quoted(self):
        target = self.make("file", 100)
        result = self.run_program("--password-file", self.path("no\x1b[2Jkey"), target)
        self.assertEqual(result.returncode, 2)
        self.assert_no_raw_name(result.stderr)
        self.assertIn(b"$'\\033''[2Jkey'", result.stderr)


@posix_only
class HeldJobTest(Files):
    """A job of the paused program held at a window of its large file, so that what the test
    does meanwhile (a signal, a resize, another program, a stop of the whole process) lands in
    the middle of that file, where the test says."""

    def start(self, point, *arguments, before_exec=None, columns=80, environment=None):
        """The job on a terminal, once it is held at that point."""
        held = HeldJob(self, point)

        def prepare():
            held.inherit()
            if before_exec:
                before_exec()

        terminal = self.terminal(list(arguments), held.environment(environment),
                                 before_exec=prepare, columns=columns, program=PAUSED_PROGRAM)
        held.started()
        held.wait()
        return terminal, held

    def test_a_stop_mid_job_finishes_the_file_at_hand_touches_no_other_and_says_so(self):
        large = self.make("large", 32 << 20, 1)
        later = [self.make("later%d" % i, 5000, 2 + i) for i in range(2)]
        password = self.password_file("abc")
        for stop, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
            with self.subTest(signal=stop):
                terminal, held = self.start("window:8", "--password-file", password, large,
                                            *later, columns=40)
                terminal.read_until("% ")
                os.kill(terminal.pid, stop)
                terminal.read_until("Stopping after the file at hand...")
                held.release()
                self.assertEqual(terminal.finish(), status, terminal.text())
                shown = terminal.text()
                self.assertIn("Stopped after the file at hand: 1 of 3 files done, 2 not begun.",
                              shown)
                self.assertNotIn("Encoding finished.", shown)
                # The last frame, kept above the summary, shows where the job stopped.
                frames = [part for part in re.split(r"[\r\n]+", shown) if "%" in part]
                self.assertRegex(frames[-1], r"^ *\d+%")
                self.assertNotIn("100%", frames[-1])
                self.assert_plain(*later)
                self.assert_encoded(b"abc", large)
                # Run again, the large file is put back; the others are left as they were.
                self.assertEqual(self.run_program("--quiet", "--password-file", password,
                                                  large).returncode, 0)
                self.assert_plain(large, *later)

    def test_a_program_let_in_while_the_job_is_held_keeps_all_it_wrote(self):
        """Held (Ctrl+Z, a frozen group) past the system's lease-break time, the job finds the
        other program let into the file when it runs again, and writes nothing more to it: not
        the part left, nor a give-back over what was done. Through the windows of four threads
        the file stays exactly as the program found it, but for what it wrote; through a mapping,
        on eight threads, a thread may finish the stretch it was in when the job was held."""
        size = 128 << 20
        password = self.password_file("abc")
        mapped_stretch = 1 << 20
        for hold, threads in (("stopped", "4"), ("frozen", "8")):
            with self.subTest(hold=hold):
                large = self.make("large %s" % hold, size, 3)
                seen = self.path("seen")
                freezer = self.freezer() if hold == "frozen" else None
                terminal, held = self.start("window:20", "--password-file", password,
                                            "--threads", threads, large,
                                            before_exec=freezer and freezer.join)
                if freezer:
                    # Thawed before the job is killed, should the case fail while it is frozen.
                    self.addCleanup(freezer.thaw)
                    freezer.freeze()
                else:
                    os.kill(terminal.pid, signal.SIGSTOP)
                found, marked = self.let_in(large, seen)
                if freezer:
                    freezer.thaw()
                else:
                    os.kill(terminal.pid, signal.SIGCONT)
                held.release()
                self.assertEqual(terminal.finish(), 1, terminal.text())
                self.assertIn("Files another program opened before they were done: 1",
                              terminal.text())
                self.assertIn(large, terminal.text())
                after = self.read(large)
                for at in marked:
                    self.assertEqual(after[at:at + 7], b"written", "overwritten at %d" % at)
                expected = bytearray(found)
                for at in marked:
                    expected[at:at + 7] = b"written"
                if freezer is None:
                    self.assertTrue(after == bytes(expected), "written after the program got in")
                else:
                    for start, end in self.regions(found, large):
                        kept = (min(end, start + mapped_stretch), end)
                        self.assertEqual(after[kept[0]:kept[1]], bytes(expected[kept[0]:kept[1]]),
                                         "written after the program got in, in %d-%d" % kept)

    def freezer(self):
        try:
            freezer = Freezer()
        except OSError as error:
            self.skipTest("no freezer control group can be made here: %s" % error)
        # Removed once the job in it is reaped.
        self.addCleanup(freezer.remove)
        return freezer

    def regions(self, data, path):
        """The stretches of the file each wholly plain or wholly encoded, block by block."""
        plain, done = self.plain[path], encoded(self.plain[path], b"abc")
        regions, start, last = [], 0, None
        for at in range(0, len(data), BLOCK):
            block = data[at:at + BLOCK]
            kind = ("p" if block == plain[at:at + BLOCK] else
                    "e" if block == done[at:at + BLOCK] else "x")
            if kind != last and at > 0:
                regions.append((start, at))
                start = at
            last = kind
        regions.append((start, len(data)))
        return regions

    def let_in(self, path, seen):
        """Lets another program into the file the held job leases, and has it write a marker in
        the middle of each long stretch of the file, plain or encoded, as it found it there."""
        try:
            lease_break = LeaseBreakTime(1)
        except OSError as error:
            self.skipTest("the lease-break time cannot be set here: %s" % error)
        with lease_break:
            other = subprocess.Popen([sys.executable, "-c", LET_IN_PROGRAM, path, seen, "written"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self.addCleanup(end_process, other)
            self.addCleanup(other.stdout.close)
            # The program is in once the system has let it in, however long the job is held.
            self.assertEqual(other.stdout.readline(), b"in\n")
        found = self.read(seen)
        regions = self.regions(found, path)
        self.assertGreater(len(regions), 1, "the job was not held in its middle")
        marked = [(start + end) // 2 for start, end in regions if end - start >= 4 << 20]
        self.assertTrue(any(found[at:at + BLOCK] == self.plain[path][at:at + BLOCK]
                            for at in marked), "no part left to do was marked")
        other.communicate("".join("%d\n" % at for at in marked).encode(), timeout=PATIENCE)
        self.assertEqual(other.returncode, 0)
        return found, marked

    def test_under_nohup_a_hangup_mid_job_is_ignored_and_the_job_goes_on(self):
        large = self.make("large", 32 << 20, 1)
        later = self.make("later", 5000, 2)
        password = self.password_file("abc")
        terminal, held = self.start(
            "window:8", "--password-file", password, large, later,
            before_exec=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        os.kill(terminal.pid, signal.SIGHUP)
        held.release()
        self.assertEqual(terminal.finish(), 0, terminal.text())
        self.assert_encoded(b"abc", large)
        self.assert_encoded(b"abc", later)

    def test_the_progress_line_shows_percent_bytes_speed_and_time_left(self):
        large = self.make("large", 128 << 20, 1)
        password = self.password_file("abc")
        terminal, held = self.start("window:8", "--password-file", password, large)
        terminal.read_until_shown(r"^ *\d+%  [\d.]+ [KMG]?i?B / 128\.0 MiB  [\d.]+ [KMG]?i?B/s  "
                                  r"\d+:\d\d left *$")
        held.release()
        self.assertEqual(terminal.finish(), 0, terminal.text())
        self.assert_encoded(b"abc", large)

    def test_the_progress_line_fits_the_terminal_and_follows_a_resize(self):
        large = self.make("large", 64 << 20, 1)
        password = self.password_file("abc")
        russian = english()
        russian["LC_ALL"] = "ru_RU.UTF-8"
        for columns, narrower, environment in ((30, 20, english()), (40, 25, russian)):
            with self.subTest(columns=columns):
                terminal, held = self.start("window:8", "--password-file", password, large,
                                            columns=columns, environment=environment)
                terminal.read_until("%")
                set_columns(terminal.master, narrower)
                resized_at = len(terminal.output)
                # A frame may be drawn to the old width as the resize comes in; those after it
                # are drawn while the job is still held.
                self.read_frames_after(terminal, resized_at, 3)
                held.release()
                self.assertEqual(terminal.finish(), 0, terminal.text())
                # Counted without the erase to the line's end that follows each frame.
                before = erased_to_end(terminal.output[:resized_at])
                after = erased_to_end(terminal.output[resized_at:])
                # Every frame fits, counted in characters, so that no redraw wraps.
                frames = before.split("\r")[1:]
                self.assertTrue(frames)
                for frame in frames:
                    self.assertLessEqual(len(frame), columns - 1, repr(frame))
                later = [frame for frame in after.split("\r")[2:] if "%" in frame]
                self.assertTrue(later, after)
                for frame in later:
                    self.assertLessEqual(len(frame), narrower - 1, repr(frame))
                # Nothing but the summary takes a line of its own.
                self.assertEqual(terminal.output.count(b"\n"), 1, terminal.output)
                self.assert_encoded(b"abc", large)
                self.run_program("--quiet", "--password-file", password, large)

    def test_a_redraw_leaves_nothing_of_a_longer_frame_after_a_resize(self):
        """Narrowed, the terminal keeps what the long frame showed beyond its new width, as
        xterm does; widened again, a frame shorter than the first must not leave that in view.
        """
        large = self.make("large", 64 << 20, 1)
        password = self.password_file("abc")
        terminal, held = self.start("window:8", "--password-file", password, large, columns=80)
        terminal.read_until_shown(r"left *$")
        widths = [(0, 80)]
        for columns in (20, 40):
            set_columns(terminal.master, columns)
            widths.append((len(terminal.output), columns))
            self.read_frames_after(terminal, widths[-1][0], 3)
        # Up to the start of the last frame, the one before it whole; drawn while held.
        output = terminal.output[:terminal.output.rindex(b"\r")]
        held.release()
        self.assertEqual(terminal.finish(), 0, terminal.text())
        first = erased_to_end(output[:widths[1][0]]).split("\r")[-1]
        last = erased_to_end(output[widths[-1][0]:]).split("\r")[-1]
        self.assertLess(len(last), min(len(first), 40 - 1), (first, last))
        self.assertEqual(terminal_line(output, widths).rstrip(), last.rstrip())
        self.assert_encoded(b"abc", large)

    def test_a_file_left_alone_adds_nothing_to_the_bytes_done(self):
        """A file in use elsewhere, counted by the measuring pass, is left alone: while the job is
        held in the next path's file, no more than that file's part is shown done."""
        folder = self.path("folder")
        os.makedirs(folder)
        in_use = os.path.join(folder, "in use")
        with open(in_use, "wb") as file:
            file.truncate(32 << 20)
        holder = subprocess.Popen([sys.executable, "-c",
                                   "import sys,time; f=open(sys.argv[1],'rb');"
                                   " print('y', flush=True); time.sleep(600)", in_use],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(end_process, holder)
        self.assertEqual(holder.stdout.read(1), b"y")
        large = self.make("large", 32 << 20, 1)
        password = self.password_file("abc")
        terminal, held = self.start("window:8", "--password-file", password, "--threads", "1",
                                    folder, large)
        terminal.read_until_shown(r"/ 64\.0 MiB")
        frame = [part for part in terminal.text().split("\r") if "/ 64.0 MiB" in part][-1]
        held.release()
        self.assertEqual(terminal.finish(), 1, terminal.text())
        self.assertRegex(frame, r"^ *\d%  [\d.]+ (B|KiB|MiB) / 64\.0 MiB")
        done = re.match(r"^ *\d+%  ([\d.]+) (B|KiB|MiB) ", frame)
        self.assertLessEqual(float(done.group(1)) * {"B": 1, "KiB": 1 << 10, "MiB": 1 << 20}[
            done.group(2)], 8 * (512 << 10), frame)
        self.assertIn("Files skipped: 1", terminal.text())
        self.assert_encoded(b"abc", large)

    @staticmethod
    def read_frames_after(terminal, at, count):
        deadline = time.monotonic() + PATIENCE
        while terminal.output[at:].count(b"\r") < count + 1:
            if time.monotonic() > deadline or not terminal._read_some(deadline):
                raise AssertionError("no %d frames after the resize: %r"
                                     % (count, terminal.output))

    def test_quiet_shows_no_progress(self):
        """Held in its middle until it has told a stop, which it tells when it would draw."""
        large = self.make("large", 32 << 20, 1)
        password = self.password_file("abc")
        terminal, held = self.start("window:8", "--quiet", "--password-file", password, large)
        os.kill(terminal.pid, signal.SIGINT)
        terminal.read_until("Stopping after the file at hand...")
        held.release()
        self.assertEqual(terminal.finish(), 130, terminal.text())
        self.assertNotIn("%", terminal.text())
        self.assert_encoded(b"abc", large)


def main():
    global PROGRAM, PAUSED_PROGRAM, RUNNER, FILE_HOLDER
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--paused-program")
    parser.add_argument("--runner")
    parser.add_argument("--file-holder")
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    PAUSED_PROGRAM = options.paused_program and os.path.abspath(options.paused_program)
    RUNNER = options.runner
    FILE_HOLDER = options.file_holder
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
