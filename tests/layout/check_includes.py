#!/usr/bin/env python3
"""The include check: no file the audio thread runs reaches the editor.

Follows every quoted include, transitively, from each file under audio/ and
state/ of a source tree, and fails on any chain that ends in a file under
editor/ or resources/ (the editor's code and its pictures). Includes resolve
beside the including file first, then from the tree's root, as the build has
them.

    check_includes.py SOURCE_ROOT
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
CHECKED = ("audio", "state")
FORBIDDEN = ("editor", "resources")


def resolve(root, including, name):
    for candidate in (including.parent / name, root / name):
        if candidate.is_file():
            return candidate.resolve()
    return None  # a framework or system header


def forbidden_chain(root, start):
    """The first chain of includes from start into a forbidden folder, if any."""
    seen = set()
    stack = [(start, [start])]
    while stack:
        path, chain = stack.pop()
        if path in seen:
            continue
        seen.add(path)
        relative = path.relative_to(root)
        if relative.parts[0] in FORBIDDEN:
            return chain
        for name in INCLUDE.findall(path.read_text(errors="replace")):
            target = resolve(root, path, name)
            if target is not None and root in target.parents:
                stack.append((target, chain + [target]))
    return None


def main():
    root = Path(sys.argv[1]).resolve()
    failures = 0
    for folder in CHECKED:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            chain = forbidden_chain(root, path.resolve())
            if chain:
                failures += 1
                print("editor code reached from the audio thread's: "
                      + " -> ".join(str(p.relative_to(root)) for p in chain))
    if failures == 0:
        print(f"no file under {' or '.join(CHECKED)} includes the editor's")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
