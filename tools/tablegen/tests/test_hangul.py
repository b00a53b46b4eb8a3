"""Checks of Korean read as it is pronounced: python3 -m unittest discover -s tools/tablegen/tests"""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from tablegen import hangul, hangul_sounds  # noqa: E402
from tablegen.tables import Tables  # noqa: E402


# The Revised Romanization's own examples of each change it writes, and of
# those it does not: (rule, word, reading).
RULES = [
    ("liaison", "한국어", "hangugeo"),
    ("liaison of ㄹ as r", "설악", "seorak"),
    ("liaison of the second of two finals", "닭이", "dalgi"),
    ("liaison of the second of two finals", "값이", "gapsi"),
    ("a silent ㅎ before a vowel", "좋아", "joa"),
    ("nasalisation", "국민", "gungmin"),
    ("nasalisation", "백마", "baengma"),
    ("nasalisation", "종로", "jongno"),
    ("nasalisation", "왕십리", "wangsimni"),
    ("nasalisation at two boundaries", "독립문", "dongnimmun"),
    ("nasalisation of ㄹ after ㄴ at a Sino-Korean ending", "신문로", "sinmunno"),
    ("liquidisation", "신라", "silla"),
    ("liquidisation", "설날", "seollal"),
    ("liquidisation", "별내", "byeollae"),
    ("ㄹ ㄹ as ll", "울릉도", "ulleungdo"),
    ("palatalisation", "같이", "gachi"),
    ("palatalisation", "굳이", "guji"),
    ("palatalisation", "해돋이", "haedoji"),
    ("palatalisation before 히", "굳히다", "guchida"),
    ("aspiration of ㄱ ㄷ ㅈ after ㅎ", "좋고", "joko"),
    ("aspiration of ㄱ ㄷ ㅈ after ㅎ", "놓다", "nota"),
    ("aspiration of ㄱ ㄷ ㅈ after ㅎ", "낳지", "nachi"),
    ("no tensing", "압구정", "apgujeong"),
    ("no tensing", "낙동강", "nakdonggang"),
    ("no tensing", "합정", "hapjeong"),
    ("no aspiration after ㄱ ㄷ ㅂ in nouns", "묵호", "mukho"),
    ("no aspiration after ㄱ ㄷ ㅂ in nouns", "집현전", "jiphyeonjeon"),
    ("no change after ㅇ before a vowel", "강원", "gangwon"),
]


class SoundChangesTest(unittest.TestCase):

    def test_each_rule_reads_the_systems_own_examples(self):
        for rule, word, reading in RULES:
            with self.subTest(rule=rule, word=word):
                self.assertEqual(hangul_sounds.romanize(word), reading)

    def test_no_change_crosses_into_an_administrative_unit(self):
        cases = [("삼죽면", "samjukmyeon"), ("인왕리", "inwangri"), ("종로구", "jongnogu")]
        for word, reading in cases:
            with self.subTest(word=word):
                self.assertEqual(hangul.reference(word, place=True), reading)
        self.assertEqual(hangul.reference("삼죽면", place=False), "samjungmyeon")

    def test_a_change_that_leaves_the_letters_alone_is_no_change(self):
        self.assertEqual(hangul_sounds.changed_boundaries("반응"), [])   # ba-neung, ban-eung
        self.assertEqual(hangul_sounds.changed_boundaries("한국어"), [1])

    def test_a_pair_reads_its_outer_consonants_as_alone(self):
        # 독립문's pair 독립 meets 문 on its other side, but its entry reads 립 alone.
        self.assertEqual(hangul_sounds.pair_reading("독립문", 0), "dongnip")
        self.assertEqual(hangul_sounds.pair_reading("독립문", 1), "rimmun")


