#!/usr/bin/env python3
"""Files left partly done and their recovery, as a user meets them: real vespra-cli processes
killed with SIGKILL at points of their jobs chosen by the test, or made to fail mid-file, then
`--recover` in both ways, every file compared byte for byte with its original and its encoding.

    recover_test.py --program PATH [--paused-program PATH] [--runner EMULATOR]
                    [unittest arguments]
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_process_test as cli  # noqa: E402

PASSWORD = "Ключ7"
KEY = PASSWORD.encode("cp1251")
MiB = 1 << 20


class StateFiles(cli.Files):
    """Files, a password file and a state folder of the case's own, where the records go."""

    def setUp(self):
        super().setUp()
        self.state = tempfile.mkdtemp(prefix="vespra-state-")
        self.addCleanup(shutil.rmtree, self.state, True)
        self.key_file = self.password_file(PASSWORD)

    def environment(self):
        environment = cli.english()
        environment["XDG_STATE_HOME"] = self.state
        environment["LOCALAPPDATA"] = cli.program_path(self.state)
        return environment

    def run_cli(self, *arguments, password=None):
        if password is not None:
            arguments = ("--password-file", cli.program_path(password)) + arguments
        return subprocess.run(cli.command(*arguments), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=cli.PATIENCE,
                              env=self.environment())

    def records(self):
        folder = os.path.join(self.state, "vespra")
        if not os.path.isdir(folder):
            return []
        return [name for name in os.listdir(folder) if name.endswith(".record")]

    def left_listed(self):
        result = self.run_cli("--recover")
        self.assertIn(result.returncode, (0, 1), result)
        return [line for line in result.stdout.decode().splitlines() if " done; " in line]

    def assert_each_whole(self, paths, way=None, whole=()):
        """Every file is its original or its encoding; those the recovery made whole are the
        one its way asks for."""
        for path in paths:
            data = self.read(path)
            plain, encoding = self.plain[path], cli.encoded(self.plain[path], KEY)
            self.assertIn(data, (plain, encoding), "%s is in several regions" % path)
            if path in whole:
                self.assertEqual(data, encoding if way == "finish" else plain, path)


