"""Checks of the quality report's Japanese words: the corpus held out of the
tables, and the figures given for each reader."""

import os
import unittest

import report  # noqa: F401  (puts the tablegen package on the path)
import japanese_words as words
from tablegen import japanese


class FiguresTest(unittest.TestCase):
    def test_distance_exact_answers_and_capitals_inside_a_word(self):
        pairs = [("履歴書", "rirekisho"), ("一人", "hitori"), ("東京", "tokyo")]
        answers = {"set": ["Rirekisho", "Kazuto", "Tokyo"],
                   "peer": ["RiRekiSho", "HiTori", "toukyou"]}
        table = words.figures(pairs, answers)
        self.assertEqual(table["set"]["exact"], 2)
        self.assertEqual(table["set"]["inner_capitals"], 0)
        self.assertEqual(table["peer"]["exact"], 2)          # case is not scored
        self.assertEqual(table["peer"]["inner_capitals"], 2)  # but counted
        self.assertAlmostEqual(table["peer"]["mean"], (0 + 0 + 2 / 5) / 3)


@unittest.skipUnless(os.path.exists(os.path.join(words.UNIDIC, japanese.UNIDIC_LEXICON)),
                     "needs unidic-mecab")
class CorpusTest(unittest.TestCase):
    def test_words_are_common_held_out_and_romanized(self):
        pairs = words.held_out_words()
        self.assertEqual(len(pairs), words.WORD_COUNT)
        self.assertEqual(len({word for word, _ in pairs}), len(pairs))
        for word, reference in pairs:
            with self.subTest(word=word):
                self.assertTrue(japanese.is_held_out(word))
                self.assertTrue(reference.isascii() and reference.isalpha(), reference)

    def test_parts_are_held_out_and_romanized(self):
        parts = japanese.held_out_parts(words.IPADIC, words.UNIDIC, 50)
        self.assertEqual([label for label, _ in parts], [label for label, _ in japanese.HELD_OUT_PARTS])
        for label, pairs in parts:
            self.assertEqual(len(pairs), 50, label)
            for word, reference in pairs:
                with self.subTest(part=label, word=word):
                    self.assertTrue(japanese.is_held_out(word))
                    self.assertTrue(reference.isascii() and reference.isalpha(), reference)


class EverydayWordsTest(unittest.TestCase):
    def test_every_line_is_a_word_and_its_romanization(self):
        pairs = words.everyday_words()
        self.assertGreater(len(pairs), 100)
        for pair in pairs:
            with self.subTest(pair=pair):
                self.assertEqual(len(pair), 2)
                self.assertTrue(pair[1].isascii() and pair[1].isalpha(), pair)


if __name__ == "__main__":
    unittest.main()
