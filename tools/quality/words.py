"""Common words held out of the tables' generation (data/corpus/words-*.tsv,
written by tools/tablegen/generate), scored for the default tables beside the
general peers and the peers that read the language as words; and how many
answers hold a capital inside a word (GongSi where pinyin writes Gongsi)."""

import os
import re
from dataclasses import dataclass

import transliterators
from transliterators import PEERS

@dataclass(frozen=True)
class WordCorpus:
    group: str        # the corpus file's group, and the row's label
    file: str         # under data/corpus/
    peers: tuple = ()  # npm peers that read only this language (peers.mjs)


CORPORA = (
    WordCorpus("zh-words", "words-zh.tsv", ("pinyin-pro",)),
    WordCorpus("ko-words", "words-ko.tsv", ("es-hangul", "aromanize")),
    # Names whose romanization is official, from the Romanization of Korean
    # and road signs: a short list written by hand, not generated.
    WordCorpus("ko-official", "names-ko-official.tsv", ("es-hangul", "aromanize")),
    WordCorpus("ko-municipal", "names-ko-official.tsv", ("es-hangul", "aromanize")),
)

VELOMA = "Veloma"
CAPITAL_INSIDE = re.compile(r"[a-z][A-Z]")


def capital_inside(answer):
    """A small letter right before a capital: a word capitalized twice."""
    return CAPITAL_INSIDE.search(answer) is not None


def language_peers():
    """The npm peers of the word corpora, beside the general ones."""
    return sorted({peer for corpus in CORPORA for peer in corpus.peers})


def figures(corpus_folder, read_corpus, run_veloma, score_one, mean):
    """{group: {"n", "peers", "mean": {tool: x}, "exact": {tool: n},
    "capital_inside": {tool: n}}} for each corpus present in `corpus_folder`."""
    table = {}
    for corpus in CORPORA:
        path = os.path.join(corpus_folder, corpus.file)
        if not os.path.isfile(path):
            continue
        rows = [(name, reference) for group, name, reference in read_corpus(path)
                if group == corpus.group]
        names = [name for name, _ in rows]
        answers = {VELOMA: run_veloma(names)}
        answers.update(transliterators.run_npm_peers(names))
        if corpus.peers:
            answers.update(transliterators.run_npm_peers(names, corpus.peers))
        tools = [VELOMA] + PEERS + list(corpus.peers)
        scores = {tool: [score_one(answer, reference)
                         for answer, (_, reference) in zip(answers[tool], rows)]
                  for tool in tools}
        table[corpus.group] = {
            "n": len(rows),
            "file": corpus.file,
            "tools": tools,
            "mean": {tool: mean(scores[tool]) for tool in tools},
            "exact": {tool: sum(1 for s in scores[tool] if s == 0) for tool in tools},
            "capital_inside": {tool: sum(1 for a in answers[tool] if capital_inside(a))
                               for tool in tools},
        }
    return table


def lines(table):
    if not table:
        return []
    out = ["", "Common words held out of the tables' generation (data/corpus/words-*.tsv): "
           "mean, exact answers, answers with a capital inside a word"]
    for group, row in table.items():
        out.append(f"{group} ({row['n']} words of {row['file']})")
        for tool in row["tools"]:
            out.append(f"  {tool:<16} {row['mean'][tool]:.3f}  {row['exact'][tool]:>4} exact  "
                       f"{row['capital_inside'][tool]:>4} with a capital inside")
    return out
