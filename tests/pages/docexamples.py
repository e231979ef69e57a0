#!/usr/bin/env python3
"""Writes the examples of the README and the reference as pages for the page tests.

    docexamples.py OUT_DIR ROOT MARKDOWN...

A ```html block is a page as it stands. A ```js block is put in the least page that runs it, as a
reader would copy it: a body and the block as a classic script, nothing added, so a block that does
not close its page ends by the host's time-out and fails.
A block whose fence also says "display" (```js display) needs a display, a modal dialog for one,
and is listed as skipped. Blocks in other languages are no examples for a page.

Prints a line a page example, NAME<TAB>PAGE, or NAME<TAB>-<TAB>WHY for one that is skipped. NAME is
the Markdown file's path below ROOT, without ".md", with dots for slashes, and the block's number.
"""

import os
import re
import sys

FENCE = re.compile(r"^(\s*)```\s*(\S*)(.*)$")

PAGE = """<!doctype html>
<meta charset="utf-8">
<title>{name}</title>
<body>
<script>
{block}
</script>
"""


def blocks(text):
    """(language, words after it, code) of each fenced block."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        i += 1
        if not opening:
            continue
        indent, language, rest = opening.groups()
        code = []
        while i < len(lines) and lines[i].strip() != "```":
            line = lines[i]
            code.append(line[len(indent):] if line.startswith(indent) else line)
            i += 1
        i += 1
        yield language, rest.split(), "\n".join(code) + "\n"


def main(out_dir, root, sources):
    os.makedirs(out_dir, exist_ok=True)
    for source in sources:
        stem = os.path.splitext(os.path.relpath(source, root))[0].replace(os.sep, ".")
        with open(source, encoding="utf-8") as f:
            text = f.read()
        number = 0
        for language, words, code in blocks(text):
            if language not in ("html", "js"):
                continue
            number += 1
            name = "{}.{}".format(stem, number)
            if "display" in words:
                print("{}\t-\tneeds a display: {}, example {}".format(name, os.path.relpath(source, root), number))
                continue
            if language == "html":
                page = code
            else:
                page = PAGE.format(name=name, block=code.rstrip("\n"))
            path = os.path.join(out_dir, name + ".html")
            with open(path, "w", encoding="utf-8") as f:
                f.write(page)
            print("{}\t{}".format(name, path))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
