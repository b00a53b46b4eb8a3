"""Checks of the scorer of the quality report and the generator's check:
python3 -m unittest discover -s tools/tablegen/tests"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from tablegen import scoring  # noqa: E402


class EditDistanceTest(unittest.TestCase):
    def test_counts_insertions_deletions_and_substitutions(self):
        cases = [
            ("", "", 0),
            ("abc", "", 3),
            ("", "abc", 3),
            ("abc", "abc", 0),
            ("kitten", "sitting", 3),
            ("shchuka", "schuka", 1),
            ("moskva", "moscow", 3),
            ("ab", "ba", 2),  # a swap is two edits, not one
        ]
        for a, b, want in cases:
            with self.subTest(a=a, b=b):
                self.assertEqual(scoring.edit_distance(a, b), want)
                self.assertEqual(scoring.edit_distance(b, a), want)


class NormalizeTest(unittest.TestCase):
    def test_keeps_ascii_letters_and_digits_only(self):
        cases = [
            ("Sankt-Peterburg", False, "sanktpeterburg"),
            ("No 5", False, "no5"),
            ("Kuban'", False, "kuban"),
            ("ShchUKA", True, "ShchUKA"),
            ("SHCHUKA", False, "shchuka"),
            ("서울 Seoul", False, "seoul"),  # what is left untransliterated is missing
            ("Kraków", False, "krakw"),
        ]
        for text, keep_case, want in cases:
            with self.subTest(text=text, keep_case=keep_case):
                self.assertEqual(scoring.normalize(text, keep_case), want)

    def test_folding_takes_off_diacritics_and_strokes(self):
        cases = [
            ("Yëlkin", "Yelkin"),
            ("Kubanʹ", "Kubanʹ"),  # a modifier letter is no mark; normalize drops it
            ("ākarṣaka", "akarsaka"),
            ("Đakovo", "Dakovo"),
            ("Tbilisi", "Tbilisi"),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(scoring.fold_to_ascii(text), want)


class NameScoreTest(unittest.TestCase):
    def test_divides_by_the_reference_length(self):
        cases = [
            ("Moskva", "Moskva", False, 0.0),
            ("MOSKVA", "Moskva", False, 0.0),
            ("Moskwa", "Moskva", False, 1 / 6),
            ("ShchUKA", "SHCHUKA", True, 3 / 7),
            ("ShchUKA", "SHCHUKA", False, 0.0),
            ("Nizhniy Novgorod", "Nizhniy-Novgorod", False, 0.0),
            ("", "Seoul", False, 1.0),
            ("Seoulseoul", "Seoul", False, 1.0),
            ("", "–", False, 0.0),   # nothing to score against
            ("x", "–", False, 1.0),
        ]
        for answer, reference, keep_case, want in cases:
            with self.subTest(answer=answer, reference=reference, keep_case=keep_case):
                self.assertAlmostEqual(scoring.name_score(answer, reference, keep_case), want)


if __name__ == "__main__":
    unittest.main()
