#!/usr/bin/env python3
"""Two vespra-cli jobs over one tree, as a cron job that overlaps itself or a window and a
terminal do: the first is held at a point of its job while the second runs from start to end.
No file may be XORed by both (which restores it), and the job that leaves a folder to the other
says so.

    two_jobs_test.py --program PATH [--paused-program PATH] [unittest arguments]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_process_test as cli  # noqa: E402
from cli_process_test import PATIENCE, encoded  # noqa: E402

PROGRAM = None
KEY = b"k3y"


class TwoJobsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vespra-two-jobs-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.key_file = os.path.join(self.folder, "key")
        with open(self.key_file, "wb") as out:
            out.write(KEY + b"\n")
        self.tree = os.path.join(self.folder, "tree")
        self.plain = {}
        for part in ("a", "b", os.path.join("b", "c"), "d"):
            os.makedirs(os.path.join(self.tree, part), exist_ok=True)
            for number in range(60):
                path = os.path.join(self.tree, part, "f%02d" % number)
                data = os.urandom(3000 + number * 97)
                with open(path, "wb") as out:
                    out.write(data)
                self.plain[path] = data

    @staticmethod
    def arguments(target, key_file):
        return ["--quiet", "--password-file", key_file, target]

    def start(self, target, key_file):
        job = subprocess.Popen([PROGRAM] + self.arguments(target, key_file),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=cli.english())
        self.addCleanup(cli.end_process, job)
        return job

    def run_second(self, second):
        out, err = self.start(second, self.key_file).communicate(timeout=PATIENCE)
        return (out + err).decode()

    def held_at_its_plan(self, first, second):
        """The first job is held between its plan and its passes, waiting for its password on a
        FIFO, while the second runs; then the first goes on."""
        fifo = os.path.join(self.folder, "key fifo")
        os.mkfifo(fifo)
        self.addCleanup(os.unlink, fifo)
        held = self.start(first, fifo)
        # The first job has planned (and so holds its folders) once it has opened the FIFO.
        with open(fifo, "wb") as password:
            second_told = self.run_second(second)
            password.write(KEY + b"\n")
        held.communicate(timeout=PATIENCE)
        return held.returncode, second_told

    def held_at_its_middle_file(self, first, second):
        """The first job is held before it opens the middle one of its files, those before done,
        while the second runs; then the first goes on."""
        files = [path for path in self.plain if path == first or path.startswith(first + os.sep)]
        held = cli.HeldJob(self, "file:%d" % ((len(files) + 1) // 2))
        job = held.popen(self.arguments(first, self.key_file), stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
        held.wait()
        second_told = self.run_second(second)
        held.release()
        job.communicate(timeout=PATIENCE)
        return job.returncode, second_told

    def state_of(self, path):
        with open(path, "rb") as source:
            now = source.read()
        if now == encoded(self.plain[path], KEY):
            return "encoded"
        return "plain" if now == self.plain[path] else "mixed"

    def check(self, first, second):
        for hold in (self.held_at_its_plan, self.held_at_its_middle_file):
            with self.subTest(hold=hold.__name__):
                first_status, second_told = hold(first, second)
                self.assertEqual(first_status, 0, second_told)
                states = {path: self.state_of(path) for path in self.plain}
                self.assertNotIn("mixed", states.values())
                # The first job did all it was given: none of those files was XORed by the
                # second too.
                mine = [path for path in states if path == first or path.startswith(first + os.sep)]
                self.assertTrue(mine)
                self.assertEqual([path for path in mine if states[path] != "encoded"], [])
                # The second left alone what the first held, and said so.
                self.assertRegex(second_told, "Another job is working|Files skipped")
                self.restore()

    def restore(self):
        for path, data in self.plain.items():
            with open(path, "wb") as out:
                out.write(data)

    def test_the_same_tree_twice(self):
        self.check(self.tree, self.tree)

    def test_a_tree_and_a_folder_inside_it(self):
        self.check(self.tree, os.path.join(self.tree, "b"))

    def test_a_folder_and_the_tree_around_it(self):
        self.check(os.path.join(self.tree, "b"), self.tree)

    def test_a_file_and_the_tree_around_it(self):
        self.check(os.path.join(self.tree, "b", "c", "f07"), self.tree)

    def test_the_tree_and_a_file_inside_it(self):
        self.check(self.tree, os.path.join(self.tree, "b", "c", "f07"))


def main():
    global PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--paused-program")
    options, rest = parser.parse_known_args()
    PROGRAM = options.program
    cli.PAUSED_PROGRAM = options.paused_program and os.path.abspath(options.paused_program)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
