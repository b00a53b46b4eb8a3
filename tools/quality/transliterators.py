"""The transliterators the quality report runs: Veloma's field 4 through the
built module, the npm peers through node, and ICU through uconv. Each takes a
list of names and gives back one answer per name, in order."""

import ctypes
import json
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

PEERS = ["any-ascii", "unidecode", "transliteration"]
ICU = "ICU"
ICU_TRANSFORM = "Any-Latin; Latin-ASCII"

FIELD_NAME_REPLACE_USER_ALL = 4
TYPE_WIDE_STRING = 11
RESULT_UNITS = 1025  # the longest answer: 1,024 units and a terminator


class ToolError(Exception):
    pass


def run_npm_peers(names, peers=PEERS):
    """{"any-ascii": [...], "unidecode": [...], "transliteration": [...]}, or
    the answers of the npm `peers` named."""
    if not os.path.isdir(os.path.join(HERE, "node_modules")):
        raise ToolError("the npm peers are not installed: run npm ci --prefix tools/quality")
    done = subprocess.run(["node", os.path.join(HERE, "peers.mjs")] + list(peers),
                          input=json.dumps(names), capture_output=True, text=True,
                          encoding="utf-8")
    if done.returncode != 0:
        raise ToolError("node peers.mjs failed: " + done.stderr.strip())
    answers = json.loads(done.stdout)
    for peer in peers:
        if len(answers.get(peer, [])) != len(names):
            raise ToolError(f"node peers.mjs gave no full answer for {peer}")
    return {peer: answers[peer] for peer in peers}


def run_icu(names, transform=ICU_TRANSFORM):
    """ICU's general transform (or `transform`), one uconv call for every name."""
    if any("\n" in name or "\r" in name for name in names):
        raise ToolError("a name holds a line break")
    done = subprocess.run(["uconv", "-f", "utf-8", "-t", "utf-8", "-x", transform],
                          input="".join(name + "\n" for name in names).encode("utf-8"),
                          capture_output=True)
    if done.returncode != 0:
        raise ToolError("uconv failed: " + done.stderr.decode("utf-8", "replace").strip())
    lines = done.stdout.decode("utf-8").split("\n")
    if len(lines) != len(names) + 1 or lines[-1] != "":
        raise ToolError(f"uconv gave {len(lines) - 1} lines for {len(names)} names")
    return lines[:-1]


def _wide(text):
    units = text.encode("utf-16-le", "surrogatepass")
    array = (ctypes.c_uint16 * (len(units) // 2 + 1))()
    ctypes.memmove(array, units, len(units))
    return array


class VelomaModule:
    """The module loaded as a file manager loads it, with a copy of the
    tables beside a copy of it. The module finds its tables by its own path, so
    the copy named `stem`.wdx64 reads `stem`1.tbl and `stem`2.tbl; each copy
    lies in a folder of its own, so several load side by side.
    """

    TABLE_FILES = ("veloma1.tbl", "veloma2.tbl")

    def __init__(self, module_path, tables_dir, stem="veloma"):
        self.folder = tempfile.mkdtemp(prefix="veloma-quality-")
        try:
            self.path = os.path.join(self.folder, stem + ".wdx64")
            shutil.copyfile(module_path, self.path)
            self.tables = []
            for table, suffix in zip(self.TABLE_FILES, ("1.tbl", "2.tbl")):
                source = os.path.join(tables_dir, table)
                if os.path.isfile(source):
                    shutil.copyfile(source, os.path.join(self.folder, stem + suffix))
                    self.tables.append(table)
            try:
                library = ctypes.CDLL(self.path)
            except OSError as error:
                raise ToolError(f"cannot load {module_path} (a Linux build is needed): {error}")
            self._get_value = library.ContentGetValueW
            self._get_value.argtypes = [ctypes.POINTER(ctypes.c_uint16), ctypes.c_int,
                                        ctypes.c_int, ctypes.c_void_p, ctypes.c_int,
                                        ctypes.c_int]
            self._get_value.restype = ctypes.c_int
        except BaseException:
            self.close()
            raise

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def field4(self, name):
        """NameReplaceUserAll of a file of that name in a folder."""
        if "/" in name or "\0" in name:
            raise ToolError(f"not a file name: {name!r}")
        result = (ctypes.c_uint16 * RESULT_UNITS)()
        kind = self._get_value(_wide(os.path.join(self.folder, name)),
                               FIELD_NAME_REPLACE_USER_ALL, 0, result, ctypes.sizeof(result), 0)
        if kind != TYPE_WIDE_STRING:
            raise ToolError(f"ContentGetValueW answered {kind} for {name!r}")
        units = bytes(result)
        end = 0
        while end < len(units) and units[end:end + 2] != b"\0\0":
            end += 2
        return units[:end].decode("utf-16-le", "replace")

    def run(self, names):
        return [self.field4(name) for name in names]
