"""Arabic from sources/, with its marks read on their letters."""

from .curated import add_source_chars, add_source_sequences


def add_arabic(tables):
    """Arabic's letters and sequences from sources/arabic.txt, and its
    marks read on their letters."""
    add_source_chars(tables, "arabic.txt")
    add_source_sequences(tables, "arabic.txt")
    add_marks(tables, "w")


def add_marks(tables, waw):
    """The vowel marks, sukun and shadda read on their letters; `waw` is the
    consonant that waw stands for."""
    # An alif with a vowel mark only carries that vowel.
    for mark in "\u064E\u064F\u0650":
        tables.set_sequence("ا" + mark, tables.chars[ord(mark)])
    # With a vowel mark or sukun of its own, waw or ya is a consonant.
    for letter, consonant in (("و", waw), ("ي", "y"), ("ی", "y")):
        for mark in "\u064E\u064F\u0650\u0652":
            tables.set_sequence(letter + mark, consonant + tables.chars[ord(mark)])
    # A short-vowel mark before the letter that lengthens it is one vowel.
    for mark, letters_, long_vowel in (("\u064F", "و", "u"), ("\u0650", "يی", "i"),
                                       ("\u064E", "اى", "a")):
        for letter in letters_:
            tables.set_sequence(mark + letter, long_vowel)
    shadda = "\u0651"
    for cp in range(0x0621, 0x06D4):
        value = tables.chars.get(cp)
        if not value or not tables.ucd.category.get(cp) == "Lo":
            continue
        tables.set_sequence(chr(cp) + shadda, value + value)
        for vowel in "\u064E\u064F\u0650":
            tables.set_sequence(chr(cp) + shadda + vowel, value + value + tables.chars[ord(vowel)])
