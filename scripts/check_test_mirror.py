#!/usr/bin/env python3
"""Lists the source files whose same-named test is not where the test tree
mirrors them, and exits 1 if there is one.

The test of `<folder>/<name>.cpp` is `tests/<folder>/<name>_test.cpp`, or a
test named after the family it belongs to in `tests/<folder>/`. A test named
like a source file but kept elsewhere is a test a newcomer will not find. When
sources of several folders share a name, a test at the mirrored path of one of
them belongs to that one.
Usage: check_test_mirror.py [files...] (default: the files git knows).
"""
import collections
import os
import subprocess
import sys

SKIPPED = ("tests/", "bench/")


def main():
    files = sys.argv[1:] or subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], capture_output=True,
                                           text=True, check=True).stdout.split("\n")
    files = [f for f in files if f]
    sources = [f for f in files if f.endswith((".cpp", ".c")) and not f.startswith(SKIPPED)]
    tests = collections.defaultdict(set)
    for f in files:
        if f.startswith("tests/") and f.endswith("_test.cpp"):
            tests[os.path.basename(f)[:-len("_test.cpp")]].add(f)
    mirrored = {f: "tests/" + os.path.splitext(f)[0] + "_test.cpp" for f in sources}
    claimed = set(mirrored.values())
    bad = 0
    for source in sorted(sources):
        stem = os.path.splitext(os.path.basename(source))[0]
        if mirrored[source] in tests[stem]:
            continue
        astray = sorted(t for t in tests[stem] if t not in claimed)
        if astray:
            print(f"{source}: its test {', '.join(astray)} belongs at {mirrored[source]}")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
