"""Checks of the Japanese kanji readings: python3 -m unittest discover -s tools/tablegen/tests"""

import random
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from tablegen import japanese  # noqa: E402
from tablegen.japanese import Word  # noqa: E402
from tablegen.scoring import edit_distance  # noqa: E402
from tablegen.text import MAX_KEY_UNITS, MAX_REPLACEMENT_UNITS, is_safe_replacement  # noqa: E402

UNICODE = Path("/usr/share/unicode")
IPADIC = Path("/usr/share/mecab/dic/ipadic")
UNIDIC = Path("/usr/share/mecab/dic/unidic")


def romanizer():
    return japanese.default_romanizer()


class RomanizerTest(unittest.TestCase):
    """Readings must come out as the default tables spell kana."""

    def test_katakana_readings_as_the_default_spells_kana(self):
        r = romanizer()
        cases = [
            ("トウキョウ", "tokyo"),          # ou collapsed
            ("オオサカ", "osaka"),            # oo collapsed
            ("キュウシュウ", "kyushu"),        # uu after a digraph
            ("ホッカイドウ", "hokkaido"),      # sokuon doubles
            ("サッポロ", "sapporo"),
            ("マッチャ", "matcha"),           # ch doubles as tch
            ("チャワン", "chawan"),
            ("ラーメン", "ramen"),            # the long mark is not written
            ("シンジュク", "shinjuku"),
            ("ニッ", "ni"),                  # a final sokuon is not written
            ("ケイコ", "keiko"),              # ei is kept
            ("さいたま", "saitama"),          # hiragana too
            ("きょうと", "kyoto"),
        ]
        for kana, want in cases:
            with self.subTest(kana=kana):
                self.assertEqual(r.romanize(kana), want)

    def test_anything_but_kana_is_refused(self):
        r = romanizer()
        for text in ("東京", "Tokyo", "トウ*", "ヷ"):
            with self.subTest(text=text):
                self.assertIsNone(r.romanize(text))

    def test_unihan_romaji_back_to_katakana(self):
        r = romanizer()
        cases = [("KYOU", "キョウ"), ("SHIMA", "シマ"), ("TOU", "トウ"), ("SAKKA", "サッカ"),
                 ("NIN", "ニン"), ("CHA", "チャ"), ("MATCHI", "マッチ"), ("XQ", None)]
        for romaji, want in cases:
            with self.subTest(romaji=romaji):
                self.assertEqual(r.katakana(romaji), want)


class ReaderTest(unittest.TestCase):
    def test_ipadic_lines(self):
        text = ("東京,1293,1293,3003,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー\n"
                "\n"
                "short,1,2\n"
                "悪い,1,1,x,名詞,一般,*,*,*,*,悪い,ワルイ,ワルイ\n")
        self.assertEqual(japanese.parse_ipadic(text, "place"),
                         [Word("東京", "トウキョウ", 3003, "place", kind="place")])

    def test_unihan_lines(self):
        text = ("# comment\n"
                "U+5DDD\tkJapaneseKun\tKAWA\n"
                "U+5DDD\tkJapaneseOn\tSEN\n"
                "U+5DDD\tkMandarin\tchuān\n"
                "U+20000\tkJapaneseOn\tKA\n"        # beyond the BMP: not a table key
                "U+3042\tkJapaneseOn\tA\n")         # not a kanji
        self.assertEqual(japanese.parse_unihan(text), {"川": (["KAWA"], ["SEN"])})


