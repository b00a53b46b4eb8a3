#!/usr/bin/env python3
"""Writes the delivered replacement tables, data/veloma1.tbl (characters) and
data/veloma2.tbl (sequences), from Unicode's and CLDR's data as Debian ships
them, ICU's transforms, any-ascii, and the curated files in sources/.

    tools/tablegen/generate [--out DIR]

The output depends only on those inputs: the same inputs give the same bytes.
data/tables-sources.txt records their versions and the number of entries
each table holds.
"""

import argparse
import bz2
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
SOURCES = HERE / "sources"
UNICODE = Path(os.environ.get("VELOMA_UNICODE_DIR", "/usr/share/unicode"))
CLDR = UNICODE / "cldr" / "common"

MAX_REPLACEMENT_UNITS = 7  # the sequence reader cuts a replacement there
MAX_KEY_UNITS = 4          # the sequence reader compares a key's first four units
UNSAFE = set('\\/:*?"<>|')
SEPARATORS = [" ", ".", "-", "_", ",", ")"]


# ---------------------------------------------------------------------------
# Text as the module sees it: UTF-16 units. Python strings here hold one unit
# a character (a supplementary character as its two surrogates).

def units(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return "".join(chr(data[i] | data[i + 1] << 8) for i in range(0, len(data), 2))


def is_safe_replacement(text, key=""):
    """Printable ASCII that a Windows name may hold, never ending in a dot or a
    space (Windows drops those at the end of a name) unless the key ends in
    that same character."""
    if any(not (0x20 <= ord(c) < 0x7F) or c in UNSAFE for c in text):
        return False
    return not text.endswith((".", " ")) or key.endswith(text[-1])


def sanitize(text):
    """The nearest safe form of an ASCII replacement from a data set."""
    # Arrows (->, <=>) keep their shaft; other angle brackets become round.
    text = re.sub(r"<+(?=[-=])|(?<=[-=])>+", "", text)
    swap = {"\\": "-", "/": "-", ":": "-", "*": "-", "|": "-", "?": "",
            '"': "'", "<": "(", ">": ")"}
    text = "".join(swap.get(c, c) for c in text if 0x20 <= ord(c) < 0x7F)
    stripped = text.rstrip(". ")
    if stripped != text and stripped == "":
        return "_"
    return stripped


# ---------------------------------------------------------------------------
# Unicode character data.

class Ucd:
    def __init__(self):
        self.name = {}
        self.category = {}
        self.decomposition = {}
        self.lower = {}
        self.upper = {}
        first = None
        with open(UNICODE / "UnicodeData.txt", encoding="utf-8") as f:
            for line in f:
                field = line.rstrip("\n").split(";")
                cp = int(field[0], 16)
                name = field[1]
                if name.endswith(", First>"):
                    first = cp
                    continue
                if name.endswith(", Last>"):
                    for c in range(first, cp + 1):
                        self.category[c] = field[2]
                        self.name[c] = name[1:-7]
                    continue
                self.name[cp] = name
                self.category[cp] = field[2]
                if field[5]:
                    parts = field[5].split()
                    tag = parts[0] if parts[0].startswith("<") else ""
                    if tag:
                        parts = parts[1:]
                    self.decomposition[cp] = (tag, [int(p, 16) for p in parts])
                if field[13]:
                    self.lower[cp] = int(field[13], 16)
                if field[12]:
                    self.upper[cp] = int(field[12], 16)

    def decompose(self, cp, compat):
        entry = self.decomposition.get(cp)
        if entry is None or (entry[0] and not compat):
            return [cp]
        out = []
        for part in entry[1]:
            out += self.decompose(part, compat)
        return out

    def is_mark(self, cp):
        return self.category.get(cp, "").startswith("M")

    def assigned(self, cp):
        return self.category.get(cp) not in (None, "Cs", "Co", "Cc", "Cn")

    def fold(self, text):
        """Latin text with its marks removed (ASCII where the letters allow)."""
        out = []
        for c in text:
            for p in self.decompose(ord(c), True):
                if not self.is_mark(p):
                    out.append(chr(p))
        return "".join(out)


# ---------------------------------------------------------------------------
# The inputs.

def read_source(name):
    """A curated file: key<TAB>replacement lines, '#' comments; U+XXXX names a
    character."""
    entries = []
    for line in (SOURCES / name).read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        key, _, replacement = line.partition("\t")
        key = re.sub(r"U\+([0-9A-Fa-f]{4,6})", lambda m: chr(int(m.group(1), 16)), key)
        entries.append((key, replacement))
    return entries


def read_any_ascii():
    script = HERE / "any-ascii-dump.mjs"
    out = subprocess.run(["node", str(script)], cwd=HERE, check=True, capture_output=True,
                         text=True, encoding="utf-8").stdout
    table = {}
    for line in out.splitlines():
        cp, _, text = line.partition("\t")
        table[int(cp, 16)] = text
    return table


def read_mandarin():
    readings = {}
    with bz2.open(UNICODE / "Unihan_Readings.txt.bz2", "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("U+") and "\tkMandarin\t" in line:
                cp, _, value = line.rstrip("\n").split("\t")
                readings[int(cp[2:], 16)] = value.split()[0]
    return readings


def read_jamo():
    names = {}
    for line in (UNICODE / "Jamo.txt").read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            cp, _, rest = line.partition(";")
            names[int(cp, 16)] = rest.split("#")[0].strip()
    return names


def read_pictographic():
    points = set()
    for line in (UNICODE / "emoji" / "emoji-data.txt").read_text(encoding="utf-8").splitlines():
        line = line.split("#")[0].strip()
        if not line:
            continue
        span, _, prop = line.partition(";")
        if prop.strip() not in ("Extended_Pictographic", "Emoji_Modifier", "Emoji_Component"):
            continue
        lo, _, hi = span.strip().partition("..")
        for cp in range(int(lo, 16), int(hi or lo, 16) + 1):
            points.add(cp)
    return points


class Icu:
    """ICU's transforms through uconv, many strings a run."""

    def __init__(self):
        self.cache = {}

    def run(self, transform, strings):
        todo = [s for s in dict.fromkeys(strings) if (transform, s) not in self.cache]
        if todo:
            with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt",
                                             delete=False) as f:
                f.write("\n".join(todo) + "\n")
                path = f.name
            try:
                out = subprocess.run(["uconv", "-f", "utf-8", "-t", "utf-8", "-x", transform, path],
                                     check=True, capture_output=True).stdout.decode("utf-8")
            finally:
                os.unlink(path)
            lines = out.split("\n")[:len(todo)]
            if len(lines) != len(todo):
                raise SystemExit(f"uconv gave {len(lines)} lines for {len(todo)} ({transform})")
            for s, r in zip(todo, lines):
                self.cache[(transform, s)] = r
        return [self.cache[(transform, s)] for s in strings]


def versions():
    def package(name):
        try:
            return subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], check=True,
                                  capture_output=True, text=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            return "not from a package"
    lock = json.loads((HERE / "package-lock.json").read_text(encoding="utf-8"))
    any_ascii = lock["packages"]["node_modules/any-ascii"]["version"]
    icu = subprocess.run(["uconv", "--version"], check=True, capture_output=True,
                         text=True).stdout.strip()
    readme = (UNICODE / "ReadMe.txt").read_text(encoding="utf-8")
    ucd_version = package("unicode-data")
    return [
        f"unicode-data (Debian) {ucd_version}: UnicodeData.txt, Jamo.txt, "
        f"Unihan_Readings.txt, emoji-data.txt",
        f"unicode-cldr-core (Debian) {package('unicode-cldr-core')}",
        f"ICU: {icu} (icu-devtools {package('icu-devtools')})",
        f"any-ascii (npm) {any_ascii}",
    ]


