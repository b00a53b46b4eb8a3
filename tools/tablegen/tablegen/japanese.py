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
- for every kanji, the reading it most often has in words, without the
  okurigana that the text writes after it (祭 Matsu, since り follows).

Convention: one capital a word. A word's entry is capitalized ("Tokyo"); the
pieces of a long word after its first are small (Rireki + sho); a lone
kanji is capitalized ("Kawa"), since it mostly starts a word. Keys start
with a kanji, so text in kana alone keeps the kana rules.

A part of the words, chosen by a hash of the word, is held out of the
tables, so that the quality report can score the set on words it was not
built from (held_out_words).
"""

import bz2
import csv
import hashlib
import math
from collections import Counter, defaultdict
from dataclasses import dataclass
from pathlib import Path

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
CATEGORY_RANK = {"place": 0, "name": 1, "proper": 2, "org": 3, "noun": 4}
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
SMALL_KANA = set("ャュョァィゥェォヮ")


def is_kanji(ch):
    cp = ord(ch)
    return 0x3400 <= cp <= 0x9FFF or 0xF900 <= cp <= 0xFAFF


def is_hiragana(ch):
    return 0x3041 <= ord(ch) <= 0x3096


def is_key_surface(surface):
    """A kanji first, then kanji, 々 or hiragana (okurigana)."""
    return bool(surface) and is_kanji(surface[0]) and all(
        is_kanji(c) or c == ITERATION_MARK or is_hiragana(c) for c in surface[1:])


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
        words.append(Word(fields[0], fields[11], cost, category))
    return words


def parse_unidic(lines):
    """The nouns of UniDic's lexicon (lines of its CSV): surface, left id,
    right id, cost, part of speech in four fields, ..., the kana of the
    word's spelling in field 24. Surfaces that cannot be keys are left out."""
    words = []
    for fields in csv.reader(lines):
        if len(fields) <= UNIDIC_KANA or fields[UNIDIC_POS] != "名詞" \
                or not is_key_surface(fields[UNIDIC_SURFACE]):
            continue
        pos = fields[UNIDIC_POS + 1]
        category = UNIDIC_CATEGORIES.get((pos, None)) or \
            UNIDIC_CATEGORIES.get((pos, fields[UNIDIC_POS + 2]))
        kana = fields[UNIDIC_KANA]
        if category is None or not kana or kana == "*":
            continue
        try:
            cost = int(fields[UNIDIC_COST])
        except ValueError:
            continue
        words.append(Word(fields[UNIDIC_SURFACE], kana, cost, category, "unidic"))
    return words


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
        known = set(forms.get(c, ()))
        # A kun reading with its okurigana (トドケ), where the text writes
        # the okurigana (届け): the kanji reads the rest (トド).
        okurigana = ""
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
    """kanji -> katakana readings: the dictionary's single-kanji words and
    Unihan's kun and on readings."""
    known = defaultdict(set)
    for word in words:
        if len(word.surface) == 1 and is_kanji(word.surface) and word.reading:
            known[word.surface].add(word.reading)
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
            if not is_kanji(kanji):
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
    return {k: v if k in inside else capitalize(v) for k, v in chars.items()}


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


