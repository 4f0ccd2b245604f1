#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the user manual in a folder: every link and picture of every page
leads to a file of the manual (and to an anchor that exists there), every page
is reached from index.html, every picture in images/ is shown somewhere, and
the pages are well-formed enough to be read (tags closed in order). Web and
mail links are checked for form only (no network).

    check_manual.py MANUAL_FOLDER
Exit status 0 when the manual is sound, 1 with one line per fault otherwise.
"""
import os
import sys
from html.parser import HTMLParser
from urllib.parse import urlsplit, unquote

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids = set()
        self.links = []  # (attribute, value, line)
        self.open = []
        self.faults = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name == "id" and value:
                self.ids.add(value)
            if name in ("href", "src") and value is not None:
                self.links.append((name, value, self.getpos()[0]))
        if tag not in VOID:
            self.open.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID and self.open and self.open[-1][0] == tag:
            self.open.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open or self.open[-1][0] != tag:
            where = self.open[-1] if self.open else ("nothing", 0)
            self.faults.append(f"line {self.getpos()[0]}: </{tag}> closes <{where[0]}> of line {where[1]}")
            # Recover: drop back to the matching tag if it is open.
            for i in range(len(self.open) - 1, -1, -1):
                if self.open[i][0] == tag:
                    del self.open[i:]
                    break
            return
        self.open.pop()


def main(folder):
    folder = os.path.abspath(folder)
    faults = []
    pages = {}
    for root, _, files in os.walk(folder):
        for f in files:
            if f.endswith(".html"):
                path = os.path.join(root, f)
                p = Page()
                with open(path, encoding="utf-8") as fh:
                    p.feed(fh.read())
                p.close()
                for tag, line in p.open:
                    if tag not in ("html", "body", "head", "p", "li", "td", "th", "tr"):
                        p.faults.append(f"line {line}: <{tag}> never closed")
                pages[path] = p
    index = os.path.join(folder, "index.html")
    if index not in pages:
        print(f"{folder}: no index.html")
        return 1

    used_files = set()
    reached = set()
    for path, page in pages.items():
        rel = os.path.relpath(path, folder)
        for fault in page.faults:
            faults.append(f"{rel}: {fault}")
        for attr, value, line in page.links:
            parts = urlsplit(value)
            if parts.scheme in ("http", "https"):
                if not parts.netloc:
                    faults.append(f"{rel}:{line}: malformed web address {value}")
                continue
            if parts.scheme == "mailto":
                if "@" not in parts.path:
                    faults.append(f"{rel}:{line}: malformed mail address {value}")
                continue
            if parts.scheme or parts.netloc:
                faults.append(f"{rel}:{line}: link leaves the manual: {value}")
                continue
            target = path if not parts.path else os.path.normpath(os.path.join(os.path.dirname(path), unquote(parts.path)))
            if not target.startswith(folder + os.sep):
                faults.append(f"{rel}:{line}: link leaves the manual folder: {value}")
                continue
            if not os.path.isfile(target):
                faults.append(f"{rel}:{line}: broken {attr} {value}")
                continue
            used_files.add(target)
            if target.endswith(".html") and target != path:
                reached.add(target)
            if parts.fragment:
                if target not in pages or parts.fragment not in pages[target].ids:
                    faults.append(f"{rel}:{line}: no anchor #{parts.fragment} in {os.path.relpath(target, folder)}")

    # Every page reachable from the index, following links page by page.
    seen, todo = {index}, [index]
    while todo:
        page = todo.pop()
        for _, value, _ in pages[page].links:
            parts = urlsplit(value)
            if parts.scheme or not parts.path.endswith(".html"):
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(page), unquote(parts.path)))
            if target in pages and target not in seen:
                seen.add(target)
                todo.append(target)
    for path in sorted(set(pages) - seen):
        faults.append(f"{os.path.relpath(path, folder)}: not reached from index.html")

    images = os.path.join(folder, "images")
    if os.path.isdir(images):
        for f in sorted(os.listdir(images)):
            full = os.path.join(images, f)
            if os.path.isfile(full) and full not in used_files:
                faults.append(f"images/{f}: shown on no page")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip())
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
