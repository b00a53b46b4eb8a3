"""Japanese readings of kanji, for the `ja` table set.

The readings come from two dictionaries that give each word its katakana
reading and a cost (lower meaning more common): mecab-ipadic's sources (words,
place names and personal names) and UniDic's lexicon (its common and proper
nouns); and, for kanji neither has, from Unihan's kJapaneseKun and
kJapaneseOn. Katakana is romanized by the default tables' own kana entries
(tools/tablegen/sources/kana-hepburn.txt, through tables.py's pass): long
vowels ou, oo, uu and the mark ー collapsed, ッ doubling the next consonant.

What the tables get:
- a sequence entry for every word of two to four units (kanji first, then
  kanji, 々 or the hiragana of its okurigana: 休み, 届け) whose reading fits
  in seven letters; where words share a key, the one in most use;
- for a longer word, the pieces that greedy longest-match needs to read it
  whole: its reading is aligned to its kanji and split into runs of two to
  four units, leaving to the character table the kanji that it reads right;
- for every kanji, a reading searched on a weighted vocabulary (common
  words, verb and adjective forms, surnames, given names, places: Search),
  starting from the reading it most often has in words, without the
  okurigana that the text writes after it (祭 Matsu, since り follows).
A key that is a word reads only as a source reads it; build_entries fails on
any kanji entry that reads neither so nor as its units' readings.

Convention: one capital a word. A word's entry is capitalized ("Tokyo"); the
pieces of a long word after its first are small (Rireki + sho); a lone
kanji is capitalized where the vocabulary mostly has it start a word. Keys start
with a kanji, so text in kana alone keeps the kana rules.

A part of the words, chosen by a hash of the word, is held out of the
tables, so that the quality report can score the set on words it was not
built from (held_out_words).
"""

import bz2
import csv
import hashlib
import math
import re
from collections import Counter, defaultdict
from dataclasses import dataclass, replace
from pathlib import Path

try:  # Debian's python3-levenshtein: the same distances, sooner
    from Levenshtein import distance as edit_distance
except ImportError:
    from .scoring import edit_distance

from . import scoring
from .curated import read_source
from .kana import add_kana, to_katakana
from .tables import Tables
from .text import MAX_KEY_UNITS, MAX_REPLACEMENT_UNITS, is_safe_replacement
from .debian import package_version

# Dictionary files of mecab-ipadic, the most trusted for names first: for a
# key that UniDic lacks, its reading comes from the first of these that has
# the word, then the lowest cost.
IPADIC_FILES = (
    ("Noun.place.csv", "place"),
    ("Noun.name.csv", "name"),
    ("Noun.proper.csv", "proper"),
    ("Noun.org.csv", "org"),
    ("Noun.csv", "noun"),
    ("Noun.verbal.csv", "noun"),
    ("Noun.adjv.csv", "noun"),
    ("Noun.adverbal.csv", "noun"),
)
# ipadic's adverbial nouns: the words of dates and times that files are
# named with (days, months, 毎日, 前日, 来年).
IPADIC_DATE_FILE = "Noun.adverbal.csv"
CATEGORY_RANK = {"place": 0, "name": 1, "proper": 2, "org": 3, "noun": 4, "form": 5}
# Files read only for the readings of single kanji, to align words with.
IPADIC_READING_FILES = ("Suffix.csv", "Prefix.csv", "Noun.number.csv", "Noun.others.csv")

UNIDIC_LEXICON = "lex_3_1.csv"
# UniDic's nouns by their second and third part-of-speech fields.
UNIDIC_CATEGORIES = {("普通名詞", None): "noun", ("固有名詞", "地名"): "place",
                     ("固有名詞", "人名"): "name", ("固有名詞", "一般"): "proper"}
UNIDIC_SURFACE, UNIDIC_COST, UNIDIC_POS, UNIDIC_KANA = 0, 3, 4, 24

COST_SCALE = 2000
# A kanji's character entry reads it where no sequence does: in the long
# words split into pieces, and in words the tables lack. The words short
# enough to be entries of their own stand for the latter, at this weight
# against the former (chosen on a held-out part of the words that the
# quality report's corpus does not draw from).
ENTRY_WEIGHT = 0.3
# Places in the long words weigh more: files are named after them (photos,
# trips), and a long place name is read by its kanji one by one.
PLACE_WEIGHT = 3
# UniDic's common nouns rarer than this (a cost of its scale; about four in
# five of them) get no entry only to be written with one capital, so that
# the tables load about as fast as before they held words.
COMMON_WORD_COST = 4000
# UniDic's rarest common nouns (its tail, at the top of its scale of costs:
# about three in ten of them) that ipadic lacks get no entry of their own: a
# file is seldom named with them, and every entry costs the first request its
# load. (A word that UniDic mostly reads as another part of speech, 休み,
# has a noun's cost there as high: ipadic keeps those.)
RAREST_WORD_COST = 5950
# A kanji found more often inside long common nouns than at their start, by
# this factor, has a small character entry.
INSIDE_SHARE = 1.0
# One word in HELD_OUT_SHARE, by a hash of its spelling, is left out of the
# tables and kept for the quality report.
HELD_OUT_SHARE = 64
ITERATION_MARK = "々"
# 〆 (shime) is written as a kanji is, and read as one.
SHIME = "〆"
# The small ヶ, and ケ, between kanji read ga or ka (阿佐ケ谷, 三ヶ月).
SMALL_KE = "ヶケ"
SMALL_KE_READINGS = ("ガ", "カ", "ケ")
SMALL_KANA = set("ャュョァィゥェォヮ")


def is_kanji(ch):
    cp = ord(ch)
    return 0x3400 <= cp <= 0x9FFF or 0xF900 <= cp <= 0xFAFF or ch == SHIME


def is_hiragana(ch):
    return 0x3041 <= ord(ch) <= 0x3096


def is_key_surface(surface):
    """A kanji first, then kanji, 々, ヶ or ケ, or hiragana (okurigana)."""
    return bool(surface) and is_kanji(surface[0]) and all(
        is_kanji(c) or c == ITERATION_MARK or c in SMALL_KE or is_hiragana(c)
        for c in surface[1:])


def is_held_out(surface):
    """Words of two units or more that the tables leave out, one in
    HELD_OUT_SHARE, by a hash that does not depend on the sources' order."""
    digest = hashlib.sha256(surface.encode("utf-8")).digest()
    return len(surface) > 1 and int.from_bytes(digest[:4], "big") % HELD_OUT_SHARE == 0


# ---------------------------------------------------------------------------
# Kana <-> romaji, built from the default's own kana entries.

