"""Checks of the Chinese words: python3 -m unittest discover -s tools/tablegen/tests"""

import sys
import unicodedata
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from tablegen import han  # noqa: E402
from tablegen.tables import Tables  # noqa: E402


class PlainUcd:
    """Enough of the character database for Han: marks folded away, and one
    radical that decomposes to an ideograph."""

    decomposition = {0x2F84: ("<compat>", [0x884C])}   # ⾄ stands for 行 here

    def fold(self, text):
        return "".join(c for c in unicodedata.normalize("NFD", text)
                       if not unicodedata.combining(c))


def tables_with(readings):
    tables = Tables(PlainUcd())
    han.add_han(tables, {ord(c): r for c, r in readings.items()})
    return tables


def words_of(entries):
    """The dictionary's form: word -> (syllables, frequency), commonest first."""
    return {word: (reading.split(), 1.0 / rank) for rank, (word, reading)
            in enumerate(entries, 1)}


# 行 is read xing alone; in more of the words that no entry covers, hang.
READINGS = {"银": "yín", "行": "xíng", "业": "yè", "中": "zhōng", "国": "guó",
            "公": "gōng", "司": "sī", "同": "tóng", "分": "fēn", "人": "rén",
            "绿": "lǜ", "色": "sè"}


class ChineseWordsTest(unittest.TestCase):
    def setUp(self):
        self.words = words_of([
            ("银行", "yin hang"), ("公司", "gong si"), ("中国", "zhong guo"),
            ("行业", "hang ye"), ("同行", "tong hang"), ("分行", "fen hang"),
            ("中国银行", "zhong guo yin hang"), ("绿色", "lyu se"),
            ("中国人", "zhong guo ren"),
        ])
        self.held_out = {w for w in self.words if han.is_held_out(w)}
        self.tables = tables_with(READINGS)
        han.add_chinese_words(self.tables, self.words)
        self.added, self.changed = self.tables.chinese_words

    def test_words_read_as_words_with_one_capital(self):
        cases = [("银行", "Yinhang"), ("公司", "Gongsi"), ("绿色", "Lyuse")]
        for word, reading in cases:
            if word not in self.held_out:
                with self.subTest(word=word):
                    self.assertEqual(self.tables.transliterate(word), reading)

    def test_a_reading_longer_than_an_entry_holds_is_read_in_pieces(self):
        # Zhongguo is eight letters: 中 and 国 read alone; 中国银行 in three pieces.
        self.assertNotIn("中国", self.tables.sequences)
        self.assertEqual(self.tables.transliterate("中国").lower(), "zhongguo")
        if "中国银行" not in self.held_out and "银行" not in self.held_out:
            self.assertEqual(self.tables.transliterate("中国银行").lower(), "zhongguoyinhang")

    def test_a_character_takes_its_reading_in_the_words_no_entry_covers(self):
        # 行 is hang in the uncovered words here; 人 keeps its own reading.
        self.assertEqual(self.tables.chars[ord("行")], "Hang")
        self.assertEqual(self.changed[ord("行")], "Xing")
        self.assertEqual(self.tables.chars[ord("人")], "Ren")

    def test_held_out_words_get_no_entry(self):
        words = words_of([(chr(0x4E00 + i) + chr(0x4E01 + i), "yi ding") for i in range(400)])
        tables = tables_with({chr(0x4E00 + i): "yī" for i in range(401)})
        han.add_chinese_words(tables, words)
        added, _ = tables.chinese_words
        held = {w for w in words if han.is_held_out(w)}
        self.assertTrue(held, "one word in forty, of four hundred")
        self.assertFalse(held & added)
        self.assertEqual([w for w, _ in han.held_out_words(words)], han.by_use(
            {w: words[w] for w in held}))

    def test_a_set_that_reads_han_its_own_way_gets_the_characters_back(self):
        tables = self.tables.copy()
        tables.set_char(0x2F84, tables.chars[ord("行")])
        tables.chinese_words = (self.added, dict(self.changed))
        han.note_derived_readings(tables)
        han.drop_chinese_words(tables, *tables.chinese_words)
        self.assertFalse(set(tables.sequences) & self.added)
        self.assertEqual(tables.chars[ord("行")], "Xing")
        self.assertEqual(tables.chars[0x2F84], "Xing")
        self.assertEqual(self.tables.chars[ord("行")], "Hang", "the default keeps its own")

    def test_no_split_where_a_piece_does_not_read_alone(self):
        chars = {ord("中"): "Zhong", ord("国"): "Gou"}
        self.assertIsNone(han.split_word("中国", ["zhong", "guo"], chars, {}))


if __name__ == "__main__":
    unittest.main()
