"""Han characters: their Mandarin reading from Unihan, and Chinese words read
as words, from pinyin-pro's dictionary of words with their readings and a
frequency of use (@pinyin-pro/data, from its committed copy
sources/pinyin-pro-data.txt, which tools/tablegen/update-npm-sources writes).

What the tables get:
- a sequence entry for each of the commonest words (two to four characters,
  its reading in seven letters at most), capitalized at its start only:
  银行 Yinhang, 公司 Gongsi; and for each less common word that its
  characters would read wrong;
- for a longer word, pieces that greedy longest-match reads it with: runs
  of two to four characters that fit, and single characters whose own
  entry reads their syllable;
- for each character, the reading it most often has in the words that no
  entry of their own reads (长 chang, not zhang), else Unihan's first.

A part of the dictionary, chosen by a hash of the word, is held out of all
of this: the quality report scores the tables on its commonest words.
"""

import hashlib
import re
from collections import Counter, defaultdict

from .paths import SOURCES
from .text import MAX_KEY_UNITS, MAX_REPLACEMENT_UNITS

PINYIN_WORDS = "pinyin-pro-data.txt"
WORDS = SOURCES / PINYIN_WORDS
HELD_OUT_SHARE = 40     # one word in this many is held out
# The commonest words get an entry of their own for their capital alone
# (Gongsi, not GongSi); the rest of the vocabulary where the characters
# would read it wrong. Each entry costs the first request its load.
CAPITALIZED = 20000
VOCABULARY = 150000
HELD_OUT_CORPUS = 500   # the held-out words the quality report scores


def is_han(ch):
    cp = ord(ch)
    return 0x3400 <= cp <= 0x4DBF or 0x4E00 <= cp <= 0x9FFF or 0xF900 <= cp <= 0xFAFF


def is_held_out(word):
    digest = hashlib.sha256(word.encode("utf-8")).digest()
    return int.from_bytes(digest[:4], "big") % HELD_OUT_SHARE == 0


def plain_syllable(ucd, reading):
    plain = ucd.fold(reading.replace("ü", "v")).lower()
    plain = re.sub(r"^([ln])v", r"\1yu", plain).replace("v", "u")
    return plain


def capitalize(text):
    return text[:1].upper() + text[1:]


def add_han(tables, mandarin):
    """Han characters read as their first Mandarin reading, without tones,
    a capital first."""
    for cp, reading in mandarin.items():
        if cp > 0xFFFF:
            continue
        tables.set_char(cp, capitalize(plain_syllable(tables.ucd, reading)))


_WORDS_READ = {}


def read_words(ucd, path=WORDS):
    """word -> (syllables, frequency): the words of two or more characters of
    the Basic Multilingual Plane with one plain syllable each."""
    if path not in _WORDS_READ:
        _WORDS_READ[path] = _read_words(ucd, path)
    return _WORDS_READ[path]


def _read_words(ucd, path):
    words = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            continue
        word, reading, frequency = line.split("\t")
        frequency = float(frequency)
        if len(word) < 2 or not all(is_han(c) for c in word):
            continue
        syllables = [plain_syllable(ucd, s) for s in reading.split()]
        if len(syllables) == len(word) and all(s.isascii() and s.isalpha() for s in syllables):
            words[word] = (syllables, frequency)
    return words


def by_use(words):
    """The commonest first, ties in the dictionary's order."""
    return sorted(words, key=lambda w: -words[w][1])


def held_out_words(words, count=HELD_OUT_CORPUS):
    """(word, reading) of the commonest held-out words."""
    held = {w: v for w, v in words.items() if is_held_out(w)}
    return [(w, "".join(held[w][0])) for w in by_use(held)[:count]]


def fits(key, text):
    return 2 <= len(key) <= MAX_KEY_UNITS and len(text) <= MAX_REPLACEMENT_UNITS


