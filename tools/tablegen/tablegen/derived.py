"""Entries derived from the others: decompositions, supplementary
characters, capitals, decomposed and halfwidth spellings."""

from .text import MAX_KEY_UNITS, SEPARATORS, sanitize, units


def add_decompositions(tables):
    """Letters with marks, ligatures and compatibility forms (fullwidth,
    superscripts, fractions, roman numerals) through their decompositions, where
    no script's data set them."""
    ucd = tables.ucd
    for cp in sorted(ucd.decomposition):
        if cp > 0xFFFF or cp in tables.explicit or 0xAC00 <= cp <= 0xD7A3:
            continue
        text = decomposed_value(tables, cp)
        if text is not None and (text or cp in tables.chars):
            tables.set_char(cp, text, explicit=False)


def decomposed_value(tables, cp):
    """The replacement of the character `cp` made of its compatibility
    decomposition's parts (marks without an entry of their own left out), or
    None where a part has no entry or lies outside the BMP."""
    ucd = tables.ucd
    parts = []
    points = ucd.decompose(cp, True)
    if len(points) > 1 and points[0] == 0x20 and all(ucd.is_mark(p) for p in points[1:]):
        return ""  # a spacing accent (¨ ´ ¸) is no letter
    for p in points:
        if ucd.is_mark(p) and not (p in tables.explicit and tables.chars.get(p)):
            continue
        if p < 0x80:
            value = p == 0x20 and "_" or chr(p)
        elif p > 0xFFFF:
            return None
        else:
            value = tables.chars.get(p)
        if value is None:
            return None
        parts.append(value)
    text = "".join(parts)
    if ucd.decomposition[cp][0] == "<fraction>":
        text = text.replace("/", "-")
    text = sanitize(text)
    return text


def add_supplementary(tables, pictographic):
    """Characters outside the BMP, as sequences of their two surrogates:
    regional indicators as their letter; pictographs, tags and variation
    selectors as nothing; mathematical and enclosed letters and digits as
    what they decompose to."""
    ucd = tables.ucd
    for cp in sorted(ucd.category):
        if cp <= 0xFFFF:
            continue
        key = chr(cp)
        if 0x1F1E6 <= cp <= 0x1F1FF:
            tables.set_sequence(key, chr(ord("A") + cp - 0x1F1E6))
        elif cp in pictographic or 0xE0000 <= cp <= 0xE007F or 0xFE00 <= cp <= 0xFE0F:
            tables.set_sequence(key, "")
        elif cp in ucd.decomposition and (0x1D400 <= cp <= 0x1D7FF or 0x1F100 <= cp <= 0x1F1FF
                                          or 0x1EE00 <= cp <= 0x1EEFF or 0x1FBF0 <= cp <= 0x1FBF9):
            text = decomposed_value_any(tables, cp)
            if text is not None:
                tables.set_sequence(key, text)


def decomposed_value_any(tables, cp):
    """The replacement of the character `cp` made of its compatibility
    decomposition's parts, marks included, or None where a part has no entry."""
    parts = []
    for p in tables.ucd.decompose(cp, True):
        value = chr(p) if p < 0x80 else tables.chars.get(p)
        if value is None:
            return None
        parts.append(value)
    return sanitize("".join(parts))


def add_capital_pairs(tables):
    """Capitals of the cased scripts that no transform taught: one whose
    replacement is several letters gives them in capitals, and in title case
    before a small letter of its script (Љиљана Ljiljana, ЉУБА LJUBA)."""
    ucd = tables.ucd
    for cp in range(0x00C0, 0x0530):
        value = tables.chars.get(cp)
        if ucd.category.get(cp) != "Lu" or not value or value == value.upper():
            continue
        if any(units(chr(cp) + c) in tables.sequences for c in "абвгдеaeiou"):
            continue  # a transform's learner has dealt with it
        lo, hi = ((0x0400, 0x052F) if cp >= 0x0400 else (0x0370, 0x03FF) if cp >= 0x0370
                  else (0x00C0, 0x024F))
        smalls = [chr(c) for c in range(lo, hi + 1) if ucd.category.get(c) == "Ll"]
        if cp < 0x0370:
            smalls += [chr(c) for c in range(ord("a"), ord("z") + 1)]
        tables.set_char(cp, value.upper())
        for small in smalls:
            text = value + tables.transliterate(small)
            if tables.transliterate(chr(cp) + small) != text:
                tables.set_sequence(chr(cp) + small, text)
        for separator in SEPARATORS:
            tables.set_sequence(chr(cp) + separator, value + separator)


def add_decomposed(tables, firsts=None):
    """A decomposed name (a base letter and its combining marks) gives what its
    composed form gives: for every character and every sequence key whose
    canonical decomposition the pass would read differently, the decomposed
    form as a sequence. With `firsts`, only for decomposed forms that begin
    with one of them."""
    ucd = tables.ucd

    def nfd(text):
        return "".join(chr(p) for c in text for p in ucd.decompose(ord(c), False))

    keys = [chr(cp) for cp in sorted(ucd.decomposition) if cp <= 0xFFFF]
    keys += sorted(tables.sequences)
    for key in keys:
        decomposed = units(nfd(key))
        if decomposed == key or ord(decomposed[0]) < 0x80 or len(decomposed) > MAX_KEY_UNITS:
            continue
        if firsts is not None and decomposed[0] not in firsts:
            continue
        composed = tables.transliterate(key)
        if tables.transliterate(decomposed) != composed:
            tables.set_sequence(decomposed, composed)


def add_halfwidth_kana(tables):
    """Halfwidth katakana write a voiced syllable as two characters (ｶﾞ) and
    have small letters of their own: every katakana entry, character or
    sequence, gets its halfwidth spelling as a sequence where the pass would
    read that differently."""
    ucd = tables.ucd
    halfwidth = {}
    for cp in range(0xFF61, 0xFFA0):
        entry = ucd.decomposition.get(cp)
        if entry and entry[0] == "<narrow>" and len(entry[1]) == 1:
            halfwidth[chr(entry[1][0])] = chr(cp)
    keys = [chr(cp) for cp in range(0x30A1, 0x30FB) if cp in tables.chars]
    keys += [k for k in sorted(tables.sequences) if all(0x30A0 <= ord(c) <= 0x30FF for c in k)]
    for key in keys:
        parts = [chr(p) for c in key for p in ucd.decompose(ord(c), False)]
        if not all(p in halfwidth for p in parts):
            continue
        narrow = units("".join(halfwidth[p] for p in parts))
        if len(narrow) > MAX_KEY_UNITS or narrow == key:
            continue
        wide = tables.transliterate(key)
        if tables.transliterate(narrow) != wide:
            tables.set_sequence(narrow, wide)
