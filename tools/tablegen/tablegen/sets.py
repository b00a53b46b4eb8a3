"""The table sets: the default and one per language that needs its own.

This is the one list of them. The generator writes every set named here
into data/sets/<code>/ (the default into data/ itself) with the set's stage;
the `veloma use` command reads data/sets/sets.tsv, which the generator writes
from it; the quality report scores each set on its own corpus groups, on
CLDR's test pairs for its language and against ICU's transform for it, and
holds it to its targets; the module's tests read every set in sets.tsv, with
the units each set makes its own.
"""

import re
from dataclasses import dataclass

# A set's code names a folder, and `veloma use` takes it: letters, digits,
# "-" and "_" only.
CODE = re.compile(r"[A-Za-z0-9_-]+")

CYRILLIC = ((0x0400, 0x052F),)


@dataclass(frozen=True)
class LanguageSet:
    """One table set and what the generator, the command and the report
    need to know of it."""

    code: str                  # folder name under data/sets/, and `veloma use` name
    language: str              # in English
    system: str                # the romanization system the set follows
    corpus_groups: tuple = ()  # groups of data/corpus/names-dev.tsv in this language
    cldr_pairs: str = ""       # stem of CLDR's testData/transforms file, e.g. uk-Latn-t-uk-m0-bgn
    icu_transform: str = ""    # ICU's own transform for the language, as a reference
    # The generator's stage for the set, "module.function" in the tablegen
    # package, run as function(tables, icu) on a copy of the default tables;
    # and what it reads besides the default's inputs, for tables-sources.txt.
    stage: str = ""
    inputs: str = ""
    alphabet: str = ""         # the language's small letters, for stages that learn them
    # Corpus groups in a script with capitals: the report's capitals variant
    # upper-cases their names.
    cased_groups: tuple = ()
    # Of corpus_groups, those the default tables are scored on as well, in
    # their overall and their targets. The others are written in a
    # romanization the default does not follow, and are shown for it apart.
    in_default_overall: tuple = ()
    # The set's targets in the report: a bound on the mean score of one of
    # its corpus groups, (group, bound); a peer it must match on CLDR's pairs.
    group_bound: tuple = ()
    cldr_peer: str = ""
    # The units whose entries the set makes its own, as ranges (first, last):
    # its language's script (a Cyrillic set's entries for the apostrophes
    # inside a word begin with the letter before them). Every other entry is
    # the default's; the module's tests hold each set to that.
    own_units: tuple = ()

    def own_units_text(self):
        """The own units as sets.tsv lists them: "0400-052F 0600-06FF"."""
        return " ".join(f"{first:04X}-{last:04X}" for first, last in self.own_units)


DEFAULT = LanguageSet(
    code="default",
    language="any",
    system="the default tables: a reading of every script, Russian BGN/PCGN for Cyrillic",
    # The default's corpus groups in scripts with capitals (the sets name theirs).
    cased_groups=("latin", "ru", "cyr", "el", "hy"),
)

