#!/usr/bin/env python3
"""No compile line of a build names a folder of the tree in a definition.

A definition such as -DPK_X="/home/me/tree/tests/data" makes the compile line of
every file built with it differ from one clone of the tree to the next, and a
compiler cache filled by one clone then misses for those files in another. The
test and fuzz programs are told such paths at run time instead (see
pk_build_paths_done in cmake/Testing.cmake). Reads the build folder's
compile_commands.json, prints each file whose definitions carry the source or
the build folder, and exits 1 if there is one.

    check_build_paths.py BUILD_FOLDER
"""
import json
import os
import shlex
import sys


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    build = os.path.realpath(sys.argv[1])
    source = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    commands = os.path.join(build, "compile_commands.json")
    try:
        with open(commands, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        print(f"build paths: cannot read {commands}: {e}", file=sys.stderr)
        return 2
    found = []
    for entry in entries:
        args = entry.get("arguments") or shlex.split(entry.get("command", ""))
        for i, arg in enumerate(args):
            definition = arg[2:] if arg.startswith("-D") else None
            if arg == "-D" and i + 1 < len(args):
                definition = args[i + 1]
            if definition and (source in definition or build in definition):
                found.append(f"{os.path.relpath(entry['file'], source)}: -D{definition}")
    if found:
        print("compile lines that carry a folder of the tree (tell the program the path at run time):")
        print("\n".join(sorted(set(found))))
        return 1
    print(f"build paths: no compile line of {len(entries)} carries a folder of the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