class AlignTest(unittest.TestCase):
    FORMS = japanese.reading_forms({
        "鹿": {"シカ", "カ"}, "児": {"コ", "ジ"}, "島": {"シマ", "トウ"}, "佐": {"サ"},
        "木": {"キ", "モク"}, "日": {"ニチ", "ヒ"}, "光": {"コウ", "ヒカリ"},
        "東": {"トウ"}, "京": {"キョウ"},
    })

    def test_pieces_of_readings(self):
        cases = [
            ("鹿児島", "カゴシマ", ["カ", "ゴ", "シマ"], [True, True, True]),   # voiced inside
            ("佐々木", "ササキ", ["サ", "サ", "キ"], [True, True, True]),       # 々 repeats
            ("日光", "ニッコウ", ["ニッ", "コウ"], [True, True]),               # ニチ cut to ニッ
            ("東京", "トウキョウ", ["トウ", "キョウ"], [True, True]),           # small kana stay
            ("東島", "アズマシマ", ["アズマ", "シマ"], [False, True]),   # 東 read unknown
        ]
        for surface, reading, pieces, flags in cases:
            with self.subTest(surface=surface):
                self.assertEqual(japanese.align(surface, reading, self.FORMS), (pieces, flags))

    def test_too_few_kana(self):
        self.assertIsNone(japanese.align("鹿児島", "カゴ", self.FORMS))

    def test_a_spelling_without_its_okurigana_reads_the_stem_whole(self):
        # 申込 is 申し込み written without its kana: 申 reads モウシ there,
        # the whole of the stem 申し, and not the dictionary form 申す.
        words = [Word("申し", "モウシ", 5000, "form", "unidic", "form", stem=True),
                 Word("申す", "モウス", 5000, "form", "unidic", "form"),
                 Word("込み", "コミ", 5000, "form", "unidic", "form", stem=True)]
        known = japanese.known_readings(words, {}, romanizer())
        self.assertEqual((known["申"], known["込"]), ({"モウシ"}, {"コミ"}))
        forms = japanese.reading_forms(known)
        self.assertEqual(japanese.align("申込", "モウシコミ", forms), (["モウシ", "コミ"], [True, True]))
        self.assertEqual(japanese.align("申込書", "モウシコミショ", forms)[0], ["モウシ", "コミ", "ショ"])

    def test_unidic_marks_the_stems_that_make_nouns(self):
        def line(surface, pos, form, kana):
            fields = [surface, "0", "0", "5000", pos, "一般", "*", "*", "五段-サ行", form]
            fields += ["*"] * (japanese.UNIDIC_KANA - len(fields)) + [kana]
            return ",".join(fields)
        words = japanese.parse_unidic([line("申し", "動詞", "連用形-一般", "モウシ"),
                                       line("申す", "動詞", "終止形-一般", "モウス")])
        self.assertEqual([(w.surface, w.stem) for w in words], [("申し", True), ("申す", False)])


def fixture_words():
    place = "place"
    return [
        Word("北海道", "ホッカイドウ", 6529, place),
        Word("北海", "ホッカイ", 10418, place),
        Word("道", "ドウ", 11196, place),
        Word("道", "ミチ", 11198, place),
        Word("東京", "トウキョウ", 3003, place),
        Word("東京", "ヒガシキョウ", 9000, "name"),
        Word("松山", "マツヤマ", 5000, place),
        Word("松山寺", "ショウザンジ", 8000, "proper"),   # must not read 松山 as Shozan
        Word("松", "マツ", 7000, "noun"),
        Word("山", "ヤマ", 7000, "noun"),
        Word("寺", "ジ", 7000, "reading"),
        Word("鹿児島", "カゴシマ", 5930, place),
        Word("鹿児", "カコ", 8727, "proper"),              # a word: no place's split reads it otherwise
        Word("島", "シマ", 8945, "noun"),
        Word("中島", "ナカジマ", 8000, "name"),
        Word("島田", "シマダ", 8000, "name"),
        Word("島村", "シマムラ", 8000, "name"),
        Word("田", "タ", 8000, "noun"),
        Word("村", "ムラ", 8000, "noun"),
        Word("中", "ナカ", 8000, "noun"),
        Word("大学", "ダイガク", 4000, "noun"),            # a general noun: an entry too
    ]


FIXTURE_UNIHAN = {
    "鹿": (["SHIKA", "KA"], ["ROKU"]), "児": (["KO"], ["JI"]), "京": (["MIYAKO"], ["KYOU"]),
    "東": (["HIGASHI"], ["TOU"]), "北": (["KITA"], ["HOKU"]), "海": (["UMI"], ["KAI"]),
    "寺": (["TERA"], ["JI"]), "松": (["MATSU"], ["SHOU"]), "山": (["YAMA"], ["SAN"]),
    "栃": (["TOCHI"], []), "鬱": ([], ["UTSU"]), "寏": (["GURURITOMEGURASHITAKAKI"], ["KAN"]),
}


class BuildTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.chars, cls.sequences = japanese.build_entries(fixture_words(), FIXTURE_UNIHAN, romanizer())

    def read(self, text):
        return japanese.reading_tables(self.chars, self.sequences, romanizer()).transliterate(text).lower()

    def test_place_names_read_whole(self):
        cases = [("北海道", "hokkaido"),    # 北海 + 道, the word too long for one entry
                 ("東京", "tokyo"),         # the place's reading over the surname's
                 ("鹿児島", "kakoshima"),    # 鹿児 reads as the word it is, not as a piece
                 ("松山", "matsuyama")]     # left to its kanji
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(self.read(text), want)

    def test_entries_chosen(self):
        self.assertEqual(self.sequences.get("北海"), "Hokkai")
        self.assertEqual(self.chars.get("道"), "Do")
        self.assertEqual(self.read("鹿児"), "kako")
        self.assertNotIn("松山", self.sequences)
        self.assertEqual(self.sequences.get("大学"), "Daigaku")

    def test_character_reading_from_names_then_unihan(self):
        self.assertEqual(self.chars["島"], "Shima")     # shima twice in names, jima once
        self.assertEqual(self.chars["栃"], "Tochi")     # Unihan's kun
        self.assertEqual(self.chars["鬱"], "Utsu")      # Unihan's on when there is no kun
        self.assertEqual(self.chars["寏"], "Kan")       # or when the kun is a phrase

    def test_same_entries_whatever_the_order_of_the_words(self):
        words = fixture_words()
        random.Random(7).shuffle(words)
        self.assertEqual(japanese.build_entries(words, FIXTURE_UNIHAN, romanizer()),
                         (self.chars, self.sequences))


def word_fixture():
    noun, name = "noun", "name"
    return [
        Word("祭り", "マツリ", 5000, noun),
        Word("夏祭り", "ナツマツリ", 6000, noun),
        Word("祭日", "サイジツ", 6000, noun),
        Word("夏", "ナツ", 5000, "reading"),
        Word("休み", "ヤスミ", 4000, noun),
        Word("届け出", "トドケデ", 5000, noun),
        Word("出口", "デグチ", 5000, noun),
        Word("履歴書", "リレキショ", 5000, noun),
        Word("履歴", "リレキ", 5000, noun),
        Word("一人", "カズト", 7000, name, "unidic"),
        Word("一人", "ヒトリ", -1000, noun, "unidic"),
        Word("山崎", "ヤマザキ", 6000, name),
        Word("宮崎", "ミヤザキ", 6000, "place"),
        Word("柴崎", "シバザキ", 6000, name),
        Word("岩崎", "イワサキ", 6000, name),
    ]


WORD_UNIHAN = {
    "祭": (["MATSURI"], ["SAI"]), "夏": (["NATSU"], ["KA"]), "休": (["YASUMI"], ["KYUU"]),
    "届": (["TODOKE"], []), "出": (["DE"], ["SHUTSU"]), "履": (["HAKU"], ["RI"]),
    "歴": ([], ["REKI"]), "書": (["KAKU"], ["SHO"]), "一": (["HITO"], ["ICHI"]),
    "人": (["HITO"], ["NIN"]), "崎": (["SAKI"], []), "山": (["YAMA"], []),
    "宮": (["MIYA"], []), "柴": (["SHIBA"], []), "岩": (["IWA"], []), "口": (["KUCHI"], []),
    "日": (["HI"], ["JITSU"]),
}


