#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder above its own.

The layers come from layers.txt at the top of the tree (see its opening
comment). Prints one line per offending include and exits 1; exits 0 when
every include points down or sideways into its own folder.
"""
import os
import re
import sys

SOURCE_EXT = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp")
SKIP_PARTS = {"tests", "tests_resample", "fuzz", "bench", "build", ".git"}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_layers(path):
    roots, levels = [], {}
    level = 0
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("roots:"):
                roots = line[len("roots:"):].split()
                continue
            for folder in line.split():
                if folder in levels:
                    sys.exit(f"layers.txt: {folder} is listed twice")
                levels[folder] = level
            level += 1
    return roots, levels


def folder_of(rel, levels):
    """The most specific layer folder holding `rel`, or None."""
    best = None
    for folder in levels:
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def is_skipped(rel):
    parts = rel.split("/")
    return any(p in SKIP_PARTS or p.startswith("build") for p in parts[:-1])


def main():
    top = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    roots, levels = read_layers(os.path.join(top, "layers.txt"))
    problems = []
    for dirpath, dirnames, filenames in os.walk(top):
        reldir = os.path.relpath(dirpath, top)
        reldir = "" if reldir == "." else reldir
        dirnames[:] = [d for d in dirnames
                       if d not in SKIP_PARTS and not d.startswith("build") and not d.startswith(".")]
        for name in filenames:
            if not name.endswith(SOURCE_EXT):
                continue
            rel = f"{reldir}/{name}" if reldir else name
            if is_skipped(rel) or rel.startswith("scripts/"):
                continue
            own = folder_of(rel, levels)
            if own is None:
                problems.append(f"{rel}: its folder is not listed in layers.txt")
                continue
            with open(os.path.join(top, rel), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in INCLUDE_RE.finditer(text):
                inc = m.group(1)
                candidates = [os.path.normpath(os.path.join(reldir, inc))]
                candidates += [os.path.normpath(os.path.join(r, inc)) for r in roots]
                target = next((c for c in candidates if os.path.isfile(os.path.join(top, c))), None)
                if target is None:
                    continue  # a generated or system header
                if is_skipped(target):
                    problems.append(f'{rel}: includes "{inc}" from a test folder')
                    continue
                theirs = folder_of(target, levels)
                if theirs is None or theirs == own:
                    continue
                if levels[theirs] >= levels[own]:
                    where = "beside" if levels[theirs] == levels[own] else "above"
                    problems.append(f'{rel}: includes "{inc}" of {theirs}, {where} its own layer {own}')
    for p in sorted(problems):
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} include(s) break the layers (see layers.txt)")
        return 1
    print("check-layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
