"""Checks of the held-out words' figures: their counts, and the capitals
counted inside a word."""

import os
import tempfile
import unittest
from unittest import mock

import report
import words
from tablegen import scoring


class CapitalInsideTest(unittest.TestCase):
    def test_a_capital_after_a_small_letter_is_inside_a_word(self):
        cases = [("GongSi", True), ("Gongsi", False), ("Yinhang Gongsi", False),
                 ("BEIJING", False), ("RiRekiSho.docx", True), ("", False)]
        for answer, inside in cases:
            with self.subTest(answer=answer):
                self.assertEqual(words.capital_inside(answer), inside)


class FiguresTest(unittest.TestCase):
    def test_each_tool_scored_on_the_corpus_group_only(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "words-zh.tsv"), "w", encoding="utf-8") as corpus:
                corpus.write("# comment\nzh-words\t银行\tyinhang\nzh-words\t公司\tgongsi\n"
                             "other\t长江\tchangjiang\n")

            def peers(names, chosen=words.PEERS):
                return {peer: ["YinXing", "GongSi"] if peer != "pinyin-pro" else
                        ["yinhang", "gongsi"] for peer in chosen}

            with mock.patch.object(words.transliterators, "run_npm_peers", peers):
                table = words.figures(folder, report.read_corpus,
                                      lambda names: ["Yinhang", "GongSi"],
                                      scoring.name_score, scoring.mean)
        row = table["zh-words"]
        self.assertEqual(row["n"], 2)
        self.assertEqual(row["exact"], {"Veloma": 2, "any-ascii": 1, "unidecode": 1,
                                        "transliteration": 1, "pinyin-pro": 2})
        self.assertEqual(row["capital_inside"]["Veloma"], 1)
        self.assertEqual(row["capital_inside"]["pinyin-pro"], 0)
        self.assertAlmostEqual(row["mean"]["any-ascii"], 2 / 7 / 2)


if __name__ == "__main__":
    unittest.main()
