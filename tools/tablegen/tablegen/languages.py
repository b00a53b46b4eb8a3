"""The stages of the language sets: each replaces, in a copy of the default
tables, the entries of its own letters by those of its language's system,
learnt from a reference transform (ICU's, or rules from sources/), and
leaves every other character to the default."""

from .derived import add_decomposed
from .icu import icu_reference
from .learner import Learner
from .paths import SOURCES
from .sets import SETS
from .text import SEPARATORS

# Letters whose system leaves out the apostrophe and reads what follows it
# as inside the word (п'ять piat).
APOSTROPHES = "'ʼ’"


def rules(name):
    """A transform written as ICU rules in sources/."""
    return (SOURCES / name).read_text(encoding="utf-8")


def add_cyrillic_language(tables, icu, code, transform, apostrophes=False):
    """The set `code`'s letters (its alphabet in sets.py), alone, in pairs
    and triples and in capitals, learnt from `transform` (ICU's, or ICU
    rules); with `apostrophes`, the letter after an apostrophe as inside the
    word. The default's sequences that begin with the letters go first."""
    ucd = tables.ucd
    # The capitals follow from the small letters.
    lower = list(next(s.alphabet for s in SETS if s.code == code))
    upper = [chr(ucd.upper[ord(c)]) for c in lower]
    tables.drop_sequences(lower + upper)
    learner = Learner(tables, icu, icu_reference(icu, transform, ucd), ("", ""), ("а", "a"))
    # A letter alone is read as at the start of a word: where the pass meets
    # it alone, no letter of the word came before it; after a letter, the
    # pair learnt below reads it.
    learner.singles([], lower + upper)
    learn_words(learner, lower + upper, lower, lower)
    if apostrophes:
        # The letter after an apostrophe is inside the word. An apostrophe
        # elsewhere keeps the default's reading, so the letter before it
        # begins the entry.
        keys = [a + mark + b for a in lower + upper for mark in APOSTROPHES for b in lower]
        learner.add_sequences(keys, True)
    learner.capitals(lower, upper, lower)
    add_decomposed(tables, set(lower + upper))


def learn_words(learner, firsts, seconds, thirds):
    """Pairs inside a word and at its end, then the triples that extend a
    pair that needed an entry."""
    pairs = [a + b for a in firsts for b in seconds]
    learned = learner.add_sequences(pairs, True)
    learned += learner.add_sequences(pairs, True, with_suffix=False)
    learner.add_sequences([a + s for a in firsts for s in SEPARATORS], True, with_suffix=False)
    learned = sorted(set(learned))
    learner.add_sequences([k + c for k in learned for c in thirds], True)
    learner.add_sequences([k + s for k in learned for s in SEPARATORS], True, with_suffix=False)


def add_ukrainian(tables, icu):
    """The stage of the set uk: Ukraine's national system of 2010."""
    add_cyrillic_language(tables, icu, "uk", rules("ukrainian-2010.icu"), apostrophes=True)


def add_belarusian(tables, icu):
    """The stage of the set be: BGN/PCGN for Belarusian."""
    add_cyrillic_language(tables, icu, "be", "Belarusian-Latin/BGN", apostrophes=True)


def add_bulgarian(tables, icu):
    """The stage of the set bg: Bulgaria's Streamlined System."""
    add_cyrillic_language(tables, icu, "bg", rules("bulgarian-streamlined.icu"))


def add_serbian(tables, icu):
    """The stage of the set sr: the Serbian Latin alphabet, folded to ASCII."""
    add_cyrillic_language(tables, icu, "sr", rules("serbian-latin.icu"))


def add_macedonian(tables, icu):
    """The stage of the set mk: BGN/PCGN for Macedonian."""
    add_cyrillic_language(tables, icu, "mk", "Macedonian-Latin/BGN")


def add_kazakh(tables, icu):
    """The stage of the set kk: BGN/PCGN for Kazakh."""
    add_cyrillic_language(tables, icu, "kk", "Kazakh-Latin/BGN")