class Romanizer:
    """Katakana (or hiragana) to romaji, as the default tables read kana;
    and romaji back to katakana."""

    def __init__(self, entries):
        self.tables = Tables(None)
        add_kana(self.tables, entries)
        self.cache = {}
        # Romaji back to kana, the first kana listed for a spelling winning.
        self.kana_of = {}
        for kana, value in [(k, v) for k, v in entries if len(k) == 1] + \
                [(k, v) for k, v in entries if len(k) == 2]:
            if value:
                self.kana_of.setdefault(value, to_katakana(kana))

    def romanize(self, kana):
        """Romaji of a kana text, or None when it holds anything else."""
        if kana not in self.cache:
            known = all(ord(c) in self.tables.chars and 0x3041 <= ord(c) <= 0x30FF for c in kana)
            self.cache[kana] = self.tables.transliterate(kana) if known else None
        return self.cache[kana]

    def katakana(self, romaji):
        """Katakana of a romaji reading (Unihan's, e.g. KYOU), or None."""
        romaji = romaji.lower()
        out = []
        i = 0
        while i < len(romaji):
            if (i + 1 < len(romaji) and romaji[i] == romaji[i + 1] and romaji[i] not in "aiueon") \
                    or romaji.startswith("tch", i):
                out.append("ッ")
                i += 1
                continue
            for n in (3, 2, 1):
                kana = self.kana_of.get(romaji[i:i + n])
                if kana is not None:
                    out.append(kana)
                    i += n
                    break
            else:
                return None
        return "".join(out)


def default_romanizer():
    return Romanizer(read_source("kana-hepburn.txt"))


# ---------------------------------------------------------------------------
# Readers: text in, records out.

@dataclass(frozen=True)
class Word:
    surface: str
    reading: str      # katakana
    cost: int
    category: str
    source: str = "ipadic"
    # The part of the vocabulary that the readings are chosen on: "common",
    # "form", "surname", "given", "place", or none.
    kind: str = ""
    # A word of ipadic's adverbial nouns (名詞,副詞可能: days, months, 毎日,
    # 前日), which also stands in the vocabulary's part of dates.
    date: bool = False
    # A verb's stem that makes nouns (UniDic's 連用形: 申し, 受け, 積もり).
    stem: bool = False


def parse_ipadic(text, category):
    """Lines of a mecab-ipadic CSV source (decoded): surface, left id, right
    id, cost, six part-of-speech fields, base form, reading, pronunciation."""
    words = []
    for line in text.splitlines():
        fields = line.split(",")
        if len(fields) < 12 or not fields[0]:
            continue
        try:
            cost = int(fields[3])
        except ValueError:
            continue
        kind = {"place": "place", "noun": "common",
                "name": IPADIC_NAME_KINDS.get(fields[7], "")}.get(category, "")
        words.append(Word(fields[0], fields[11], cost, category, kind=kind))
    return words


IPADIC_NAME_KINDS = {"姓": "surname", "名": "given"}


def parse_unidic(lines):
    """The nouns of UniDic's lexicon (lines of its CSV), and its verbs and
    adjectives in the forms that stand in names (UNIDIC_FORMS): surface,
    left id, right id, cost, part of speech in four fields, conjugation type
    and form, ..., the kana of the word's spelling in field 24. Surfaces
    that cannot be keys are left out."""
    words = []
    for fields in csv.reader(lines):
        if len(fields) <= UNIDIC_KANA or not is_key_surface(fields[UNIDIC_SURFACE]):
            continue
        pos = fields[UNIDIC_POS + 1]
        if fields[UNIDIC_POS] == "名詞":
            category = UNIDIC_CATEGORIES.get((pos, None)) or \
                UNIDIC_CATEGORIES.get((pos, fields[UNIDIC_POS + 2]))
            kind = {"noun": "common", "place": "place", "proper": ""}.get(category) or \
                UNIDIC_NAME_KINDS.get(fields[UNIDIC_POS + 3], "")
        elif fields[UNIDIC_POS] in UNIDIC_VERBS and fields[UNIDIC_FORM] in UNIDIC_FORMS:
            category = kind = "form"
        else:
            continue
        kana = fields[UNIDIC_KANA]
        if category is None or not kana or kana == "*":
            continue
        try:
            cost = int(fields[UNIDIC_COST])
        except ValueError:
            continue
        stem = category == "form" and fields[UNIDIC_POS] == "動詞" and \
            fields[UNIDIC_FORM] == "連用形-一般"
        words.append(Word(fields[UNIDIC_SURFACE], kana, cost, category, "unidic", kind, stem=stem))
    return words


UNIDIC_NAME_KINDS = {"姓": "surname", "名": "given"}
# Verbs and adjectives, in their dictionary form (新しい) and the stem that
# makes nouns (書き, 見積もり).
UNIDIC_VERBS = ("動詞", "形容詞")
UNIDIC_FORMS = ("終止形-一般", "連用形-一般")
UNIDIC_FORM = 9


def parse_unihan(text):
    """kJapaneseKun and kJapaneseOn of Unihan_Readings.txt: kanji -> (kun, on)."""
    kun, on = {}, {}
    for line in text.splitlines():
        if not line.startswith("U+"):
            continue
        parts = line.split("\t")
        if len(parts) != 3 or parts[1] not in ("kJapaneseKun", "kJapaneseOn"):
            continue
        cp = int(parts[0][2:], 16)
        if cp > 0xFFFF or not is_kanji(chr(cp)):
            continue
        (kun if parts[1] == "kJapaneseKun" else on)[chr(cp)] = parts[2].split()
    return {c: (kun.get(c, []), on.get(c, [])) for c in sorted(set(kun) | set(on))}


# ---------------------------------------------------------------------------
# Aligning a word's reading with its kanji.

def morae(kana):
    """A reading cut where a kanji's reading may end: small kana and ー stay
    with the kana before them."""
    units = []
    for c in kana:
        if units and (c in SMALL_KANA or c == "ー"):
            units[-1] += c
        else:
            units.append(c)
    return units


VOICED = {
    **{chr(c): [chr(c + 1)] for c in range(0x30AB, 0x30C2, 2)},   # カ→ガ ... チ→ヂ
    "ツ": ["ヅ", "ズ"], "テ": ["デ"], "ト": ["ド"],
    **{chr(c): [chr(c + 1), chr(c + 2)] for c in range(0x30CF, 0x30DC, 3)},  # ハ→バ, パ
}
VOICED["チ"].append("ジ")


def _voiced(kana):
    return [f + kana[1:] for f in VOICED.get(kana[0], ())]


def reading_variants(kana):
    """A kanji's reading as it shows inside words: voiced at the start, and
    its last ツ, チ, ク or キ cut to ッ before a consonant."""
    forms = {kana}
    forms.update(_voiced(kana))
    for form in list(forms):
        if len(form) > 1 and form[-1] in "ツチクキ":
            forms.add(form[:-1] + "ッ")
    return forms


def reading_forms(known):
    """kanji -> every form of its known readings (`known`: kanji -> katakana
    readings)."""
    forms = {}
    for kanji, readings in known.items():
        forms[kanji] = set().union(*(reading_variants(r) for r in readings)) if readings else set()
    return forms


