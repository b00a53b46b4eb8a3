"""Thai (RTGS) and Lao: leading vowels and final consonants."""

from .curated import add_source_chars
from .text import SEPARATORS


def add_leading_vowels(tables):
    """Thai and Lao write some vowels before the consonant they follow."""
    add_source_chars(tables, "thai-rtgs.txt")
    thai = [chr(c) for c in range(0x0E01, 0x0E2F)]
    lao = [chr(c) for c in range(0x0E81, 0x0EAF) if tables.ucd.assigned(c)]
    for consonants, lead, specials, silent_h, sonorants in (
            (thai, "เแโใไ", {("เ", "ีย"): "ia", ("เ", "ือ"): "uea", ("เ", "า"): "ao",
                              ("เ", "็"): "e", ("เ", "อ"): "oe", ("เ", "ะ"): "e",
                              ("แ", "ะ"): "ae", ("โ", "ะ"): "o", ("เ", "ิ"): "oe"},
             "ห", "งญนมยรลว"),
            (lao, "ເແໂໃໄ", {("ເ", "ັຍ"): "ia", ("ເ", "ືອ"): "uea", ("ເ", "ົາ"): "ao",
                              ("ເ", "ະ"): "e", ("ແ", "ະ"): "ae", ("ໂ", "ະ"): "o"},
             "ຫ", "ງຍນມຣລວ")):
        for v in lead:
            vowel = tables.chars.get(ord(v))
            if vowel is None:
                continue
            for c in consonants:
                value = tables.chars.get(ord(c))
                if value is None:
                    continue
                tables.set_sequence(v + c, value + vowel)
                for (lv, rest), text in specials.items():
                    if lv == v:
                        tables.set_sequence(v + c + rest, value + text)
                if c == silent_h:
                    for s in sonorants:
                        tables.set_sequence(v + c + s, tables.chars[ord(s)] + vowel)
        for s in sonorants:
            tables.set_sequence(silent_h + s, tables.chars[ord(s)])
    add_thai_finals(tables, thai)
    # Lao: the semivowel sign nyo is the vowel ia, and ho before the
    # subscript lo only marks the tone of an l.
    tables.set_char(0x0EBD, "ia")
    tables.set_sequence("\u0EAB\u0EBC", "l")
    tables.set_char(0x0EBC, "l")


# Thai consonants at the end of a syllable, as RTGS writes them.
THAI_FINALS = {"k": "กขฃคฅฆ", "t": "จชซฌฎฏฐฑฒดตถทธศษส", "p": "บปพฟภ", "n": "ญณนรลฬ",
               "ng": "ง", "m": "ม"}


def add_thai_finals(tables, consonants):
    """Where a separator shows that a consonant ends its word, it takes its
    final value (กรุงเทพ Krung Thep); yo and wo after a vowel are the second
    half of a diphthong (ไทย Thai, ชัย chai, แมว maeo)."""
    finals = {c: value for value, letters_ in THAI_FINALS.items() for c in letters_}
    for c, value in finals.items():
        for separator in SEPARATORS:
            tables.set_sequence(c + separator, value + separator)
    for vowel in "ัาุูิี":
        base = tables.chars[ord(vowel)]
        tables.set_sequence(vowel + "ย", base + "i")
        tables.set_sequence(vowel + "ว", base + "o")
    for c in consonants:
        value = tables.chars.get(ord(c))
        if value is not None:
            # ไทย: the yo after a vowel that holds its own i is not read.
            tables.set_sequence("ไ" + c + "ย", value + "ai")
