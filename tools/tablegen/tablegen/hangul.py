"""Hangul syllables and jamo: the Revised Romanization of Korean; and Korean
words as they are pronounced, from a vocabulary."""

import functools
import hashlib
import math
import os
import unicodedata
from collections import Counter, defaultdict
from pathlib import Path

from . import hangul_sounds as sounds
from .hangul_sounds import RR_FINAL, RR_INITIAL, RR_VOWEL
from .tables import Tables
from .text import MAX_KEY_UNITS, MAX_REPLACEMENT_UNITS


def add_hangul(tables, jamo):
    """Every Hangul syllable, conjoining jamo and compatibility jamo in the
    Revised Romanization, from the jamo's short names (`jamo`, Jamo.txt)."""
    initials = [jamo[0x1100 + i] for i in range(19)]
    vowels = [jamo[0x1161 + i] for i in range(21)]
    finals = [""] + [jamo[0x11A8 + i] for i in range(27)]
    for index in range(19 * 21 * 28):
        i, rest = divmod(index, 21 * 28)
        v, f = divmod(rest, 28)
        text = RR_INITIAL[initials[i]] + RR_VOWEL[vowels[v]] + (RR_FINAL[finals[f]] if f else "")
        tables.set_char(0xAC00 + index, text)
    for cp, name in jamo.items():
        if 0x1100 <= cp <= 0x1112:
            tables.set_char(cp, RR_INITIAL[name])
        elif 0x1161 <= cp <= 0x1175:
            tables.set_char(cp, RR_VOWEL[name])
        elif 0x11A8 <= cp <= 0x11C2:
            tables.set_char(cp, RR_FINAL[name])
    # Compatibility jamo: a consonant alone is read as an initial, where it has
    # one, else as a final.
    for cp in range(0x3131, 0x3164):
        target = tables.ucd.decompose(cp, True)
        if len(target) == 1 and target[0] != cp and target[0] in tables.chars:
            value = tables.chars[target[0]]
            if value == "" and 0x1100 <= target[0] <= 0x1112:
                continue
            tables.set_char(cp, value)


# Korean words read as they are pronounced (hangul_sounds.py), from a
# vocabulary: the Sino-Korean words of libhangul's hanja.txt (libhangul-data,
# places marked) and the word list of hunspell-ko, whose forms it stores in
# conjoining jamo.
HANJA = Path(os.environ.get("VELOMA_HANJA_FILE", "/usr/share/libhangul/hanja/hanja.txt"))
HUNSPELL_KO = Path(os.environ.get("VELOMA_HUNSPELL_KO_FILE", "/usr/share/hunspell/ko.dic"))
KOREAN_ENTRIES = 100000  # the most sequence entries the words get
HELD_OUT_SHARE = 40     # one word in this many is held out, by a hash of the word
HELD_OUT_CORPUS = 500   # the held-out words with a sound change the report scores
PLACE_WEIGHT = 3        # file names hold names: a place counts three times
# Administrative units, romanized apart from the name before them, with no
# change across the hyphen (삼죽면 Samjuk-myeon, 인왕리 Inwang-ri).
UNITS = set("시군구읍면동리가")
# A pair that ends in one of these gets no entry: a name that ends in it is
# mostly a place of that unit (입면 Ip-myeon, not immyeon).
UNIT_ENDINGS = set("읍면")


def is_syllables(word):
    return all(0xAC00 <= ord(c) <= 0xD7A3 for c in word)


def is_held_out(word):
    digest = hashlib.sha256(word.encode("utf-8")).digest()
    return int.from_bytes(digest[:4], "big") % HELD_OUT_SHARE == 0


@functools.lru_cache(maxsize=None)
def read_vocabulary(hanja=HANJA, hunspell=HUNSPELL_KO):
    """The words of two or more Hangul syllables of both sources: word -> True
    if hanja.txt marks it as a place. Read once a run: callers leave it as it
    is."""
    words = {}
    with open(hanja, encoding="utf-8") as file:
        for line in file:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split(":")
            # A Sino-Korean word that begins with ㄹ is spelt as the North
            # spells it (락관, in the South 낙관): left out.
            if len(fields) >= 2 and len(fields[0]) >= 2 and is_syllables(fields[0]) and \
                    sounds.syllable_parts(fields[0][0])[0] != "R":
                place = len(fields) > 2 and fields[2] == "지명"
                words[fields[0]] = words.get(fields[0], False) or place
    with open(hunspell, encoding="utf-8") as file:
        for line in file:
            word = unicodedata.normalize("NFC", line.strip()).split("/")[0]
            if len(word) >= 2 and is_syllables(word):
                words.setdefault(word, False)
    return words


def plain_boundaries(word, place):
    """The boundaries of `word` that no change crosses: before the unit that
    ends a place's name."""
    return {len(word) - 2} if place and len(word) >= 3 and word[-1] in UNITS else set()


def reference(word, place):
    """How the Revised Romanization writes `word`, in small letters."""
    return sounds.romanize(word, plain_boundaries(word, place))


def word_weights(vocabulary):
    """Neither source says how often a word is used; a word made of the
    syllables the vocabulary uses most is taken to be common. A word's weight
    is the geometric mean of its syllables' counts over the vocabulary's
    words, three times that for a place."""
    counts = Counter(c for word in vocabulary for c in word)
    weights = {}
    for word, place in vocabulary.items():
        mean_log = sum(math.log(counts[c]) for c in word) / len(word)
        weights[word] = math.exp(mean_log) * (PLACE_WEIGHT if place else 1)
    return weights