def align(surface, reading, forms):
    """Split `reading` into one piece per unit of `surface` so that as many
    pieces as possible are known readings of their kanji (`forms`, from
    reading_forms); a unit in kana reads as itself. Returns (pieces, flags
    telling which pieces are known readings) or None."""
    units = morae(reading)
    n, m = len(surface), len(units)
    if n > m:
        return None
    candidates = []
    for i, c in enumerate(surface):
        if c == ITERATION_MARK and i > 0:
            c = surface[i - 1]
        if is_hiragana(c):
            candidates.append({to_katakana(c)})
            continue
        if c in SMALL_KE:
            candidates.append(set(SMALL_KE_READINGS))
            continue
        known = set(forms.get(c, ()))
        # A kun reading with its okurigana (トドケ), where the text writes
        # the okurigana (届け): the kanji reads the rest (トド).
        okurigana = ""
        if i + 1 < n and is_hiragana(surface[i + 1]):
            # A verb's stem: its dictionary reading less the last kana (申 モウ
            # in 申し, of モウス).
            known.update(form[:-1] for form in forms.get(c, ()) if len(form) > 1)
            known.update(form[:-2] for form in forms.get(c, ()) if len(form) > 2 and form[-1] == "イ")
        for after in surface[i + 1:]:
            if not is_hiragana(after):
                break
            okurigana += to_katakana(after)
            known.update(form[:-len(okurigana)] for form in forms.get(c, ())
                         if len(form) > len(okurigana) and form.endswith(okurigana))
        candidates.append(known)
    # best[i][j]: fewest unknown pieces reading surface[:i] as units[:j].
    inf = n + 1
    best = [[inf] * (m + 1) for _ in range(n + 1)]
    back = [[0] * (m + 1) for _ in range(n + 1)]
    best[0][0] = 0
    for i in range(n):
        kana = is_hiragana(surface[i])
        for j in range(m):
            if best[i][j] >= inf:
                continue
            for k in range(j + 1, m - (n - i - 1) + 1):
                piece = "".join(units[j:k])
                if piece[0] in "ンッ" and not kana:
                    break
                known = piece in candidates[i]
                if kana and not known:
                    continue
                cost = best[i][j] + (0 if known else 1)
                if cost < best[i + 1][k]:
                    best[i + 1][k] = cost
                    back[i + 1][k] = j
    if best[n][m] >= inf:
        return None
    pieces, flags = [], []
    j = m
    for i in range(n, 0, -1):
        start = back[i][j]
        pieces.append("".join(units[start:j]))
        flags.append(pieces[-1] in candidates[i - 1])
        j = start
    return pieces[::-1], flags[::-1]


# ---------------------------------------------------------------------------
# Building the entries.

def capitalize(text):
    return text[:1].upper() + text[1:]


def _ipadic_rank(word):
    return (CATEGORY_RANK.get(word.category, len(CATEGORY_RANK)), word.cost, word.reading)


def best_words(words):
    """One reading per surface, the one in most use: UniDic's cheapest, since
    its costs weigh common words and names on one scale (一人 Hitori, not
    Kazuto); for a surface UniDic lacks, ipadic's cheapest (富士山 Fujisan
    over the place file's Fujiyama), then the most trusted file's."""
    chosen = {}
    for word in words:
        old = chosen.get(word.surface)
        if old is None or _word_rank(word) < _word_rank(old):
            chosen[word.surface] = word
    return chosen


def _word_rank(word):
    if word.source == "unidic":
        return (0, word.cost, 0, word.reading)
    return (1, word.cost) + _ipadic_rank(word)


def known_readings(words, unihan, romanizer):
    """kanji -> katakana readings: the dictionary's single-kanji words,
    Unihan's kun and on readings, and the readings of the stems that make
    nouns (申し モウシ, 積もり ツモリ) whole, which the kanji has where a
    spelling leaves the okurigana out (申込 モウシ + コミ, 見積 ミ + ツモリ)."""
    known = defaultdict(set)
    for word in words:
        if len(word.surface) == 1 and is_kanji(word.surface) and word.reading:
            known[word.surface].add(word.reading)
        elif word.stem and 1 < len(word.surface) <= 3 and is_kanji(word.surface[0]) and \
                all(is_hiragana(c) for c in word.surface[1:]) and word.reading:
            known[word.surface[0]].add(word.reading)
    for kanji, (kun, on) in unihan.items():
        for value in kun + on:
            kana = romanizer.katakana(value.split("-")[0])
            if kana:
                known[kanji].add(kana)
    return known


def commonness(cost):
    """A word's weight in the counts: mecab's costs are scaled log
    frequencies, so a lower cost stands for an exponentially commoner word."""
    return math.exp(-cost / COST_SCALE)


def character_readings(words, unihan, forms, romanizer):
    """kanji -> romaji: the reading most often aligned with it in words
    (weighed by their use), without the okurigana written after it, else
    Unihan's first kun or on reading."""
    return character_readings_counted(words, unihan, forms, romanizer)[0]


def character_readings_counted(words, unihan, forms, romanizer):
    """character_readings, and for each kanji the weight of each reading."""
    counts = defaultdict(Counter)
    seen = set()
    for word in sorted(words, key=lambda w: (w.surface, w.reading, _word_rank(w))):
        if (word.surface, word.reading) in seen or not is_key_surface(word.surface) \
                or len(word.surface) > 8:
            continue
        seen.add((word.surface, word.reading))
        weight = commonness(word.cost)
        if fits_an_entry(word, romanizer):
            weight *= ENTRY_WEIGHT
        elif word.category == "place":
            weight *= PLACE_WEIGHT
        if len(word.surface) == 1:
            pieces = [word.reading]
        else:
            aligned = align(word.surface, word.reading, forms)
            kanji_count = sum(is_kanji(c) for c in word.surface)
            if aligned is None or aligned[1].count(False) > (kanji_count - 1) // 2:
                continue
            pieces = aligned[0]
        for kanji, piece in zip(word.surface, pieces):
            if not is_kanji(kanji) and kanji not in SMALL_KE:
                continue
            romaji = romanizer.romanize(piece)
            if romaji and is_safe_replacement(romaji) and not piece.endswith("ッ"):
                counts[kanji][romaji] += weight
    chars = {kanji: min(counter.items(), key=lambda kv: (-kv[1], kv[0]))[0]
             for kanji, counter in counts.items()}
    inside = inside_kanji(words, romanizer)
    # Unihan's kun readings of rare kanji are often whole phrases: the on
    # reading then reads the kanji better.
    for kanji, (kun, on) in unihan.items():
        if kanji in chars:
            continue
        readings = []
        for value in kun[:1] + on[:1]:
            kana = romanizer.katakana(value.split("-")[0])
            romaji = romanizer.romanize(kana) if kana else None
            if romaji and is_safe_replacement(romaji):
                readings.append(romaji)
        if readings:
            short = [r for r in readings if len(r) <= MAX_REPLACEMENT_UNITS]
            chars[kanji] = short[0] if short else min(readings, key=len)
    return {k: v if k in inside else capitalize(v) for k, v in chars.items()}, counts


