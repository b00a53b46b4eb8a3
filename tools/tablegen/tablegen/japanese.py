"""Japanese readings of kanji, for the `ja` table set.

The readings come from mecab-ipadic's dictionary sources (words, place names
and personal names with their katakana readings and a cost, lower meaning
more common) and, for kanji the dictionary lacks, from Unihan's
kJapaneseKun and kJapaneseOn. Katakana is romanized exactly as the default
tables romanize kana (tools/tablegen/sources/kana-hepburn.txt): long vowels
ou, oo, uu and the mark ー collapsed, ッ doubling the next consonant.

What the tables get:
- a sequence entry for every word of two to four kanji whose reading fits in
  seven letters, the place-name reading first, then the personal-name one;
- for a longer word, the pieces that greedy longest-match needs to read it
  whole: its reading is aligned to its kanji and split into runs of two to
  four kanji, leaving to the character table the kanji that it reads right;
- for every kanji, the reading it most often has in names and places.

Convention: every replacement is capitalized, a sequence entry as a word
("Tokyo"), a lone kanji likewise ("Kawa"). Keys hold only kanji and the
iteration mark 々 (never first), so kana stay with the kana rules.
"""

import bz2
import math
import subprocess
from collections import Counter, defaultdict
from dataclasses import dataclass
from pathlib import Path

KANA_SOURCE = Path(__file__).resolve().parent.parent / "sources" / "kana-hepburn.txt"

# Dictionary files, the most trusted for names first: a key's reading comes
# from the first of these that has the word, then the lowest cost.
IPADIC_FILES = (
    ("Noun.place.csv", "place"),
    ("Noun.name.csv", "name"),
    ("Noun.proper.csv", "proper"),
    ("Noun.org.csv", "org"),
    ("Noun.csv", "noun"),
)
CATEGORY_RANK = {category: rank for rank, (_, category) in enumerate(IPADIC_FILES)}
NAME_CATEGORIES = ("place", "name")
# General nouns only help to align and count readings: as entries of their
# own they add many keys and read names no better.
SEQUENCE_CATEGORIES = ("place", "name", "proper", "org")
# Files read only for the readings of single kanji, to align words with.
IPADIC_READING_FILES = ("Suffix.csv", "Prefix.csv", "Noun.adverbal.csv", "Noun.number.csv",
                        "Noun.verbal.csv", "Noun.adjv.csv", "Noun.others.csv")

COST_SCALE = 2000
ITERATION_MARK = "々"
MAX_KEY = 4
MAX_REPLACEMENT = 7
SMALL_KANA = set("ャュョァィゥェォヮ")
SMALL_YA_YU_YO = set("ゃゅょャュョ")
UNSAFE_IN_NAMES = set('\\/:*?"<>|')


def is_kanji(ch):
    cp = ord(ch)
    return 0x3400 <= cp <= 0x9FFF or 0xF900 <= cp <= 0xFAFF


def is_key_surface(surface):
    """Kanji only, 々 allowed after the first."""
    return bool(surface) and is_kanji(surface[0]) and all(
        is_kanji(c) or c == ITERATION_MARK for c in surface[1:])


def is_safe_replacement(text):
    return (bool(text) and all(" " <= c <= "~" for c in text)
            and not UNSAFE_IN_NAMES.intersection(text) and text[-1] not in ". ")


def to_katakana(text):
    return "".join(chr(ord(c) + 0x60) if 0x3041 <= ord(c) <= 0x3096 else c for c in text)


# ---------------------------------------------------------------------------
# Kana <-> romaji, built from the default's own kana source.

def parse_kana_source(text):
    entries = []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        key, _, replacement = line.partition("\t")
        entries.append((key, replacement))
    return entries


class Romanizer:
    """Katakana (or hiragana) to romaji, as the default tables read kana with
    the pass's greedy longest match; and romaji back to katakana."""

    def __init__(self, entries):
        singles = {to_katakana(k): v for k, v in entries if len(k) == 1}
        digraphs = {to_katakana(k): v for k, v in entries if len(k) == 2}
        self.chars = dict(singles)
        self.chars["ー"] = ""
        self.sequences = {}
        syllables = {k: v for k, v in singles.items() if v and k not in "ッャュョァィゥェォヮ"}
        syllables.update(digraphs)
        for syllable, value in syllables.items():
            if len(syllable) == 2:
                self.sequences[syllable] = value
            tails = [""]
            if value.endswith("o"):
                tails += ["ウ", "オ"]
            elif value.endswith("u"):
                tails += ["ウ"]
            for tail in tails:
                if tail:
                    self.sequences[syllable + tail] = value
                if value[0] not in "aiueon":
                    doubled = ("t" if value.startswith("ch") else value[0]) + value
                    self.sequences["ッ" + syllable + tail] = doubled
        # Romaji back to kana, the first kana listed for a spelling winning.
        self.cache = {}
        self.kana_of = {}
        for kana, value in list(singles.items()) + list(digraphs.items()):
            if value:
                self.kana_of.setdefault(value, kana)

    def romanize(self, kana):
        """Romaji of a kana text, or None when it holds anything else."""
        if kana not in self.cache:
            self.cache[kana] = self._romanize(to_katakana(kana))
        return self.cache[kana]

    def _romanize(self, kana):
        out = []
        i = 0
        while i < len(kana):
            for n in (4, 3, 2):
                value = self.sequences.get(kana[i:i + n])
                if value is not None:
                    out.append(value)
                    i += n
                    break
            else:
                value = self.chars.get(kana[i])
                if value is None:
                    return None
                if i + 1 < len(kana) and kana[i + 1] in SMALL_YA_YU_YO:
                    value = value[:1]
                out.append(value)
                i += 1
        return "".join(out)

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


