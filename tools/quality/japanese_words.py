"""The quality report's Japanese words: common words held out of the `ja`
set's tables (tablegen's japanese.held_out_words: UniDic's commonest common
nouns among the one in 64 that a hash of the word keeps out of the build),
read by the set, the default tables, kakasi and kuroshiro, and the number of
answers with a capital inside a word."""

import json
import os
import re
import subprocess

import transliterators
from transliterators import HERE, ToolError

from tablegen import japanese, scoring

IPADIC = os.environ.get("VELOMA_IPADIC_DIR", "/usr/share/mecab/dic/ipadic")
UNIDIC = os.environ.get("VELOMA_UNIDIC_DIR", "/usr/share/mecab/dic/unidic")
WORD_COUNT = 500
KAKASI = "kakasi"
KUROSHIRO = "kuroshiro"
PEERS = [KUROSHIRO, KAKASI]
INNER_CAPITAL = re.compile(r"[a-z][A-Z]")


def held_out_words():
    """[(word, romanization)]: the corpus, built from the dictionaries."""
    try:
        return japanese.held_out_words(IPADIC, UNIDIC, WORD_COUNT)
    except OSError as error:
        raise ToolError(f"cannot read UniDic's lexicon (unidic-mecab): {error}")


def run_kakasi(words):
    """kakasi's romaji (its Hepburn, long vowels as written in kana), a run
    a word: in one run over many lines it breaks some words' answers over
    more lines."""
    answers = []
    for word in words:
        try:
            done = subprocess.run([KAKASI, "-i", "utf8", "-o", "utf8", "-Ja", "-Ha", "-Ka", "-Ea"],
                                  input=word.encode("utf-8"), capture_output=True)
        except OSError as error:
            raise ToolError(f"cannot run kakasi: {error}")
        if done.returncode != 0:
            raise ToolError("kakasi failed: " + done.stderr.decode("utf-8", "replace").strip())
        answers.append(done.stdout.decode("utf-8", "replace").replace("\n", ""))
    return answers


def run_kuroshiro(words):
    """kuroshiro with the kuromoji analyzer, from tools/quality/node_modules."""
    done = subprocess.run(["node", os.path.join(HERE, "japanese-peers.mjs")], input=json.dumps(words),
                          capture_output=True, text=True, encoding="utf-8")
    if done.returncode != 0:
        raise ToolError("node japanese-peers.mjs failed: " + done.stderr.strip())
    answers = json.loads(done.stdout).get(KUROSHIRO, [])
    if len(answers) != len(words):
        raise ToolError("node japanese-peers.mjs gave no full answer")
    # Its Hepburn marks long vowels (tōkyō): scored as the other answers,
    # without the marks.
    return [scoring.fold_to_ascii(answer) for answer in answers]


def figures(pairs, answers):
    """{tool: {"n", "mean", "exact", "inner_capitals"}} for `answers`
    ({tool: [answer per word]})."""
    table = {}
    for tool, outs in answers.items():
        scores = [scoring.name_score(out, reference) for out, (_, reference) in zip(outs, pairs)]
        table[tool] = {"n": len(pairs), "mean": scoring.mean(scores),
                       "exact": sum(1 for s in scores if s == 0),
                       "inner_capitals": sum(1 for out in outs if INNER_CAPITAL.search(out))}
    return table


def lines(table, tools, title=None):
    n = next(iter(table.values()))["n"]
    title = title or (f"Japanese words held out of the ja set's tables ({n} common nouns of "
                      "UniDic, one in 64 by a hash)")
    out = [title, f"{'':26}" + "".join(f"{tool:>12}" for tool in tools)]
    for label, key, form in (("mean distance", "mean", "{:.3f}"), ("exact", "exact", "{}"),
                             ("capital inside a word", "inner_capitals", "{}")):
        out.append(f"{label:26}" + "".join(f"{form.format(table[tool][key]):>12}" for tool in tools))
    return out


def score_words(module_path, default_tables, set_folder, set_label, default_label):
    """The figures of the held-out words for the set (the module with the
    tables of `set_folder`), the default tables and the peers."""
    return score_pairs(held_out_words(), module_path, default_tables, set_folder, set_label,
                       default_label)


def everyday_words():
    """[(word, romanization)]: the everyday words of file names that the
    generator's tests hold the delivered set to (everyday-ja.tsv)."""
    path = os.path.join(HERE, "..", "tablegen", "tests", "everyday-ja.tsv")
    with open(path, encoding="utf-8") as file:
        return [tuple(line.split("\t")) for line in file.read().splitlines() if line]


def score_parts(module_path, default_tables, set_folder, set_label, default_label):
    """[(title, figures)]: the held-out forms, surnames and places, and the
    everyday words, each scored as score_words scores the common words."""
    try:
        parts = japanese.held_out_parts(IPADIC, UNIDIC, WORD_COUNT)
    except OSError as error:
        raise ToolError(f"cannot read UniDic's lexicon (unidic-mecab): {error}")
    titled = [(f"Japanese {label} held out of the ja set's tables ({len(pairs)}, one in 64 "
               "by a hash)", pairs) for label, pairs in parts]
    everyday = everyday_words()
    titled.append((f"Japanese everyday words of file names ({len(everyday)}, everyday-ja.tsv; "
                   "not held out)", everyday))
    return [(title, score_pairs(pairs, module_path, default_tables, set_folder, set_label,
                                default_label)) for title, pairs in titled if pairs]


def score_pairs(pairs, module_path, default_tables, set_folder, set_label, default_label):
    """The figures of `pairs` for the set, the default tables and the peers."""
    words = [word for word, _ in pairs]
    answers = {}
    for label, folder, stem in ((set_label, set_folder, "ja"), (default_label, default_tables, "veloma")):
        module = transliterators.VelomaModule(module_path, folder, stem=stem)
        try:
            answers[label] = module.run(words)
        finally:
            module.close()
    answers[KUROSHIRO] = run_kuroshiro(words)
    answers[KAKASI] = run_kakasi(words)
    return figures(pairs, answers)
