"""The curated files in sources/: key<TAB>replacement lines."""

import re

from .paths import SOURCES


def read_source(name):
    """A curated file: key<TAB>replacement lines, '#' comments; U+XXXX names a
    character."""
    entries = []
    for line in (SOURCES / name).read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        key, _, replacement = line.partition("\t")
        key = re.sub(r"U\+([0-9A-Fa-f]{4,6})", lambda m: chr(int(m.group(1), 16)), key)
        entries.append((key, replacement))
    return entries


def npm_copy_version(name):
    """The version of the npm package that the committed copy sources/`name`
    was written from, named on its first line: "# any-ascii 0.3.3 (npm), ..."."""
    with open(SOURCES / name, encoding="utf-8") as copy:
        return copy.readline().split()[2]


def add_source_chars(tables, name):
    """The character entries (keys of one character) of sources/`name`."""
    for key, text in read_source(name):
        if len(key) == 1:
            tables.set_char(ord(key), text)


def add_source_sequences(tables, name):
    """The sequence entries (keys of several characters) of sources/`name`."""
    for key, text in read_source(name):
        if len(key) > 1:
            tables.set_sequence(key, text)


# Greek letters that stand for units right after a number (10μF, 5Ω), as
# normalised text writes the micro and ohm signs; in words they stay Greek.
UNIT_LETTERS = (("\u03bc", "u"), ("\u03a9", "Ohm"))


def add_unit_letters(tables):
    for digit in "0123456789":
        for letter, text in UNIT_LETTERS:
            tables.set_sequence(digit + letter, digit + text)
