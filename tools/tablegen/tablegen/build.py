"""Writes the delivered replacement tables: the default pair, data/veloma1.tbl
(characters) and data/veloma2.tbl (sequences), and one pair for each language
set in data/sets/<code>/, with data/sets/sets.tsv listing them, from Unicode's
and CLDR's data as Debian ships them, ICU's transforms, any-ascii, and the
curated files in sources/.

    tools/tablegen/generate [--out DIR] [--check]

The output depends only on those inputs: the same inputs give the same bytes.
data/tables-sources.txt records their versions, each set's system and inputs,
and the number of entries each table holds.
"""

import argparse
import importlib
import os
import subprocess
from pathlib import Path

from . import japanese, scoring
from .anyascii import ANY_ASCII, add_base, read_any_ascii
from .arabic import add_arabic
from .armenian import add_armenian
from .curated import add_source_chars, add_unit_letters, npm_copy_version
from .debian import package_version
from .cyrillic import add_cyrillic
from .derived import (add_capital_pairs, add_decomposed, add_decompositions, add_halfwidth_kana,
                      add_supplementary)
from .georgian import add_georgian
from .greek import add_greek
from .han import (PINYIN_WORDS, add_chinese_words, add_han, drop_chinese_words, held_out_words,
                  note_derived_readings, read_words)
from .hangul import add_hangul, add_korean_words, read_vocabulary
from .hangul import held_out_words as held_out_korean
from .hebrew import add_hebrew
from .icu import Icu
from .indic import add_indic
from .kana import add_kana
from .paths import CLDR, ROOT, UNICODE
from .sets import DEFAULT, SETS, listing
from .tables import Tables, char_table_text, sequence_table_text
from .text import is_safe_replacement, sanitize
from .thai import add_leading_vowels
from .unicode import Ucd, read_jamo, read_mandarin, read_pictographic

IPADIC = Path(os.environ.get("VELOMA_IPADIC_DIR", "/usr/share/mecab/dic/ipadic"))
UNIDIC = Path(os.environ.get("VELOMA_UNIDIC_DIR", "/usr/share/mecab/dic/unidic"))


def versions():
    """The inputs' versions, for tables-sources.txt."""
    icu = subprocess.run(["uconv", "--version"], check=True, capture_output=True,
                         text=True).stdout.strip()
    ucd_version = package_version("unicode-data")
    return [
        f"unicode-data (Debian) {ucd_version}: UnicodeData.txt, Jamo.txt, "
        f"Unihan_Readings.txt, emoji-data.txt",
        f"unicode-cldr-core (Debian) {package_version('unicode-cldr-core')}",
        f"ICU: {icu} (icu-devtools {package_version('icu-devtools')})",
        f"any-ascii (npm) {npm_copy_version(ANY_ASCII)}: sources/{ANY_ASCII}",
        f"@pinyin-pro/data (npm) {npm_copy_version(PINYIN_WORDS)}, ISC: sources/{PINYIN_WORDS} "
        f"(Chinese words, readings, frequencies)",
        f"libhangul-data (Debian) {package_version('libhangul-data')}, BSD-3-Clause: "
        f"hanja/hanja.txt (Korean words, places marked; licenses/libhangul-BSD-3-Clause.txt)",
        f"hunspell-ko (Debian) {package_version('hunspell-ko')}, MPL-1.1 or GPL-2+ or LGPL-2.1+ "
        f"and CC-BY-SA-4.0: ko.dic (Korean words and their forms; "
        f"licenses/hunspell-ko-copyright.txt)",
    ]


