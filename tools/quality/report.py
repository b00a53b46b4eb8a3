"""The table quality report: how close field 4 (NameReplaceUserAll) comes to
the conventional romanization of real names, beside general-purpose
transliterators run on the same names, for the default tables and for each
language's table set. Run it through tools/quality-report.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import textwrap
import unicodedata

import transliterators
import words
from transliterators import ICU, PEERS, ToolError

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_MODULE = os.path.join(ROOT, "build", "native", "veloma.wdx64")
DEFAULT_TABLES = os.path.join(ROOT, "data")
DEFAULT_SETS = os.path.join(ROOT, "data", "sets")
DEFAULT_CORPUS = os.path.join(ROOT, "data", "corpus", "names-dev.tsv")
DEFAULT_CLDR = "/usr/share/unicode/cldr/common/testData/transforms"

sys.path.insert(0, os.path.join(ROOT, "tools", "tablegen"))
from tablegen import scoring  # noqa: E402  (the one scorer, the generator's too)
from tablegen.sets import SETS, cased_groups, set_only_groups  # noqa: E402  (the one list)
import japanese_words  # noqa: E402  (the held-out Japanese words)

VELOMA = "Veloma"
TOOLS = [VELOMA] + PEERS + [ICU]
# A language set's columns: its own tables, the default tables (VELOMA), the
# peers, ICU's general transform and ICU's transform for that language.
SET = "set"
OWN_ICU = "ICU own"
SET_TOOLS = [SET, VELOMA] + PEERS + [ICU, OWN_ICU]

# The corpus's groups of scripts that have capitals: the capitals variant
# upper-cases these.
CASED_GROUPS = cased_groups()

# Groups written in the romanization of one language's table set. The default
# tables read kanji as Mandarin and Cyrillic as Russian, so these are shown for
# the default apart, outside its overall and its targets.
SET_GROUPS = set_only_groups()

VARIANTS = ["composed", "nfd", "capitals"]
VARIANT_TITLES = {"composed": "comp", "nfd": "NFD", "capitals": "caps"}

# CLDR's test pairs scored into the overall: BGN/PCGN for Russian, Ukrainian,
# Bulgarian, Serbian, Greek, Armenian, Georgian, Hebrew and kana, and the
# Devanagari pairs (ISO 15919-like, the only Devanagari pairs CLDR has).
CLDR_PAIRS = [
    ("ru", "ru-Latn-t-ru-m0-bgn.txt"),
    ("uk", "uk-Latn-t-uk-m0-bgn.txt"),
    ("bg", "bg-Latn-t-bg-m0-bgn.txt"),
    ("sr", "sr-Latn-t-sr-m0-bgn.txt"),
    ("el", "el-Latn-t-el-m0-bgn.txt"),
    ("hy", "hy-Latn-t-hy-m0-bgn.txt"),
    ("ka", "ka-Latn-t-ka-m0-bgn-2009.txt"),
    ("he", "he-Latn-t-he-m0-bgn.txt"),
    ("ja", "ja-Latn-t-ja-hrkt-m0-bgn.txt"),
    ("deva", "und-Latn-t-und-deva.txt"),
]
# The other BGN/PCGN pairs: shown, not in the overall.
CLDR_MORE_PAIRS = [
    ("be", "be-Latn-t-be-m0-bgn.txt"),
    ("mk", "mk-Latn-t-mk-m0-bgn.txt"),
    ("kk", "kk-Latn-t-kk-m0-bgn.txt"),
    ("ky", "ky-Latn-t-ky-m0-bgn.txt"),
    ("mn", "mn-Latn-t-mn-m0-bgn.txt"),
    ("am", "am-Latn-t-am-m0-bgn.txt"),
    ("dv", "dv-Latn-t-dv-m0-bgn.txt"),
    ("fa", "fa-Latn-t-fa-m0-bgn.txt"),
]

# What the tables must reach on the names corpus, checked by --check (scope
# "composed": the names as written; "all": the decomposed and capital names
# too). The figures print with four decimals there, so that a miss never
# reads as a tie.
OVERALL_TARGET = 0.050
VARIANT_SLACK = 0.005
EPSILON = 1e-9

# What the table sets must reach, on top of matching the default on the groups
# of every other script, is each set's group_bound and cldr_peer (sets.py).
# The default tables' figures before the sets came (names as written and
# CLDR's pairs, both overall): the sets must leave the default no worse.
DEFAULT_BEFORE_SETS = {"names": 0.0323, "cldr": 0.0630}


class Case:
    """One name to transliterate and the form it should come out as."""

    def __init__(self, group, name, reference, keep_case=False):
        self.group = group
        self.name = name
        self.reference = reference
        self.keep_case = keep_case
        self.answers = {}
        self.scores = {}


def read_corpus(path):
    rows = []
    with open(path, encoding="utf-8") as corpus:
        for number, line in enumerate(corpus, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3 or not all(fields):
                raise ToolError(f"{path}:{number}: expected group, name and romanization "
                                "separated by tabs")
            rows.append(tuple(fields))
    if not rows:
        raise ToolError(f"{path}: no names")
    return rows


def corpus_cases(rows):
    cases = {"composed": [], "nfd": [], "capitals": []}
    for group, name, reference in rows:
        composed = unicodedata.normalize("NFC", name)
        cases["composed"].append(Case(group, composed, reference))
        cases["nfd"].append(Case(group, unicodedata.normalize("NFD", name), reference))
        if group in CASED_GROUPS:
            cases["capitals"].append(Case(group, composed.upper(), reference.upper(),
                                          keep_case=True))
    return cases


def read_cldr_pairs(folder, files):
    cases = []
    skipped = 0
    for language, file_name in files:
        try:
            pairs, left_out = scoring.read_cldr_pairs(os.path.join(folder, file_name))
        except OSError as error:
            raise ToolError(f"cannot read CLDR's test pairs: {error}")
        except ValueError as error:
            raise ToolError(str(error))
        cases += [Case(language, name, reference) for name, reference in pairs]
        skipped += left_out
    return cases, skipped


def distinct_names(cases):
    return sorted({case.name for case in cases})


def answer_with(answers, tool, names, run):
    """Adds {name: answer} for `tool` to `answers`, one run over `names`."""
    answers.setdefault(tool, {}).update(zip(names, run(names)))


def score(cases, answers, tools):
    """Fills in each case's answer and score from `answers` ({tool: {name: answer}})."""
    for case in cases:
        for tool in tools:
            case.answers[tool] = answers[tool][case.name]
            case.scores[tool] = scoring.name_score(case.answers[tool], case.reference,
                                                   case.keep_case)


