"""The delivered ja set on everyday words of Japanese file names (days,
months, documents, school, family, surnames, places, the new-folder name,
era and company signs): tools/tablegen/tests/everyday-ja.tsv, a list written
by hand with its answers, read through the generator's model of the pass.

    python3 -m unittest discover -s tools/tablegen/tests -p test_everyday_ja.py
"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from tablegen.paths import ROOT  # noqa: E402
from tablegen.scoring import name_score  # noqa: E402
from tablegen.tables import Tables  # noqa: E402
from tablegen.text import units  # noqa: E402

WORDS = Path(__file__).resolve().parent / "everyday-ja.tsv"
# The words the set reads exactly now: a change that reads fewer fails.
EXACT_AT_LEAST = 172


def read_set(folder):
    """The tables of a delivered set, as the pass model holds them."""
    tables = Tables(None)
    chars = (folder / "veloma1.tbl").read_bytes().decode("utf-16-le", "surrogatepass")
    for line in chars.lstrip("\ufeff").split("\r\n"):
        if len(line) > 2 and line[1] == "=":
            tables.chars[ord(line[0])] = line[2:]
    sequences = (folder / "veloma2.tbl").read_bytes().decode("utf-16-le", "surrogatepass")
    for line in sequences.split("\r\n"):
        key, equals, text = line.partition("=")
        key = units(key)   # a key beyond the BMP as its two surrogates, as the pass sees it
        if key and equals:
            tables.sequences[key] = text
            tables.chains.setdefault(key[0], set()).add(key)
    return tables


class EverydayWordsTest(unittest.TestCase):
    def test_the_ja_set_reads_everyday_words(self):
        tables = read_set(Path(ROOT) / "data" / "sets" / "ja")
        pairs = [line.split("\t") for line in WORDS.read_text(encoding="utf-8").splitlines() if line]
        misses = [f"{word} {tables.transliterate(word)} (not {want})" for word, want in pairs
                  if name_score(tables.transliterate(word), want) > 0]
        self.assertGreaterEqual(len(pairs) - len(misses), EXACT_AT_LEAST, "; ".join(misses))

    def test_words_the_tables_read_right(self):
        tables = read_set(Path(ROOT) / "data" / "sets" / "ja")
        cases = [("田中", "Tanaka"), ("会議室", "Kaigishitsu"), ("予定表", "YoteiHyo"),
                 ("阿佐ケ谷", "Asagaya"), ("桜ヶ丘", "Sakuragaoka"), ("〆切", "Shimekiri"),
                 ("㍻", "Heisei"), ("㍼", "Showa"), ("㋿", "Reiwa"), ("㈱", "(Kabu)")]
        for word, want in cases:
            with self.subTest(word=word):
                self.assertEqual(tables.transliterate(word), want)


class BeyondTheBmpTest(unittest.TestCase):
    def test_an_ideograph_beyond_the_bmp_reads_as_the_kanji_it_stands_for(self):
        for folder in (Path(ROOT) / "data", Path(ROOT) / "data" / "sets" / "ja"):
            tables = read_set(folder)
            for ideograph, kanji in (("\U00020BB7", "吉"),):   # 𠮷
                with self.subTest(folder=folder.name, ideograph=ideograph):
                    self.assertEqual(tables.transliterate(ideograph), tables.transliterate(kanji))
                    self.assertTrue(tables.transliterate(ideograph).isascii())


if __name__ == "__main__":
    unittest.main()