def fits_an_entry(word, romanizer):
    romaji = romanizer.romanize(word.reading)
    return len(word.surface) <= MAX_KEY_UNITS and romaji is not None \
        and len(romaji) <= MAX_REPLACEMENT_UNITS


def inside_kanji(words, romanizer):
    """The kanji that stand inside the common nouns too long to be entries
    more often than at their start (書 in 履歴書, 性, 的): their character
    entries are small, so the words they end read as one word (Rireki +
    sho). Names are not counted: 山 and 田 end many surnames, and start as
    many words."""
    start, inside = Counter(), Counter()
    seen = set()
    for word in words:
        if word.surface in seen or not is_key_surface(word.surface) or word.category != "noun":
            continue
        seen.add(word.surface)
        if fits_an_entry(word, romanizer):
            continue
        start[word.surface[0]] += 1
        for c in word.surface[1:]:
            if is_kanji(c):
                inside[c] += 1
    return {c for c, n in inside.items() if n > INSIDE_SHARE * start[c]}


def compositions(n):
    """Every way to cut n units into runs of 1 to MAX_KEY_UNITS, longest first."""
    if n == 0:
        yield ()
        return
    for size in range(min(n, MAX_KEY_UNITS), 0, -1):
        for rest in compositions(n - size):
            yield (size,) + rest


def split_word(word, pieces, flags, chars, romanizer, keys=frozenset()):
    """Runs of a long word whose entries, with the character table's readings
    for the units left single, read it whole: [(key, romaji)] or None. A run
    is only made of kanji whose piece of the reading is a known one. The
    runs after the first are small, so that the word has one capital; a
    kanji left single after the first run keeps its capital, so the cuts
    with fewest of those win, then those with fewest runs. A run where a
    longer one of `keys` (the words that are entries) starts would not be
    read: the pass takes the longer key."""
    surface = word.surface

    def taken_over(start, size):
        return any(surface[start:start + n] in keys
                   for n in range(size + 1, min(MAX_KEY_UNITS, len(surface) - start) + 1))

    whole = romanizer.romanize(word.reading)
    if not whole or len(word.surface) > 12:
        return None
    best = None
    for sizes in compositions(len(word.surface)):
        runs, texts, start, ok, inner_capitals = [], [], 0, True, 0
        for size in sizes:
            key = word.surface[start:start + size]
            text = romanizer.romanize("".join(pieces[start:start + size]))
            first = start == 0
            start += size
            if not text or taken_over(start - size, size):
                ok = False
                break
            if size == 1:
                if is_hiragana(key):
                    if romanizer.romanize(key) != text:
                        ok = False
                        break
                elif key == ITERATION_MARK or chars.get(key, "").lower() != text:
                    ok = False
                    break
                elif not first:
                    inner_capitals += 1
            elif len(text) > MAX_REPLACEMENT_UNITS or not is_kanji(key[0]) \
                    or not all(flags[start - size:start]):
                ok = False
                break
            else:
                runs.append((key, capitalize(text) if first else text))
            texts.append(text)
        if ok and "".join(texts) == whole:
            rank = (inner_capitals, len(sizes))
            if best is None or rank < best[0]:
                best = (rank, runs)
    return best[1] if best is not None else None


def sequence_readings(words, forms, chars, romanizer, readings_of=None):
    """key of 2 to 4 units -> romaji, from whole words and from the pieces of
    longer ones. A key that is a word of its own reads as that word (the
    reading in most use); a piece's reading goes to a key that no source
    has as a word, or reads as the source does, and where longer words need
    it read two ways, the way of the words in most use wins. Returns the
    entries, the keys read as UniDic's rarer common nouns, and the keys that
    are pieces."""
    words = list(words)
    in_ipadic = {w.surface for w in words if w.source == "ipadic"}
    own = best_words(w for w in words if is_key_surface(w.surface) and w.category in CATEGORY_RANK)
    readings = {surface: romanizer.romanize(word.reading) for surface, word in own.items()
                if len(surface) > 1}
    whole = {surface for surface, romaji in readings.items()
             if romaji and len(surface) <= MAX_KEY_UNITS and len(romaji) <= MAX_REPLACEMENT_UNITS}
    if readings_of is None:
        readings_of = source_readings(words, romanizer)
    entries, rare = {}, set()
    votes = defaultdict(Counter)   # piece key -> its readings, weighed by use
    pieces = set()
    for surface, romaji in sorted(readings.items()):
        word = own[surface]
        if not romaji or (word.category in ("noun", "form") and word.source == "unidic" and
                          word.cost >= RAREST_WORD_COST and surface not in in_ipadic):
            continue
        if surface in whole:
            if is_safe_replacement(romaji):
                entries[surface] = capitalize(romaji)
                if word.category in ("noun", "form") and word.source == "unidic" \
                        and word.cost > COMMON_WORD_COST:
                    rare.add(surface)
            continue
        aligned = align(surface, word.reading, forms)
        if aligned is None:
            continue
        weight = commonness(word.cost) * (PLACE_WEIGHT if word.category == "place" else 1)
        for key, text in split_word(word, *aligned, chars, romanizer, whole) or ():
            pieces.add(key)
            known = readings_of.get(key)
            if key in whole or (known and text.lower() not in known):
                continue
            votes[key][text] += weight
    for key, counter in votes.items():
        if key not in entries:
            text = min(counter.items(), key=lambda kv: (-kv[1], kv[0]))[0]
            if is_safe_replacement(text):
                entries[key] = text
    return entries, rare - pieces


def source_readings(words, romanizer):
    """surface -> the romaji of every reading that a source gives it."""
    readings = defaultdict(set)
    for word in words:
        if len(word.surface) > 1:
            romaji = romanizer.romanize(word.reading)
            if romaji:
                readings[word.surface].add(romaji)
    return readings


def drop_redundant(chars, sequences, rare=frozenset()):
    """Leave out the entries that read their key as its units do one by one,
    where no other key could start inside the run: the pass reads such a
    run the same without them. Of `rare` (keys read as the rarer common
    nouns), also those that only give the word one capital (Shashin for
    ShaShin) and that no longer key extends, though a key may start inside
    them: there are too many of them for the tables to load as fast."""
    chains = defaultdict(list)
    for key in sequences:
        chains[key[0]].append(key)

    def overlaps(key, i):
        run = key[i:]
        return any(other != key and (other.startswith(run) or run.startswith(other))
                   for other in chains.get(run[0], ()))

    kept = {}
    for key, text in sequences.items():
        spelled = "".join(chars.get(c, "\0") for c in key)
        if key in rare and spelled.lower() == text.lower() and spelled[:1].isupper() \
                and not overlaps(key, 0):
            continue
        if spelled != text or any(overlaps(key, i) for i in range(len(key))):
            kept[key] = text
    return kept


