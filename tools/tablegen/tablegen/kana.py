"""Kana: modified Hepburn from sources/."""

from .curated import read_source


def add_kana(tables):
    """Hiragana and katakana in modified Hepburn from sources/: the
    syllables, their digraphs, long vowels left unmarked and the doubled
    consonant after a small tsu."""
    entries = read_source("kana-hepburn.txt")
    singles = {k: v for k, v in entries if len(k) == 1}
    digraphs = {k: v for k, v in entries if len(k) == 2}

    def katakana(text):
        return "".join(chr(ord(c) + 0x60) if 0x3041 <= ord(c) <= 0x3096 else c for c in text)

    for kana in (lambda t: t, katakana):
        for k, v in singles.items():
            tables.set_char(ord(kana(k)), v)
        syllables = dict((kana(k), v) for k, v in singles.items() if v and k not in "っゃゅょぁぃぅぇぉゎ")
        syllables.update((kana(k), v) for k, v in digraphs.items())
        small_tsu = kana("っ")
        long_u, long_o = kana("う"), kana("お")
        for syllable, value in syllables.items():
            if len(syllable) == 2:
                tables.set_sequence(syllable, value)
            lengthened = []
            if value.endswith("o"):
                lengthened = [long_u, long_o]
            elif value.endswith("u"):
                lengthened = [long_u]
            for tail in [""] + lengthened:
                if tail:
                    tables.set_sequence(syllable + tail, value)
                if value[0] not in "aiueon":
                    doubled = ("t" if value.startswith("ch") else value[0]) + value
                    tables.set_sequence(small_tsu + syllable + tail, doubled)
    # The long-vowel mark and its halfwidth form are not written.
    tables.set_char(0x30FC, "")
    tables.set_char(0xFF70, "")
