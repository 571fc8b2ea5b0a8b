#!/usr/bin/env python3
"""Lists the functions that build or create something and then free a block by
hand (Free*, GlobalFree, HeapFree, LocalFree) in the same body: such a block
belongs in an owning holder of platform/win/base/win_owned.h, so that every path
out frees it.

    scripts/check_manual_frees.py [folder...]

The folders default to printer_interface, settings and graphics_driver. A
site is a free written anywhere after the first build or create call of the
function body (comments and strings are skipped; functions are found by the
scanner of cpp_scan.py). Prints one line a site
(file:line, the function, the build call and the free call) and exits 1 when
there is any; a site named in the allowed list below (a
block the caller frees across the platform boundary) is printed with its
reason and does not fail the check.
"""
import os
import re
import sys

from cpp_scan import blank, function_spans, line_of

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_FOLDERS = ["printer_interface", "settings", "graphics_driver"]

# (file, function) -> why its free stays by hand.
ALLOWED = {}

BUILD = re.compile(r"\b((?:Build|Create)\w*)\s*\(")
FREE = re.compile(r"\b(Free\w*|GlobalFree|HeapFree|LocalFree)\s*\(")
# Calls that free no memory block (a module).
NOT_A_BLOCK_FREE = {"FreeLibrary"}


def check_file(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        code = blank(f.read())
    sites = []
    for name, _, start, end in function_spans(code):
        body = code[start:end]
        builds = [m for m in BUILD.finditer(body)]
        if not builds:
            continue
        first = builds[0]
        for m in FREE.finditer(body, first.end()):
            if m.group(1) in NOT_A_BLOCK_FREE:
                continue
            sites.append((name, line_of(code, start + first.start()), first.group(1),
                          line_of(code, start + m.start()), m.group(1)))
            break
    return sites


def main(argv):
    folders = argv[1:] or DEFAULT_FOLDERS
    failed = False
    for folder in folders:
        for top, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs.sort()
            for file in sorted(files):
                if not file.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(top, file)
                rel = os.path.relpath(path, ROOT)
                for name, build_line, build, free_line, free in check_file(path):
                    reason = ALLOWED.get((rel, name))
                    where = f"{rel}:{free_line}: {name}: {free} after {build} (line {build_line})"
                    if reason:
                        print(f"{where} [kept: {reason}]")
                    else:
                        print(where)
                        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
