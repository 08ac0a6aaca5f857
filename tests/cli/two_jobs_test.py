#!/usr/bin/env python3
"""Two vespra-cli jobs started together over one tree, as a cron job that overlaps itself or a
window and a terminal do: whatever the order they reach the files in, no file may be XORed by
both (which restores it), and the job that leaves a folder to the other says so.

    two_jobs_test.py --program PATH [unittest arguments]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
BLOCK = 1024
KEY = b"k3y"
PATIENCE = 120


def encoded(data, key):
    pattern = bytes(key[i % len(key)] for i in range(BLOCK))
    mask = (pattern * (len(data) // BLOCK + 1))[:len(data)]
    whole = int.from_bytes(data, "little") ^ int.from_bytes(mask, "little")
    return whole.to_bytes(len(data), "little")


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

    def start(self, target, key_file):
        environment = dict(os.environ, LC_ALL="C.UTF-8")
        return subprocess.Popen(
            [PROGRAM, "--quiet", "--password-file", key_file, target],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)

    def run_overlapping(self, first, second):
        """The first job is held between its plan and its passes, waiting for its password on a
        FIFO, while the second runs from start to end; then the first goes on."""
        fifo = os.path.join(self.folder, "key fifo")
        os.mkfifo(fifo)
        self.addCleanup(os.unlink, fifo)
        held = self.start(first, fifo)
        # The first job has planned (and so holds its folders) once it has opened the FIFO.
        with open(fifo, "wb") as password:
            out, err = self.start(second, self.key_file).communicate(timeout=PATIENCE)
            password.write(KEY + b"\n")
        held.communicate(timeout=PATIENCE)
        return held.returncode, (out + err).decode()

    def state_of(self, path):
        with open(path, "rb") as source:
            now = source.read()
        if now == encoded(self.plain[path], KEY):
            return "encoded"
        return "plain" if now == self.plain[path] else "mixed"

    def check(self, first, second):
        first_status, second_told = self.run_overlapping(first, second)
        self.assertEqual(first_status, 0, second_told)
        states = {path: self.state_of(path) for path in self.plain}
        self.assertNotIn("mixed", states.values())
        # The first job did all it was given: none of those files was XORed by the second too.
        mine = [path for path in states if path == first or path.startswith(first + os.sep)]
        self.assertTrue(mine)
        self.assertEqual([path for path in mine if states[path] != "encoded"], [])
        # The second left alone what the first held, and said so.
        self.assertRegex(second_told, "Another job is working|Files skipped")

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
    options, rest = parser.parse_known_args()
    PROGRAM = options.program
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