# ---------------------------------------------------------------------------
# The tables being built.

class Tables:
    def __init__(self, ucd):
        self.ucd = ucd
        self.chars = {}      # code point (BMP, not ASCII) -> replacement
        self.explicit = set()  # code points a script's data or a source set
        self.sequences = {}  # key (UTF-16 units, 2 to 4) -> replacement
        self.chains = {}     # first unit -> keys that start with it

    def set_char(self, cp, text, explicit=True):
        if cp < 0x80 or cp > 0xFFFF or 0xD800 <= cp <= 0xDFFF:
            return
        self.chars[cp] = text
        if explicit:
            self.explicit.add(cp)

    def set_sequence(self, key, text):
        key = units(key)
        if not 2 <= len(key) <= MAX_KEY_UNITS or ord(key[0]) < 0x80:
            return False
        if any(c in "\r\n=" for c in key) or len(text) > MAX_REPLACEMENT_UNITS:
            return False
        if not is_safe_replacement(text, key):
            return False
        self.sequences[key] = text
        self.chains.setdefault(key[0], set()).add(key)
        return True

    def value(self, char):
        cp = ord(char)
        if cp < 0x80:
            return char
        return self.chars.get(cp)

    def transliterate(self, text):
        """The module's pass under a code page with no native script."""
        text = units(text)
        chains = self.chains
        out = []
        i = 0
        while i < len(text):
            unit = text[i]
            found = None
            for key in sorted(chains.get(unit, ()), key=len, reverse=True):
                if text.startswith(key, i):
                    found = key
                    break
            if found is not None:
                out.append(self.sequences[found])
                i += len(found)
                continue
            replacement = self.chars.get(ord(unit)) if ord(unit) >= 0x80 else None
            if replacement is None:
                out.append(unit)
            elif i + 1 < len(text) and text[i + 1] in "ゃゅょャュョ":
                out.append(replacement[:1])
            else:
                out.append(replacement)
            i += 1
        return "".join(out)


# ---------------------------------------------------------------------------
# Layers of the character table, from the broadest to the most specific.

GENERIC_MARK_BLOCKS = [(0x0300, 0x036F), (0x0483, 0x0489), (0x0591, 0x05AF),
                       (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF), (0x20D0, 0x20FF),
                       (0xFE20, 0xFE2F), (0x3099, 0x309A)]


def add_base(tables, any_ascii):
    ucd = tables.ucd
    for cp in range(0x80, 0x10000):
        if not ucd.assigned(cp):
            continue
        if cp in any_ascii:
            value = any_ascii[cp]
            # Emoji come as :short_names:, which no name needs: they go.
            if re.fullmatch(r":[^:\s]+:", value):
                value = ""
            tables.set_char(cp, sanitize(value), explicit=False)
    for lo, hi in GENERIC_MARK_BLOCKS:
        for cp in range(lo, hi + 1):
            if ucd.assigned(cp):
                tables.set_char(cp, "", explicit=False)


def add_decompositions(tables):
    """Letters with marks, ligatures and compatibility forms (fullwidth,
    superscripts, fractions, roman numerals) through their decompositions, where
    no script's data set them."""
    ucd = tables.ucd
    for cp in sorted(ucd.decomposition):
        if cp > 0xFFFF or cp in tables.explicit or 0xAC00 <= cp <= 0xD7A3:
            continue
        text = decomposed_value(tables, cp)
        if text is not None and (text or cp in tables.chars):
            tables.set_char(cp, text, explicit=False)


def decomposed_value(tables, cp):
    ucd = tables.ucd
    parts = []
    points = ucd.decompose(cp, True)
    if len(points) > 1 and points[0] == 0x20 and all(ucd.is_mark(p) for p in points[1:]):
        return ""  # a spacing accent (¨ ´ ¸) is no letter
    for p in points:
        if ucd.is_mark(p) and not (p in tables.explicit and tables.chars.get(p)):
            continue
        if p < 0x80:
            value = p == 0x20 and "_" or chr(p)
        elif p > 0xFFFF:
            return None
        else:
            value = tables.chars.get(p)
        if value is None:
            return None
        parts.append(value)
    text = "".join(parts)
    if ucd.decomposition[cp][0] == "<fraction>":
        text = text.replace("/", "-")
    text = sanitize(text)
    return text


def add_han(tables, mandarin):
    for cp, reading in mandarin.items():
        if cp > 0xFFFF:
            continue
        plain = tables.ucd.fold(reading.replace("ü", "v"))
        plain = re.sub(r"^([ln])v", r"\1yu", plain).replace("v", "u")
        tables.set_char(cp, plain[:1].upper() + plain[1:])