def entry_words(words):
    """The words that may be entries: ipadic's, UniDic's common nouns and
    forms, and UniDic's names and places where ipadic has the key too (as
    keys of their own they would add more names than the tables can hold)."""
    words = list(words)
    in_ipadic = {w.surface for w in words if w.source == "ipadic"}
    return [w for w in words if w.source == "ipadic" or w.category in ("noun", "form")
            or w.surface in in_ipadic]


def build_entries(words, unihan, romanizer, log=None):
    """(character entries, sequence entries) chosen on the vocabulary of
    `words`: the readings that the dictionaries count most often first, then
    each kanji's reading searched on the vocabulary given the entries, the
    pieces of long words cut again for the new readings, entries dropped
    where the vocabulary reads better without them, and capitals put where
    words start. `log`, if given, is called with each step's objective."""
    words = list(words)
    chosen = entry_words(words)
    forms = reading_forms(known_readings(chosen, unihan, romanizer))
    # The forms' stems would count the readings that okurigana cut short
    # (申 Mo, for 申し): a kanji's readings are counted on nouns.
    nouns = [w for w in chosen if w.category != "form"]
    chars, counts = character_readings_counted(nouns, unihan, forms, romanizer)
    chars.pop("ケ", None)   # ケ alone is katakana: only keys read it as ga or ka
    chars.setdefault("ヶ", "ga")
    readings_of = source_readings(words, romanizer)
    terms = vocabulary(words, romanizer)
    candidates = reading_candidates(counts, chars)
    reading = {k: v.lower() for k, v in chars.items()}
    sequences, rare = sequence_readings(chosen, forms, chars, romanizer, readings_of)
    search = Search(terms, reading, romanizer.tables.chars)
    steps = [("most frequent readings", search.objective(sequences))]
    for step in range(SEARCH_ROUNDS):
        search.descend(sequences, candidates)
        steps.append((f"character readings searched ({step + 1})", search.objective(sequences)))
        sequences, rare = sequence_readings(chosen, forms, reading, romanizer, readings_of)
        steps.append((f"long words cut again ({step + 1})", search.objective(sequences)))
    search.descend(sequences, candidates)
    steps.append(("character readings searched again", search.objective(sequences)))
    chars, sequences = search.capitals(sequences, chars, readings_of)
    pool = dict(sequences)
    search.prune(sequences, chars)
    steps.append(("entries dropped", search.objective(sequences)))
    search.jointly(sequences, chars, pool, candidates)
    steps.append(("readings searched with their entries", search.objective(sequences)))
    chars, sequences = search.capitals(sequences, chars, readings_of)
    add_iteration_entries(sequences, chars, readings_of, search.used_kanji(sequences))
    sequences = drop_redundant(chars, sequences, rare)
    steps.append(("final", search.objective(sequences)))
    if log is not None:
        for label, value in steps:
            log(label, value)
    # A piece whose reading the check cannot tell from its units' readings
    # (where the kana's long vowels merged across its ends) gives way.
    for key in unsourced_entries(sequences, readings_of, forms, romanizer, chars):
        del sequences[key]
    bad = unsourced_entries(sequences, readings_of, forms, romanizer, chars)
    if bad:
        raise RuntimeError("sequence entries whose reading no source gives: " +
                           ", ".join(f"{k}={v}" for k, v in sorted(bad.items())[:50]))
    return dict(sorted(chars.items())), dict(sorted(sequences.items()))


# ---------------------------------------------------------------------------
# The vocabulary the readings are chosen on, and the search.

# The parts of the vocabulary, their shares of the objective, and how many of
# each part's commonest words it holds. Within a part a word weighs by its
# use (commonness of its cost: UniDic's, else ipadic's).
VOCABULARY = (("common", 0.60, 150000), ("date", 0.05, 1000), ("form", 0.05, 15000),
              ("surname", 0.12, 20000), ("given", 0.03, 10000), ("place", 0.15, 40000))
# A lone kanji that is a common word of its own (日 Hi) is seldom a file's
# name: it weighs this much of its use.
SINGLE_KANJI_WEIGHT = 0.3
# How many of a kanji's most counted readings the search tries.
SEARCH_READINGS = 6
SEARCH_ROUNDS = 2
# A word that is an entry of its own weighs this much in the search of the
# character readings, read as if it had none: it stands for the words that
# the tables lack (chosen on the held-out words of the quality report's
# parts, not on the words it scores).
SEARCH_ENTRY_WEIGHT = 0.3
# In the joint search a word with a capital inside, or a small first letter,
# counts as if this much more of it were read wrong.
CAPITAL_COST = 0.02
INNER_CAPITAL = re.compile(r"[a-z][A-Z]")


@dataclass(frozen=True)
class Term:
    surface: str
    romaji: str       # normalized, as the score compares it
    weight: float
    kind: str


def vocabulary(words, romanizer):
    """[Term]: each part's commonest words (one reading a surface: UniDic's
    cheapest, else ipadic's), weighed so that the parts have their shares."""
    chosen = defaultdict(dict)
    for w in words:
        if not w.kind or not is_key_surface(w.surface) or len(w.surface) > 12:
            continue
        rank = (w.cost, w.source != "unidic", w.reading)
        for kind in (w.kind, "date") if w.date else (w.kind,):
            old = chosen[kind].get(w.surface)
            if old is None or rank < old[0]:
                chosen[kind][w.surface] = (rank, w)
    terms = []
    for kind, share, size in VOCABULARY:
        picked = []
        for _, w in sorted(chosen[kind].values(), key=lambda rw: rw[0])[:size]:
            romaji = scoring.normalize(romanizer.romanize(w.reading) or "")
            if romaji:
                weight = commonness(w.cost)
                if len(w.surface) == 1 and kind in ("common", "date", "form"):
                    weight *= SINGLE_KANJI_WEIGHT
                picked.append((w.surface, romaji, weight))
        total = sum(weight for _, _, weight in picked) or 1
        terms += [Term(surface, romaji, share * weight / total, kind)
                  for surface, romaji, weight in picked]
    return terms


def reading_candidates(counts, chars):
    """kanji -> the lower-case readings the search tries: the most counted
    ones and the one it has."""
    candidates = {}
    for kanji, text in chars.items():
        ranked = sorted(counts.get(kanji, {}).items(), key=lambda kv: (-kv[1], kv[0]))
        options = {r.lower() for r, _ in ranked[:SEARCH_READINGS]} | {text.lower()}
        if kanji == "ヶ":
            options |= {"ga", "ka", "ke"}
        candidates[kanji] = options
    return candidates


