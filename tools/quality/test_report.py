"""Checks of the quality report's reading, its targets and its binding to the
module. The binding checks need the built module in VELOMA_MODULE (CTest sets
it)."""

import os
import tempfile
import unittest

import report
import transliterators
from transliterators import ICU, ToolError

VELOMA = report.VELOMA


def write(folder, name, text, encoding="utf-8"):
    path = os.path.join(folder, name)
    with open(path, "w", encoding=encoding, newline="") as file:
        file.write(text)
    return path


class ReadingTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def test_corpus_passes_over_comments_and_blank_lines(self):
        path = write(self.folder.name, "names.tsv",
                     "# group\tname\tromanization\n\nru\tМосква\tMoskva\r\nel\tΨαρά\tPsara\n")
        self.assertEqual(report.read_corpus(path),
                         [("ru", "Москва", "Moskva"), ("el", "Ψαρά", "Psara")])

    def test_corpus_line_without_three_fields_is_an_error_naming_the_line(self):
        for text in ["ru\tМосква\tMoskva\nru Тула Tula\n", "ru\tМосква\n", "ru\t\tMoskva\n",
                     "# only a comment\n"]:
            with self.subTest(text=text):
                path = write(self.folder.name, "names.tsv", text)
                with self.assertRaises(ToolError) as raised:
                    report.read_corpus(path)
                self.assertIn("names.tsv", str(raised.exception))

    def test_variants_decompose_and_capitalize_the_cased_groups_only(self):
        cases = report.corpus_cases([("ru", "Йогурт", "Yogurt"), ("ja", "がっこう", "gakkou")])
        self.assertEqual([c.name for c in cases["nfd"]], ["И\u0306огурт", "か\u3099っこう"])
        self.assertEqual([(c.name, c.reference, c.keep_case) for c in cases["capitals"]],
                         [("ЙОГУРТ", "YOGURT", True)])

    def test_cldr_pairs_are_folded_and_names_with_a_slash_left_out(self):
        write(self.folder.name, "ru.txt", "# comment\nЁлкин\tYëlkin\nа/б\ta/b\n\n")
        cases, skipped = report.read_cldr_pairs(self.folder.name, [("ru", "ru.txt")])
        self.assertEqual([(c.group, c.name, c.reference) for c in cases],
                         [("ru", "Ёлкин", "Yelkin")])
        self.assertEqual(skipped, 1)


def scores(veloma, peers):
    row = {"n": 1, VELOMA: veloma}
    row.update(dict(zip(transliterators.PEERS + [ICU], peers)))
    return row


class TargetsTest(unittest.TestCase):
    def names(self, composed, nfd, capitals):
        return {"composed": composed, "nfd": nfd, "capitals": capitals}

    def test_all_met(self):
        composed = {"ru": scores(0.01, [0.02, 0.03, 0.04, 0.05]),
                    "he": scores(0.40, [0.40, 0.5, 0.5, 0.5]),  # a tie with the best peer
                    "overall": scores(0.03, [0.09, 0.1, 0.1, 0.1])}
        nfd = {"overall": scores(0.034, [0.1, 0.1, 0.1, 0.1])}
        capitals = {"ru": scores(0.014, [0.1, 0.1, 0.1, 0.1]),
                    "overall": scores(0.014, [0.1, 0.1, 0.1, 0.1])}
        results = report.check_targets(self.names(composed, nfd, capitals), "all")
        self.assertEqual([met for met, _ in results], [True] * 6)

    def test_each_miss_is_reported(self):
        composed = {"ru": scores(0.03, [0.02, 0.03, 0.04, 0.05]),
                    "overall": scores(0.05, [0.09, 0.1, 0.1, 0.1])}
        nfd = {"overall": scores(0.056, [0.1, 0.1, 0.05, 0.1])}
        capitals = {"ru": scores(0.036, [0.1, 0.1, 0.1, 0.1]),
                    "overall": scores(0.036, [0.1, 0.1, 0.1, 0.03])}
        results = report.check_targets(self.names(composed, nfd, capitals), "all")
        self.assertEqual([met for met, _ in results], [False] * 6)
        self.assertIn("ru 0.0300 > any-ascii 0.0200", results[1][1])
        self.assertIn("ICU 0.0300", results[5][1])

    def test_composed_scope_leaves_the_variants_out(self):
        composed = {"overall": scores(0.01, [0.09, 0.1, 0.1, 0.1])}
        results = report.check_targets(self.names(composed, None, None), "composed")
        self.assertEqual([met for met, _ in results], [True, True])


MODULE = os.environ.get("VELOMA_MODULE")


@unittest.skipUnless(MODULE, "VELOMA_MODULE names no built module")
class ModuleBindingTest(unittest.TestCase):
    def setUp(self):
        self.tables = tempfile.TemporaryDirectory()
        self.addCleanup(self.tables.cleanup)

    def field4(self, names):
        module = transliterators.VelomaModule(MODULE, self.tables.name)
        try:
            return module.run(names)
        finally:
            module.close()

    def test_field4_through_the_tables_beside_the_copy(self):
        write(self.tables.name, "veloma1.tbl", "\ufeffп=p\r\nи=i\r\nр=r\r\n", "utf-16-le")
        write(self.tables.name, "veloma2.tbl", "\r\n\U0001d400=A\r\n", "utf-16-le")
        names = ["пир", "пир.txt", "п", "\U0001d400п", "\U0001f600п", "ø 5"]
        self.assertEqual(self.field4(names), ["pir", "pir.txt", "p", "Ap", "\U0001f600p", "ø 5"])

    def test_without_tables_the_name_comes_back(self):
        self.assertEqual(self.field4(["пир", "a"]), ["пир", "a"])

    def test_a_name_with_a_slash_is_refused(self):
        with self.assertRaises(ToolError):
            self.field4(["a/b"])


if __name__ == "__main__":
    unittest.main()