# Revised Romanization of Korean (2000): the jamo's short names in Jamo.txt
# spelt as the system writes them, initials and vowels as written, finals by
# the sound they stand for.
RR_INITIAL = {"G": "g", "GG": "kk", "N": "n", "D": "d", "DD": "tt", "R": "r", "M": "m",
              "B": "b", "BB": "pp", "S": "s", "SS": "ss", "": "", "J": "j", "JJ": "jj",
              "C": "ch", "K": "k", "T": "t", "P": "p", "H": "h"}
RR_VOWEL = {"A": "a", "AE": "ae", "YA": "ya", "YAE": "yae", "EO": "eo", "E": "e", "YEO": "yeo",
            "YE": "ye", "O": "o", "WA": "wa", "WAE": "wae", "OE": "oe", "YO": "yo", "U": "u",
            "WEO": "wo", "WE": "we", "WI": "wi", "YU": "yu", "EU": "eu", "YI": "ui", "I": "i"}
RR_FINAL = {"G": "k", "GG": "k", "GS": "k", "N": "n", "NJ": "n", "NH": "n", "D": "t", "L": "l",
            "LG": "k", "LM": "m", "LB": "l", "LS": "l", "LT": "l", "LP": "p", "LH": "l", "M": "m",
            "B": "p", "BS": "p", "S": "t", "SS": "t", "NG": "ng", "J": "t", "C": "t", "K": "k",
            "T": "t", "P": "p", "H": "t"}


def add_hangul(tables, jamo):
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


def add_source_chars(tables, name):
    for key, text in read_source(name):
        if len(key) == 1:
            tables.set_char(ord(key), text)


def add_source_sequences(tables, name):
    for key, text in read_source(name):
        if len(key) > 1:
            tables.set_sequence(key, text)


# ---------------------------------------------------------------------------
# Scripts whose values follow an ICU transform: single letters give the
# character table, and the pass over the tables is compared with the
# transform on every pair (and on triples that extend a pair that needed an
# entry); where they differ, the transform's spelling becomes a sequence.

class Learner:
    def __init__(self, tables, icu, reference, context, suffix):
        self.tables = tables
        self.icu = icu
        self.reference = reference   # list of strings -> list of ASCII strings
        self.context, self.context_out = context
        self.suffix, self.suffix_out = suffix

    def strip(self, out, prefix, suffix):
        if not out.startswith(prefix) or not out.endswith(suffix) or \
                len(out) < len(prefix) + len(suffix):
            return None
        return out[len(prefix):len(out) - len(suffix)] if suffix else out[len(prefix):]

    def refs(self, keys, initial, with_suffix=True):
        prefix = "" if initial else self.context
        texts = [prefix + k + (self.suffix if with_suffix else "") for k in keys]
        outs = self.reference(texts)
        want_prefix = "" if initial else self.context_out
        want_suffix = self.suffix_out if with_suffix else ""
        return [self.strip(o, want_prefix, want_suffix) for o in outs]

    def singles(self, lower, upper, keep=()):
        for chars, initial in ((lower, False), (upper, True)):
            for c, out in zip(chars, self.refs(chars, initial)):
                if out is not None and ord(c) not in keep:
                    self.tables.set_char(ord(c), sanitize(out))

    def compare(self, keys, initial, with_suffix=True):
        learned = []
        for key, out in zip(keys, self.refs(keys, initial, with_suffix)):
            if out is None or not is_safe_replacement(out, key):
                continue
            # A transform that drops a letter has met a spelling it does not
            # know, not a rule.
            if out == "" and any(self.tables.ucd.category.get(ord(c), "")[:1] == "L" for c in key):
                continue
            if self.tables.transliterate(key) != out and self.tables.set_sequence(key, out):
                learned.append(key)
        return learned

    def pairs_and_triples(self, lower, upper, thirds, triple_filter=None, firsts=None):
        learned = []
        for firsts, initial in ((lower if firsts is None else firsts, False), (upper, True)):
            keys = [a + b for a in firsts for b in lower]
            learned += self.compare(keys, initial)
            keys = [a + s for a in firsts for s in SEPARATORS]
            learned += self.compare(keys, initial, with_suffix=False)
        triples = []
        for key in learned:
            if len(key) != 2 or key[1] in SEPARATORS:
                continue
            for c in thirds:
                if triple_filter is None or triple_filter(key, c):
                    triples.append(key + c)
        by_case = {True: [], False: []}
        for key in triples:
            by_case[key[0] in upper].append(key)
        for initial, keys in by_case.items():
            plain = [k for k in keys if k[2] not in SEPARATORS]
            ends = [k for k in keys if k[2] in SEPARATORS]
            self.compare(plain, initial)
            self.compare(ends, initial, with_suffix=False)


    def capitals(self, lower, upper, thirds_lower):
        """Names in capitals stay in capitals (ЩУКА SHCHUKA) and names in
        title case keep it (Щукин Shchukin): a capital alone gives its
        replacement in capitals, and sequences of a capital and the small
        letter after it give the title case. In capitals, the reference is the
        small letters' spelling in capitals."""
        tables = self.tables
        for c in upper:
            value = tables.chars.get(ord(c))
            if value and value != value.upper():
                tables.set_char(ord(c), value.upper())
        learned = self.compare([a + b for a in upper for b in lower], True)
        self.compare([a + s for a in upper for s in SEPARATORS], True, with_suffix=False)
        self.compare([k + c for k in learned for c in thirds_lower], True)

        plain_reference, plain_suffix = self.reference, (self.suffix, self.suffix_out)
        ucd = tables.ucd

        def lower_text(text):
            return "".join(chr(ucd.lower.get(ord(c), ord(c))) for c in text)

        self.reference = lambda texts: [r.upper() for r in plain_reference(
            [lower_text(t) for t in texts])]
        self.suffix = chr(ucd.upper.get(ord(self.suffix), ord(self.suffix)))
        self.suffix_out = self.suffix_out.upper()
        try:
            learned = self.compare([a + b for a in upper for b in upper], True)
            self.compare([k + c for k in learned for c in upper], True)
            ends = [k + s for k in learned for s in SEPARATORS]
            self.compare(ends, True, with_suffix=False)
        finally:
            self.reference = plain_reference
            self.suffix, self.suffix_out = plain_suffix


