"""The base layer: any-ascii's reading of every character, from its committed
copy sources/any-ascii.txt (tools/tablegen/update-npm-sources writes it)."""

import re

from .curated import read_source
from .paths import SOURCES
from .text import sanitize

ANY_ASCII = "any-ascii.txt"


def read_any_ascii():
    """{code point: any-ascii's replacement} for every BMP character it replaces."""
    return {ord(key): text for key, text in read_source(ANY_ASCII)}


def any_ascii_version():
    """The version of the npm package that the committed copy was written from,
    named on its first line: "# any-ascii 0.3.3 (npm), ..."."""
    with open(SOURCES / ANY_ASCII, encoding="utf-8") as copy:
        return copy.readline().split()[2]


GENERIC_MARK_BLOCKS = [(0x0300, 0x036F), (0x0483, 0x0489), (0x0591, 0x05AF),
                       (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF), (0x20D0, 0x20FF),
                       (0xFE20, 0xFE2F), (0x3099, 0x309A)]


def add_base(tables, any_ascii):
    """Every assigned character of the Basic Multilingual Plane with
    any-ascii's reading, made safe, and the generic combining marks with
    none: the base that the script stages replace."""
    ucd = tables.ucd
    for cp in range(0x80, 0x10000):
        if not ucd.assigned(cp):
            continue
        if cp in any_ascii:
            value = any_ascii[cp]
            # Emoji come as :short_names:, which no name needs: they go.
            if re.fullmatch(r":[^:\s]+:", value):
                value = ""
            tables.set_char(cp, sanitize(value), explicit=False)
    for lo, hi in GENERIC_MARK_BLOCKS:
        for cp in range(lo, hi + 1):
            if ucd.assigned(cp):
                tables.set_char(cp, "", explicit=False)