# The default's stages, in the order they run: the order decides which entry
# a character or key gets where two stages give one. Most stages set their
# entries over what came before (the scripts over any-ascii's base reading,
# the curated symbols over them all); the derived stages at the end read the
# entries before them and fill only what those left, so they stay last.
DEFAULT_STAGES = (
    lambda tables, icu: add_base(tables, read_any_ascii()),  # every character a reading
    lambda tables, icu: add_source_chars(tables, "latin.txt"),
    lambda tables, icu: add_han(tables, read_mandarin()),
    lambda tables, icu: add_chinese_words(tables, read_words(tables.ucd)),
    lambda tables, icu: japanese.add_variants_beyond_bmp(tables, japanese.read_variants(UNICODE)),
    lambda tables, icu: add_hangul(tables, read_jamo()),
    lambda tables, icu: add_korean_words(tables, read_vocabulary()),
    add_cyrillic,
    add_greek,
    add_armenian,
    lambda tables, icu: add_georgian(tables),
    lambda tables, icu: add_hebrew(tables),
    lambda tables, icu: add_arabic(tables),
    add_indic,
    lambda tables, icu: add_leading_vowels(tables),
    lambda tables, icu: add_kana(tables),
    lambda tables, icu: add_source_chars(tables, "symbols.txt"),
    lambda tables, icu: add_unit_letters(tables),
    # Derived from the entries above.
    lambda tables, icu: add_decompositions(tables),
    lambda tables, icu: add_supplementary(tables, read_pictographic()),
    lambda tables, icu: add_capital_pairs(tables),
    lambda tables, icu: add_decomposed(tables),
    lambda tables, icu: add_halfwidth_kana(tables),
)


def build_default(ucd, icu):
    """The default tables: every stage of DEFAULT_STAGES in turn, then every
    replacement made safe for a file name."""
    tables = Tables(ucd)
    for stage in DEFAULT_STAGES:
        stage(tables, icu)
    make_safe(tables)
    note_derived_readings(tables)
    return tables


def make_safe(tables):
    """Every character entry's replacement in its safe form for a file name."""
    for cp, text in list(tables.chars.items()):
        if not is_safe_replacement(text) and text != "":
            tables.chars[cp] = sanitize(text)


def drop_han_sequences(tables):
    """The default's sequences that start with a Han character read Chinese
    words: in the ja set a kanji starts a Japanese word or none."""
    tables.drop_sequences([unit for unit in list(tables.chains) if japanese.is_kanji(unit)])


def add_japanese(tables, icu):
    """Kanji read as Japanese; kana keep the default's Hepburn."""
    drop_chinese_words(tables, *tables.chinese_words)
    chars, sequences = japanese.kanji_entries(UNICODE, IPADIC, UNIDIC)
    drop_han_sequences(tables)
    for key, text in sorted(chars.items()):
        tables.set_char(ord(key), text)
    for key, text in sorted(sequences.items()):
        tables.set_sequence(key, text)
    # The compatibility ideographs read as the kanji they stand for.
    ucd = tables.ucd
    for cp, (tag, parts) in sorted(ucd.decomposition.items()):
        if not tag and len(parts) == 1 and chr(parts[0]) in chars and cp <= 0xFFFF:
            tables.set_char(cp, tables.chars[parts[0]])
    japanese.add_variants_beyond_bmp(tables, japanese.read_variants(UNICODE))
    # The signs that stand for Japanese words (㍻ for 平成, ㈱ for (株)) read
    # as the set reads the words, as one word with one capital.
    for cp in range(0x3200, 0x3400):
        text = "".join(chr(p) for p in ucd.decompose(cp, True))
        if text != chr(cp) and any(japanese.is_kanji(c) for c in text):
            reading = tables.transliterate(text).lower()
            first = next((i for i, c in enumerate(reading) if c.isalpha()), None)
            if first is not None:
                reading = reading[:first] + reading[first].upper() + reading[first + 1:]
            if reading and is_safe_replacement(reading):
                tables.set_char(cp, reading)


def build_set(default, language_set, icu):
    """The set's tables: its stage run on a copy of the default's."""
    module, function = language_set.stage.split(".")
    stage = getattr(importlib.import_module(f".{module}", __package__), function)
    tables = default.copy()
    stage(tables, icu)
    make_safe(tables)
    return tables


