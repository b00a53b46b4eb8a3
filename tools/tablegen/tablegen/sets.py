"""The table sets: the default and one per language that needs its own.

This is the one list of them. The generator writes every set named here
into data/sets/<code>/ (the default into data/ itself); the `veloma use`
command reads data/sets/sets.tsv, which the generator writes from it; the
quality report scores each set on its own corpus groups, on CLDR's test
pairs for its language and against ICU's transform for it.
"""

from dataclasses import dataclass


@dataclass(frozen=True)
class LanguageSet:
    code: str                  # folder name under data/sets/, and `veloma use` name
    language: str              # in English
    system: str                # the romanization system the set follows
    corpus_groups: tuple = ()  # groups of data/corpus/names-dev.tsv in this language
    cldr_pairs: str = ""       # stem of CLDR's testData/transforms file, e.g. uk-Latn-t-uk-m0-bgn
    icu_transform: str = ""    # ICU's own transform for the language, as a reference


DEFAULT = LanguageSet(
    code="default",
    language="any",
    system="the default tables: a reading of every script, Russian BGN/PCGN for Cyrillic",
)

SETS = (
    LanguageSet("uk", "Ukrainian", "Ukraine's national system of 2010 (Cabinet of Ministers resolution 55)",
                ("uk",), "uk-Latn-t-uk-m0-bgn", "Ukrainian-Latin/BGN"),
    LanguageSet("be", "Belarusian", "BGN/PCGN 1979 for Belarusian",
                ("be",), "be-Latn-t-be-m0-bgn", "Belarusian-Latin/BGN"),
    LanguageSet("bg", "Bulgarian", "Bulgaria's Streamlined System (Transliteration Act 2009)",
                ("bg",), "bg-Latn-t-bg-m0-bgn", "Bulgarian-Latin/BGN"),
    LanguageSet("sr", "Serbian", "the Serbian Latin alphabet (Gaj's), folded to ASCII: ђ dj, ћ c, џ dz",
                ("sr",), "sr-Latn-t-sr-m0-bgn", "Serbian-Latin/BGN"),
    LanguageSet("mk", "Macedonian", "the Macedonian Latin alphabet as BGN/PCGN 1981 writes it, folded to ASCII",
                ("mk",), "mk-Latn-t-mk-m0-bgn", "Macedonian-Latin/BGN"),
    LanguageSet("kk", "Kazakh", "BGN/PCGN 1979 for Kazakh Cyrillic",
                ("kk",), "kk-Latn-t-kk-m0-bgn", "Kazakh-Latin/BGN"),
    LanguageSet("fa", "Persian", "BGN/PCGN 1958 for Persian, folded to ASCII",
                ("fa",), "fa-Latn-t-fa-m0-bgn", "Persian-Latin/BGN"),
    LanguageSet("ja", "Japanese", "modified Hepburn, long vowels unmarked; kanji read as Japanese",
                ("ja", "ja-kanji"), "ja-Latn-t-ja-hrkt-m0-bgn", "Katakana-Latin/BGN"),
)
