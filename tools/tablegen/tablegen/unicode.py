"""Unicode's character data as Debian's unicode-data ships it."""

import bz2

from .paths import UNICODE


class Ucd:
    """UnicodeData.txt's names, categories, decompositions and simple case
    mappings."""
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
        """The code points `cp` decomposes to in full: canonically, or with
        `compat` also by the compatibility decompositions."""
        entry = self.decomposition.get(cp)
        if entry is None or (entry[0] and not compat):
            return [cp]
        out = []
        for part in entry[1]:
            out += self.decompose(part, compat)
        return out

    def is_mark(self, cp):
        """Whether `cp` is a combining mark (category M)."""
        return self.category.get(cp, "").startswith("M")

    def assigned(self, cp):
        """Whether `cp` is a character a name can hold: assigned, and no
        surrogate, private use or control."""
        return self.category.get(cp) not in (None, "Cs", "Co", "Cc", "Cn")

    def fold(self, text):
        """Latin text with its marks removed (ASCII where the letters allow)."""
        out = []
        for c in text:
            for p in self.decompose(ord(c), True):
                if not self.is_mark(p):
                    out.append(chr(p))
        return "".join(out)


def read_mandarin():
    """Unihan's first Mandarin reading of each character, {code point: pinyin}."""
    readings = {}
    with bz2.open(UNICODE / "Unihan_Readings.txt.bz2", "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("U+") and "\tkMandarin\t" in line:
                cp, _, value = line.rstrip("\n").split("\t")
                readings[int(cp[2:], 16)] = value.split()[0]
    return readings


def read_jamo():
    """Jamo.txt's short name of each jamo, {code point: name}."""
    names = {}
    for line in (UNICODE / "Jamo.txt").read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            cp, _, rest = line.partition(";")
            names[int(cp, 16)] = rest.split("#")[0].strip()
    return names


def read_pictographic():
    """The pictographs, emoji modifiers and emoji components of emoji-data.txt."""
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