def write_held_out(path, words, group="zh-words",
                   title="Common Chinese words held out of the tables' generation"):
    path.parent.mkdir(parents=True, exist_ok=True)
    lines = [f"# {title} (tools/tablegen/generate):",
             "# group<TAB>word<TAB>reading, the commonest first."]
    lines += [f"{group}\t{word}\t{reading}" for word, reading in words]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def write_tables(folder, tables):
    """Writes the pair veloma1.tbl and veloma2.tbl of `tables` into `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "veloma1.tbl").write_bytes(
        char_table_text(tables).encode("utf-16-le", "surrogatepass"))
    (folder / "veloma2.tbl").write_bytes(
        sequence_table_text(tables).encode("utf-16-le", "surrogatepass"))


def check_against_cldr(tables, stems=None):
    """How far the tables' spelling of CLDR's BGN/PCGN test names is from
    theirs, scored as the quality report scores it: a check on names of real
    places that the rules were not tuned on. One figure a file of pairs, or
    only for the files whose stems are in `stems`."""
    folder = CLDR / "testData" / "transforms"
    figures = []
    for path in sorted(folder.glob("*-Latn-t-*-m0-bgn*.txt")):
        if stems is not None and path.stem not in stems:
            continue
        pairs, _ = scoring.read_cldr_pairs(path)
        if pairs:
            score = scoring.mean(scoring.name_score(tables.transliterate(name), reference)
                                 for name, reference in pairs)
            label = path.stem.split("-")[0] + "".join("-" + v for v in path.stem.split("bgn")[1:] if v)
            figures.append(f"{label.replace('--', '-')} {score:.3f}")
    return figures


def main(argv=None):
    """Writes the default tables, every set and their records (see the
    module's docstring)."""
    # The docstring's first paragraph, whole: its first line alone stops mid-sentence.
    parser = argparse.ArgumentParser(prog="tools/tablegen/generate",
                                     description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=str(ROOT / "data"),
                        help="folder for the tables (the sets go into its sets/)")
    parser.add_argument("--check", action="store_true",
                        help="also print the distance from CLDR's BGN/PCGN test names")
    args = parser.parse_args(argv)
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    ucd = Ucd()
    icu = Icu()
    default = build_default(ucd, icu)
    write_tables(out, default)
    write_held_out(out / "corpus" / "words-zh.tsv", held_out_words(read_words(ucd)))
    write_held_out(out / "corpus" / "words-ko.tsv", held_out_korean(read_vocabulary()), "ko-words",
                   "Korean words with a sound change held out of the tables' generation, "
                   "read by tablegen/hangul_sounds.py")
    record = ["# What the delivered tables were generated from (tools/tablegen/generate)."]
    record += versions() + japanese.versions()
    record.append(f"character entries: {len(default.chars)}")
    record.append(f"sequence entries: {len(default.sequences)}")
    print(f"{out}: {len(default.chars)} character entries, {len(default.sequences)} sequences")
    if args.check:
        print("  distance from CLDR's BGN/PCGN test names: " + ", ".join(check_against_cldr(default)))
    for language_set in SETS:
        tables = build_set(default, language_set, icu)
        folder = out / "sets" / language_set.code
        write_tables(folder, tables)
        record += [
            "",
            f"[{language_set.code}] {language_set.language}: {language_set.system}",
            f"{language_set.code} inputs: the default's, and {language_set.inputs}",
            f"{language_set.code} character entries: {len(tables.chars)}",
            f"{language_set.code} sequence entries: {len(tables.sequences)}",
        ]
        print(f"{folder}: {len(tables.chars)} character entries, {len(tables.sequences)} sequences")
        if args.check and language_set.cldr_pairs:
            print("  distance from CLDR's test names: " +
                  ", ".join(check_against_cldr(tables, {language_set.cldr_pairs})))
    (out / "sets" / "sets.tsv").write_text("\n".join(listing()) + "\n", encoding="utf-8")
    (out / "tables-sources.txt").write_text("\n".join(record) + "\n", encoding="utf-8")