SETS = (
    LanguageSet("uk", "Ukrainian", "Ukraine's national system of 2010 (Cabinet of Ministers resolution 55)",
                ("uk",), "uk-Latn-t-uk-m0-bgn", "Ukrainian-Latin/BGN",
                stage="languages.add_ukrainian", inputs="sources/ukrainian-2010.icu",
                alphabet="абвгґдеєжзиіїйклмнопрстуфхцчшщьюя",
                cased_groups=("uk",), in_default_overall=("uk",), group_bound=("uk", 0.020),
                own_units=CYRILLIC),
    LanguageSet("be", "Belarusian", "BGN/PCGN 1979 for Belarusian",
                ("be",), "be-Latn-t-be-m0-bgn", "Belarusian-Latin/BGN",
                stage="languages.add_belarusian", inputs="ICU's Belarusian-Latin/BGN",
                alphabet="абвгдеёжзійклмнопрстуўфхцчшыьэюя",
                cased_groups=("be",), own_units=CYRILLIC),
    LanguageSet("bg", "Bulgarian", "Bulgaria's Streamlined System (Transliteration Act 2009)",
                ("bg",), "bg-Latn-t-bg-m0-bgn", "Bulgarian-Latin/BGN",
                stage="languages.add_bulgarian", inputs="sources/bulgarian-streamlined.icu",
                alphabet="абвгдежзийклмнопрстуфхцчшщъьюя",
                cased_groups=("bg",), own_units=CYRILLIC),
    LanguageSet("sr", "Serbian", "the Serbian Latin alphabet (Gaj's), folded to ASCII: ђ dj, ћ c, џ dz",
                ("sr",), "sr-Latn-t-sr-m0-bgn", "Serbian-Latin/BGN",
                stage="languages.add_serbian", inputs="sources/serbian-latin.icu",
                alphabet="абвгдђежзијклљмнњопрстћуфхцчџш",
                cased_groups=("sr",), group_bound=("sr", 0.005), own_units=CYRILLIC),
    LanguageSet("mk", "Macedonian", "the Macedonian Latin alphabet as BGN/PCGN 1981 writes it, folded to ASCII",
                ("mk",), "mk-Latn-t-mk-m0-bgn", "Macedonian-Latin/BGN",
                stage="languages.add_macedonian", inputs="ICU's Macedonian-Latin/BGN",
                alphabet="абвгдѓежзѕијклљмнњопрстќуфхцчџш",
                cased_groups=("mk",), cldr_peer="transliteration", own_units=CYRILLIC),
    LanguageSet("kk", "Kazakh", "BGN/PCGN 1979 for Kazakh Cyrillic",
                ("kk",), "kk-Latn-t-kk-m0-bgn", "Kazakh-Latin/BGN",
                stage="languages.add_kazakh", inputs="ICU's Kazakh-Latin/BGN",
                alphabet="аәбвгғдеёжзийкқлмнңоөпрстуұүфхһцчшщъыіьэюя",
                cased_groups=("kk",), cldr_peer="any-ascii", own_units=CYRILLIC),
    LanguageSet("fa", "Persian", "BGN/PCGN 1958 for Persian, folded to ASCII",
                ("fa",), "fa-Latn-t-fa-m0-bgn", "Persian-Latin/BGN",
                stage="persian.add_persian", inputs="sources/persian-bgn.txt",
                cldr_peer="any-ascii", own_units=((0x0600, 0x06FF), (0xFB50, 0xFDFF), (0xFE70, 0xFEFF))),
    LanguageSet("ja", "Japanese", "modified Hepburn, long vowels unmarked; kanji read as Japanese",
                ("ja", "ja-kanji"), "ja-Latn-t-ja-hrkt-m0-bgn", "Katakana-Latin/BGN",
                stage="build.add_japanese", inputs="tablegen/japanese.py (mecab-ipadic, UniDic, Unihan)",
                in_default_overall=("ja",), group_bound=("ja-kanji", 0.150),
                # The radicals and kanbun marks read as the ideographs they stand for;
                # 〆 reads shime, and ヶ between kanji ga; the era and company signs
                # read as the words they stand for; the ideographs beyond the BMP
                # (their high surrogates) as the kanji they stand for.
                own_units=((0x2E80, 0x2FDF), (0x3006, 0x3006), (0x30F6, 0x30F6), (0x3190, 0x319F),
                           (0x3200, 0x33FF), (0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xD840, 0xD8BF),
                           (0xF900, 0xFAFF))),
)


def listing():
    """The lines of data/sets/sets.tsv: a header, then the default and each
    set, code, language, system and own units separated by tabs (readers
    take the columns they know and leave any later ones)."""
    lines = ["# code\tlanguage\tsystem\town units"]
    for language_set in (DEFAULT,) + SETS:
        if not CODE.fullmatch(language_set.code):
            raise ValueError(f"{language_set.code!r}: a set's code takes letters, digits, '-' and "
                             "'_' only")
        lines.append("\t".join((language_set.code, language_set.language, language_set.system,
                                 language_set.own_units_text())))
    return lines


def cased_groups():
    """The corpus groups whose names the report's capitals variant upper-cases."""
    return {group for language_set in (DEFAULT,) + SETS for group in language_set.cased_groups}


def set_only_groups():
    """The corpus groups the default tables are not scored on: those of a
    set in a romanization the default does not follow."""
    return {group for language_set in SETS for group in language_set.corpus_groups
            if group not in language_set.in_default_overall}
