"""How a transliteration is scored against a reference: the one metric of
the quality report (tools/quality) and of the generator's --check.

A name's score is the edit distance between the two after normalization,
divided by the length of the normalized reference (a character error rate):
0 is a perfect answer, 1 as many errors as the reference has letters.
Normalization keeps ASCII letters and digits only, lower-cased unless the
variant scores case; so spaces, hyphens and apostrophes never count, and a
letter left untransliterated counts as missing.
"""

import unicodedata

NORMALIZATION = ("edit distance / length of the reference, "
                 "ASCII letters and digits only")

# Latin letters whose stroke or bar no decomposition removes.
_UNDECOMPOSABLE = str.maketrans({"đ": "d", "Đ": "D", "ħ": "h", "Ħ": "H",
                                 "ł": "l", "Ł": "L", "ø": "o", "Ø": "O"})


def normalize(text, keep_case=False):
    """The letters and digits of `text` that the score compares."""
    if not keep_case:
        text = text.lower()
    return "".join(c for c in text if c.isascii() and c.isalnum())


def fold_to_ascii(text):
    """A romanization with its diacritics taken off (Kubanʹ -> Kuban)."""
    decomposed = unicodedata.normalize("NFD", text)
    bare = "".join(c for c in decomposed if unicodedata.category(c) != "Mn")
    return unicodedata.normalize("NFC", bare).translate(_UNDECOMPOSABLE)


def edit_distance(a, b):
    """Levenshtein distance: insertions, deletions and substitutions."""
    if len(a) < len(b):
        a, b = b, a
    previous = list(range(len(b) + 1))
    for i, char_a in enumerate(a, 1):
        current = [i]
        for j, char_b in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1,
                               previous[j - 1] + (char_a != char_b)))
        previous = current
    return previous[-1]


def name_score(answer, reference, keep_case=False):
    """The normalized distance of one answer from its reference."""
    got = normalize(answer, keep_case)
    want = normalize(reference, keep_case)
    if not want:
        return 0.0 if not got else 1.0
    return edit_distance(got, want) / len(want)


def read_cldr_pairs(path):
    """CLDR's test pairs in the file `path`: ([(name, romanization folded to
    ASCII)], how many pairs were left out), or ValueError naming the line of
    one that is not a name and its romanization. A name that holds a "/" is
    left out: no file can be called that, and field 4 reads file names."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    pairs = []
    skipped = 0
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 2:
            raise ValueError(f"{path}:{number}: expected a name and its romanization")
        name, romanized = fields
        if "/" in name:
            skipped += 1
            continue
        pairs.append((name, fold_to_ascii(romanized)))
    return pairs, skipped


def mean(values):
    """The mean of `values`; NaN when there are none."""
    values = list(values)
    return sum(values) / len(values) if values else float("nan")