def liquid_starts(training, weights):
    """The consonant each syllable that begins with ㄹ and ends in a consonant
    most often begins with where no entry can read it, where that is not r:
    syllable -> "n" or "l". An open syllable (로, 리) keeps r: it follows a
    vowel and starts borrowed words too often. Inside a word the syllable before it decides (강릉 gang-neung, 울릉
    ul-leung, 태릉 tae-reung); an entry for the pair reads the syllable where
    the pair's reading fits a replacement, so only the other pairs count, and
    the words the syllable starts, which no entry before it can read."""
    votes = defaultdict(Counter)
    for word, place in training:
        plain = plain_boundaries(word, place)
        starts, _ = sounds.pronounced(word, plain)
        for k, c in enumerate(word):
            if sounds.syllable_parts(c)[0] != "R" or not sounds.syllable_parts(c)[2]:
                continue
            if k == 0:
                votes[c]["r"] += weights[word]
            elif len(sounds.pair_reading(word, k - 1, plain, liquid_start=True)) > \
                    MAX_REPLACEMENT_UNITS:
                votes[c][starts[k]] += weights[word]
    return {c: start for c, counts in votes.items()
            for start, _ in [counts.most_common(1)[0]] if start != "r"}


def syllable_reading(c, starts):
    """The reading of the syllable `c` read alone, beginning with its entry in
    `starts` where it has one."""
    reading = sounds.romanize(c)
    return starts[c] + reading[1:] if c in starts else reading


def korean_entries(vocabulary, weights, limit):
    """The entries that read the vocabulary's words (but the held-out ones) as
    they are pronounced: (sequences, characters), each key -> reading. The
    syllables that begin with ㄹ begin as they most often do in the words. A
    pair of syllables gets the reading most of the words that hold it give
    it, where that differs from its syllables read alone; a word of three or
    four syllables whose reading fits a replacement gets an entry of its own
    where the pairs would read it wrong. The weightiest `limit` sequences."""
    training = [(w, p) for w, p in vocabulary.items() if not is_held_out(w)]
    starts = liquid_starts(training, weights)
    votes = defaultdict(Counter)
    for word, place in training:
        plain = plain_boundaries(word, place)
        alone = [syllable_reading(c, starts) for c in word]
        readings = [sounds.pair_reading(word, k, plain, liquid_start=True)
                    for k in range(len(word) - 1)]
        for k, reading in enumerate(readings):
            # Where the pair before takes this one's first syllable, this
            # pair is not read in this word.
            before = readings[k - 1] if k > 0 else None
            if before and before != alone[k - 1] + alone[k] and len(before) <= MAX_REPLACEMENT_UNITS:
                continue
            votes[word[k:k + 2]][reading] += weights[word]
    scored = {}
    for key, readings in votes.items():
        alone = syllable_reading(key[0], starts) + syllable_reading(key[1], starts)
        (best, weight), = readings.most_common(1)
        if best != alone and len(best) <= MAX_REPLACEMENT_UNITS and key[-1] not in UNIT_ENDINGS:
            scored[key] = (weight - readings[alone], best)
    model = Tables(None)
    for key, (_, reading) in scored.items():
        model.set_sequence(key, reading)
    for word, place in training:
        if not 3 <= len(word) <= MAX_KEY_UNITS or not sounds.changed_boundaries(word):
            continue
        target = reference(word, place)
        if len(target) <= MAX_REPLACEMENT_UNITS and read_by_syllables(model, word, starts) != target:
            scored[word] = (weights[word], target)
    chosen = sorted(scored.items(), key=lambda item: (-item[1][0], item[0]))[:limit]
    return ({key: reading for key, (_, reading) in chosen},
            {c: syllable_reading(c, starts) for c in starts})


def read_by_syllables(tables, word, starts=None):
    """What the pass makes of `word` with `tables`' sequences and each
    syllable read alone, as `starts` begins it."""
    out = []
    i = 0
    while i < len(word):
        for key in sorted(tables.chains.get(word[i], ()), key=len, reverse=True):
            if word.startswith(key, i):
                out.append(tables.sequences[key])
                i += len(key)
                break
        else:
            out.append(syllable_reading(word[i], starts or {}))
            i += 1
    return "".join(out)


def add_korean_words(tables, vocabulary, limit=KOREAN_ENTRIES):
    """Entries that read Korean words as they are pronounced."""
    sequences, chars = korean_entries(vocabulary, word_weights(vocabulary), limit)
    for c, reading in sorted(chars.items()):
        tables.set_char(ord(c), reading)
    for key, reading in sorted(sequences.items()):
        tables.set_sequence(key, reading)


def held_out_words(vocabulary, count=HELD_OUT_CORPUS):
    """The weightiest held-out words whose pronunciation differs from their
    syllables read alone: [(word, reading)]."""
    weights = word_weights(vocabulary)
    words = [(w, p) for w, p in vocabulary.items()
             if is_held_out(w) and sounds.changed_boundaries(w, plain_boundaries(w, p))]
    words.sort(key=lambda item: (-weights[item[0]], item[0]))
    return [(w, reference(w, p)) for w, p in words[:count]]
