"""Persian: BGN/PCGN 1958 from sources/, in place of the default's Arabic
reading of the Arabic script, with unpointed vav, ye and he read from the
letters around them."""

from .arabic import add_marks
from .curated import add_source_chars, add_source_sequences
from .derived import add_decomposed, decomposed_value
from .text import SEPARATORS

ARABIC_BLOCK = [chr(c) for c in range(0x0600, 0x0700)]
PRESENTATION_FORMS = list(range(0xFB50, 0xFE00)) + list(range(0xFE70, 0xFF00))

# The letters that are always consonants. Ayn reads as nothing but stands
# where a consonant does; he is one too, except as a word's last letter.
CONSONANTS = "بپتثجچحخدذرزژسشصضطظعغفقکكگلمنه"
ALEF = "ا"
VAV = "و"
YE = "یي"  # Persian ye, and the Arabic ye that Persian text is often typed with
HE = "ه"
FATHATAN, FATHA, DAMMA, KASRA = "\u064B\u064E\u064F\u0650"
# What ends a word inside a name: the separators, and the zero-width
# non-joiner that ends a word's letters before a suffix (-ha, -i).
WORD_ENDS = SEPARATORS + ["\u200c"]
MARKS = set("\u064B\u064C\u064D\u064E\u064F\u0650\u0651\u0652")
LONG_VOWELS = ((FATHA, ALEF, "a"), (DAMMA, VAV, "u"), (KASRA, YE[0], "i"), (KASRA, YE[1], "i"))


def add_persian(tables, icu):
    """The stage of the set fa: BGN/PCGN for Persian from sources/, the
    marks on their letters and the vowels that unpointed text leaves to vav,
    ye and he, in place of the default's Arabic readings."""
    tables.drop_sequences(ARABIC_BLOCK)
    add_source_chars(tables, "persian-bgn.txt")
    add_source_sequences(tables, "persian-bgn.txt")
    add_marks(tables, "v")
    add_pointed_semivowels(tables)
    add_vowel_letters(tables)
    # The presentation forms follow their letters.
    for cp in PRESENTATION_FORMS:
        if cp in tables.chars and cp in tables.ucd.decomposition:
            value = decomposed_value(tables, cp)
            if value is not None:
                tables.set_char(cp, value, explicit=False)
    add_decomposed(tables, set(ARABIC_BLOCK))


def add_pointed_semivowels(tables):
    """Where the text is pointed: ye with a mark of its own after kasra is a
    consonant closing the e (kasra, ye, sukun: ey), and vav or ye with a vowel
    mark before the letter that lengthens that vowel is a consonant and a long
    vowel (ye, kasra, ye: yi)."""
    for own in sorted(k for k in tables.sequences if k[0] in YE and k[1:2] in MARKS):
        tables.set_sequence(KASRA + own, tables.chars[ord(KASRA)] + tables.sequences[own])
    for letter in VAV + YE:
        for mark, long_letter, vowel in LONG_VOWELS:
            consonant = tables.sequences[letter + mark][:-1]
            tables.set_sequence(letter + mark + long_letter, consonant + vowel)
            if long_letter in YE and mark == KASRA:
                for own in marked_forms(tables, long_letter):
                    if len(own) <= 2:
                        tables.set_sequence(letter + mark + own, tables.sequences[letter + mark]
                                            + tables.sequences[own])
    # Fathatan on a word's last alef is the ending -an; the alef only carries it.
    tables.set_sequence(ALEF + FATHATAN, "an")
    tables.set_sequence(FATHATAN + ALEF, "an")


def marked_forms(tables, letter):
    """The keys of `letter` with a vowel mark, sukun or shadda of its own."""
    return sorted(k for k in tables.sequences if k[0] == letter and k[1:2] in MARKS)


def add_run(tables, key, text):
    """`key` read as `text`, and, where a vowel mark, sukun or shadda follows
    the key's last letter, that letter read with its mark as it is alone."""
    tables.set_sequence(key, text)
    head, last = key[:-1], key[-1]
    head_text = "".join(tables.value(c) for c in head)
    own = {}
    if last in ARABIC_BLOCK:
        own = {last + mark: tables.value(last) + tables.value(mark) for mark in sorted(MARKS)}
    own.update((k, tables.sequences[k]) for k in marked_forms(tables, last))
    for marked, value in sorted(own.items()):
        if len(head) + len(marked) <= 4:
            tables.set_sequence(head + marked, head_text + value)


def add_vowel_letters(tables):
    """Unpointed text writes the long vowels with alef, vav and ye and leaves
    the short ones out; vav and ye also stand for the consonants v and y.
    After a consonant vav reads u and ye i, unless alef follows; at the start
    of a word or after a vowel they are the consonants (the characters' own
    readings). He after a consonant where a word ends is the silent he of
    -eh, and -iyeh after ye. The pass looks ahead only, so a rule is a run
    that begins with the letter before the one it reads."""
    for consonant in CONSONANTS:
        c = tables.value(consonant)
        # Alef after a consonant is a long a, never a word's first letter.
        add_run(tables, consonant + ALEF, c + "a")
        for ye in YE:
            add_run(tables, consonant + ye, c + "i")
            add_run(tables, consonant + ye + ALEF, c + "ya")
            add_run(tables, consonant + ye + HE, c + "iyeh")
            add_run(tables, consonant + ye + HE + ALEF, c + "iha")
        add_run(tables, consonant + VAV, c + "u")
        add_run(tables, consonant + VAV + ALEF, c + "va")
        for ye in YE:
            add_run(tables, consonant + VAV + ye, c + "vi")
        # He that ends a word after a consonant is silent after the short e.
        # The pass cannot see the end of the text, only what ends a word in it.
        if consonant != HE:
            for end in WORD_ENDS:
                add_run(tables, consonant + HE + end, c + "eh" + (tables.value(end) or ""))
    # After a vowel, or at the start of a word: the consonant, then a vowel.
    for ye in YE:
        add_run(tables, VAV + ye, "vi")
        add_run(tables, ye + VAV, "yu")
        # Alef and ye at the start of a word: i (after a consonant the alef
        # belongs to the run above).
        add_run(tables, ALEF + ye, "i")
    add_run(tables, VAV + VAV, "vu")