def vocabulary_files(folder, hanja_lines, hunspell_lines):
    hanja = Path(folder) / "hanja.txt"
    hanja.write_text("# comment\n" + "".join(line + "\n" for line in hanja_lines),
                     encoding="utf-8")
    hunspell = Path(folder) / "ko.dic"
    hunspell.write_text(f"{len(hunspell_lines)}\n" + "".join(line + "\n" for line in hunspell_lines),
                        encoding="utf-8")
    return hanja, hunspell


class VocabularyTest(unittest.TestCase):

    def test_reads_both_sources_and_marks_places_but_not_the_norths_spellings(self):
        import unicodedata
        with tempfile.TemporaryDirectory() as folder:
            decomposed = unicodedata.normalize("NFD", "설날")   # ko.dic stores jamo
            files = vocabulary_files(folder, ["국민:國民:", "종로구:鍾路區:지명", "ㄱ자집:ㄱ字집:",
                                              "가:家:", "락관:樂觀:"], [decomposed + "/25", "1루/25"])
            words = hangul.read_vocabulary(*files)
        self.assertEqual(words, {"국민": False, "종로구": True, "설날": False})


class EntriesTest(unittest.TestCase):

    def entries(self, vocabulary, limit=1000):
        vocabulary = {w: p for w, p in vocabulary.items() if not hangul.is_held_out(w)}
        return hangul.korean_entries(vocabulary, hangul.word_weights(vocabulary), limit)[0]

    def starts(self, vocabulary):
        vocabulary = {w: p for w, p in vocabulary.items() if not hangul.is_held_out(w)}
        return hangul.korean_entries(vocabulary, hangul.word_weights(vocabulary), 1000)[1]

    def test_pairs_with_a_change_get_an_entry_and_others_none(self):
        entries = self.entries({"국민": False, "종로구": True, "서울": False, "한국어": False})
        self.assertEqual(entries.get("국민"), "gungmin")
        self.assertEqual(entries.get("종로"), "jongno")
        self.assertEqual(entries.get("국어"), "gugeo")
        self.assertNotIn("서울", entries)
        self.assertNotIn("로구", entries)

    def test_a_reading_longer_than_a_replacement_gets_no_entry(self):
        self.assertNotIn("강릉", self.entries({"강릉": False}))   # gangneung: nine letters

    def test_the_unit_of_a_place_outweighs_a_rarer_word(self):
        entries = self.entries({"삼백리": True, "백리": False})
        self.assertNotIn("백리", entries)
        entries = self.entries({"백리": False})
        self.assertEqual(entries.get("백리"), "baengni")

    def test_a_word_the_pairs_would_read_wrong_gets_its_own_entry(self):
        # 독일 and 일어 each change; longest match from the left would take 독일
        # and leave 일어's change unread.
        entries = self.entries({"독일어": False})
        self.assertEqual(entries.get("독일어"), "dogireo")

    def test_the_weightiest_entries_are_kept_under_the_limit(self):
        vocabulary = {"국민": False, "국어": False, "국립": False, "직립": False}
        entries = self.entries(vocabulary, limit=2)
        self.assertEqual(len(entries), 2)
        self.assertTrue(set(entries) <= {"국민", "국어", "국립", "직립"})

    def test_a_syllable_that_begins_with_r_begins_as_the_pairs_no_entry_reads_mostly_give_it(self):
        # gangneung and jeongneung are too long for an entry; taereung too,
        # but it is one word against two.
        self.assertEqual(self.starts({"강릉": True, "정릉": False, "태릉": False}), {"릉": "neung"})
        # Where the pair fits an entry, the entry reads it: 종로 jongno.
        self.assertEqual(self.starts({"종로": True, "로마": False}), {})

    def test_the_pass_reads_a_word_with_the_entries(self):
        tables = Tables(None)
        for key, text in self.entries({"독립": False, "립문": False}).items():
            tables.set_sequence(key, text)
        for c in "독립문앞":
            tables.chars[ord(c)] = hangul_sounds.romanize(c)
        self.assertEqual(tables.transliterate("독립문 앞"), "dongnipmun ap")


if __name__ == "__main__":
    unittest.main()