def icu_reference(icu, transform, ucd, post=None):
    def reference(texts):
        outs = icu.run(transform, texts)
        result = []
        for out in outs:
            if post is not None:
                out = post(out)
            out = ucd.fold(out)
            out = "".join(c for c in out if c not in "'ʹʺ`·ʼʻ\"" and 0x20 <= ord(c) < 0x7F)
            result.append(out)
        return result
    return reference


def letters(ucd, lo, hi, lower=True):
    want = ("Ll",) if lower else ("Lu",)
    return [chr(c) for c in range(lo, hi + 1) if ucd.category.get(c) in want]


def add_cyrillic(tables, icu):
    ucd = tables.ucd
    russian_lower = [chr(c) for c in range(0x0430, 0x0450)] + ["ё"]
    russian_upper = [c.upper() for c in russian_lower]
    # Letters of other languages first, each from the first language's BGN/PCGN
    # transform that writes it (one that leaves it in Cyrillic does not);
    # Russian's letters come last and win where alphabets share a letter.
    lower = [c for c in letters(ucd, 0x0400, 0x052F) if c not in russian_lower]
    upper = [c for c in letters(ucd, 0x0400, 0x052F, False) if c not in russian_upper]
    done = set()
    for transform in ["Ukrainian-Latin/BGN", "Belarusian-Latin/BGN", "Serbian-Latin/BGN",
                      "Macedonian-Latin/BGN", "Bulgarian-Latin/BGN", "Kazakh-Latin/BGN",
                      "Kirghiz-Latin/BGN", "Mongolian-Latin/BGN"]:
        known = [c for c, out in zip(lower + upper, icu.run(transform, lower + upper))
                 if not any(0x0400 <= ord(o) <= 0x052F for o in out) and c not in done]
        done.update(known)
        learner = Learner(tables, icu, icu_reference(icu, transform, ucd),
                          ("б", "b"), ("а", "a"))
        learner.singles([c for c in lower if c in known], [c for c in upper if c in known])
    add_source_chars(tables, "cyrillic-other.txt")

    learner = Learner(tables, icu, icu_reference(icu, "Russian-Latin/BGN", ucd),
                      ("б", "b"), ("а", "a"))
    learner.singles(russian_lower, russian_upper)
    learner.pairs_and_triples(russian_lower, russian_upper, russian_lower + SEPARATORS)
    learner.capitals(russian_lower, russian_upper, russian_lower)
    add_ukrainian(tables)
    add_bulgarian_hard_sign(tables, russian_lower, russian_upper)


def add_bulgarian_hard_sign(tables, lower, upper):
    """Russian writes ъ only before е ё ю я, as a separator; between
    consonants it is Bulgarian's vowel ъ, a in BGN/PCGN (Търново Tarnovo)."""
    vowels = set("аеёиоуыэюяАЕЁИОУЫЭЮЯъьЪЬ")
    small = [c for c in lower if c not in vowels]
    capital = [c for c in upper if c not in vowels]
    for consonants, sign, vowel, after in ((small + capital, "ъ", "a", "еёюя"),
                                           (capital, "Ъ", "A", "ЕЁЮЯ")):
        for c in consonants:
            # The consonant's spelling before a small or a capital letter.
            value = tables.transliterate(c + ("а" if sign == "ъ" else "А"))[:-1]
            tables.set_sequence(c + sign, value + vowel)
            for v in after:
                tables.set_sequence(c + sign + v, value + tables.transliterate(sign + v))


def add_ukrainian(tables):
    """Next to a letter that only Ukrainian writes, the letters read as in
    Ukrainian: Київ Kyiv, Чернігів Chernihiv, Згурівка Zghurivka."""
    values = dict(read_source("cyrillic-ukrainian.txt"))
    only = set("іїєґІЇЄҐ")
    for letter in sorted(only):
        tables.set_char(ord(letter), values[letter])
    alphabet = [k for k in values if len(k) == 1 and k.isalpha()]
    for a in alphabet:
        for b in alphabet:
            if b.isupper() and not a.isupper():
                continue
            if a not in only and b not in only:
                continue
            first = values[a]
            second = values[b]
            if b.isupper():
                # In capitals: the second letter is inside the word.
                first = first.upper()
                second = values[b.lower()].upper()
            key = a + b
            text = first + second
            if tables.transliterate(key) != text:
                tables.set_sequence(key, text)
    for z, h in (("з", "г"), ("З", "г"), ("З", "Г")):
        for v in "ієї" if h == "г" else "ІЄЇ":
            key = z + h + v
            text = values[z] + ("gh" if h == "г" else "GH") + values[v]
            if z.isupper() and h.isupper():
                text = text.upper()
            tables.set_sequence(key, text)


def greek_monotonic(ucd):
    lower = [chr(c) for c in range(0x03B1, 0x03CA)] + list("άέήίόύώϊϋΐΰ")
    upper = [c.upper() for c in lower if c.upper() != c and len(c.upper()) == 1]
    return lower, upper