class ListingTest(StateFiles):
    def test_with_no_record_nothing_is_left_and_no_password_is_asked(self):
        for arguments in (["--recover"], ["--recover=finish"], ["--recover=undo"]):
            with self.subTest(arguments[0]):
                result = self.run_cli(*arguments)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(result.stdout.decode().strip(), "No file is left partly done.")

    def test_refusals_of_the_command_line(self):
        cases = [
            (["--recover=later"], b"--recover takes finish or undo, not: later"),
            (["--recover", cli.program_path(self.folder)], b"--recover takes no file or folder"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments[0]):
                result = self.run_cli(*arguments)
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(message, result.stderr)

    def test_a_completed_job_leaves_no_record(self):
        files = [self.make("folder/%d" % i, size, i) for i, size in
                 enumerate((0, 1, 1023, 1025, 40 * MiB, 3 * MiB))]
        for threads in ("1", "4", "8"):
            with self.subTest(threads=threads):
                result = self.run_cli("--threads", threads, cli.program_path(self.path("folder")),
                                      password=self.key_file)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(self.records(), [])
                self.assert_each_whole(files)


@cli.posix_only
class KilledJobTest(StateFiles):
    """Jobs of the paused program killed where the table says, each at the nth time its job
    reaches that place, n drawn from a seeded generator: before a window is read (every
    earlier window of its thread in the file), before a changed window is written (its check
    values recorded, its bytes not), before a file is opened. Then recovered, finishing and
    giving back in turn."""

    TABLE = [
        # (name, files as (name, size), threads, kills as (place, least n, most n, files left
        #  partly done, or None where the threads' order decides), kills of each)
        ("one file on one thread", [("one", 12 * MiB)], 1,
         [("window", 2, 24, 1), ("write", 2, 24, 1), ("write", 1, 1, 1)], 6),
        # Past the fourth window some thread is on its second, its first in the file.
        ("one large file in ranges on four threads", [("large", 64 * MiB)], 4,
         [("window", 5, 128, 1), ("write", 2, 128, 1)], 6),
        ("a folder of mixed files on eight threads",
         [("mixed/big", 40 * MiB), ("mixed/deep/mid", 5 * MiB)]
         + [("mixed/small%d" % i, 1000 + 977 * i) for i in range(12)], 8,
         [("window", 1, 40, None), ("write", 1, 12, None), ("file", 1, 14, None)], 6),
    ]

    def start_job(self, threads, target, point, key_file=None):
        held = cli.HeldJob(self, point)
        job = held.popen(("--quiet", "--threads", str(threads), "--password-file",
                          key_file or self.key_file, target), self.environment(),
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
        return job, held

    def killed(self, threads, target, point, key_file=None):
        """The job killed once it is held at that point."""
        job, held = self.start_job(threads, target, point, key_file)
        held.wait()
        job.send_signal(signal.SIGKILL)
        job.wait(timeout=cli.PATIENCE)
        self.until_let_go(job.pid)

    @staticmethod
    def until_let_go(pid):
        """A killed process's files may be closed a moment after it is reaped, while something
        else still holds its memory: until then its leases and locks keep a recovery out."""
        deadline = time.monotonic() + cli.PATIENCE
        mark = " %d " % pid
        while time.monotonic() < deadline:
            with open("/proc/locks") as locks:
                if not any(mark in line for line in locks):
                    return
            time.sleep(0.01)

    def restore(self, paths):
        for path in paths:
            with open(path, "wb") as file:
                file.write(self.plain[path])

    def test_every_kill_is_recoverable_both_ways(self):
        seed = os.environ.get("VESPRA_KILL_SEED", str(time.time_ns()))
        chooser = random.Random(seed)
        for name, sizes, threads, kills, each in self.TABLE:
            paths = [self.make(path, size, i + 3) for i, (path, size) in enumerate(sizes)]
            target = paths[0] if len(paths) == 1 else self.path(sizes[0][0].split("/")[0])
            # Run whole first: the job leaves no record.
            result = self.run_cli("--quiet", "--threads", str(threads), target,
                                  password=self.key_file)
            self.assertEqual(result.returncode, 0, result)
            self.assertEqual(self.records(), [])
            self.restore(paths)
            for place, least, most, partly_done in kills:
                for kill in range(each):
                    way = ("finish", "undo")[kill % 2]
                    point = "%s:%d" % (place, chooser.randint(least, most))
                    with self.subTest(job=name, point=point, way=way, seed=seed):
                        self.killed(threads, target, point)
                        self.assert_recovered(paths, way, partly_done)
                    self.restore(paths)
                    # What one failed case left must not be taken for the next one's.
                    shutil.rmtree(os.path.join(self.state, "vespra"), True)

    def assert_recovered(self, paths, way, partly_done):
        left = self.left_listed()
        if partly_done is not None:
            self.assertEqual(len(left), partly_done, left)
        self.assert_each_whole([p for p in paths if not any(
            line.startswith(p + ":") for line in left)])
        result = self.run_cli("--recover=" + way, password=self.key_file)
        self.assertEqual(result.returncode, 0, result)
        whole = [line for line in result.stdout.decode().splitlines() if line.startswith("/")]
        self.assertEqual(len(whole), len(left), result.stdout)
        self.assert_each_whole(paths, way, whole)
        self.assertEqual(self.records(), [])
        self.assertEqual(self.left_listed(), [])

    def test_a_kill_between_files_leaves_those_before_done_and_the_rest_untouched(self):
        paths = [self.make("row/%d" % i, 3 * MiB, i + 3) for i in range(4)]
        self.killed(1, self.path("row"), "file:3")
        self.assertEqual(self.left_listed(), [])
        done = [path for path in paths if self.read(path) == cli.encoded(self.plain[path], KEY)]
        self.assertEqual(len(done), 2, done)
        self.assert_plain(*[path for path in paths if path not in done])
        self.assert_recovered(paths, "undo", 0)

    def killed_mid_file(self):
        """A job killed on one thread with the first 4 MiB of its file in it, and what --recover
        lists of it."""
        path = self.make("file", 24 * MiB, 5)
        self.killed(1, path, "window:9")
        return path, self.left_listed()

    def test_the_listing_tells_how_much_is_done_and_why(self):
        path, left = self.killed_mid_file()
        self.assertEqual(left, ["%s: 4.0 MiB of 24.0 MiB done; the job was killed" % path])
        listing = self.run_cli("--recover")
        self.assertEqual(listing.returncode, 1)
        self.assertIn(b"--recover=finish", listing.stdout)

    def test_a_wrong_password_is_refused_with_nothing_changed(self):
        path, _ = self.killed_mid_file()
        before = self.read(path)
        wrong = self.path("wrong.txt")
        with open(wrong, "w") as file:
            file.write("другой\n")
        for way in ("finish", "undo"):
            with self.subTest(way):
                result = self.run_cli("--recover=" + way, password=wrong)
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(b"This is not the password the files were encoded with; nothing "
                              b"was changed.", result.stderr)
                self.assertEqual(self.read(path), before)
                self.assertEqual(len(self.records()), 1)
        result = self.run_cli("--recover=undo", password=self.key_file)
        self.assertEqual(result.returncode, 0, result)
        self.assert_plain(path)

    def test_a_wrong_password_is_refused_before_any_byte_of_the_file_changed(self):
        """Killed before the first window is read, or before it is written: nothing of the file
        tells the key, and the record's verifier alone refuses another; the job's own then
        finishes the file or gives it back."""
        wrong = self.path("wrong.txt")
        with open(wrong, "w") as file:
            file.write("другой\n")
        for point in ("window:1", "write:1"):
            for way in ("finish", "undo"):
                with self.subTest(point=point, way=way):
                    path = self.make("file", 3 * MiB, 5)
                    self.killed(1, path, point)
                    result = self.run_cli("--recover=" + way, password=wrong)
                    self.assertEqual(result.returncode, 2, result)
                    self.assertIn(b"nothing was changed", result.stderr)
                    self.assert_plain(path)
                    result = self.run_cli("--recover=" + way, password=self.key_file)
                    self.assertEqual(result.returncode, 0, result)
                    self.assert_each_whole([path], way, [path])
                    self.assertEqual(self.records(), [])

    def test_two_jobs_are_each_recovered_with_their_own_password_only(self):
        first = self.make("first", 3 * MiB, 5)
        second = self.make("second", 3 * MiB, 6)
        self.killed(1, first, "window:2")
        other_key = self.path("other.txt")
        with open(other_key, "w") as file:
            file.write("второй\n")
        self.killed(1, second, "window:2", key_file=other_key)
        result = self.run_cli("--recover=finish", password=self.key_file)
        self.assertEqual(result.returncode, 1, result)
        self.assertIn(("Files whole again: 1\n%s\n" % first).encode(), result.stdout)
        self.assertIn(("%s: encoded with another password" % second).encode(), result.stdout)
        self.assert_encoded(KEY, first)
        self.assertEqual(len(self.records()), 1)
        result = self.run_cli("--recover=undo", password=other_key)
        self.assertEqual(result.returncode, 0, result)
        self.assert_plain(second)
        self.assertEqual(self.records(), [])

    def test_the_password_is_asked_on_the_terminal_as_for_a_job(self):
        path, _ = self.killed_mid_file()
        terminal = self.terminal(["--recover=finish"], self.environment())
        for prompt in ("Password:", "Confirm password:"):
            terminal.read_until(prompt)
            terminal.type_hidden(PASSWORD + "\r")
        self.assertEqual(terminal.finish(), 0, terminal.text())
        self.assertIn("Files whole again: 1\r\n" + path, terminal.text())
        self.assertNotIn(PASSWORD, terminal.text())
        self.assert_encoded(KEY, path)

    def test_a_file_in_work_by_a_running_job_is_left_to_it(self):
        path = self.make("file", 12 * MiB, 5)
        job, held = self.start_job(1, path, "window:5")
        held.wait()
        left = self.left_listed()
        self.assertEqual(len(left), 1, left)
        self.assertTrue(left[0].endswith("in work by a running job"), left)
        result = self.run_cli("--recover=undo", password=self.key_file)
        self.assertEqual(result.returncode, 1, result)
        self.assertIn(path + ": in work by a running job", result.stdout.decode())
        held.release()
        self.assertEqual(job.wait(timeout=cli.PATIENCE), 0)
        self.assert_encoded(KEY, path)
        self.assertEqual(self.records(), [])


@cli.posix_only
class NoRecordNoJobTest(StateFiles):
    """Where the job's record cannot be made, the job does not begin: it says why and where,
    exits 2, and no byte of its file has changed."""

    def assert_refused(self, environment, *told):
        path = self.make("file", 300 * 1024, 4)
        result = subprocess.run(cli.command("--password-file", self.key_file, path),
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=cli.PATIENCE, env=environment)
        self.assertEqual(result.returncode, 2, result)
        for text in told:
            self.assertIn(text.encode(), result.stderr)
        self.assertIn(b"nothing was changed", result.stderr)
        self.assert_plain(path)

    def test_a_full_state_folder(self):
        """A file system of 64 KiB, less than one file's record takes."""
        full = tempfile.mkdtemp(prefix="vespra-full-")
        self.addCleanup(shutil.rmtree, full, True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("a small file system cannot be mounted here: %s" % mounted.stderr)
        self.addCleanup(subprocess.run, ["umount", full])
        environment = self.environment()
        environment["XDG_STATE_HOME"] = full
        self.assert_refused(environment, "room in %s/vespra" % full)
        self.assertEqual(os.listdir(os.path.join(full, "vespra")), [])

    def test_no_state_folder(self):
        environment = self.environment()
        del environment["XDG_STATE_HOME"]
        environment.pop("HOME", None)
        self.assert_refused(environment, "XDG_STATE_HOME, HOME")

    def test_a_state_folder_that_is_a_link(self):
        elsewhere = self.path("elsewhere")
        os.makedirs(elsewhere)
        os.symlink(elsewhere, os.path.join(self.state, "vespra"))
        self.assert_refused(self.environment(), os.path.join(self.state, "vespra"),
                            "not a folder of your own")
        self.assertEqual(os.listdir(elsewhere), [])

    def test_a_state_folder_that_cannot_be_written(self):
        """Read-only to the program even as root: its file system is mounted so."""
        read_only = tempfile.mkdtemp(prefix="vespra-read-only-")
        self.addCleanup(shutil.rmtree, read_only, True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs",
                                  read_only], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("a read-only file system cannot be mounted here: %s" % mounted.stderr)
        self.addCleanup(subprocess.run, ["umount", read_only])
        environment = self.environment()
        environment["XDG_STATE_HOME"] = read_only
        self.assert_refused(environment, "cannot be made in %s/vespra: Read-only" % read_only)


@cli.posix_only
class FailedGiveBackTest(StateFiles):
    """The process's file-size limit lowered by another process mid-job: the writes past it
    fail, and so does the give-back of what was written past it; the file is kept for a
    recovery, which mends it once the limit is back."""

    def test_recovered_once_the_limit_is_back(self):
        if shutil.which("prlimit") is None:
            self.skipTest("no prlimit")
        for way, limit in (("finish", 0), ("undo", 0), ("finish", MiB), ("undo", MiB)):
            with self.subTest(way=way, limit=limit):
                path = self.make("large", 100 * MiB, 9)
                held = cli.HeldJob(self, "window:13")
                terminal = self.terminal(["--threads", "4", "--password-file", self.key_file,
                                          path], held.environment(self.environment()),
                                         before_exec=held.inherit, program=cli.PAUSED_PROGRAM)
                held.started()
                # Lowered while the job is held with some of its ranges written. To nothing: no
                # write goes through any more, and the give-back of every range fails. To 1 MiB:
                # the first range is given back as far as the limit, where its first window's
                # check values were, and the give-back of every other range fails. Either way
                # the record keeps check values of blocks still encoded in every part left,
                # which tell the key.
                held.wait()
                subprocess.run(["prlimit", "--pid", str(terminal.pid),
                                "--fsize=%d:%d" % (limit, limit)], check=True)
                held.release()
                self.assertEqual(terminal.finish(), 1, terminal.text())
                self.assertIn("Files not done to the end: 1", terminal.text())
                left = self.left_listed()
                self.assertEqual(len(left), 1, left)
                self.assertTrue(left[0].endswith("its give-back failed"), left)
                result = self.run_cli("--recover=" + way, password=self.key_file)
                self.assertEqual(result.returncode, 0, result)
                self.assert_each_whole([path], way, [path])
                self.assertEqual(self.records(), [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--paused-program")
    parser.add_argument("--runner")
    parser.add_argument("--file-holder")
    options, rest = parser.parse_known_args()
    cli.PROGRAM = os.path.abspath(options.program)
    cli.PAUSED_PROGRAM = options.paused_program and os.path.abspath(options.paused_program)
    cli.RUNNER = options.runner
    cli.FILE_HOLDER = options.file_holder
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
