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
