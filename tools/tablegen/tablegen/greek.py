"""Greek: UNGEGN (ELOT 743) for monotonic and polytonic text."""

import re

from .curated import add_source_chars, add_source_sequences
from .icu import icu_reference
from .learner import Learner
from .text import SEPARATORS


def greek_monotonic(ucd):
    """Monotonic Greek's small letters and the capitals of those that have one."""
    lower = [chr(c) for c in range(0x03B1, 0x03CA)] + list("άέήίόύώϊϋΐΰ")
    upper = [c.upper() for c in lower if c.upper() != c and len(c.upper()) == 1]
    return lower, upper


def add_greek(tables, icu):
    """Greek learnt from ICU's Greek-Latin/UNGEGN, polytonic letters taking
    their monotonic letter's sequences, and the ELOT 743 rules of sources/."""
    ucd = tables.ucd
    lower, upper = greek_monotonic(ucd)
    learner = Learner(tables, icu, icu_reference(icu, "Greek-Latin/UNGEGN", ucd),
                      ("π", "p"), ("α", "a"))
    learner.singles(lower, upper)
    learner.pairs_and_triples(lower, upper, lower + SEPARATORS)
    learner.capitals(lower, upper, lower)
    # Polytonic letters take the sequences of the monotonic letter they carry:
    # any accent becomes the acute, breathings and iota subscript go.
    monotonic = {}
    for cp in list(range(0x1F00, 0x2000)) + list(range(0x0386, 0x03D0)):
        if not ucd.assigned(cp):
            continue
        parts = ucd.decompose(cp, False)
        base = chr(parts[0])
        marks = set(parts[1:])
        if base not in lower and base not in upper:
            continue
        if 0x0308 in marks:
            mono = {"ι": "ϊ", "υ": "ϋ", "Ι": "Ϊ", "Υ": "Ϋ"}.get(base, base)
            if marks & {0x0301, 0x0300, 0x0342}:
                mono = {"ι": "ΐ", "υ": "ΰ"}.get(base, mono)
        elif marks & {0x0301, 0x0300, 0x0342}:
            mono = {"α": "ά", "ε": "έ", "η": "ή", "ι": "ί", "ο": "ό", "υ": "ύ", "ω": "ώ",
                    "Α": "Ά", "Ε": "Έ", "Η": "Ή", "Ι": "Ί", "Ο": "Ό", "Υ": "Ύ",
                    "Ω": "Ώ"}.get(base, base)
        else:
            mono = base
        if chr(cp) != mono:
            monotonic[chr(cp)] = mono
    variants = {}
    for poly, mono in monotonic.items():
        variants.setdefault(mono, []).append(poly)
    for key, text in list(tables.sequences.items()):
        if not any(c in variants for c in key):
            continue
        options = [[c] + variants.get(c, []) for c in key]
        for combo in product(options):
            candidate = "".join(combo)
            if candidate not in tables.sequences:
                tables.set_sequence(candidate, text)
    add_source_chars(tables, "greek-elot743.txt")
    add_source_sequences(tables, "greek-elot743.txt")
    # The sequences learned around a γκ take its ELOT spelling too.
    for key, text in list(tables.sequences.items()):
        if re.search("[γΓ][κΚ]", key):
            tables.sequences[key] = text.replace("nk", "gk").replace("Nk", "Gk").replace("NK", "GK")


def product(options):
    """Every choice of one item from each of `options`, in order."""
    result = [[]]
    for option in options:
        result = [r + [o] for r in result for o in option]
    return result