def cut(surface, sequences, without=None):
    """The pass's cut of `surface` (kanji and kana: one unit a character):
    [(key or unit, first letter only)], the longest key first; the key
    `without` passed over."""
    out = []
    i, n = 0, len(surface)
    while i < n:
        for size in range(min(MAX_KEY_UNITS, n - i), 1, -1):
            key = surface[i:i + size]
            if key in sequences and key != without:
                out.append((key, False))
                i += size
                break
        else:
            out.append((surface[i], i + 1 < n and surface[i + 1] in "ゃゅょャュョ"))
            i += 1
    return out


class Search:
    """The objective (the weighted mean distance of the vocabulary as the
    pass reads it) and the coordinate descent on it."""

    def __init__(self, terms, reading, kana):
        self.terms = terms
        self.reading = reading     # kanji -> lower-case reading, changed in place
        self.kana = kana           # the kana tables' characters
        self.total = sum(t.weight for t in terms) or 1

    def text(self, parts, sequences, capital=None):
        """What the pass makes of a word cut into `parts`; with `capital`
        (which kanji read with one), the kanji's readings capitalised so."""
        out = []
        for key, first in parts:
            if len(key) > 1:
                out.append(sequences[key])
                continue
            value = self.reading.get(key)
            if value is None:
                value = self.kana.get(ord(key), key)
            elif capital is not None and capital.get(key):
                value = capitalize(value)
            out.append(value[:1] if first else value)
        return "".join(out)

    def distance(self, term, parts, sequences, weight=None):
        got = scoring.normalize(self.text(parts, sequences))
        weight = term.weight if weight is None else weight
        return weight * edit_distance(got, term.romaji) / len(term.romaji)

    def objective(self, sequences):
        return sum(self.distance(t, cut(t.surface, sequences), sequences)
                   for t in self.terms) / self.total

    @staticmethod
    def may_be_an_entry(term, sequences):
        """Whether `term` is an entry of its own, or short enough to become
        one where the readings leave its pieces reading it wrong (日野 Hino,
        if 日 reads nichi): the search weighs such words as the words the
        tables lack, not as words the readings alone must read."""
        return term.surface in sequences or (
            1 < len(term.surface) <= MAX_KEY_UNITS and len(term.romaji) <= MAX_REPLACEMENT_UNITS)

    def descend(self, sequences, candidates):
        """Each kanji's reading, in turn (the most weighed first), set to the
        candidate that makes the vocabulary closest, the others held. A word
        that is an entry of its own counts as read without that entry, at
        SEARCH_ENTRY_WEIGHT: it stands for the words the tables lack."""
        parts = [cut(t.surface, sequences, t.surface) for t in self.terms]
        weights = [t.weight * (SEARCH_ENTRY_WEIGHT if self.may_be_an_entry(t, sequences) else 1)
                   for t in self.terms]
        where = defaultdict(set)
        for i, cuts in enumerate(parts):
            for key, _ in cuts:
                if key in candidates:
                    where[key].add(i)
        weight = {k: sum(weights[i] for i in found) for k, found in where.items()}
        for kanji in sorted(where, key=lambda k: (-weight[k], k)):
            found = sorted(where[kanji])
            current = self.reading[kanji]

            def cost(value):
                self.reading[kanji] = value
                return sum(self.distance(self.terms[i], parts[i], sequences, weights[i])
                           for i in found)

            best, best_cost = current, cost(current)
            for value in sorted(candidates[kanji] - {current}):
                value_cost = cost(value)
                if value_cost < best_cost - 1e-12:
                    best, best_cost = value, value_cost
            self.reading[kanji] = best

    def prune(self, sequences, chars):
        """Drop each kanji entry that a word read wrong passes through, where
        the words that hold its key read closer without it (日曜 gives way to
        曜日, so that 日曜日 reads Nichi + yobi)."""
        wrong = Counter()
        for t in self.terms:
            parts = cut(t.surface, sequences)
            if self.distance(t, parts, sequences) > 0:
                for key, _ in parts:
                    if len(key) > 1 and is_kanji(key[0]):
                        wrong[key] += t.weight
        holding = defaultdict(list)
        for t in self.terms:
            s = t.surface
            for i in range(len(s)):
                for n in range(2, MAX_KEY_UNITS + 1):
                    if i + n <= len(s) and s[i:i + n] in wrong:
                        holding[s[i:i + n]].append(t)
        for key in sorted(wrong, key=lambda k: (-wrong[k], k)):
            if key not in sequences:
                continue
            spelled = "".join(chars.get(c, self.kana.get(ord(c), c)) for c in key)
            if spelled.lower() == sequences[key].lower() and spelled != sequences[key]:
                continue   # it only gives its word the capitals it has
            terms = holding[key]
            before = sum(self.distance(t, cut(t.surface, sequences), sequences) for t in terms)
            text = sequences.pop(key)
            after = sum(self.distance(t, cut(t.surface, sequences), sequences) for t in terms)
            if after >= before - 1e-12:
                sequences[key] = text

    def cost(self, term, sequences, capital):
        """A word's part of the objective as the tables read it, with a flaw
        in its capitals (one inside, or a small first letter) counted as
        CAPITAL_COST of it read wrong (`capital`: which kanji read with one)."""
        text = self.text(cut(term.surface, sequences), sequences, capital)
        got = scoring.normalize(text)
        flaw = bool(INNER_CAPITAL.search(text)) or text[:1].islower()
        return term.weight * (edit_distance(got, term.romaji) / len(term.romaji) +
                              CAPITAL_COST * flaw)

    def search_cost(self, term, sequences):
        """A word's part of what the search of the readings weighs (descend):
        a word that is or may be an entry of its own read without it, at
        SEARCH_ENTRY_WEIGHT, for the words the tables lack."""
        if self.may_be_an_entry(term, sequences):
            return self.distance(term, cut(term.surface, sequences, term.surface), sequences,
                                 term.weight * SEARCH_ENTRY_WEIGHT)
        return self.distance(term, cut(term.surface, sequences), sequences)

    def jointly(self, sequences, chars, pool, candidates):
        """Each kanji's reading searched together with the entries that hold
        it. For each reading tried, each entry that a word read wrong holds
        is dropped, or taken back from `pool` (the entries before any was
        dropped), where the words that hold it read closer, capitals
        counted (cost); the kanji takes the reading, with its entries, that
        reads the words holding it closest, of those that read the words the
        tables lack no worse (search_cost). So 日曜 can give way to 曜日 as
        日 takes Nichi (日曜日 Nichi + yobi, 毎日 Mai + nichi) where those words
        weigh more than what 日 reads elsewhere, and an entry stays where the
        words would read no closer without it but for a capital inside."""
        capital = {k: v[:1].isupper() for k, v in chars.items()}
        pool = {k: v for k, v in pool.items() if k not in sequences}
        costs = [self.cost(t, sequences, capital) for t in self.terms]
        holds, keys_in = defaultdict(list), defaultdict(list)
        for i, t in enumerate(self.terms):
            s = t.surface
            for c in set(s):
                if c in candidates:
                    holds[c].append(i)
            for n in range(2, MAX_KEY_UNITS + 1):
                for j in range(len(s) - n + 1):
                    key = s[j:j + n]
                    if key in sequences or key in pool:
                        keys_in[key].append(i)
        keys_of = defaultdict(set)
        for key in keys_in:
            for c in set(key):
                if c in candidates:
                    keys_of[c].add(key)

        def toggle(key):
            if key in sequences:
                pool[key] = sequences.pop(key)
            else:
                sequences[key] = pool.pop(key)

        def wrong(c):
            return sum(costs[i] for i in holds[c])

        for c in sorted(holds, key=lambda k: (-wrong(k), k)):
            found = holds[c]
            if wrong(c) <= 0:
                continue
            bad = {i for i in found if costs[i] > 0}
            keys = sorted((k for k in keys_of[c] if any(i in bad for i in keys_in[k])),
                          key=lambda k: (-sum(costs[i] for i in keys_in[k]), k))
            current = self.reading[c]
            def held():
                return sum(self.search_cost(self.terms[i], sequences) for i in found)

            held_now = held()
            best = None
            for value in [current] + sorted(candidates[c] - {current}):
                self.reading[c] = value
                if value != current and held() > held_now + 1e-12:
                    continue
                local = {i: self.cost(self.terms[i], sequences, capital) for i in found}
                toggled = []
                for key in keys:
                    if key in toggled:
                        continue
                    # An entry dropped goes with the dropped ones that its
                    # words then need (日曜 out, 曜日 back).
                    bundle = [key] + [k for k in keys if key in sequences and k in pool and
                                      k not in toggled and set(keys_in[k]) & set(keys_in[key])]
                    affected = set().union(*(keys_in[k] for k in bundle))
                    before = sum(local[i] for i in affected)
                    kept = []
                    for k in bundle:
                        toggle(k)
                        after = {i: self.cost(self.terms[i], sequences, capital) for i in affected}
                        if k is key or sum(after.values()) < now - 1e-12:
                            kept.append(k)
                            now = sum(after.values())
                        else:
                            toggle(k)
                    if now < before - 1e-12:
                        local.update({i: self.cost(self.terms[i], sequences, capital)
                                      for i in affected})
                        toggled += kept
                    else:
                        for k in reversed(kept):
                            toggle(k)
                total = sum(local.values())
                if best is None or total < best[0] - 1e-12:
                    best = (total, value, list(toggled))
                for key in reversed(toggled):
                    toggle(key)
            _, value, toggled = best
            self.reading[c] = value
            for key in toggled:
                toggle(key)
            for i in found:
                costs[i] = self.cost(self.terms[i], sequences, capital)

    def capitals(self, sequences, chars, words):
        """A reading is capitalized where the vocabulary mostly has it start
        a word, small where mostly inside one; one the vocabulary never reads
        keeps the case it had; an entry that reads a word (`words`: key ->
        its readings) as that word starts with a capital. Returns (chars,
        sequences)."""
        # A kanji's case is counted as the search counts its reading: on
        # words read without their own entry. An entry's on the words as read.
        start, inside = Counter(), Counter()
        for t in self.terms:
            own = t.surface in sequences
            for j, (key, _) in enumerate(cut(t.surface, sequences, t.surface)):
                if len(key) == 1:
                    (inside if j else start)[key] += t.weight * (SEARCH_ENTRY_WEIGHT if own else 1)
            for j, (key, _) in enumerate(cut(t.surface, sequences)):
                if len(key) > 1:
                    (inside if j else start)[key] += t.weight

        def cased(key, text, old):
            if not start[key] and not inside[key]:
                return capitalize(text) if old[:1].isupper() else text.lower()
            return capitalize(text) if start[key] >= inside[key] else text.lower()

        new_chars = {}
        for kanji, text in chars.items():
            new_chars[kanji] = cased(kanji, self.reading.get(kanji, text), text)
        new_chars["ヶ"] = new_chars.get("ヶ", "ga").lower()
        return new_chars, {key: capitalize(text) if text.lower() in words.get(key, ())
                           else cased(key, text, text) for key, text in sequences.items()}

    def used_kanji(self, sequences):
        """The kanji of the vocabulary."""
        return {c for t in self.terms for c in t.surface if is_kanji(c)}