# ---------------------------------------------------------------------------
# Readers: text in, records out.

@dataclass(frozen=True)
class Word:
    surface: str
    reading: str      # katakana
    cost: int
    category: str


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
    reading_forms). Returns (pieces, flags telling which pieces are known
    readings) or None."""
    units = morae(reading)
    n, m = len(surface), len(units)
    if n > m:
        return None
    candidates = []
    for i, c in enumerate(surface):
        if c == ITERATION_MARK and i > 0:
            c = surface[i - 1]
        candidates.append(forms.get(c, ()))
    # best[i][j]: fewest unknown pieces reading surface[:i] as units[:j].
    inf = n + 1
    best = [[inf] * (m + 1) for _ in range(n + 1)]
    back = [[0] * (m + 1) for _ in range(n + 1)]
    best[0][0] = 0
    for i in range(n):
        for j in range(m):
            if best[i][j] >= inf:
                continue
            for k in range(j + 1, m - (n - i - 1) + 1):
                piece = "".join(units[j:k])
                if piece[0] in "ンッ":
                    break
                cost = best[i][j] + (0 if piece in candidates[i] else 1)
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


def _word_rank(word):
    return (CATEGORY_RANK.get(word.category, len(CATEGORY_RANK)), word.cost, word.reading)


def best_words(words):
    """One reading per surface: the most trusted file's, then the lowest cost."""
    chosen = {}
    for word in words:
        old = chosen.get(word.surface)
        if old is None or _word_rank(word) < _word_rank(old):
            chosen[word.surface] = word
    return chosen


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
    """kanji -> romaji: the reading most often aligned with it in names and
    places, else in other words, else Unihan's first kun or on reading."""
    counts = {group: defaultdict(Counter) for group in ("names", "other")}
    seen = set()
    for word in sorted(words, key=lambda w: (w.surface, w.reading, _word_rank(w))):
        group = "names" if word.category in NAME_CATEGORIES else "other"
        if (group, word.surface, word.reading) in seen or not is_key_surface(word.surface) \
                or len(word.surface) > 8:
            continue
        seen.add((group, word.surface, word.reading))
        if len(word.surface) == 1:
            pieces = [word.reading]
        else:
            aligned = align(word.surface, word.reading, forms)
            if aligned is None or aligned[1].count(False) > (len(word.surface) - 1) // 2:
                continue
            pieces = aligned[0]
        for kanji, piece in zip(word.surface, pieces):
            if kanji == ITERATION_MARK:
                continue
            romaji = romanizer.romanize(piece)
            if romaji and is_safe_replacement(romaji) and not piece.endswith("ッ"):
                counts[group][kanji][romaji] += commonness(word.cost)
    chars = {}
    for group in ("names", "other"):
        for kanji, counter in counts[group].items():
            if kanji not in chars:
                chars[kanji] = min(counter.items(), key=lambda kv: (-kv[1], kv[0]))[0]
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
            short = [r for r in readings if len(r) <= MAX_REPLACEMENT]
            chars[kanji] = short[0] if short else min(readings, key=len)
    return {k: capitalize(v) for k, v in chars.items()}


def compositions(n):
    """Every way to cut n units into runs of 1 to MAX_KEY, longest first."""
    if n == 0:
        yield ()
        return
    for size in range(min(n, MAX_KEY), 0, -1):
        for rest in compositions(n - size):
            yield (size,) + rest


