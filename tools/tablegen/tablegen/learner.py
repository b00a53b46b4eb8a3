"""Scripts whose values follow a reference transform."""

from .text import SEPARATORS, is_safe_replacement, sanitize


class Learner:
    """Learns a script's entries from a reference transform: a letter's
    reading between `context` and `suffix` (each a text and what the
    reference makes of it), and a sequence wherever the tables read a key
    otherwise than the reference."""
    def __init__(self, tables, icu, reference, context, suffix):
        self.tables = tables
        self.icu = icu
        self.reference = reference   # list of strings -> list of ASCII strings
        self.context, self.context_out = context
        self.suffix, self.suffix_out = suffix

    def strip(self, out, prefix, suffix):
        """`out` without the context's and the suffix's readings, or None
        where the reference did not keep them apart."""
        if not out.startswith(prefix) or not out.endswith(suffix) or \
                len(out) < len(prefix) + len(suffix):
            return None
        return out[len(prefix):len(out) - len(suffix)] if suffix else out[len(prefix):]

    def refs(self, keys, initial, with_suffix=True):
        """The reference's reading of each key: at a word's start when
        `initial`, else after the context; before the suffix when
        `with_suffix`, else at the end. None where it cannot be told apart."""
        prefix = "" if initial else self.context
        texts = [prefix + k + (self.suffix if with_suffix else "") for k in keys]
        outs = self.reference(texts)
        want_prefix = "" if initial else self.context_out
        want_suffix = self.suffix_out if with_suffix else ""
        return [self.strip(o, want_prefix, want_suffix) for o in outs]

    def singles(self, lower, upper, keep=()):
        """The character entries of `lower` (read inside a word) and `upper`
        (read at a word's start), except the code points in `keep`."""
        for chars, initial in ((lower, False), (upper, True)):
            for c, out in zip(chars, self.refs(chars, initial)):
                if out is not None and ord(c) not in keep:
                    self.tables.set_char(ord(c), sanitize(out))

    def add_sequences(self, keys, initial, with_suffix=True):
        """Adds a sequence entry for each of `keys` that the tables read
        otherwise than the reference does, and gives back the keys added."""
        learned = []
        for key, out in zip(keys, self.refs(keys, initial, with_suffix)):
            if out is None or not is_safe_replacement(out, key):
                continue
            # A transform that drops a letter has met a spelling it does not
            # know, not a rule.
            if out == "" and any(self.tables.ucd.category.get(ord(c), "")[:1] == "L" for c in key):
                continue
            if self.tables.transliterate(key) != out and self.tables.set_sequence(key, out):
                learned.append(key)
        return learned

    def pairs_and_triples(self, lower, upper, thirds, triple_filter=None, firsts=None):
        """Pairs of a letter (of `firsts`, by default `lower`, and of
        `upper`) and a small letter or a separator where the reference reads
        them otherwise than the tables; then, after each pair learnt, the
        triples with a third of `thirds` (those `triple_filter` lets through)."""
        learned = []
        for firsts, initial in ((lower if firsts is None else firsts, False), (upper, True)):
            keys = [a + b for a in firsts for b in lower]
            learned += self.add_sequences(keys, initial)
            keys = [a + s for a in firsts for s in SEPARATORS]
            learned += self.add_sequences(keys, initial, with_suffix=False)
        triples = []
        for key in learned:
            if len(key) != 2 or key[1] in SEPARATORS:
                continue
            for c in thirds:
                if triple_filter is None or triple_filter(key, c):
                    triples.append(key + c)
        by_case = {True: [], False: []}
        for key in triples:
            by_case[key[0] in upper].append(key)
        for initial, keys in by_case.items():
            plain = [k for k in keys if k[2] not in SEPARATORS]
            ends = [k for k in keys if k[2] in SEPARATORS]
            self.add_sequences(plain, initial)
            self.add_sequences(ends, initial, with_suffix=False)


    def capitals(self, lower, upper, thirds_lower):
        """Names in capitals stay in capitals (ЩУКА SHCHUKA) and names in
        title case keep it (Щукин Shchukin): a capital alone gives its
        replacement in capitals, and sequences of a capital and the small
        letter after it give the title case. In capitals, the reference is the
        small letters' spelling in capitals."""
        tables = self.tables
        for c in upper:
            value = tables.chars.get(ord(c))
            if value and value != value.upper():
                tables.set_char(ord(c), value.upper())
        learned = self.add_sequences([a + b for a in upper for b in lower], True)
        self.add_sequences([a + s for a in upper for s in SEPARATORS], True, with_suffix=False)
        self.add_sequences([k + c for k in learned for c in thirds_lower], True)

        plain_reference, plain_suffix = self.reference, (self.suffix, self.suffix_out)
        ucd = tables.ucd

        def lower_text(text):
            return "".join(chr(ucd.lower.get(ord(c), ord(c))) for c in text)

        self.reference = lambda texts: [r.upper() for r in plain_reference(
            [lower_text(t) for t in texts])]
        self.suffix = chr(ucd.upper.get(ord(self.suffix), ord(self.suffix)))
        self.suffix_out = self.suffix_out.upper()
        try:
            learned = self.add_sequences([a + b for a in upper for b in upper], True)
            self.add_sequences([k + c for k in learned for c in upper], True)
            ends = [k + s for k in learned for s in SEPARATORS]
            self.add_sequences(ends, True, with_suffix=False)
        finally:
            self.reference = plain_reference
            self.suffix, self.suffix_out = plain_suffix


def letters(ucd, lo, hi, lower=True):
    """The small (or, with lower=False, the capital) letters from `lo` to `hi`."""
    want = ("Ll",) if lower else ("Lu",)
    return [chr(c) for c in range(lo, hi + 1) if ucd.category.get(c) in want]
