#!/usr/bin/env python3
"""The README's pictures are in the repository, and small.

Every local image a Markdown file names must be tracked by git (a clone has
only what is committed) and at most MAX_BYTES: a README, not an archive.

    check_readme_images.py MARKDOWN_FILE REPOSITORY_ROOT
"""
import re
import subprocess
import sys
from pathlib import Path

IMAGE = re.compile(r"!\[[^\]]*\]\(([^)\s]+)")
MAX_BYTES = 250_000


def main():
    markdown, root = Path(sys.argv[1]), Path(sys.argv[2])
    tracked = set(subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True,
                                 capture_output=True, text=True).stdout.split("\0"))
    problems = []

    for name in IMAGE.findall(markdown.read_text()):
        if "://" in name:
            continue
        path = (markdown.parent / name).resolve()
        relative = path.relative_to(root.resolve()).as_posix()
        if relative not in tracked:
            problems.append(f"{name}: not tracked by git")
        elif path.stat().st_size > MAX_BYTES:
            problems.append(f"{name}: {path.stat().st_size} bytes, more than {MAX_BYTES}")

    for problem in problems:
        print(problem)
    if not problems:
        print(f"every image {markdown.name} names is tracked and small")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