def add_iteration_entries(sequences, chars, readings_of, kanji):
    """々 repeats the kanji before it: an entry for each of `kanji` with 々
    that reads it twice (時々 and 人々 are words, and read as theirs)."""
    for c in sorted(kanji):
        key = c + ITERATION_MARK
        text = chars.get(c)
        if key in sequences or not text or key in readings_of:
            continue
        doubled = text + text.lower()
        if len(doubled) <= MAX_REPLACEMENT_UNITS and is_safe_replacement(doubled):
            sequences[key] = doubled


def unsourced_entries(sequences, readings_of, forms, romanizer, chars):
    """The kanji entries whose reading is neither one that a source gives
    their key nor made of readings that sources give each of its units, nor
    what the pass reads its units as (`chars`; 々 as the kanji before it):
    {key: text}."""
    bad = {}
    romaji_forms = {}

    def unit_readings(key, i):
        c = key[i]
        if c == ITERATION_MARK and i > 0:
            c = key[i - 1]
        if is_hiragana(c):
            options = {romanizer.romanize(c) or ""}
        elif c in SMALL_KE:
            options = {"ga", "ka", "ke"}
        else:
            if c not in romaji_forms:
                romaji_forms[c] = {romanizer.romanize(f) for f in forms.get(c, ())} - {None}
            options = set(romaji_forms[c])
            if i + 1 < len(key) and is_hiragana(key[i + 1]):
                # A verb's or adjective's stem (厳し, of キビシイ).
                options |= {romanizer.romanize(f[:n]) or "" for f in forms.get(c, ())
                            for n in range(1, len(f))}
            if i + 1 == len(key):
                # A piece ends where the longer word writes the okurigana.
                options |= {romanizer.romanize(f[:-n]) or "" for f in forms.get(c, ())
                            for n in (1, 2) if len(f) > n}
        # After a kanji read with ッ, the reading starts with its consonant
        # doubled; after one ending in o or u, a long vowel is not written.
        options |= {("t" if r.startswith("ch") else r[0]) + r for r in options
                    if r and r[0] not in "aiueon"}
        return options | {r[1:] for r in options if r[:1] in ("u", "o")}

    for key, text in sequences.items():
        if not is_kanji(key[0]):
            continue
        want = text.lower()
        spelled = "".join(chars.get(key[i - 1] if c == ITERATION_MARK and i else c, "\0")
                          for i, c in enumerate(key))
        if spelled.lower() == want:
            continue
        known = readings_of.get(key)
        if known is not None:
            if want not in known:
                bad[key] = text
            continue
        reach = {0}
        for i in range(len(key)):
            options = unit_readings(key, i)
            reach = {p + len(r) for p in reach for r in options if want.startswith(r, p)}
            if not reach:
                break
        if len(want) not in reach:
            bad[key] = text
    return bad