class WordTest(unittest.TestCase):
    """Okurigana, one capital a word, use between a word and a name, rendaku."""

    @classmethod
    def setUpClass(cls):
        cls.chars, cls.sequences = japanese.build_entries(word_fixture(), WORD_UNIHAN, romanizer())
        cls.tables = japanese.reading_tables(cls.chars, cls.sequences, romanizer())

    def test_readings(self):
        cases = [
            ("祭り", "Matsuri"),       # the okurigana read once, not Matsuriri
            ("夏祭り", "NatsuMatsuri"),  # too long for an entry: 夏 and 祭り as entries read it
            ("祭", "Matsu"),           # the kun reading without its okurigana
            ("休み", "Yasumi"),
            ("届け出", "Todokede"),     # 届け as a piece, then 出, small: inside long words
            ("履歴書", "Rirekisho"),    # the piece after the first is small
            ("履歴", "Rireki"),
            ("一人", "Hitori"),         # the word in most use, not the name
            ("宮崎", "MiyaZaki"),       # 崎 mostly second in names: voiced; names leave
            ("山崎", "YamaZaki"),       # its case alone (山 and 田 end many of them)
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(self.tables.transliterate(text), want)

    def test_one_capital_in_every_sequence(self):
        for key, text in self.sequences.items():
            with self.subTest(key=key):
                self.assertFalse(any(c.isupper() for c in text[1:]), text)


class DefaultSequencesTest(unittest.TestCase):
    def test_the_default_chinese_words_are_dropped_and_the_rest_kept(self):
        from tablegen.build import drop_han_sequences
        from tablegen.tables import Tables
        tables = Tables(None)
        for key, text in (("银行", "Yinhang"), ("音乐", "Yinyue"), ("東京", "Dongjing"),
                          ("しゃ", "sha"), ("Щу", "Shchu")):
            tables.set_sequence(key, text)
        drop_han_sequences(tables)
        self.assertEqual(tables.sequences, {"しゃ": "sha", "Щу": "Shchu"})


# Japan's 47 prefectures and a few large cities, by their usual English names.
PLACES = """北海道 Hokkaido 青森 Aomori 岩手 Iwate 宮城 Miyagi 秋田 Akita 山形 Yamagata
福島 Fukushima 茨城 Ibaraki 栃木 Tochigi 群馬 Gunma 埼玉 Saitama 千葉 Chiba 東京 Tokyo
神奈川 Kanagawa 新潟 Niigata 富山 Toyama 石川 Ishikawa 福井 Fukui 山梨 Yamanashi 長野 Nagano
岐阜 Gifu 静岡 Shizuoka 愛知 Aichi 三重 Mie 滋賀 Shiga 京都 Kyoto 大阪 Osaka 兵庫 Hyogo
奈良 Nara 和歌山 Wakayama 鳥取 Tottori 島根 Shimane 岡山 Okayama 広島 Hiroshima
山口 Yamaguchi 徳島 Tokushima 香川 Kagawa 愛媛 Ehime 高知 Kochi 福岡 Fukuoka 佐賀 Saga
長崎 Nagasaki 熊本 Kumamoto 大分 Oita 宮崎 Miyazaki 鹿児島 Kagoshima 沖縄 Okinawa
札幌 Sapporo 仙台 Sendai 横浜 Yokohama 名古屋 Nagoya 神戸 Kobe 福山 Fukuyama
北九州 Kitakyushu 相模原 Sagamihara 浜松 Hamamatsu""".split()


def letters(text):
    return "".join(c for c in text.lower() if c.isascii() and c.isalnum())


@unittest.skipUnless((IPADIC / "Noun.place.csv").exists() and (UNIDIC / japanese.UNIDIC_LEXICON).exists()
                     and (UNICODE / "Unihan_Readings.txt.bz2").exists(),
                     "needs mecab-ipadic, unidic-mecab and unicode-data")
class DeliveredDataTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.chars, cls.sequences = japanese.kanji_entries(UNICODE, IPADIC, UNIDIC)
        cls.tables = japanese.reading_tables(cls.chars, cls.sequences, romanizer())

    def test_keys_and_replacements_fit_the_tables(self):
        for kanji, text in self.chars.items():
            self.assertEqual(len(kanji), 1)
            self.assertTrue(japanese.is_kanji(kanji) or kanji == "ヶ", hex(ord(kanji)))
            self.assertTrue(is_safe_replacement(text), (kanji, text))
        for key, text in self.sequences.items():
            self.assertTrue(2 <= len(key) <= MAX_KEY_UNITS and japanese.is_key_surface(key), key)
            self.assertLessEqual(len(text), MAX_REPLACEMENT_UNITS, key)
            self.assertTrue(is_safe_replacement(text), (key, text))

    def test_sizes(self):
        self.assertGreater(len(self.chars), 10000)
        self.assertLess(len(self.sequences), 150000)

    def test_well_known_places(self):
        pairs = list(zip(PLACES[::2], PLACES[1::2]))
        errors = []
        for name, want in pairs:
            got = letters(self.tables.transliterate(name))
            errors.append(edit_distance(got, letters(want)) / len(letters(want)))
        self.assertLess(sum(errors) / len(errors), 0.1)
        self.assertEqual(letters(self.tables.transliterate("東京")), "tokyo")
        self.assertEqual(letters(self.tables.transliterate("北海道")),
                         "hokkaido")

    def test_common_words_read_as_words(self):
        cases = [("一人", "Hitori"), ("祭り", "Matsuri"), ("休み", "Yasumi"), ("写真", "Shashin"),
                 ("履歴書", "Rirekisho"), ("請求書", "Seikyusho"), ("北海道", "Hokkaido"),
                 ("見合い", "Miai"), ("富士山", "Fujisan")]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(self.tables.transliterate(text), want)

    def test_versions_name_the_package(self):
        lines = japanese.versions()
        self.assertTrue(lines[0].startswith("mecab-ipadic (Debian) "), lines)
        self.assertIn("Noun.place.csv", lines[0])


if __name__ == "__main__":
    unittest.main()


class VariantsTest(unittest.TestCase):
    def test_spoofing_and_z_variants_beyond_the_bmp_of_one_kanji(self):
        text = ("# comment\n"
                "U+20BB7\tkSpoofingVariant\tU+5409\n"
                "U+20BB7\tkZVariant\tU+53E3\n"             # the first line wins
                "U+2000B\tkSpoofingVariant\tU+4E02 U+4E03\n"  # two kanji: which is unknown
                "U+4E0E\tkZVariant\tU+8207\n"              # in the BMP: the character table's
                "U+2A6A5\tkSemanticVariant\tU+9F98\n")     # other variants are other words
        self.assertEqual(japanese.parse_variants(text), {"\U00020BB7": "吉"})


class JointSearchTest(unittest.TestCase):
    """A kanji's reading is searched together with the entries that hold it,
    capitals counted."""

    def search(self, weights):
        terms = [japanese.Term(surface, romaji, weights.get(surface, 1.0), "common")
                 for surface, romaji in (("日曜日", "nichiyobi"), ("毎日", "mainichi"),
                                         ("中学", "chugaku"), ("中学校", "chugakko"),
                                         ("学校", "gakko"))]
        reading = {"日": "jitsu", "曜": "yo", "毎": "mai", "中": "chu", "学": "gaku", "校": "ko"}
        return japanese.Search(terms, reading, {})

    def test_a_reading_changes_with_the_entries_that_hold_the_kanji(self):
        # 日 Nichi reads 毎日, and 日曜日 once 日曜 gives way to 曜日.
        search = self.search({})
        sequences = {"日曜": "Nichiyo", "曜日": "Yobi", "中学": "Chugaku", "学校": "Gakko"}
        chars = {"日": "Jitsu", "曜": "yo", "毎": "Mai", "中": "Chu", "学": "Gaku", "校": "ko"}
        candidates = {"日": {"jitsu", "nichi"}}
        search.jointly(sequences, chars, {}, candidates)
        self.assertEqual(search.reading["日"], "nichi")
        self.assertNotIn("日曜", sequences)
        self.assertIn("曜日", sequences)

    def test_an_entry_stays_where_without_it_a_word_has_a_capital_inside(self):
        # Without 中学, 中学校 reads Chu + Gakko; 中学 would read ChuGaku.
        chars = {"日": "Jitsu", "曜": "yo", "毎": "Mai", "中": "Chu", "学": "Gaku", "校": "ko"}
        cases = [({"中学": 1.0, "中学校": 0.01}, True),
                 ({"中学": 0.01, "中学校": 1.0}, False)]
        for weights, kept in cases:
            with self.subTest(weights=weights):
                search = self.search(weights)
                sequences = {"中学": "Chugaku", "学校": "Gakko"}
                search.jointly(sequences, chars, {}, {"中": {"chu"}, "学": {"gaku"}})
                self.assertEqual("中学" in sequences, kept)

    def test_an_entry_dropped_before_is_taken_back(self):
        search = self.search({})
        sequences = {"日曜": "Nichiyo"}
        chars = {"日": "Jitsu", "曜": "yo", "毎": "Mai"}
        search.jointly(sequences, chars, {"曜日": "Yobi"}, {"日": {"jitsu", "nichi"}})
        self.assertEqual(sequences.get("曜日"), "Yobi")


class SourceCheckTest(unittest.TestCase):
    """Every kanji entry reads as a source reads its key, or as its units
    read; the check names any other."""

    def test_entries_without_a_source_are_named(self):
        r = romanizer()
        forms = japanese.reading_forms({"田": {"タ", "デン"}, "中": {"ナカ", "チュウ"},
                                        "山": {"ヤマ"}, "本": {"モト", "ホン"}})
        readings_of = {"田中": {"tanaka"}}
        chars = {"山": "Yama", "本": "moto"}
        cases = [("田中", "Tanaka", False),      # a word, read as the source reads it
                 ("田中", "Dennaka", True),      # a word, read as pieces would
                 ("山本", "Yamahon", False),     # no word: its units' readings
                 ("山本", "Yamamoto", False),    # what the pass reads its units as
                 ("山本", "Kawaguchi", True)]
        for key, text, named in cases:
            with self.subTest(key=key, text=text):
                bad = japanese.unsourced_entries({key: text}, readings_of, forms, r, chars)
                self.assertEqual(key in bad, named)
