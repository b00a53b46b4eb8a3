"""ICU's transforms, run through uconv."""

import os
import subprocess
import tempfile


class Icu:
    """ICU's transforms through uconv, many strings a run."""

    def __init__(self):
        self.cache = {}

    def run(self, transform, strings):
        """ICU's `transform` of each of `strings`, in order; each string
        is run once, in one run of uconv for all that are new."""
        todo = [s for s in dict.fromkeys(strings) if (transform, s) not in self.cache]
        if todo:
            with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt",
                                             delete=False) as f:
                f.write("\n".join(todo) + "\n")
                path = f.name
            try:
                out = subprocess.run(["uconv", "-f", "utf-8", "-t", "utf-8", "-x", transform, path],
                                     check=True, capture_output=True).stdout.decode("utf-8")
            finally:
                os.unlink(path)
            lines = out.split("\n")[:len(todo)]
            if len(lines) != len(todo):
                raise SystemExit(f"uconv gave {len(lines)} lines for {len(todo)} ({transform})")
            for s, r in zip(todo, lines):
                self.cache[(transform, s)] = r
        return [self.cache[(transform, s)] for s in strings]


def icu_reference(icu, transform, ucd, post=None):
    """A reference for a Learner: ICU's `transform` of each text, edited by
    `post` if given, folded to ASCII without apostrophes and quotes."""
    def reference(texts):
        outs = icu.run(transform, texts)
        result = []
        for out in outs:
            if post is not None:
                out = post(out)
            out = ucd.fold(out)
            out = "".join(c for c in out if c not in "'ʹʺ`·ʼʻ\"" and 0x20 <= ord(c) < 0x7F)
            result.append(out)
        return result
    return reference
