"""Checks of the list of table sets: python3 -m unittest discover -s tools/tablegen/tests"""

import importlib
import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from tablegen.paths import ROOT  # noqa: E402
from tablegen.sets import CODE, DEFAULT, SETS, listing  # noqa: E402


def corpus_groups():
    groups = set()
    for line in (ROOT / "data" / "corpus" / "names-dev.tsv").read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            groups.add(line.split("\t")[0])
    return groups


class SetListTest(unittest.TestCase):
    def test_each_set_names_a_stage_and_groups_the_corpus_has(self):
        corpus = corpus_groups()
        for language_set in SETS:
            with self.subTest(code=language_set.code):
                module, function = language_set.stage.split(".")
                stage = getattr(importlib.import_module(f"tablegen.{module}"), function)
                self.assertTrue(callable(stage))
                self.assertTrue(language_set.inputs)
                self.assertLessEqual(set(language_set.corpus_groups), corpus)
                named = set(language_set.cased_groups) | set(language_set.in_default_overall)
                if language_set.group_bound:
                    named.add(language_set.group_bound[0])
                self.assertLessEqual(named, set(language_set.corpus_groups))
        self.assertLessEqual(set(DEFAULT.cased_groups), corpus)
        self.assertEqual(len({s.code for s in SETS}), len(SETS))

    def test_each_code_names_a_folder_and_a_test_of_its_own(self):
        # Folders differ by more than case on Windows; the module's tests
        # name a set with "-" read as "_".
        seen = {}
        for language_set in (DEFAULT,) + SETS:
            code = language_set.code
            with self.subTest(code=code):
                self.assertTrue(CODE.fullmatch(code),
                                f"{code!r}: a code takes letters, digits, '-' and '_' only")
                folded = code.lower().replace("-", "_")
                self.assertNotIn(folded, seen, f"{code!r} and {seen.get(folded)!r} name one folder "
                                 "on Windows, or one test")
                seen[folded] = code

    def test_each_set_says_which_units_it_makes_its_own(self):
        for language_set in SETS:
            with self.subTest(code=language_set.code):
                self.assertTrue(language_set.own_units,
                                f"give the set {language_set.code} its own_units: the ranges of "
                                "its language's script")
                for first, last in language_set.own_units:
                    self.assertLessEqual(first, last)
                    self.assertLessEqual(last, 0xFFFF)

    def test_each_set_has_a_target_or_a_case(self):
        cases = (ROOT / "tests" / "delivered_tables_test.cpp").read_text(encoding="utf-8")
        with_cases = set(re.findall(r'SetRuleCase\{"([^"]+)"', cases))
        for language_set in SETS:
            with self.subTest(code=language_set.code):
                self.assertTrue(
                    language_set.group_bound or language_set.cldr_peer
                    or language_set.code in with_cases,
                    f"the set {language_set.code} has no target (group_bound or cldr_peer here) "
                    "and no SetRuleCase in tests/delivered_tables_test.cpp: give it one")

    def test_the_index_of_the_sets_is_what_the_list_writes(self):
        written = (ROOT / "data" / "sets" / "sets.tsv").read_text(encoding="utf-8")
        self.assertEqual(written, "\n".join(listing()) + "\n",
                         "data/sets/sets.tsv is stale: run tools/tablegen/generate")


if __name__ == "__main__":
    unittest.main()