def group_means(cases, groups, tools=TOOLS, overall=True):
    """{group: {tool: mean}} in the order of `groups`, then "overall"."""
    table = {}
    for group in groups + (["overall"] if overall else []):
        members = [c for c in cases if group == "overall" or c.group == group]
        if members:
            table[group] = {"n": len(members)}
            for tool in tools:
                table[group][tool] = scoring.mean(c.scores[tool] for c in members)
    return table


def ordered_groups(rows):
    groups = []
    for group, _, _ in rows:
        if group not in groups:
            groups.append(group)
    return groups


def letter_scripts(names):
    """The scripts of the letters in `names`, named by the first word of each
    letter's Unicode name (LATIN, CYRILLIC, CJK, HIRAGANA...)."""
    scripts = set()
    for name in names:
        for char in name:
            if unicodedata.category(char) in ("Lu", "Ll", "Lt", "Lo"):
                scripts.add(unicodedata.name(char, "?").split(" ")[0])
    return scripts


def other_script_groups(rows, own_groups):
    """The groups of `rows` whose letters share no script with `own_groups`:
    the names a language's set must read as the default does."""
    def scripts(groups):
        return letter_scripts(name for group, name, _ in rows if group in groups)
    own = scripts(own_groups)
    return [group for group in ordered_groups(rows)
            if group not in own_groups and not scripts([group]) & own]


def find_sets(folder, sets=SETS):
    """([(set, its tables' folder)], [(set, why it is left out)])."""
    present, absent = [], []
    for language_set in sets:
        tables = os.path.join(folder, language_set.code)
        if any(os.path.isfile(os.path.join(tables, table))
               for table in transliterators.VelomaModule.TABLE_FILES):
            present.append((language_set, tables))
        else:
            absent.append((language_set, f"no tables in {shown(tables)}"))
    return present, absent


