"""Text as the module sees it (UTF-16 units) and what a replacement may hold."""

import re
from pathlib import Path


# The sequence table's limits, as the module's reader has them.
FORMAT_HEADER = Path(__file__).resolve().parents[3] / "tables" / "table_format.h"


def _format_limit(name):
    """The value of the constant `name` in the module's format header."""
    match = re.search(r"\bconstexpr\s+size_t\s+" + name + r"\s*=\s*(\d+)\s*;",
                      FORMAT_HEADER.read_text(encoding="utf-8"))
    if match is None:
        raise RuntimeError(f"{FORMAT_HEADER} does not define {name}")
    return int(match.group(1))


MIN_KEY_UNITS = _format_limit("kSequenceKeyMinUnits")  # a shorter key ends the reading
MAX_KEY_UNITS = _format_limit("kSequenceKeyUnits")  # the reader compares a key's first units
MAX_REPLACEMENT_UNITS = _format_limit("kSequenceReplacementUnits")  # and cuts a replacement


UNSAFE = set('\\/:*?"<>|')


SEPARATORS = [" ", ".", "-", "_", ",", ")"]


def units(text):
    """`text` as the module sees it: one character a UTF-16 unit, a
    character outside the BMP as its two surrogates."""
    data = text.encode("utf-16-le", "surrogatepass")
    return "".join(chr(data[i] | data[i + 1] << 8) for i in range(0, len(data), 2))


def is_safe_replacement(text, key=""):
    """Printable ASCII that a Windows name may hold, never ending in a dot or a
    space (Windows drops those at the end of a name) unless the key ends in
    that same character."""
    if any(not (0x20 <= ord(c) < 0x7F) or c in UNSAFE for c in text):
        return False
    return not text.endswith((".", " ")) or key.endswith(text[-1])


def sanitize(text):
    """The nearest safe form of an ASCII replacement from a data set."""
    # Arrows (->, <=>) keep their shaft; other angle brackets become round.
    text = re.sub(r"<+(?=[-=])|(?<=[-=])>+", "", text)
    swap = {"\\": "-", "/": "-", ":": "-", "*": "-", "|": "-", "?": "",
            '"': "'", "<": "(", ">": ")"}
    text = "".join(swap.get(c, c) for c in text if 0x20 <= ord(c) < 0x7F)
    stripped = text.rstrip(". ")
    if stripped != text and stripped == "":
        return "_"
    return stripped
