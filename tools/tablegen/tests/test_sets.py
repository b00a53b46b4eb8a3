"""Checks of the list of table sets: python3 -m unittest discover -s tools/tablegen/tests"""

import importlib
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from tablegen.paths import ROOT  # noqa: E402
from tablegen.sets import DEFAULT, SETS  # noqa: E402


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


if __name__ == "__main__":
    unittest.main()