class SetCases:
    """The names one language set is scored on: its own corpus groups, CLDR's
    pairs for its language, and the groups of the other scripts."""

    def __init__(self, language_set, rows, cldr_folder):
        self.own_groups = [g for g in language_set.corpus_groups
                           if any(group == g for group, _, _ in rows)]
        self.own = [Case(group, unicodedata.normalize("NFC", name), reference)
                    for group, name, reference in rows if group in self.own_groups]
        self.cldr, self.skipped = [], 0
        if language_set.cldr_pairs:
            self.cldr, self.skipped = read_cldr_pairs(
                cldr_folder, [(language_set.code, language_set.cldr_pairs + ".txt")])
        self.other_groups = other_script_groups(rows, language_set.corpus_groups)
        self.other = [Case(group, unicodedata.normalize("NFC", name), reference)
                      for group, name, reference in rows if group in self.other_groups]

    def all(self):
        return self.own + self.cldr + self.other


def set_figures(language_set, cases):
    """A set's means: its groups and its CLDR pairs with every column, and
    the groups of other scripts, each and overall, without ICU's own transform."""
    own_tools = SET_TOOLS if language_set.icu_transform else SET_TOOLS[:-1]
    return {
        "names": group_means(cases.own, cases.own_groups, own_tools, overall=False),
        "cldr": group_means(cases.cldr, [language_set.code], own_tools, overall=False),
        "other": group_means(cases.other, cases.other_groups, SET_TOOLS[:-1]),
    }


def check_targets(names, scope):
    """[(met, description)] for the targets in `scope` ("composed" or "all")."""
    results = []
    composed = names["composed"]
    overall = composed["overall"][VELOMA]
    results.append((overall < OVERALL_TARGET,
                    f"names overall below {OVERALL_TARGET:.3f}: {overall:.4f}"))
    misses = []
    for group, row in composed.items():
        if group == "overall":
            continue
        best_peer = min(PEERS + [ICU], key=lambda tool: row[tool])
        if row[VELOMA] > row[best_peer] + EPSILON:
            misses.append(f"{group} {row[VELOMA]:.4f} > {best_peer} {row[best_peer]:.4f}")
    # Hebrew and Arabic, which leave vowels unwritten, are held to the same bar:
    # no per-character scheme reaches their conventional forms.
    results.append((not misses, "names: every group at least as good as its best peer"
                    + (": missed by " + "; ".join(misses) if misses else "")))
    if scope == "composed":
        return results

    nfd = names["nfd"]["overall"]
    results.append((nfd[VELOMA] <= overall + VARIANT_SLACK + EPSILON,
                    f"decomposed overall within {VARIANT_SLACK:.3f} of composed: "
                    f"{nfd[VELOMA]:.4f} against {overall:.4f}"))
    best = min(PEERS + [ICU], key=lambda tool: nfd[tool])
    results.append((nfd[VELOMA] < nfd[best] - EPSILON,
                    f"decomposed overall below every peer: {nfd[VELOMA]:.4f} against "
                    f"{best} {nfd[best]:.4f}"))
    capitals = names["capitals"]
    misses = [f"{group} {row[VELOMA]:.4f} > {composed[group][VELOMA]:.4f}"
              for group, row in capitals.items()
              if group != "overall"
              and row[VELOMA] > composed[group][VELOMA] + VARIANT_SLACK + EPSILON]
    results.append((not misses, f"capitals: every cased group within {VARIANT_SLACK:.3f} of "
                    "its composed score" + (": missed by " + "; ".join(misses) if misses else "")))
    caps = capitals["overall"]
    best = min(PEERS + [ICU], key=lambda tool: caps[tool])
    results.append((caps[VELOMA] < caps[best] - EPSILON,
                    f"capitals overall below every peer: {caps[VELOMA]:.4f} against "
                    f"{best} {caps[best]:.4f}"))
    return results


def check_set_targets(language_set, figures):
    """[(met, description)] for the targets of `language_set`."""
    results = []
    code = language_set.code
    if language_set.group_bound:
        group, bound = language_set.group_bound
        row = figures["names"].get(group)
        if row is None:
            results.append((False, f"{code} on the names of {group} at most {bound:.3f}: "
                            "no such names"))
        else:
            results.append((row[SET] <= bound + EPSILON,
                            f"{code} on the names of {group} at most {bound:.3f}: {row[SET]:.4f} "
                            f"(default {row[VELOMA]:.4f})"))
    if language_set.cldr_peer:
        peer = language_set.cldr_peer
        row = figures["cldr"].get(code)
        if row is None:
            results.append((False, f"{code} on CLDR's pairs at least as good as {peer}: "
                            "no pairs"))
        else:
            results.append((row[SET] <= row[peer] + EPSILON,
                            f"{code} on CLDR's pairs at least as good as {peer}: "
                            f"{row[SET]:.4f} against {row[peer]:.4f}"))
    misses = [f"{group} {row[SET]:.4f} > {row[VELOMA]:.4f}"
              for group, row in figures["other"].items()
              if group != "overall" and row[SET] > row[VELOMA] + EPSILON]
    results.append((not misses, f"{code}: every group of another script at least as good as "
                    "the default" + (": missed by " + "; ".join(misses) if misses else "")))
    return results