def add_greek(tables, icu):
    ucd = tables.ucd
    lower, upper = greek_monotonic(ucd)
    learner = Learner(tables, icu, icu_reference(icu, "Greek-Latin/UNGEGN", ucd),
                      ("π", "p"), ("α", "a"))
    learner.singles(lower, upper)
    learner.pairs_and_triples(lower, upper, lower + SEPARATORS)
    learner.capitals(lower, upper, lower)
    # Polytonic letters take the sequences of the monotonic letter they carry:
    # any accent becomes the acute, breathings and iota subscript go.
    monotonic = {}
    for cp in list(range(0x1F00, 0x2000)) + list(range(0x0386, 0x03D0)):
        if not ucd.assigned(cp):
            continue
        parts = ucd.decompose(cp, False)
        base = chr(parts[0])
        marks = set(parts[1:])
        if base not in lower and base not in upper:
            continue
        if 0x0308 in marks:
            mono = {"ι": "ϊ", "υ": "ϋ", "Ι": "Ϊ", "Υ": "Ϋ"}.get(base, base)
            if marks & {0x0301, 0x0300, 0x0342}:
                mono = {"ι": "ΐ", "υ": "ΰ"}.get(base, mono)
        elif marks & {0x0301, 0x0300, 0x0342}:
            mono = {"α": "ά", "ε": "έ", "η": "ή", "ι": "ί", "ο": "ό", "υ": "ύ", "ω": "ώ",
                    "Α": "Ά", "Ε": "Έ", "Η": "Ή", "Ι": "Ί", "Ο": "Ό", "Υ": "Ύ",
                    "Ω": "Ώ"}.get(base, base)
        else:
            mono = base
        if chr(cp) != mono:
            monotonic[chr(cp)] = mono
    variants = {}
    for poly, mono in monotonic.items():
        variants.setdefault(mono, []).append(poly)
    for key, text in list(tables.sequences.items()):
        if not any(c in variants for c in key):
            continue
        options = [[c] + variants.get(c, []) for c in key]
        for combo in product(options):
            candidate = "".join(combo)
            if candidate not in tables.sequences:
                tables.set_sequence(candidate, text)
    add_source_chars(tables, "greek-elot743.txt")
    add_source_sequences(tables, "greek-elot743.txt")
    # The sequences learned around a γκ take its ELOT spelling too.
    for key, text in list(tables.sequences.items()):
        if re.search("[γΓ][κΚ]", key):
            tables.sequences[key] = text.replace("nk", "gk").replace("Nk", "Gk").replace("NK", "GK")


def product(options):
    result = [[]]
    for option in options:
        result = [r + [o] for r in result for o in option]
    return result


def add_armenian(tables, icu):
    ucd = tables.ucd
    lower = letters(ucd, 0x0561, 0x0587)
    upper = letters(ucd, 0x0531, 0x0556, False)
    learner = Learner(tables, icu, icu_reference(icu, "Armenian-Latin/BGN", ucd),
                      ("բ", "b"), ("ա", "a"))
    learner.singles(lower, upper)
    learner.pairs_and_triples(lower, upper, lower + SEPARATORS)
    learner.capitals(lower, upper, lower)


# The main Indic scripts: ICU's script transform (ISO 15919), with an
# anusvara read as n, or m before a labial, the final inherent vowel of a word
# not written where the language drops it, and ISO's c, ś, ṣ as ch, sh, sh.
INDIC = [
    ("Devanagari", 0x0900, True), ("Bengali", 0x0980, True), ("Gurmukhi", 0x0A00, True),
    ("Gujarati", 0x0A80, True), ("Oriya", 0x0B00, False), ("Tamil", 0x0B80, False),
    ("Telugu", 0x0C00, False), ("Kannada", 0x0C80, False), ("Malayalam", 0x0D00, False),
]


def indic_post(out):
    out = out.replace("ś", "sh").replace("ṣ", "sh").replace("Ś", "Sh").replace("Ṣ", "Sh")
    out = re.sub(r"c(?!h)", "ch", out)
    out = out.replace("ch" + "h", "chh")
    out = out.replace("r̥", "ri").replace("l̥", "li").replace("ṛ", "r").replace("ṟ", "r")
    out = out.replace("ṉ", "n").replace("ṅ", "n").replace("ñ", "n").replace("ṁ", "n")
    return out