def reading_tables(chars, sequences, romanizer):
    """The tables the set's pass reads kanji and kana with: the default's
    kana entries and these."""
    tables = romanizer.tables.copy()
    for key, text in chars.items():
        tables.set_char(ord(key), text)
    for key, text in sequences.items():
        tables.set_sequence(key, text)
    return tables


# ---------------------------------------------------------------------------
# The files.

def read_ipadic(ipadic_dir):
    words = []
    for name, category in IPADIC_FILES:
        text = (Path(ipadic_dir) / name).read_bytes().decode("euc_jp", errors="replace")
        found = parse_ipadic(text, category)
        if name == IPADIC_DATE_FILE:
            found = [replace(w, date=True) for w in found]
        words += found
    for name in IPADIC_READING_FILES:
        path = Path(ipadic_dir) / name
        if path.exists():
            text = path.read_bytes().decode("euc_jp", errors="replace")
            words += [w for w in parse_ipadic(text, "reading") if len(w.surface) == 1]
    return words


def read_unidic(unidic_dir):
    with open(Path(unidic_dir) / UNIDIC_LEXICON, encoding="utf-8", newline="") as lexicon:
        return parse_unidic(lexicon)


def parse_variants(text):
    """The ideographs beyond the BMP that Unihan_Variants.txt gives as a
    spoofing or z-variant of one kanji of the BMP (𠮷 of 吉): {ideograph:
    kanji}, the first such line of each winning."""
    variants = {}
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) != 3 or not parts[0].startswith("U+") or \
                parts[1] not in ("kSpoofingVariant", "kZVariant"):
            continue
        cp = int(parts[0][2:], 16)
        targets = [t.split("<")[0] for t in parts[2].split()]
        if cp <= 0xFFFF or len(targets) != 1 or not targets[0].startswith("U+"):
            continue
        kanji = chr(int(targets[0][2:], 16))
        if is_kanji(kanji):
            variants.setdefault(chr(cp), kanji)
    return variants


def read_variants(unicode_dir):
    with bz2.open(Path(unicode_dir) / "Unihan_Variants.txt.bz2", "rt", encoding="utf-8") as f:
        return parse_variants(f.read())


def add_variants_beyond_bmp(tables, variants):
    """An ideograph beyond the BMP that stands for a kanji reads as the
    tables read that kanji, through a key of its two surrogates (the
    character table holds the BMP only)."""
    for ideograph, kanji in sorted(variants.items()):
        text = tables.chars.get(ord(kanji))
        if text:
            tables.set_sequence(ideograph, text)


def read_unihan(unicode_dir):
    with bz2.open(Path(unicode_dir) / "Unihan_Readings.txt.bz2", "rt", encoding="utf-8") as f:
        return parse_unihan(f.read())


def read_words(ipadic_dir, unidic_dir):
    """Every word of both dictionaries that can be a key, held-out ones too."""
    words = [w for w in read_ipadic(ipadic_dir) if w.category == "reading" or is_key_surface(w.surface)]
    return words + read_unidic(unidic_dir)


def held_out_words(ipadic_dir, unidic_dir, count):
    """The `count` commonest common nouns of UniDic that ipadic has as common
    nouns too (which leaves out UniDic's rare and old spellings), that hold a
    kanji and are held out of the tables: (surface, romaji) pairs, for a
    fair score."""
    romanizer = default_romanizer()
    in_ipadic = {w.surface for w in read_ipadic(ipadic_dir)
                 if w.category == "noun" and is_held_out(w.surface)}
    chosen = {}
    for word in read_unidic(unidic_dir):
        if word.category == "noun" and word.surface in in_ipadic:
            old = chosen.get(word.surface)
            if old is None or word.cost < old.cost:
                chosen[word.surface] = word
    pairs = []
    for word in sorted(chosen.values(), key=lambda w: (w.cost, w.surface)):
        romaji = romanizer.romanize(word.reading)
        if romaji:
            pairs.append((word.surface, romaji))
        if len(pairs) == count:
            break
    return pairs


HELD_OUT_PARTS = (("verb and adjective forms", "form"), ("surnames", "surname"), ("places", "place"))


def held_out_parts(ipadic_dir, unidic_dir, count):
    """[(part, [(surface, romaji)])]: the `count` commonest held-out words
    that hold a kanji of each part of the vocabulary but the common words
    (held_out_words): UniDic's cheapest reading, else ipadic's."""
    romanizer = default_romanizer()
    best = defaultdict(dict)
    for word in read_words(ipadic_dir, unidic_dir):
        if word.kind and is_held_out(word.surface) and any(is_kanji(c) for c in word.surface):
            old = best[word.kind].get(word.surface)
            if old is None or (word.cost, word.source != "unidic", word.reading) < \
                    (old.cost, old.source != "unidic", old.reading):
                best[word.kind][word.surface] = word
    parts = []
    for label, kind in HELD_OUT_PARTS:
        pairs = []
        for word in sorted(best[kind].values(), key=lambda w: (w.cost, w.surface)):
            romaji = romanizer.romanize(word.reading)
            if romaji:
                pairs.append((word.surface, romaji))
            if len(pairs) == count:
                break
        parts.append((label, pairs))
    return parts


def kanji_entries(unicode_dir, ipadic_dir, unidic_dir):
    """(character entries, sequence entries).
    character entries: one kanji (a single BMP UTF-16 unit, U+3400-U+9FFF,
    U+F900-U+FAFF) -> its romaji reading.
    sequence entries: a key of 2 to MAX_KEY_UNITS units (a kanji, then kanji,
    々 or hiragana) -> romaji of at most MAX_REPLACEMENT_UNITS units."""
    words = [w for w in read_words(ipadic_dir, unidic_dir) if not is_held_out(w.surface)]
    return build_entries(words, read_unihan(unicode_dir), default_romanizer(),
                         log=lambda step, value: print(f"ja objective, {step}: {value:.4f}"))


def versions():
    files = ", ".join(name for name, _ in IPADIC_FILES) + ", " + ", ".join(IPADIC_READING_FILES)
    return [f"mecab-ipadic (Debian) {package_version('mecab-ipadic')}: {files}; "
            "BSD-style with ICOT terms (licenses/mecab-ipadic-BSD-ICOT.txt)",
            f"unidic-mecab (Debian) {package_version('unidic-mecab')}: {UNIDIC_LEXICON} (its nouns, verbs and adjectives); "
            "BSD 3-clause, of the three it is offered under (licenses/unidic-BSD-3-Clause.txt)",
            "unicode-data (Debian): Unihan_Readings.txt (kJapaneseKun, kJapaneseOn), "
            "Unihan_Variants.txt (kSpoofingVariant, kZVariant: ideographs beyond the BMP)"]
