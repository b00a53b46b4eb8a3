"""Checks of the quality report's reading, its targets and its binding to the
module. The binding checks need the built module in VELOMA_MODULE (CTest sets
it)."""

import os
import tempfile
import unittest

import report
import transliterators
from tablegen.sets import LanguageSet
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


# Names of several scripts: Latin, Cyrillic (two languages), kana and kanji,
# Chinese, Arabic (two languages), and a group without letters.
ROWS = [("latin", "Kraków", "Krakow"), ("ru", "Москва", "Moskva"), ("uk", "Київ", "Kyiv"),
        ("ja", "ラーメン", "ramen"), ("ja-kanji", "東京", "Tokyo"), ("zh", "北京", "Beijing"),
        ("ar", "دمشق", "Dimashq"), ("fa", "تهران", "Tehran"), ("sym", "№ 5", "No 5")]


class OtherScriptsTest(unittest.TestCase):
    def test_groups_sharing_no_script_with_the_sets_own(self):
        table = [
            (("uk",), ["latin", "ja", "ja-kanji", "zh", "ar", "fa", "sym"]),
            # Kanji are Chinese characters: the Japanese set leaves zh out too.
            (("ja", "ja-kanji"), ["latin", "ru", "uk", "ar", "fa", "sym"]),
            (("fa",), ["latin", "ru", "uk", "ja", "ja-kanji", "zh", "sym"]),
            # A set whose groups have no names claims no script.
            (("kk",), [group for group, _, _ in ROWS]),
        ]
        for own, others in table:
            with self.subTest(own=own):
                self.assertEqual(report.other_script_groups(ROWS, own), others)


def language_set(code, groups=(), cldr_pairs="", icu_transform="", **targets):
    return LanguageSet(code, code, "test", groups, cldr_pairs, icu_transform, **targets)


class SetsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def test_a_set_counts_when_either_table_is_there(self):
        for code, tables in [("uk", ["veloma1.tbl"]), ("kk", ["veloma2.tbl"]), ("ja", []),
                             ("be", ["veloma.tbl"])]:
            os.mkdir(os.path.join(self.folder.name, code))
            for table in tables:
                write(os.path.join(self.folder.name, code), table, "")
        sets = [language_set(code) for code in ["uk", "kk", "ja", "be", "fa"]]
        present, absent = report.find_sets(self.folder.name, sets)
        self.assertEqual([(s.code, os.path.basename(folder)) for s, folder in present],
                         [("uk", "uk"), ("kk", "kk")])
        self.assertEqual([s.code for s, _ in absent], ["ja", "be", "fa"])
        self.assertIn("no tables in", absent[0][1])

    def test_figures_of_a_set_from_its_groups_pairs_and_other_scripts(self):
        write(self.folder.name, "uk-pairs.txt", "Київ\tKyyiv\nа/б\ta/b\n")
        cases = report.SetCases(language_set("uk", ("uk",), "uk-pairs", "Ukrainian-Latin/BGN"),
                                ROWS, self.folder.name)
        self.assertEqual([c.group for c in cases.own], ["uk"])
        self.assertEqual([(c.group, c.reference) for c in cases.cldr], [("uk", "Kyyiv")])
        self.assertEqual(cases.skipped, 1)
        self.assertEqual(cases.other_groups, ["latin", "ja", "ja-kanji", "zh", "ar", "fa", "sym"])

        # Every tool answers the reference, but the set spells Київ "Kyiv" and
        # drops the Chinese; the default leaves Київ as it is.
        answers = {tool: {c.name: c.reference for c in cases.all()}
                   for tool in report.SET_TOOLS}
        answers[report.SET].update({"Київ": "Kyiv", "北京": ""})
        answers[VELOMA]["Київ"] = "Київ"
        report.score(cases.own + cases.cldr, answers, report.SET_TOOLS)
        report.score(cases.other, answers, report.SET_TOOLS[:-1])
        figures = report.set_figures(language_set("uk", ("uk",), "uk-pairs", "x"), cases)

        self.assertEqual(figures["names"]["uk"][report.SET], 0.0)
        self.assertEqual(figures["names"]["uk"][VELOMA], 1.0)
        self.assertAlmostEqual(figures["cldr"]["uk"][report.SET], 1 / 5)  # kyiv for kyyiv
        self.assertEqual(figures["other"]["zh"][report.SET], 1.0)
        self.assertEqual(figures["other"]["overall"]["n"], 7)
        self.assertNotIn(report.OWN_ICU, figures["other"]["overall"])
        self.assertEqual(report.check_set_targets(language_set("be"), figures),
                         [(False, "be: every group of another script at least as good as the "
                                  "default: missed by zh 1.0000 > 0.0000")])


