"""The generator's model of the pass (Tables.transliterate) held against the
module's pass, run by the built command (veloma translit --code-page 0): the
delivered tables and random ones, texts made of their keys and of random
characters, through both, with the same answers. CTest sets VELOMA_COMMAND
and VELOMA_MODULE; without them the checks are skipped. VELOMA_TEST_SEED
picks other random cases.

    python3 -m unittest discover -s tools/tablegen/tests -p test_pass_model.py
"""

import os
import random
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from tablegen.build import write_tables  # noqa: E402
from tablegen.paths import ROOT  # noqa: E402
from tablegen.sets import DEFAULT, SETS  # noqa: E402
from tablegen.tables import Tables  # noqa: E402
from tablegen.text import MAX_KEY_UNITS, MAX_REPLACEMENT_UNITS, SEPARATORS  # noqa: E402

COMMAND = os.environ.get("VELOMA_COMMAND")
MODULE = os.environ.get("VELOMA_MODULE")
SEED = int(os.environ.get("VELOMA_TEST_SEED", "25"))
TEXTS_PER_TABLE = 4000
TEXTS_PER_RUN = 1000  # arguments of one run of the command
SMALL_KANA = "ゃゅょャュョ"


def joined(units):
    """The text of UTF-16 units (as Tables holds keys and the pass gives
    them), each surrogate pair joined into its character."""
    return units.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "surrogatepass")


def lines_of(path):
    return path.read_bytes().decode("utf-16-le", "surrogatepass").split("\r\n")


def read_delivered(folder):
    """The tables of `folder` as the generator built them, from its files."""
    tables = Tables(ucd=None)
    for line in lines_of(folder / "veloma1.tbl"):
        if line:
            tables.set_char(ord(line[0]), line[2:])
    for line in lines_of(folder / "veloma2.tbl"):
        if line:
            key, _, text = line.partition("=")
            if not tables.set_sequence(key, text):
                raise AssertionError(f"{folder}: the model refuses the entry {line!r}")
    return tables


def random_tables(rng):
    """Tables over a few letters, whose keys extend and overlap one another,
    with small kana after letters that have entries."""
    letters = "абвгдеäöかきキしゃゅョ\u0301"
    tables = Tables(ucd=None)

    def replacement():
        return "".join(rng.choice("aeiksz'") for _ in range(rng.randint(0, MAX_REPLACEMENT_UNITS)))
    for char in letters:
        if rng.random() < 0.8:
            tables.set_char(ord(char), replacement())
    for _ in range(60):
        key = "".join(rng.choice(letters) for _ in range(rng.randint(2, MAX_KEY_UNITS)))
        tables.set_sequence(key, replacement())
    return tables


def random_texts(rng, tables, count):
    """Texts of pieces: whole keys, keys cut short, characters with entries,
    small kana, separators and ASCII, and any other character."""
    keys = [joined(key) for key in sorted(tables.sequences)]
    chars = [chr(cp) for cp in sorted(tables.chars)]

    def other():
        while True:
            cp = rng.choice([rng.randint(0x80, 0xFFFF), rng.randint(0x10000, 0x10FFFF)])
            if not 0xD800 <= cp <= 0xDFFF and chr(cp).isprintable():
                return chr(cp)

    def piece():
        kind = rng.randrange(6)
        if kind == 0 and keys:
            return rng.choice(keys)
        if kind == 1 and keys:
            key = rng.choice(keys)
            return key[:rng.randint(0, len(key) - 1)]
        if kind == 2 and chars:
            return rng.choice(chars)
        if kind == 3:
            return rng.choice(SMALL_KANA)
        if kind == 4:
            return rng.choice(SEPARATORS + list("aZ09'"))
        return other()
    texts = []
    for _ in range(count):
        text = "".join(piece() for _ in range(rng.randint(1, 8)))
        # The command takes its texts as arguments, one per line of output.
        texts.append("x" + text if text.startswith("-") else text)
    return texts


def module_pass(folder, texts):
    """The command's answers for `texts` with the tables written in `folder`
    beside a link to the module."""
    module = folder / "veloma.wdx64"
    if not module.exists():
        module.symlink_to(os.path.abspath(MODULE))
    answers = []
    for start in range(0, len(texts), TEXTS_PER_RUN):
        batch = texts[start:start + TEXTS_PER_RUN]
        done = subprocess.run([COMMAND, "translit", "--module", str(module), "--code-page", "0",
                               "--"] + batch, capture_output=True, check=True,
                              env=dict(os.environ, LC_ALL="C.UTF-8"))
        answers += done.stdout.decode("utf-8", "surrogatepass").split("\n")[:-1]
    return answers


@unittest.skipUnless(COMMAND and MODULE, "VELOMA_COMMAND and VELOMA_MODULE name no built command")
class PassModelTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def assert_same_answers(self, folder, tables, texts):
        answers = module_pass(folder, texts)
        self.assertEqual(len(answers), len(texts))
        differences = [(text, model, module)
                       for text, model, module in zip(texts, (joined(tables.transliterate(t)) for t in texts),
                                                      answers)
                       if model != module]
        self.assertEqual(differences[:5], [],
                         f"{len(differences)} of {len(texts)} texts differ: (text, model, module)")

    def test_delivered_tables(self):
        rng = random.Random(SEED)
        for language_set in (DEFAULT,) + SETS:
            with self.subTest(set=language_set.code):
                delivered = ROOT / "data" / ("" if language_set is DEFAULT else
                                             f"sets/{language_set.code}")
                folder = Path(self.folder.name) / language_set.code
                folder.mkdir()
                for name in ("veloma1.tbl", "veloma2.tbl"):
                    (folder / name).symlink_to(delivered / name)
                tables = read_delivered(delivered)
                self.assert_same_answers(folder, tables,
                                         random_texts(rng, tables, TEXTS_PER_TABLE))

    def test_random_tables_as_the_generator_writes_them(self):
        rng = random.Random(SEED)
        for round_number in range(20):
            with self.subTest(round=round_number):
                tables = random_tables(rng)
                folder = Path(self.folder.name) / str(round_number)
                write_tables(folder, tables)
                self.assert_same_answers(folder, tables, random_texts(rng, tables, 300))


if __name__ == "__main__":
    unittest.main()