def check_default_before_sets(names, cldr):
    """[(met, description)]: the default no worse than before the sets."""
    results = []
    for label, figure, before in [("names overall", names["composed"]["overall"][VELOMA],
                                   DEFAULT_BEFORE_SETS["names"]),
                                  ("CLDR's pairs overall", cldr["overall"][VELOMA],
                                   DEFAULT_BEFORE_SETS["cldr"])]:
        results.append((figure <= before + EPSILON,
                        f"default: {label} no worse than before the sets ({before:.4f}): "
                        f"{figure:.4f}"))
    return results


def build_default_module():
    """Brings build/native/veloma.wdx64 up to date with the sources."""
    def run(command):
        done = subprocess.run(command, cwd=ROOT, capture_output=True, text=True)
        if done.returncode != 0:
            sys.stderr.write(done.stdout + done.stderr)
            raise ToolError("building the module failed: " + " ".join(command))
    if not os.path.isfile(os.path.join(ROOT, "build", "native", "CMakeCache.txt")):
        run(["cmake", "--preset", "native"])
    run(["cmake", "--build", "--preset", "native", "--target", "veloma", "--parallel", "6"])


def tool_versions():
    versions = {}
    for peer in PEERS + words.language_peers():
        try:
            with open(os.path.join(transliterators.HERE, "node_modules", peer,
                                   "package.json"), encoding="utf-8") as package:
                versions[peer] = json.load(package)["version"]
        except (OSError, ValueError, KeyError):
            versions[peer] = "?"
    done = subprocess.run(["uconv", "--version"], capture_output=True, text=True)
    versions[ICU] = done.stdout.split("ICU")[-1].strip() if "ICU" in done.stdout else "?"
    return versions


def shown(path):
    relative = os.path.relpath(path, os.getcwd())
    return relative if not relative.startswith("../../") else path


def fmt(value, width=5):
    return "-".rjust(width) if value is None or math.isnan(value) else f"{value:.3f}".rjust(width)


def target_lines(targets):
    lines = []
    for met, description in targets:
        # A line breaks between the misses, not inside one.
        head, _, misses = description.partition(": missed by ")
        unbroken = head + (": missed by " + "; ".join(
            miss.replace(" ", "\u00a0") for miss in misses.split("; ")) if misses else "")
        lines.append(textwrap.fill(unbroken, width=100, break_on_hyphens=False,
                                   break_long_words=False,
                                   initial_indent=f"  [{' ok ' if met else 'MISS'}] ",
                                   subsequent_indent=" " * 11).replace("\u00a0", " "))
    return lines


def set_lines(meta, sets, skipped, default_targets):
    out = ["", f"Table sets ({meta['sets']}): each set on its own language beside the default "
           "tables,", "the peers and ICU's transform for that language (a reference, not a peer)"]
    out.extend(target_lines(default_targets))
    for figures in sets:
        code = figures["code"]
        out.append("")
        out.append(f"Set {code} ({figures['language']}): {figures['system']}")
        out.append(f"tables {figures['tables']} ({', '.join(figures['table_files'])})")
        out.append(f"CLDR   {figures['cldr_pairs'] or 'no pairs'}; ICU own "
                   + (f"\"{figures['icu_transform']}; Latin-ASCII\""
                      if figures["icu_transform"] else "none"))
        headers = [code, "default"] + PEERS + [ICU, "ICU own"]
        widths = [max(len(h), 5) for h in headers]
        out.append(f"{'':<22}{'n':>5}  " + "  ".join(
            f"{h:>{w}}" for h, w in zip(headers, widths)))

        def row_line(label, row):
            out.append(f"{label:<22}{row['n']:>5}  " + "  ".join(
                fmt(row.get(tool), w) for tool, w in zip(SET_TOOLS, widths)))
        for group, row in figures["names"].items():
            row_line(f"names {group}", row)
        for row in figures["cldr"].values():
            row_line("CLDR pairs", row)
        other = figures["other"]
        if "overall" in other:
            row_line(f"other scripts ({len(other) - 1} gr.)", other["overall"])
        out.extend(target_lines(figures["targets"]))
    for code, reason in skipped:
        out.append(f"(set {code} left out: {reason})")
    return out


