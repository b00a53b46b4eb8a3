"""The table quality report: how close field 4 (NameReplaceUserAll) comes to
the conventional romanization of real names, beside general-purpose
transliterators run on the same names. Run it through tools/quality-report.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import textwrap
import unicodedata

import scoring
import transliterators
from transliterators import ICU, PEERS, ToolError

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_MODULE = os.path.join(ROOT, "build", "native", "veloma.wdx64")
DEFAULT_TABLES = os.path.join(ROOT, "data")
DEFAULT_CORPUS = os.path.join(ROOT, "..", "shared", "corpus", "names-dev.tsv")
DEFAULT_CLDR = "/usr/share/unicode/cldr/common/testData/transforms"

VELOMA = "Veloma"
TOOLS = [VELOMA] + PEERS + [ICU]

# The corpus's groups of scripts that have capitals: the capitals variant
# upper-cases these.
CASED_GROUPS = ["latin", "ru", "uk", "cyr", "el", "hy"]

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
        path = os.path.join(folder, file_name)
        try:
            with open(path, encoding="utf-8") as pairs:
                lines = pairs.read().splitlines()
        except OSError as error:
            raise ToolError(f"cannot read CLDR's test pairs: {error}")
        for number, line in enumerate(lines, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 2:
                raise ToolError(f"{path}:{number}: expected a name and its romanization")
            name, romanized = fields
            if "/" in name:  # no file can be called that
                skipped += 1
                continue
            cases.append(Case(language, name, scoring.fold_to_ascii(romanized)))
    return cases, skipped


def transliterate_all(cases, module):
    """Runs every tool once over every distinct name of `cases`."""
    names = sorted({case.name for case in cases})
    answers = transliterators.run_npm_peers(names)
    answers[ICU] = transliterators.run_icu(names)
    answers[VELOMA] = module.run(names)
    index = {name: i for i, name in enumerate(names)}
    for case in cases:
        for tool in TOOLS:
            case.answers[tool] = answers[tool][index[case.name]]
            case.scores[tool] = scoring.name_score(case.answers[tool], case.reference,
                                                   case.keep_case)


def group_means(cases, groups):
    """{group: {tool: mean}} in the order of `groups`, then "overall"."""
    table = {}
    for group in groups + ["overall"]:
        members = [c for c in cases if group == "overall" or c.group == group]
        if members:
            table[group] = {"n": len(members)}
            for tool in TOOLS:
                table[group][tool] = scoring.mean(c.scores[tool] for c in members)
    return table


def ordered_groups(rows):
    groups = []
    for group, _, _ in rows:
        if group not in groups:
            groups.append(group)
    return groups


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
    for peer in PEERS:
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


def print_report(meta, names, cldr, cldr_more, targets):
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
    for group in names["composed"]:
        if group == "overall":
            out.append("-" * (14 + len(TOOLS) * (block + 2)))
        cells = []
        for tool in TOOLS:
            values = [names[v].get(group, {}).get(tool) for v in VARIANTS]
            cells.append("  " + " ".join(fmt(value) for value in values))
        n = names["composed"][group]["n"]
        out.append(f"{group:<8}{n:>4}  " + "".join(cells))
    out.append(f"(caps overall: the {names['capitals']['overall']['n']} names of "
               + ", ".join(CASED_GROUPS) + ")")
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
    for met, description in targets:
        # A line breaks between the misses, not inside one.
        head, _, misses = description.partition(": missed by ")
        unbroken = head + (": missed by " + "; ".join(
            miss.replace(" ", "\u00a0") for miss in misses.split("; ")) if misses else "")
        out.append(textwrap.fill(unbroken, width=100, break_on_hyphens=False,
                                 break_long_words=False,
                                 initial_indent=f"  [{' ok ' if met else 'MISS'}] ",
                                 subsequent_indent=" " * 11).replace("\u00a0", " "))
    print("\n".join(line.rstrip() for line in out))


def print_misses(cases):
    for variant in VARIANTS:
        wrong = [c for c in cases[variant] if c.scores[VELOMA] > 0]
        print(f"\nMisses, {variant} ({len(wrong)} of {len(cases[variant])}): "
              "group, score, name, wanted, Veloma's answer")
        for case in wrong:
            print(f"  {case.group:<6} {case.scores[VELOMA]:.3f}  {case.name}  ->  "
                  f"{case.reference}  |  {case.answers[VELOMA]}")


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="tools/quality-report",
        description="Scores field 4 of the module with the tables against conventional "
                    "romanizations, beside any-ascii, unidecode, transliteration and ICU.")
    parser.add_argument("--module", metavar="FILE", help="the Linux module to load "
                        "(default: build/native/veloma.wdx64, built or brought up to date)")
    parser.add_argument("--tables", metavar="DIR", help="the folder of veloma1.tbl and veloma2.tbl "
                        "(default: data/, the delivered tables)")
    parser.add_argument("--corpus", metavar="FILE", default=DEFAULT_CORPUS,
                        help="the names: group, name, romanization, tab-separated "
                        "(default: ../shared/corpus/names-dev.tsv)")
    parser.add_argument("--cldr", metavar="DIR", default=DEFAULT_CLDR,
                        help="the folder of CLDR's transform test data")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    parser.add_argument("--misses", action="store_true",
                        help="also list the names Veloma does not get exactly right")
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
    names_cases = corpus_cases(rows)
    cldr_cases, skipped = read_cldr_pairs(args.cldr, CLDR_PAIRS)
    more_cases, more_skipped = read_cldr_pairs(args.cldr, CLDR_MORE_PAIRS)

    module = transliterators.VelomaModule(module_path, tables)
    try:
        everything = [c for variant in VARIANTS for c in names_cases[variant]]
        transliterate_all(everything + cldr_cases + more_cases, module)
        table_files = module.tables
    finally:
        module.close()

    groups = ordered_groups(rows)
    names = {variant: group_means(names_cases[variant], groups) for variant in VARIANTS}
    cldr = group_means(cldr_cases, [language for language, _ in CLDR_PAIRS])
    cldr_more = group_means(more_cases, [language for language, _ in CLDR_MORE_PAIRS])
    targets = check_targets(names, args.check or "all")
    meta = {
        "module": shown(module_path),
        "tables": shown(tables),
        "table_files": table_files,
        "corpus": shown(args.corpus),
        "cldr": shown(args.cldr),
        "cldr_skipped": skipped + more_skipped,
        "normalization": scoring.NORMALIZATION,
        "versions": tool_versions(),
    }
    if args.json:
        print(json.dumps({"meta": meta, "names": names, "cldr": cldr, "cldr_more": cldr_more,
                          "targets": [{"met": met, "target": text} for met, text in targets]},
                         indent=1, ensure_ascii=False))
    else:
        print_report(meta, names, cldr, cldr_more, targets)
        if args.misses:
            print_misses(names_cases)
    if args.check and not all(met for met, _ in targets):
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except ToolError as error:
        sys.stderr.write(f"quality-report: {error}\n")
        sys.exit(2)