def split_word(word, pieces, flags, chars, romanizer):
    """Runs of a long word whose entries, with the character table's readings
    for the kanji left single, read it whole: [(key, romaji)] or None. A run
    is only made of kanji whose piece of the reading is a known one."""
    whole = romanizer.romanize(word.reading)
    if not whole or len(word.surface) > 12:
        return None
    best = None
    for sizes in compositions(len(word.surface)):
        if best is not None and len(sizes) > len(best):
            break
        runs, texts, start, ok = [], [], 0, True
        for size in sizes:
            key = word.surface[start:start + size]
            text = romanizer.romanize("".join(pieces[start:start + size]))
            start += size
            if not text:
                ok = False
                break
            if size == 1:
                if key == ITERATION_MARK or chars.get(key, "").lower() != text:
                    ok = False
                    break
            elif len(text) > MAX_REPLACEMENT or key[0] == ITERATION_MARK \
                    or not all(flags[start - size:start]):
                ok = False
                break
            else:
                runs.append((key, text))
            texts.append(text)
        if ok and "".join(texts) == whole:
            best = sizes
            best_runs = runs
            break
    return best_runs if best is not None else None


def sequence_readings(words, forms, chars, romanizer):
    """key of 2 to 4 units -> romaji, from whole words and from the pieces of
    longer ones."""
    candidates = {}   # key -> (rank, romaji)

    def offer(key, rank, text):
        if not is_safe_replacement(text):
            return
        old = candidates.get(key)
        if old is None or (rank, text) < old:
            candidates[key] = (rank, text)

    own = best_words(w for w in words if is_key_surface(w.surface) and w.category in SEQUENCE_CATEGORIES)
    for surface, word in sorted(own.items()):
        if len(surface) < 2:
            continue
        romaji = romanizer.romanize(word.reading)
        if not romaji:
            continue
        rank = _word_rank(word)
        if len(surface) <= MAX_KEY and len(romaji) <= MAX_REPLACEMENT:
            offer(surface, (rank[0], 0, rank[1]), romaji)
            continue
        aligned = align(surface, word.reading, forms)
        if aligned is None:
            continue
        for key, text in split_word(word, *aligned, chars, romanizer) or ():
            # A word of its own reads its key, unless a likelier source's
            # word needs it read otherwise.
            if key in own and _word_rank(own[key])[0] <= rank[0]:
                continue
            offer(key, (rank[0], 1, rank[1]), text)
    return {key: capitalize(text) for key, (_, text) in candidates.items()}


def drop_redundant(chars, sequences):
    """Leave out the entries that read their key as its kanji do one by one,
    where no other key could start inside the run: the pass reads such a
    run the same without them."""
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
        if spelled.lower() != text.lower() or any(overlaps(key, i) for i in range(len(key))):
            kept[key] = text
    return kept


def build_entries(words, unihan, romanizer):
    forms = reading_forms(known_readings(words, unihan, romanizer))
    chars = character_readings(words, unihan, forms, romanizer)
    sequences = drop_redundant(chars, sequence_readings(words, forms, chars, romanizer))
    return dict(sorted(chars.items())), dict(sorted(sequences.items()))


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


def read_unihan(unicode_dir):
    with bz2.open(Path(unicode_dir) / "Unihan_Readings.txt.bz2", "rt", encoding="utf-8") as f:
        return parse_unihan(f.read())


def kanji_entries(unicode_dir, ipadic_dir):
    """(character entries, sequence entries).
    character entries: one kanji (a single BMP UTF-16 unit, U+3400-U+9FFF,
    U+F900-U+FAFF) -> its romaji reading.
    sequence entries: a key of 2 to 4 units (kanji, and 々 after the first)
    -> romaji of at most 7 units."""
    romanizer = Romanizer(parse_kana_source(KANA_SOURCE.read_text(encoding="utf-8")))
    words = [w for w in read_ipadic(ipadic_dir) if w.category == "reading" or is_key_surface(w.surface)]
    return build_entries(words, read_unihan(unicode_dir), romanizer)


def versions():
    try:
        version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "mecab-ipadic"], check=True,
                                 capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        version = "not from a package"
    files = ", ".join(name for name, _ in IPADIC_FILES) + ", " + ", ".join(IPADIC_READING_FILES)
    return [f"mecab-ipadic (Debian) {version}: {files}",
            "unicode-data (Debian): Unihan_Readings.txt (kJapaneseKun, kJapaneseOn)"]


def transliterate(text, chars, sequences):
    """The pass over kanji as the module runs it: at each unit the longest
    sequence entry, else the character entry, else the unit itself."""
    out = []
    i = 0
    while i < len(text):
        for n in range(MAX_KEY, 1, -1):
            value = sequences.get(text[i:i + n])
            if value is not None:
                out.append(value)
                i += n
                break
        else:
            value = chars.get(text[i], text[i])
            if i + 1 < len(text) and text[i + 1] in SMALL_YA_YU_YO and text[i] in chars:
                value = value[:1]
            out.append(value)
            i += 1
    return "".join(out)