def print_report(meta, names, names_more, cldr, cldr_more, targets, sets=(), skipped=(),
                 default_targets=()):
    out = []
    out.append("Veloma table quality: field 4 (NameReplaceUserAll) against conventional "
               "romanizations")
    out.append(f"module  {meta['module']}, tables {meta['tables']} "
               f"({', '.join(meta['table_files']) or 'none'})")
    out.append(f"score   mean of {scoring.NORMALIZATION}; 0 is exact")
    versions = meta["versions"]
    out.append("peers   " + ", ".join(f"{peer} {versions[peer]}" for peer in PEERS)
               + f" (npm); ICU {versions[ICU]} \"{transliterators.ICU_TRANSFORM}\" (uconv)")
    out.append("")
    out.append(f"Names of {meta['corpus']}: comp = as written (NFC), NFD = decomposed, "
               "caps = cased groups")
    out.append("in capitals, names and romanizations alike, scored with case")
    block = 3 * 6 - 1
    out.append(" " * 14 + "".join(f"  {tool[:block]:<{block}}" for tool in TOOLS))
    out.append(f"{'group':<8}{'n':>4}  " + "".join(
        "  " + " ".join(f"{VARIANT_TITLES[v]:>5}" for v in VARIANTS) for _ in TOOLS))
    def names_row(table, group):
        cells = []
        for tool in TOOLS:
            values = [table[v].get(group, {}).get(tool) for v in VARIANTS]
            cells.append("  " + " ".join(fmt(value) for value in values))
        out.append(f"{group:<8}{table['composed'][group]['n']:>4}  " + "".join(cells))
    for group in names["composed"]:
        if group == "overall":
            out.append("-" * (14 + len(TOOLS) * (block + 2)))
        names_row(names, group)
    out.append(f"(caps overall: the {names['capitals']['overall']['n']} names of "
               + ", ".join(g for g in names["composed"] if g in CASED_GROUPS) + ")")
    if names_more["composed"]:
        out.append("groups of the language sets, not in the overall:")
        for group in names_more["composed"]:
            names_row(names_more, group)
    out.append("")
    out.append(f"CLDR test pairs ({meta['cldr']}), romanizations folded to ASCII;")
    out.append("ICU runs the rules these pairs test: its column is a reference, not a peer")
    headers = TOOLS[:-1] + ["ICU (ref)"]
    widths = [max(len(h), 5) for h in headers]
    out.append(f"{'language':<9}{'n':>5}  " + "  ".join(
        f"{h:>{w}}" for h, w in zip(headers, widths)))

    def cldr_rows(table):
        for group, row in table.items():
            if group == "overall":
                out.append("-" * (16 + sum(widths) + 2 * len(widths)))
            out.append(f"{group:<9}{row['n']:>5}  " + "  ".join(
                fmt(row[tool], w) for tool, w in zip(TOOLS, widths)))
    cldr_rows(cldr)
    if meta["cldr_skipped"]:
        out.append(f"({meta['cldr_skipped']} pair(s) skipped: their names hold a \"/\")")
    if cldr_more:
        out.append("more BGN/PCGN pairs, not in the overall:")
        cldr_rows({group: row for group, row in cldr_more.items() if group != "overall"})
    out.append("")
    out.append("Targets")
    out.extend(target_lines(targets))
    out.extend(set_lines(meta, sets, skipped, default_targets))
    print("\n".join(line.rstrip() for line in out))


def print_misses(cases):
    for variant in VARIANTS:
        wrong = [c for c in cases[variant] if c.scores[VELOMA] > 0]
        print(f"\nMisses, {variant} ({len(wrong)} of {len(cases[variant])}): "
              "group, score, name, wanted, Veloma's answer")
        for case in wrong:
            print(f"  {case.group:<6} {case.scores[VELOMA]:.3f}  {case.name}  ->  "
                  f"{case.reference}  |  {case.answers[VELOMA]}")