def set_row(set_score, default_score, **peers):
    row = {"n": 1, report.SET: set_score, VELOMA: default_score}
    row.update({peer: peers.get(peer.replace("-", "_"), 0.5) for peer in transliterators.PEERS})
    return row


class SetTargetsTest(unittest.TestCase):
    def figures(self, names=None, cldr=None, other=None):
        return {"names": names or {}, "cldr": cldr or {},
                "other": other or {"overall": set_row(0.1, 0.1)}}

    def test_each_kind_of_target(self):
        uk = language_set("uk", group_bound=("uk", 0.020))
        ja = language_set("ja", group_bound=("ja-kanji", 0.150))
        kk = language_set("kk", cldr_peer="any-ascii")
        mk = language_set("mk", cldr_peer="transliteration")
        table = [
            (uk, self.figures(names={"uk": set_row(0.020, 0.066)}), [True, True]),
            (uk, self.figures(names={"uk": set_row(0.021, 0.066)}), [False, True]),
            (uk, self.figures(), [False, True]),  # no Ukrainian names at all
            (ja, self.figures(names={"ja-kanji": set_row(0.15, 0.97)}), [True, True]),
            (kk, self.figures(cldr={"kk": set_row(0.012, 0.088, any_ascii=0.012)}),
             [True, True]),
            (kk, self.figures(cldr={"kk": set_row(0.013, 0.088, any_ascii=0.012)}),
             [False, True]),
            (mk, self.figures(cldr={"mk": set_row(0.03, 0.05, transliteration=0.029)}),
             [False, True]),
            (language_set("fa", cldr_peer="any-ascii"), self.figures(), [False, True]),  # no pairs
            (language_set("be"), self.figures(other={"ru": set_row(0.0, 0.0),
                                                     "el": set_row(0.01, 0.0),
                                                     "overall": set_row(0.005, 0.0)}), [False]),
        ]
        for language, figures, met in table:
            with self.subTest(code=language.code, figures=figures):
                results = report.check_set_targets(language, figures)
                self.assertEqual([m for m, _ in results], met)
        self.assertIn("missed by el 0.0100 > 0.0000",
                      report.check_set_targets(language_set("be"), table[-1][1])[0][1])

    def test_default_no_worse_than_before_the_sets(self):
        before = report.DEFAULT_BEFORE_SETS
        for names, cldr, met in [(before["names"], before["cldr"], [True, True]),
                                 (before["names"] + 0.001, before["cldr"] - 0.01, [False, True]),
                                 (0.0, before["cldr"] + 0.001, [True, False])]:
            with self.subTest(names=names, cldr=cldr):
                results = report.check_default_before_sets(
                    {"composed": {"overall": scores(names, [0.1] * 4)}},
                    {"overall": scores(cldr, [0.1] * 4)})
                self.assertEqual([m for m, _ in results], met)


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

    def test_copies_named_after_sets_load_side_by_side_with_their_own_tables(self):
        sets = tempfile.TemporaryDirectory()
        self.addCleanup(sets.cleanup)
        write(self.tables.name, "veloma1.tbl", "\ufeffи=i\r\n", "utf-16-le")
        write(sets.name, "veloma1.tbl", "\ufeffи=y\r\n", "utf-16-le")
        default = transliterators.VelomaModule(MODULE, self.tables.name)
        self.addCleanup(default.close)
        uk = transliterators.VelomaModule(MODULE, sets.name, stem="uk")
        self.addCleanup(uk.close)
        self.assertEqual(sorted(os.listdir(uk.folder)), ["uk.wdx64", "uk1.tbl"])
        self.assertEqual((default.run(["и"]), uk.run(["и"]), default.run(["и"])),
                         (["i"], ["y"], ["i"]))

    def test_without_tables_the_name_comes_back(self):
        self.assertEqual(self.field4(["пир", "a"]), ["пир", "a"])

    def test_a_name_with_a_slash_is_refused(self):
        with self.assertRaises(ToolError):
            self.field4(["a/b"])


if __name__ == "__main__":
    unittest.main()
