#!/usr/bin/env python3
"""Lists the functions that build or create something and then free a block by
hand (Free*, GlobalFree, HeapFree, LocalFree) in the same body: such a block
belongs in an owning holder of platform/win/win_owned.h, so that every path
out frees it.

    scripts/check_manual_frees.py [folder...]

The folders default to printer_interface, settings and graphics_driver. A
site is a free written anywhere after the first build or create call of the
function body (comments and strings are skipped). Prints one line a site
(file:line, the function, the build call and the free call) and exits 1 when
there is any; a site named in the allowed list below (a
block the caller frees across the platform boundary) is printed with its
reason and does not fail the check.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_FOLDERS = ["printer_interface", "settings", "graphics_driver"]

# (file, function) -> why its free stays by hand.
ALLOWED = {}

BUILD = re.compile(r"\b((?:Build|Create)\w*)\s*\(")
FREE = re.compile(r"\b(Free\w*|GlobalFree|HeapFree|LocalFree)\s*\(")
# Calls that free no memory block (a module).
NOT_A_BLOCK_FREE = {"FreeLibrary"}
NOT_FUNCTIONS = re.compile(r"^\s*(?:template\s*<[^>]*>\s*)?(?:namespace|class|struct|union|enum|extern)\b")
CONTROL = re.compile(r"\b(?:if|for|while|switch|catch|return)\s*$")


def strip_code(text):
    """The text with comments, strings and character literals blanked out,
    newlines kept, so that offsets and line numbers stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) is no literal.
            if c == "'" and re.search(r"\b\d[\w']*$", text[max(0, i - 40):i]):
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def blank_directives(code):
    """The code with preprocessor lines (and their continuations) blanked."""
    lines = code.split("\n")
    keep = False
    for k, line in enumerate(lines):
        if keep or line.lstrip().startswith("#"):
            keep = line.rstrip().endswith("\\")
            lines[k] = " " * len(line)
    return "\n".join(lines)


def function_bodies(code):
    """(name, start, end) of each function body at namespace or class level."""
    bodies = []
    depth_kinds = []  # per open brace: "scope" (namespace/class) or "other"
    header_start = 0
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if c in ";}":
            if c == "}" and depth_kinds:
                depth_kinds.pop()
            header_start = i + 1
        elif c == "{":
            header = code[header_start:i]
            flat = " ".join(header.split())
            if NOT_FUNCTIONS.match(flat) or not flat:
                depth_kinds.append("scope")
                header_start = i + 1
            elif "(" in flat and not flat.endswith("=") and not CONTROL.search(flat.split("(")[0]) and "=" not in flat.split("(")[0]:
                end = matching_brace(code, i)
                name = re.findall(r"([~\w:]+)\s*\(", flat)
                bodies.append((name[0] if name else "?", i, end))
                i = end + 1
                header_start = i
                continue
            else:
                # An initializer or another block: skip it whole.
                i = matching_brace(code, i) + 1
                continue
        i += 1
    return bodies


def matching_brace(code, start):
    depth = 0
    for j in range(start, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


def check_file(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        code = blank_directives(strip_code(f.read()))
    sites = []
    for name, start, end in function_bodies(code):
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
