#!/usr/bin/env python3
"""Fails when a function body of the tree (tests aside) is longer than the
limit, counted from the line of the function's name to its closing brace.

Functions are found by the scanner of cpp_scan.py.
Usage: check_function_length.py [--limit N] [files...] (default: the C and
C++ files git knows, without tests/).
"""
import argparse
import subprocess
import sys

from cpp_scan import functions

LIMIT = 120
SOURCES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")
SKIPPED = ("tests/",)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=LIMIT)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    files = args.files or [
        f for f in subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], capture_output=True, text=True,
                                  check=True).stdout.split("\n")
        if f.endswith(SOURCES) and not f.startswith(SKIPPED)
    ]
    bad = 0
    for path in files:
        try:
            text = open(path, encoding="utf-8", errors="replace").read()
        except OSError:
            continue
        for name, first, last in functions(text):
            length = last - first + 1
            if length > args.limit:
                print(f"{path}:{first}: {name} is {length} lines (at most {args.limit})")
                bad += 1
    if bad:
        print(f"function length: {bad} function(s) over {args.limit} lines; split them into named steps")
        return 1
    print(f"function length: every function is at most {args.limit} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