def print_set_misses(code, cases):
    """The set's own names it does not get exactly right, and the names of
    other scripts it reads worse than the default."""
    wrong = [c for c in cases.own if c.scores[SET] > 0]
    worse = [c for c in cases.other if c.scores[SET] > c.scores[VELOMA] + EPSILON]
    print(f"\nMisses of set {code} ({len(wrong)} of {len(cases.own)} of its names, "
          f"{len(worse)} of other scripts worse than the default): "
          "group, score, name, wanted, the set's answer (the default's)")
    for case in wrong + worse:
        print(f"  {case.group:<8} {case.scores[SET]:.3f}  {case.name}  ->  {case.reference}  |  "
              f"{case.answers[SET]}  ({case.answers[VELOMA]})")


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="tools/quality-report",
        description="Scores field 4 of the module with the tables, and with each "
                    "language's table set, against conventional romanizations, beside "
                    "any-ascii, unidecode, transliteration and ICU.")
    parser.add_argument("--module", metavar="FILE", help="the Linux module to load "
                        "(default: build/native/veloma.wdx64, built or brought up to date)")
    parser.add_argument("--tables", metavar="DIR", help="the folder of veloma1.tbl and veloma2.tbl "
                        "(default: data/, the delivered tables)")
    parser.add_argument("--corpus", metavar="FILE", default=DEFAULT_CORPUS,
                        help="the names: group, name, romanization, tab-separated "
                        "(default: data/corpus/names-dev.tsv)")
    parser.add_argument("--sets", metavar="DIR", default=DEFAULT_SETS,
                        help="the folder of the table sets, one folder a set "
                        "(default: data/sets/)")
    parser.add_argument("--cldr", metavar="DIR", default=DEFAULT_CLDR,
                        help="the folder of CLDR's transform test data")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    parser.add_argument("--misses", action="store_true",
                        help="also list the names Veloma does not get exactly right, "
                        "with the default tables and with each set")
    parser.add_argument("--check", nargs="?", const="all", choices=["all", "composed"],
                        help="exit 1 when a target is missed (composed: the plain corpus "
                        "only; all: the decomposed and capital names too)")
    return parser.parse_args(argv)


