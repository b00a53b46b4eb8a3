"""Armenian: BGN/PCGN through ICU."""

from .icu import icu_reference
from .learner import Learner, letters
from .text import SEPARATORS


def add_armenian(tables, icu):
    """Armenian's letters, pairs and triples, and capitals, learnt from
    ICU's Armenian-Latin/BGN."""
    ucd = tables.ucd
    lower = letters(ucd, 0x0561, 0x0587)
    upper = letters(ucd, 0x0531, 0x0556, False)
    learner = Learner(tables, icu, icu_reference(icu, "Armenian-Latin/BGN", ucd),
                      ("բ", "b"), ("ա", "a"))
    learner.singles(lower, upper)
    learner.pairs_and_triples(lower, upper, lower + SEPARATORS)
    learner.capitals(lower, upper, lower)
