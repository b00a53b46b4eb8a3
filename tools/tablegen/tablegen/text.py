"""Text as the module sees it (UTF-16 units) and what a replacement may hold."""

import re


MAX_REPLACEMENT_UNITS = 7  # the sequence reader cuts a replacement there


MAX_KEY_UNITS = 4          # the sequence reader compares a key's first four units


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
