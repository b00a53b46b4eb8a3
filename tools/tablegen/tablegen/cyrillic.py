"""Cyrillic: Russian BGN/PCGN, with the other languages' letters."""

from .curated import add_source_chars, read_source
from .icu import icu_reference
from .learner import Learner, letters
from .text import SEPARATORS


def add_cyrillic(tables, icu):
    """Cyrillic as Russian BGN/PCGN reads it, learnt from ICU; the
    letters Russian lacks from the first language's transform that writes
    them, and Ukrainian's and Bulgarian's own readings next to their letters."""
    ucd = tables.ucd
    russian_lower = [chr(c) for c in range(0x0430, 0x0450)] + ["ё"]
    russian_upper = [c.upper() for c in russian_lower]
    # Letters of other languages first, each from the first language's BGN/PCGN
    # transform that writes it (one that leaves it in Cyrillic does not);
    # Russian's letters come last and win where alphabets share a letter.
    lower = [c for c in letters(ucd, 0x0400, 0x052F) if c not in russian_lower]
    upper = [c for c in letters(ucd, 0x0400, 0x052F, False) if c not in russian_upper]
    done = set()
    for transform in ["Ukrainian-Latin/BGN", "Belarusian-Latin/BGN", "Serbian-Latin/BGN",
                      "Macedonian-Latin/BGN", "Bulgarian-Latin/BGN", "Kazakh-Latin/BGN",
                      "Kirghiz-Latin/BGN", "Mongolian-Latin/BGN"]:
        known = [c for c, out in zip(lower + upper, icu.run(transform, lower + upper))
                 if not any(0x0400 <= ord(o) <= 0x052F for o in out) and c not in done]
        done.update(known)
        learner = Learner(tables, icu, icu_reference(icu, transform, ucd),
                          ("б", "b"), ("а", "a"))
        learner.singles([c for c in lower if c in known], [c for c in upper if c in known])
    add_source_chars(tables, "cyrillic-other.txt")

    learner = Learner(tables, icu, icu_reference(icu, "Russian-Latin/BGN", ucd),
                      ("б", "b"), ("а", "a"))
    learner.singles(russian_lower, russian_upper)
    learner.pairs_and_triples(russian_lower, russian_upper, russian_lower + SEPARATORS)
    learner.capitals(russian_lower, russian_upper, russian_lower)
    add_ukrainian(tables)
    add_bulgarian_hard_sign(tables, russian_lower, russian_upper)


def add_bulgarian_hard_sign(tables, lower, upper):
    """Russian writes ъ only before е ё ю я, as a separator; between
    consonants it is Bulgarian's vowel ъ, a in BGN/PCGN (Търново Tarnovo)."""
    vowels = set("аеёиоуыэюяАЕЁИОУЫЭЮЯъьЪЬ")
    small = [c for c in lower if c not in vowels]
    capital = [c for c in upper if c not in vowels]
    for consonants, sign, vowel, after in ((small + capital, "ъ", "a", "еёюя"),
                                           (capital, "Ъ", "A", "ЕЁЮЯ")):
        for c in consonants:
            # The consonant's spelling before a small or a capital letter.
            value = tables.transliterate(c + ("а" if sign == "ъ" else "А"))[:-1]
            tables.set_sequence(c + sign, value + vowel)
            for v in after:
                tables.set_sequence(c + sign + v, value + tables.transliterate(sign + v))


def add_ukrainian(tables):
    """Next to a letter that only Ukrainian writes, the letters read as in
    Ukrainian: Київ Kyiv, Чернігів Chernihiv, Згурівка Zghurivka."""
    values = dict(read_source("cyrillic-ukrainian.txt"))
    only = set("іїєґІЇЄҐ")
    for letter in sorted(only):
        tables.set_char(ord(letter), values[letter])
    alphabet = [k for k in values if len(k) == 1 and k.isalpha()]
    for a in alphabet:
        for b in alphabet:
            if b.isupper() and not a.isupper():
                continue
            if a not in only and b not in only:
                continue
            first = values[a]
            second = values[b]
            if b.isupper():
                # In capitals: the second letter is inside the word.
                first = first.upper()
                second = values[b.lower()].upper()
            key = a + b
            text = first + second
            if tables.transliterate(key) != text:
                tables.set_sequence(key, text)
    for z, h in (("з", "г"), ("З", "г"), ("З", "Г")):
        for v in "ієї" if h == "г" else "ІЄЇ":
            key = z + h + v
            text = values[z] + ("gh" if h == "г" else "GH") + values[v]
            if z.isupper() and h.isupper():
                text = text.upper()
            tables.set_sequence(key, text)