def main(argv):
    args = parse_arguments(argv)
    os.environ["LC_ALL"] = "C.UTF-8"  # the same code page in every run

    if args.module:
        module_path = args.module
        if not os.path.isfile(module_path):
            raise ToolError(f"no module at {module_path}")
    else:
        build_default_module()
        module_path = DEFAULT_MODULE

    if args.tables:
        tables = args.tables
        if not any(os.path.isfile(os.path.join(tables, t))
                   for t in transliterators.VelomaModule.TABLE_FILES):
            raise ToolError(f"no veloma1.tbl or veloma2.tbl in {tables}")
    else:
        tables = DEFAULT_TABLES

    rows = read_corpus(args.corpus)
    groups = ordered_groups(rows)
    default_groups = [group for group in groups if group not in SET_GROUPS]
    more_groups = [group for group in groups if group in SET_GROUPS]
    names_cases = corpus_cases(rows)
    cldr_cases, skipped = read_cldr_pairs(args.cldr, CLDR_PAIRS)
    more_cases, more_skipped = read_cldr_pairs(args.cldr, CLDR_MORE_PAIRS)
    present, absent = find_sets(args.sets)
    set_cases = [(language_set, folder, SetCases(language_set, rows, args.cldr))
                 for language_set, folder in present]

    everything = [c for variant in VARIANTS for c in names_cases[variant]]
    default_cases = everything + cldr_cases + more_cases
    # The peers and ICU answer every name of every set once, in one run each.
    all_names = distinct_names(default_cases + [c for _, _, cases in set_cases
                                                for c in cases.all()])
    answers = {tool: dict(zip(all_names, answer))
               for tool, answer in transliterators.run_npm_peers(all_names).items()}
    answer_with(answers, ICU, all_names, transliterators.run_icu)
    module = transliterators.VelomaModule(module_path, tables)
    try:
        answer_with(answers, VELOMA, all_names, module.run)
        table_files = module.tables
    finally:
        module.close()
    score(default_cases, answers, TOOLS)

    names = {variant: group_means([c for c in names_cases[variant]
                                   if c.group in default_groups], default_groups)
             for variant in VARIANTS}
    names_more = {variant: group_means([c for c in names_cases[variant]
                                        if c.group in more_groups], more_groups,
                                       overall=False)
                  for variant in VARIANTS}
    cldr = group_means(cldr_cases, [language for language, _ in CLDR_PAIRS])
    cldr_more = group_means(more_cases, [language for language, _ in CLDR_MORE_PAIRS])
    targets = check_targets(names, args.check or "all")
    default_targets = check_default_before_sets(names, cldr)

    sets = []
    for language_set, folder, cases in set_cases:
        set_answers = dict(answers)
        module = transliterators.VelomaModule(module_path, folder, stem=language_set.code)
        try:
            answer_with(set_answers, SET, distinct_names(cases.all()), module.run)
            set_table_files = module.tables
        finally:
            module.close()
        if language_set.icu_transform:
            transform = language_set.icu_transform + "; Latin-ASCII"
            answer_with(set_answers, OWN_ICU, distinct_names(cases.own + cases.cldr),
                        lambda names: transliterators.run_icu(names, transform))
        own_tools = SET_TOOLS if language_set.icu_transform else SET_TOOLS[:-1]
        score(cases.own + cases.cldr, set_answers, own_tools)
        score(cases.other, set_answers, SET_TOOLS[:-1])
        figures = set_figures(language_set, cases)
        figures.update({
            "code": language_set.code,
            "language": language_set.language,
            "system": language_set.system,
            "tables": shown(folder),
            "table_files": set_table_files,
            "cldr_pairs": language_set.cldr_pairs,
            "cldr_skipped": cases.skipped,
            "icu_transform": language_set.icu_transform,
        })
        figures["targets"] = check_set_targets(language_set, figures)
        sets.append(figures)
    skipped_sets = [(language_set.code, reason) for language_set, reason in absent]
    # The Japanese words held out of the ja set's tables, where the set is there.
    ja_folder = next((folder for language_set, folder in present if language_set.code == "ja"), None)
    japanese_figures = (japanese_words.score_words(module_path, tables, ja_folder, SET, VELOMA)
                        if ja_folder else None)
    japanese_parts = (japanese_words.score_parts(module_path, tables, ja_folder, SET, VELOMA)
                      if ja_folder else [])

    # The held-out common words, beside the corpus.
    module = transliterators.VelomaModule(module_path, tables)
    try:
        word_figures = words.figures(os.path.dirname(args.corpus), read_corpus, module.run,
                                     scoring.name_score, scoring.mean)
    finally:
        module.close()

    meta = {
        "module": shown(module_path),
        "tables": shown(tables),
        "table_files": table_files,
        "corpus": shown(args.corpus),
        "cldr": shown(args.cldr),
        "cldr_skipped": skipped + more_skipped,
        "sets": shown(args.sets),
        "normalization": scoring.NORMALIZATION,
        "versions": tool_versions(),
    }
    if args.json:
        def listed(results):
            return [{"met": met, "target": text} for met, text in results]
        print(json.dumps({"meta": meta, "names": names, "names_more": names_more,
                          "cldr": cldr, "cldr_more": cldr_more, "targets": listed(targets),
                          "default_targets": listed(default_targets),
                          "words": word_figures,
                          "sets": [dict(figures, targets=listed(figures["targets"]))
                                   for figures in sets],
                          "sets_skipped": [{"code": code, "reason": reason}
                                           for code, reason in skipped_sets],
                          "japanese_words": japanese_figures,
                          "japanese_parts": [{"title": title, "figures": table}
                                             for title, table in japanese_parts]},
                         indent=1, ensure_ascii=False))
    else:
        print_report(meta, names, names_more, cldr, cldr_more, targets, sets, skipped_sets,
                     default_targets)
        print("\n".join(words.lines(word_figures)))
        if japanese_figures:
            print("\n" + "\n".join(japanese_words.lines(japanese_figures,
                                                        [SET, VELOMA] + japanese_words.PEERS)))
        for title, table in japanese_parts:
            print("\n" + "\n".join(japanese_words.lines(table, [SET, VELOMA] + japanese_words.PEERS,
                                                        title)))
        if args.misses:
            print_misses(names_cases)
            for (language_set, _, cases) in set_cases:
                print_set_misses(language_set.code, cases)
    targets = targets + default_targets + [t for figures in sets for t in figures["targets"]]
    if args.check and not all(met for met, _ in targets):
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except ToolError as error:
        sys.stderr.write(f"quality-report: {error}\n")
        sys.exit(2)
