"""Georgian: the national system (BGN/PCGN 2009) from sources/."""

from .curated import add_source_chars


def add_georgian(tables):
    """Georgian's Mkhedruli letters from sources/georgian.txt, and the
    capitals and older scripts as their Mkhedruli letter."""
    add_source_chars(tables, "georgian.txt")
    ucd = tables.ucd
    # Mtavruli capitals and the Asomtavruli/Nuskhuri of old texts read as
    # their Mkhedruli letter, a capital first.
    for cp in list(range(0x1C90, 0x1CC0)) + list(range(0x10A0, 0x10D0)) + \
            list(range(0x2D00, 0x2D30)):
        lower = ucd.lower.get(cp)
        if cp >= 0x2D00:
            upper = ucd.upper.get(cp)
            lower = None
            if upper is not None:
                lower = 0x10D0 + (upper - 0x10A0) if upper - 0x10A0 < 0x26 else None
        elif cp < 0x10D0:
            lower = 0x10D0 + (cp - 0x10A0)
        if lower is not None and lower in tables.chars and tables.chars[lower]:
            value = tables.chars[lower]
            if cp < 0x2D00:
                value = value[:1].upper() + value[1:]
            tables.set_char(cp, value)
