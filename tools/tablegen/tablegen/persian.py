"""Persian: BGN/PCGN 1958 from sources/, in place of the default's Arabic
reading of the Arabic script."""

from .arabic import add_marks
from .curated import add_source_chars, add_source_sequences
from .derived import add_decomposed, decomposed_value

ARABIC_BLOCK = [chr(c) for c in range(0x0600, 0x0700)]
PRESENTATION_FORMS = list(range(0xFB50, 0xFE00)) + list(range(0xFE70, 0xFF00))


def add_persian(tables, icu):
    tables.drop_sequences(ARABIC_BLOCK)
    add_source_chars(tables, "persian-bgn.txt")
    add_source_sequences(tables, "persian-bgn.txt")
    add_marks(tables, "v")
    # The presentation forms follow their letters.
    for cp in PRESENTATION_FORMS:
        if cp in tables.chars and cp in tables.ucd.decomposition:
            value = decomposed_value(tables, cp)
            if value is not None:
                tables.set_char(cp, value, explicit=False)
    add_decomposed(tables, set(ARABIC_BLOCK))
