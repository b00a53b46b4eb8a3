"""Hebrew from sources/, with the points read on their carriers."""

from .curated import add_source_chars, add_source_sequences
from .text import units


def add_hebrew(tables):
    """Hebrew's letters and sequences from sources/hebrew.txt, and its
    vowel points read on alef, ayin, vav and yod."""
    add_source_chars(tables, "hebrew.txt")
    add_source_sequences(tables, "hebrew.txt")
    # With a vowel point, alef and ayin are silent carriers of the vowel, and
    # vav and yod are the consonants v and y.
    points = [chr(c) for c in list(range(0x05B0, 0x05BC)) + [0x05C7]]
    for letter, consonant in (("א", ""), ("ע", ""), ("ו", "v"), ("י", "y")):
        for point in points:
            vowel = tables.chars.get(ord(point))
            if vowel is not None and units(letter + point) not in tables.sequences:
                tables.set_sequence(letter + point, consonant + vowel)