def sequence_readings(words, forms, chars, romanizer):
    """key of 2 to 4 units -> romaji, from whole words and from the pieces of
    longer ones."""
    candidates = {}   # key -> (rank, romaji)
    rare = set()      # keys read as one of UniDic's rarer common nouns
    pieces = set()    # keys that longer words are read with

    def offer(key, rank, text):
        if not is_safe_replacement(text):
            return
        old = candidates.get(key)
        if old is None or (rank, text) < old:
            candidates[key] = (rank, text)

    words = list(words)
    in_ipadic = {w.surface for w in words if w.source == "ipadic"}
    own = best_words(w for w in words if is_key_surface(w.surface) and w.category in CATEGORY_RANK)
    readings = {surface: romanizer.romanize(word.reading) for surface, word in own.items()
                if len(surface) > 1}
    whole = {surface for surface, romaji in readings.items()
             if romaji and len(surface) <= MAX_KEY_UNITS and len(romaji) <= MAX_REPLACEMENT_UNITS}
    for surface, romaji in sorted(readings.items()):
        word = own[surface]
        if not romaji or (word.category == "noun" and word.source == "unidic" and
                          word.cost >= RAREST_WORD_COST and surface not in in_ipadic):
            continue
        category = CATEGORY_RANK[word.category]
        rank = _word_rank(word)
        if surface in whole:
            offer(surface, (category, 0, rank), capitalize(romaji))
            if word.category == "noun" and word.source == "unidic" and word.cost > COMMON_WORD_COST:
                rare.add(surface)
            continue
        aligned = align(surface, word.reading, forms)
        if aligned is None:
            continue
        for key, text in split_word(word, *aligned, chars, romanizer, whole) or ():
            pieces.add(key)
            # A word of its own reads its key. Only a proper noun gives way,
            # to a place or name of likelier category that needs it read
            # otherwise; a common noun stands (外野 Gaiya whatever name
            # holds 外野 read Tono).
            if key in own and (own[key].category == "noun" or
                               CATEGORY_RANK[own[key].category] <= CATEGORY_RANK[word.category]):
                continue
            offer(key, (category, 1, rank), text)
    return ({key: text for key, (_, text) in candidates.items()},
            {key for key in rare - pieces if candidates[key][0][1] == 0})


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


def build_entries(words, unihan, romanizer):
    forms = reading_forms(known_readings(words, unihan, romanizer))
    chars = character_readings(words, unihan, forms, romanizer)
    sequences = drop_redundant(chars, *sequence_readings(words, forms, chars, romanizer))
    return dict(sorted(chars.items())), dict(sorted(sequences.items()))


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
        words += parse_ipadic(text, category)
    for name in IPADIC_READING_FILES:
        path = Path(ipadic_dir) / name
        if path.exists():
            text = path.read_bytes().decode("euc_jp", errors="replace")
            words += [w for w in parse_ipadic(text, "reading") if len(w.surface) == 1]
    return words


def read_unidic(unidic_dir):
    with open(Path(unidic_dir) / UNIDIC_LEXICON, encoding="utf-8", newline="") as lexicon:
        return parse_unidic(lexicon)


def read_unihan(unicode_dir):
    with bz2.open(Path(unicode_dir) / "Unihan_Readings.txt.bz2", "rt", encoding="utf-8") as f:
        return parse_unihan(f.read())


def read_words(ipadic_dir, unidic_dir):
    """Every word of both dictionaries that can be a key, held-out ones too.
    UniDic's names and places weigh readings of the keys that ipadic has: as
    keys of their own they would add more names than the tables can hold."""
    words = [w for w in read_ipadic(ipadic_dir) if w.category == "reading" or is_key_surface(w.surface)]
    in_ipadic = {w.surface for w in words}
    return words + [w for w in read_unidic(unidic_dir)
                    if w.category == "noun" or w.surface in in_ipadic]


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


def kanji_entries(unicode_dir, ipadic_dir, unidic_dir):
    """(character entries, sequence entries).
    character entries: one kanji (a single BMP UTF-16 unit, U+3400-U+9FFF,
    U+F900-U+FAFF) -> its romaji reading.
    sequence entries: a key of 2 to MAX_KEY_UNITS units (a kanji, then kanji,
    々 or hiragana) -> romaji of at most MAX_REPLACEMENT_UNITS units."""
    words = [w for w in read_words(ipadic_dir, unidic_dir) if not is_held_out(w.surface)]
    return build_entries(words, read_unihan(unicode_dir), default_romanizer())


def versions():
    files = ", ".join(name for name, _ in IPADIC_FILES) + ", " + ", ".join(IPADIC_READING_FILES)
    return [f"mecab-ipadic (Debian) {package_version('mecab-ipadic')}: {files}; "
            "BSD-style with ICOT terms (licenses/mecab-ipadic-BSD-ICOT.txt)",
            f"unidic-mecab (Debian) {package_version('unidic-mecab')}: {UNIDIC_LEXICON} (its nouns); "
            "BSD 3-clause, of the three it is offered under (licenses/unidic-BSD-3-Clause.txt)",
            "unicode-data (Debian): Unihan_Readings.txt (kJapaneseKun, kJapaneseOn)"]