def add_indic(tables, icu):
    ucd = tables.ucd
    for script, base, final_schwa_drops in INDIC:
        block = [chr(c) for c in range(base, base + 0x80) if ucd.assigned(c)]
        consonants = [c for c in block if " LETTER " in ucd.name[ord(c)] and
                      ucd.category[ord(c)] == "Lo" and
                      not re.search(r"LETTER (VOCALIC |SHORT |CANDRA )?(A|AA|I|II|U|UU|E|EE|AI|O|OO|AU|R|RR|L|LL)$",
                                    ucd.name[ord(c)])]
        virama = [c for c in block if "SIGN VIRAMA" in ucd.name[ord(c)]]
        anusvara = [c for c in block if "SIGN ANUSVARA" in ucd.name[ord(c)]]
        labials = [c for c in consonants if re.search(r"LETTER (PA|PHA|BA|BHA|MA)$",
                                                      ucd.name[ord(c)])]
        ma = [c for c in consonants if ucd.name[ord(c)].endswith("LETTER MA")]
        na = [c for c in consonants if ucd.name[ord(c)].endswith("LETTER NA")]
        signs = [c for c in block if ucd.is_mark(ord(c)) and
                 re.search(r"SIGN (VIRAMA|ANUSVARA|CANDRABINDU|VISARGA|NUKTA)|VOWEL SIGN|TIPPI|ADDAK",
                           ucd.name[ord(c)]) and
                 not re.search(r"PRISHTHAMATRA|SIGN (OE|OOE|AW|UE|UUE)$|INVERTED|AI LENGTH",
                               ucd.name[ord(c)])]
        letters_ = [c for c in block if ucd.category[ord(c)] == "Lo"]
        ka = consonants[0]

        def prepare(text):
            if anusvara and virama:
                def swap(match):
                    nxt = match.group(1)
                    # Malayalam's anusvara is m wherever it stands.
                    labial = nxt in labials or script == "Malayalam"
                    return (ma[0] if labial else na[0]) + virama[0] + nxt
                text = re.sub(re.escape(anusvara[0]) + "(.|$)", swap, text)
            if final_schwa_drops and virama:
                cons = "".join(consonants)
                text = re.sub("([" + re.escape(cons) + "]" + ("़?" if script == "Devanagari" else "")
                              + ")(?=[ .,)_-])", lambda m: m.group(1) + virama[0], text)
            return text

        raw = icu_reference(icu, script + "-Latin", ucd, post=indic_post)

        def reference(texts):
            return raw([prepare(t) for t in texts])

        ka_out = reference([ka + ka])[0]
        if len(ka_out) % 2 or ka_out[:len(ka_out) // 2] != ka_out[len(ka_out) // 2:]:
            continue
        ka_out = ka_out[:len(ka_out) // 2]
        learner = Learner(tables, icu, reference, (ka, ka_out), (ka, ka_out))
        learner.singles(letters_ + signs, [])
        # A vowel sign alone is its vowel: read it after a consonant without one.
        if virama:
            ka_bare = reference([ka + virama[0]])[0]
            vowel_signs = [c for c in signs if "VOWEL SIGN" in ucd.name[ord(c)]]
            for c, out in zip(vowel_signs, reference([ka + c for c in vowel_signs])):
                if out.startswith(ka_bare):
                    tables.set_char(ord(c), out[len(ka_bare):])
        for c in anusvara:
            tables.set_char(ord(c), "m" if script == "Malayalam" else "n")
        alphabet = letters_ + signs

        nukta = [c for c in signs if "SIGN NUKTA" in ucd.name[ord(c)]]

        def triple(key, c):
            # After an anusvara and its consonant, or a consonant and its nukta,
            # the vowel sign still counts.
            return (key[0] in anusvara and c in signs) or (key[1] in nukta and c in signs) or \
                c in SEPARATORS
        # A vowel sign, virama or nukta would join the context's consonant.
        firsts = letters_ + [c for c in signs if c in anusvara or
                             re.search("CANDRABINDU|VISARGA", ucd.name[ord(c)])]
        learner.pairs_and_triples(alphabet, [], signs + SEPARATORS, triple, firsts)
        if final_schwa_drops:
            drop_inherent_vowels(tables, consonants, letters_, signs, virama, anusvara)


def drop_inherent_vowels(tables, consonants, letters_, signs, virama, anusvara):
    """Hindi and the languages like it leave out the inherent vowel at the end
    of a word and, mostly, before a consonant that carries a vowel (कमला
    kamla, भारत bharat, सचिन sachin). A consonant alone is written without its
    vowel; followed by a consonant, by a vowel letter or by an anusvara, it
    takes it, and the consonant after it is then read without one, its own
    vowel sign or virama following on its own."""
    bare = {}
    for c in consonants:
        if tables.sequences.get(units(c + virama[0])) is not None:
            bare[c] = tables.sequences[units(c + virama[0])]
    vowel_letters = [c for c in letters_ if c not in consonants]
    for c, value in bare.items():
        tables.set_char(ord(c), value)
    for c, value in bare.items():
        for d, other in bare.items():
            tables.set_sequence(c + d, value + "a" + other)
        for v in vowel_letters + [s for s in signs if s in anusvara or
                                  "CANDRABINDU" in tables.ucd.name[ord(s)] or
                                  "VISARGA" in tables.ucd.name[ord(s)]]:
            if tables.chars.get(ord(v)) is not None and units(c + v) not in tables.sequences:
                tables.set_sequence(c + v, value + "a" + tables.chars[ord(v)])


def add_georgian(tables):
    add_source_chars(tables, "georgian.txt")
    ucd = tables.ucd
    # Mtavruli capitals and the Asomtavruli/Nuskhuri of old texts read as
    # their Mkhedruli letter, a capital first.
    for cp in list(range(0x1C90, 0x1CC0)) + list(range(0x10A0, 0x10D0)) + \
            list(range(0x2D00, 0x2D30)):
        lower = ucd.lower.get(cp)
        if cp >= 0x2D00:
            upper = ucd.upper.get(cp)
            lower = None
            if upper is not None:
                lower = 0x10D0 + (upper - 0x10A0) if upper - 0x10A0 < 0x26 else None
        elif cp < 0x10D0:
            lower = 0x10D0 + (cp - 0x10A0)
        if lower is not None and lower in tables.chars and tables.chars[lower]:
            value = tables.chars[lower]
            if cp < 0x2D00:
                value = value[:1].upper() + value[1:]
            tables.set_char(cp, value)


def add_kana(tables):
    entries = read_source("kana-hepburn.txt")
    singles = {k: v for k, v in entries if len(k) == 1}
    digraphs = {k: v for k, v in entries if len(k) == 2}

    def katakana(text):
        return "".join(chr(ord(c) + 0x60) if 0x3041 <= ord(c) <= 0x3096 else c for c in text)

    for kana in (lambda t: t, katakana):
        for k, v in singles.items():
            tables.set_char(ord(kana(k)), v)
        syllables = dict((kana(k), v) for k, v in singles.items() if v and k not in "っゃゅょぁぃぅぇぉゎ")
        syllables.update((kana(k), v) for k, v in digraphs.items())
        small_tsu = kana("っ")
        long_u, long_o = kana("う"), kana("お")
        for syllable, value in syllables.items():
            if len(syllable) == 2:
                tables.set_sequence(syllable, value)
            lengthened = []
            if value.endswith("o"):
                lengthened = [long_u, long_o]
            elif value.endswith("u"):
                lengthened = [long_u]
            for tail in [""] + lengthened:
                if tail:
                    tables.set_sequence(syllable + tail, value)
                if value[0] not in "aiueon":
                    doubled = ("t" if value.startswith("ch") else value[0]) + value
                    tables.set_sequence(small_tsu + syllable + tail, doubled)
    # The long-vowel mark and its halfwidth form are not written.
    tables.set_char(0x30FC, "")
    tables.set_char(0xFF70, "")
    # Halfwidth katakana follow their full forms, through the decompositions.


def add_leading_vowels(tables):
    """Thai and Lao write some vowels before the consonant they follow."""
    add_source_chars(tables, "thai-rtgs.txt")
    thai = [chr(c) for c in range(0x0E01, 0x0E2F)]
    lao = [chr(c) for c in range(0x0E81, 0x0EAF) if tables.ucd.assigned(c)]
    for consonants, lead, specials, silent_h, sonorants in (
            (thai, "เแโใไ", {("เ", "ีย"): "ia", ("เ", "ือ"): "uea", ("เ", "า"): "ao",
                              ("เ", "็"): "e", ("เ", "อ"): "oe", ("เ", "ะ"): "e",
                              ("แ", "ะ"): "ae", ("โ", "ะ"): "o", ("เ", "ิ"): "oe"},
             "ห", "งญนมยรลว"),
            (lao, "ເແໂໃໄ", {("ເ", "ັຍ"): "ia", ("ເ", "ືອ"): "uea", ("ເ", "ົາ"): "ao",
                              ("ເ", "ະ"): "e", ("ແ", "ະ"): "ae", ("ໂ", "ະ"): "o"},
             "ຫ", "ງຍນມຣລວ")):
        for v in lead:
            vowel = tables.chars.get(ord(v))
            if vowel is None:
                continue
            for c in consonants:
                value = tables.chars.get(ord(c))
                if value is None:
                    continue
                tables.set_sequence(v + c, value + vowel)
                for (lv, rest), text in specials.items():
                    if lv == v:
                        tables.set_sequence(v + c + rest, value + text)
                if c == silent_h:
                    for s in sonorants:
                        tables.set_sequence(v + c + s, tables.chars[ord(s)] + vowel)
        for s in sonorants:
            tables.set_sequence(silent_h + s, tables.chars[ord(s)])
    add_thai_finals(tables, thai)
    # Lao: the semivowel sign nyo is the vowel ia, and ho before the
    # subscript lo only marks the tone of an l.
    tables.set_char(0x0EBD, "ia")
    tables.set_sequence("\u0EAB\u0EBC", "l")
    tables.set_char(0x0EBC, "l")


# Thai consonants at the end of a syllable, as RTGS writes them.
THAI_FINALS = {"k": "กขฃคฅฆ", "t": "จชซฌฎฏฐฑฒดตถทธศษส", "p": "บปพฟภ", "n": "ญณนรลฬ",
               "ng": "ง", "m": "ม"}


def add_thai_finals(tables, consonants):
    """Where a separator shows that a consonant ends its word, it takes its
    final value (กรุงเทพ Krung Thep); yo and wo after a vowel are the second
    half of a diphthong (ไทย Thai, ชัย chai, แมว maeo)."""
    finals = {c: value for value, letters_ in THAI_FINALS.items() for c in letters_}
    for c, value in finals.items():
        for separator in SEPARATORS:
            tables.set_sequence(c + separator, value + separator)
    for vowel in "ัาุูิี":
        base = tables.chars[ord(vowel)]
        tables.set_sequence(vowel + "ย", base + "i")
        tables.set_sequence(vowel + "ว", base + "o")
    for c in consonants:
        value = tables.chars.get(ord(c))
        if value is not None:
            # ไทย: the yo after a vowel that holds its own i is not read.
            tables.set_sequence("ไ" + c + "ย", value + "ai")


def add_hebrew(tables):
    add_source_chars(tables, "hebrew.txt")
    add_source_sequences(tables, "hebrew.txt")
    # With a vowel point, alef and ayin are silent carriers of the vowel, and
    # vav and yod are the consonants v and y.
    points = [chr(c) for c in list(range(0x05B0, 0x05BC)) + [0x05C7]]
    for letter, consonant in (("א", ""), ("ע", ""), ("ו", "v"), ("י", "y")):
        for point in points:
            vowel = tables.chars.get(ord(point))
            if vowel is not None and units(letter + point) not in tables.sequences:
                tables.set_sequence(letter + point, consonant + vowel)


def add_arabic(tables):
    add_source_chars(tables, "arabic.txt")
    add_source_sequences(tables, "arabic.txt")
    # An alif with a vowel mark only carries that vowel.
    for mark in "\u064E\u064F\u0650":
        tables.set_sequence("ا" + mark, tables.chars[ord(mark)])
    # With a vowel mark or sukun of its own, waw or ya is a consonant.
    for letter, consonant in (("و", "w"), ("ي", "y"), ("ی", "y")):
        for mark in "\u064E\u064F\u0650\u0652":
            tables.set_sequence(letter + mark, consonant + tables.chars[ord(mark)])
    # A short-vowel mark before the letter that lengthens it is one vowel.
    for mark, letters_ in (("\u064F", "و"), ("\u0650", "يی"), ("\u064E", "اى")):
        for letter in letters_:
            tables.set_sequence(mark + letter, tables.chars[ord(mark)])
    shadda = "\u0651"
    for cp in range(0x0621, 0x06D4):
        value = tables.chars.get(cp)
        if not value or not tables.ucd.category.get(cp) == "Lo":
            continue
        tables.set_sequence(chr(cp) + shadda, value + value)
        for vowel in "\u064E\u064F\u0650":
            tables.set_sequence(chr(cp) + shadda + vowel, value + value + tables.chars[ord(vowel)])


def add_supplementary(tables, pictographic):
    ucd = tables.ucd
    for cp in sorted(ucd.category):
        if cp <= 0xFFFF:
            continue
        key = chr(cp)
        if 0x1F1E6 <= cp <= 0x1F1FF:
            tables.set_sequence(key, chr(ord("A") + cp - 0x1F1E6))
        elif cp in pictographic or 0xE0000 <= cp <= 0xE007F or 0xFE00 <= cp <= 0xFE0F:
            tables.set_sequence(key, "")
        elif cp in ucd.decomposition and (0x1D400 <= cp <= 0x1D7FF or 0x1F100 <= cp <= 0x1F1FF
                                          or 0x1EE00 <= cp <= 0x1EEFF or 0x1FBF0 <= cp <= 0x1FBF9):
            text = decomposed_value_any(tables, cp)
            if text is not None:
                tables.set_sequence(key, text)


def decomposed_value_any(tables, cp):
    parts = []
    for p in tables.ucd.decompose(cp, True):
        value = chr(p) if p < 0x80 else tables.chars.get(p)
        if value is None:
            return None
        parts.append(value)
    return sanitize("".join(parts))


def add_capital_pairs(tables):
    """Capitals of the cased scripts that no transform taught: one whose
    replacement is several letters gives them in capitals, and in title case
    before a small letter of its script (Љиљана Ljiljana, ЉУБА LJUBA)."""
    ucd = tables.ucd
    for cp in range(0x00C0, 0x0530):
        value = tables.chars.get(cp)
        if ucd.category.get(cp) != "Lu" or not value or value == value.upper():
            continue
        if any(units(chr(cp) + c) in tables.sequences for c in "абвгдеaeiou"):
            continue  # a transform's learner has dealt with it
        lo, hi = ((0x0400, 0x052F) if cp >= 0x0400 else (0x0370, 0x03FF) if cp >= 0x0370
                  else (0x00C0, 0x024F))
        smalls = [chr(c) for c in range(lo, hi + 1) if ucd.category.get(c) == "Ll"]
        if cp < 0x0370:
            smalls += [chr(c) for c in range(ord("a"), ord("z") + 1)]
        tables.set_char(cp, value.upper())
        for small in smalls:
            text = value + tables.transliterate(small)
            if tables.transliterate(chr(cp) + small) != text:
                tables.set_sequence(chr(cp) + small, text)
        for separator in SEPARATORS:
            tables.set_sequence(chr(cp) + separator, value + separator)


def add_decomposed(tables):
    """A decomposed name (a base letter and its combining marks) gives what its
    composed form gives: for every character and every sequence key whose
    canonical decomposition the pass would read differently, the decomposed
    form as a sequence."""
    ucd = tables.ucd

    def nfd(text):
        return "".join(chr(p) for c in text for p in ucd.decompose(ord(c), False))

    keys = [chr(cp) for cp in sorted(ucd.decomposition) if cp <= 0xFFFF]
    keys += sorted(tables.sequences)
    for key in keys:
        decomposed = units(nfd(key))
        if decomposed == key or ord(decomposed[0]) < 0x80 or len(decomposed) > MAX_KEY_UNITS:
            continue
        composed = tables.transliterate(key)
        if tables.transliterate(decomposed) != composed:
            tables.set_sequence(decomposed, composed)


def add_halfwidth_kana(tables):
    """Halfwidth katakana write a voiced syllable as two characters (ｶﾞ) and
    have small letters of their own: every katakana entry, character or
    sequence, gets its halfwidth spelling as a sequence where the pass would
    read that differently."""
    ucd = tables.ucd
    halfwidth = {}
    for cp in range(0xFF61, 0xFFA0):
        entry = ucd.decomposition.get(cp)
        if entry and entry[0] == "<narrow>" and len(entry[1]) == 1:
            halfwidth[chr(entry[1][0])] = chr(cp)
    keys = [chr(cp) for cp in range(0x30A1, 0x30FB) if cp in tables.chars]
    keys += [k for k in sorted(tables.sequences) if all(0x30A0 <= ord(c) <= 0x30FF for c in k)]
    for key in keys:
        parts = [chr(p) for c in key for p in ucd.decompose(ord(c), False)]
        if not all(p in halfwidth for p in parts):
            continue
        narrow = units("".join(halfwidth[p] for p in parts))
        if len(narrow) > MAX_KEY_UNITS or narrow == key:
            continue
        wide = tables.transliterate(key)
        if tables.transliterate(narrow) != wide:
            tables.set_sequence(narrow, wide)


# ---------------------------------------------------------------------------

def build():
    ucd = Ucd()
    icu = Icu()
    tables = Tables(ucd)
    add_base(tables, read_any_ascii())
    add_source_chars(tables, "latin.txt")
    add_han(tables, read_mandarin())
    add_hangul(tables, read_jamo())
    add_cyrillic(tables, icu)
    add_greek(tables, icu)
    add_armenian(tables, icu)
    add_georgian(tables)
    add_hebrew(tables)
    add_arabic(tables)
    add_indic(tables, icu)
    add_leading_vowels(tables)
    add_kana(tables)
    add_source_chars(tables, "symbols.txt")
    add_decompositions(tables)
    add_supplementary(tables, read_pictographic())
    add_capital_pairs(tables)
    add_decomposed(tables)
    add_halfwidth_kana(tables)
    for cp, text in list(tables.chars.items()):
        if not is_safe_replacement(text) and text != "":
            tables.chars[cp] = sanitize(text)
    return tables


def char_table_text(tables):
    lines = [chr(cp) + "=" + tables.chars[cp] for cp in sorted(tables.chars)]
    return "".join(line + "\r\n" for line in lines)


def sequence_order(key):
    # Chains are tried in the reverse of the file's order, so within a chain a
    # longer key comes after the shorter ones it extends.
    return (key[0], len(key), key)


def sequence_table_text(tables):
    lines = [key + "=" + tables.sequences[key] for key in sorted(tables.sequences, key=sequence_order)]
    return "\r\n" + "".join(line + "\r\n" for line in lines)


def edit_distance(a, b):
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def check_against_cldr(tables):
    """How far the tables' spelling of CLDR's BGN/PCGN test names is from
    theirs (folded to ASCII, letters and digits): a check on names of real
    places that the rules were not tuned on."""
    ucd = tables.ucd
    folder = CLDR / "testData" / "transforms"
    figures = []
    for path in sorted(folder.glob("*-Latn-t-*-m0-bgn*.txt")):
        scores = []
        for line in path.read_text(encoding="utf-8").splitlines():
            if line.startswith("#") or line.count("\t") != 1:
                continue
            name, romanized = line.split("\t")
            ours = "".join(c for c in tables.transliterate(name).lower() if c.isascii() and c.isalnum())
            theirs = "".join(c for c in ucd.fold(romanized).lower() if c.isascii() and c.isalnum())
            if theirs:
                scores.append(edit_distance(ours, theirs) / max(len(ours), len(theirs)))
        if scores:
            label = path.stem.split("-")[0] + "".join("-" + v for v in path.stem.split("bgn")[1:] if v)
            figures.append(f"{label.replace('--', '-')} {sum(scores) / len(scores):.3f}")
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(ROOT / "data"), help="folder for the tables")
    parser.add_argument("--check", action="store_true",
                        help="also print the distance from CLDR's BGN/PCGN test names")
    args = parser.parse_args()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    tables = build()
    (out / "veloma1.tbl").write_bytes(char_table_text(tables).encode("utf-16-le", "surrogatepass"))
    (out / "veloma2.tbl").write_bytes(
        sequence_table_text(tables).encode("utf-16-le", "surrogatepass"))
    record = ["# What the delivered tables were generated from (tools/tablegen/generate)."]
    record += versions()
    record.append(f"character entries: {len(tables.chars)}")
    record.append(f"sequence entries: {len(tables.sequences)}")
    (out / "tables-sources.txt").write_text("\n".join(record) + "\n", encoding="utf-8")
    print(f"{out}/veloma1.tbl: {len(tables.chars)} entries; "
          f"{out}/veloma2.tbl: {len(tables.sequences)} entries")
    if args.check:
        print("distance from CLDR's BGN/PCGN test names: " + ", ".join(check_against_cldr(tables)))


if __name__ == "__main__":
    sys.exit(main())