def choose_char_readings(tables, words, covered):
    """A character reads as it most often does in the words that no entry of
    their own covers, where that is another reading than its own."""
    uses = defaultdict(Counter)
    for word, (syllables, _) in words.items():
        if word not in covered:
            for ch, syllable in zip(word, syllables):
                uses[ch][syllable] += 1
    changed = {}
    for ch, counts in uses.items():
        current = tables.chars.get(ord(ch), "").lower()
        best, count = counts.most_common(1)[0]
        if best != current and count > counts.get(current, 0):
            changed[ord(ch)] = tables.chars.get(ord(ch))
            tables.set_char(ord(ch), capitalize(best))
    return changed


def split_word(word, syllables, chars, sequences):
    """The pieces that read the word with the fewest new entries, then the
    fewest pieces: runs that fit an entry (new, or one that reads them the
    same) and single characters whose entry reads their syllable. None when
    there is no such split."""
    n = len(word)
    best = [None] * (n + 1)   # best[i]: (new keys, pieces, parts) reading word[:i]
    best[0] = (0, 0, [])
    for i in range(n):
        if best[i] is None:
            continue
        for size in range(1, min(MAX_KEY_UNITS, n - i) + 1):
            key = word[i:i + size]
            text = "".join(syllables[i:i + size])
            if size == 1:
                if chars.get(ord(key), "").lower() != text:
                    continue
                new = 0
            else:
                if len(text) > MAX_REPLACEMENT_UNITS:
                    continue
                known = sequences.get(key)
                if known is not None and known.lower() != text:
                    continue
                new = known is None
            new_keys, pieces, parts = best[i]
            candidate = (new_keys + new, pieces + 1, parts + [(key, text, size > 1)])
            if best[i + size] is None or candidate[:2] < best[i + size][:2]:
                best[i + size] = candidate
    return None if best[n] is None else best[n][2]


def add_chinese_words(tables, words):
    """Sequence entries for the commonest words outside the held-out part,
    and character readings chosen by use. Keeps in tables.chinese_words what
    it did, for a set that reads Han its own way to undo: the keys added and
    the characters' former readings."""
    build = {w: v for w, v in words.items() if not is_held_out(w)}
    vocabulary = by_use(build)[:VOCABULARY]
    entries = {}
    for word in vocabulary[:CAPITALIZED]:
        text = capitalize("".join(build[word][0]))
        if fits(word, text):
            entries[word] = text
    changed = choose_char_readings(tables, build, entries)
    chars = tables.chars
    for word in vocabulary[CAPITALIZED:]:
        text = capitalize("".join(build[word][0]))
        by_chars = "".join(chars.get(ord(c), c) for c in word).lower()
        if fits(word, text) and by_chars != text.lower():
            entries[word] = text
    for word in vocabulary:
        if word in entries:
            continue
        parts = split_word(word, build[word][0], tables.chars, entries)
        for key, text, is_sequence in parts or ():
            if is_sequence and key not in entries:
                entries[key] = capitalize(text)
    added = set()
    for key, text in entries.items():
        if tables.transliterate(key) != text and tables.set_sequence(key, text):
            added.add(key)
    tables.chinese_words = (added, changed)


def note_derived_readings(tables):
    """The characters that took a changed reading from the one they
    decompose to (radicals, compatibility ideographs) change back with it."""
    added, changed = tables.chinese_words
    for cp, (_, parts) in tables.ucd.decomposition.items():
        if len(parts) == 1 and parts[0] in changed and cp not in changed \
                and tables.chars.get(cp) == tables.chars.get(parts[0]):
            changed[cp] = changed[parts[0]]


def drop_chinese_words(tables, added, changed):
    """Back to the characters' readings alone, for a set that reads Han its
    own way."""
    for key in added:
        if key in tables.sequences:
            del tables.sequences[key]
            tables.chains[key[0]].discard(key)
            if not tables.chains[key[0]]:
                del tables.chains[key[0]]
    for cp, text in changed.items():
        if text is None:
            tables.chars.pop(cp, None)
        else:
            tables.chars[cp] = text
