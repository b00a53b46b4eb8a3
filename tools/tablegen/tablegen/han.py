"""Han characters: their Mandarin reading from Unihan."""

import re


def add_han(tables, mandarin):
    """Han characters read as their first Mandarin reading, without tones,
    a capital first."""
    for cp, reading in mandarin.items():
        if cp > 0xFFFF:
            continue
        plain = tables.ucd.fold(reading.replace("ü", "v"))
        plain = re.sub(r"^([ln])v", r"\1yu", plain).replace("v", "u")
        tables.set_char(cp, plain[:1].upper() + plain[1:])
