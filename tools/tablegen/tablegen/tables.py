"""The tables being built, the generator's model of the module's pass over
them, and their files."""

from .text import MAX_KEY_UNITS, MAX_REPLACEMENT_UNITS, MIN_KEY_UNITS, is_safe_replacement, units


class Tables:
    """The entries of one table pair: characters and sequences."""

    def __init__(self, ucd):
        self.ucd = ucd
        self.chars = {}      # code point (BMP, not ASCII) -> replacement
        self.explicit = set()  # code points a script's data or a source set
        self.sequences = {}  # key (UTF-16 units, 2 to 4) -> replacement
        self.chains = {}     # first unit -> keys that start with it
        # The Chinese words' keys and the characters' readings before them,
        # for a set that reads Han its own way to undo.
        self.chinese_words = (set(), {})

    def set_char(self, cp, text, explicit=True):
        """Gives the character `cp` the replacement `text`; `explicit` marks it
        as set by a script's data, which the derived stages leave alone.
        Characters the character table cannot hold are passed over."""
        if cp < 0x80 or cp > 0xFFFF or 0xD800 <= cp <= 0xDFFF:
            return
        self.chars[cp] = text
        if explicit:
            self.explicit.add(cp)

    def set_sequence(self, key, text):
        """Gives the sequence `key` the replacement `text`, if the sequence
        table can hold the entry and the text is safe in a name: True if so."""
        key = units(key)
        # A key may begin in ASCII only with a digit before a letter that
        # is not: every other ASCII unit is the module's fast path.
        if not MIN_KEY_UNITS <= len(key) <= MAX_KEY_UNITS or (ord(key[0]) < 0x80 and not (
                key[0].isdigit() and ord(key[1]) >= 0x80)):
            return False
        if any(c in "\r\n=" for c in key) or len(text) > MAX_REPLACEMENT_UNITS:
            return False
        if not is_safe_replacement(text, key):
            return False
        self.sequences[key] = text
        self.chains.setdefault(key[0], set()).add(key)
        return True

    def copy(self):
        """Tables with the same entries, to change apart from these."""
        other = Tables(self.ucd)
        other.chars = dict(self.chars)
        other.explicit = set(self.explicit)
        other.sequences = dict(self.sequences)
        other.chains = {unit: set(keys) for unit, keys in self.chains.items()}
        other.chinese_words = (set(self.chinese_words[0]), dict(self.chinese_words[1]))
        return other

    def drop_sequences(self, firsts):
        """Forgets every sequence whose key begins with one of `firsts`."""
        for unit in firsts:
            for key in self.chains.pop(unit, ()):
                del self.sequences[key]

    def value(self, char):
        """The replacement of one character: an ASCII one stands for itself;
        None if the character has no entry."""
        cp = ord(char)
        if cp < 0x80:
            return char
        return self.chars.get(cp)

    def transliterate(self, text):
        """What the module's pass makes of `text` with these tables, under a
        code page with no native script (fields 2 and 4, and `veloma translit
        --code-page 0`): the generator's one model of the pass, with which it
        decides which entries to write.

        At each unit, the longest key that starts there gives its
        replacement; else the unit's character entry (only its first letter
        before a small ya, yu or yo kana); else the unit itself. The pass
        tries a chain's keys in the reverse of the file's order, and
        sequence_table_text writes a longer key after the shorter ones of its
        chain, so the first key it finds is the longest. The pass's length
        limit is not modelled. tools/tablegen/tests/test_pass_model.py holds it
        against the module's pass."""
        out = []
        for key, single, first_letter in self.segments(text):
            if single:
                replacement = self.chars.get(ord(key)) if ord(key) >= 0x80 else None
                if replacement is None:
                    out.append(key)
                else:
                    out.append(replacement[:1] if first_letter else replacement)
            else:
                out.append(self.sequences[key])
        return "".join(out)

    def segments(self, text):
        """How the pass cuts `text`: (key, single, first letter only) for each
        sequence key it takes and each unit it reads alone, the last flag
        telling a unit before a small ya, yu or yo kana."""
        text = units(text)
        chains = self.chains
        out = []
        i = 0
        while i < len(text):
            unit = text[i]
            found = None
            for key in sorted(chains.get(unit, ()), key=len, reverse=True):
                if text.startswith(key, i):
                    found = key
                    break
            if found is not None:
                out.append((found, False, False))
                i += len(found)
                continue
            out.append((unit, True, i + 1 < len(text) and text[i + 1] in "ゃゅょャュョ"))
            i += 1
        return out


def char_table_text(tables):
    """The text of the character table file (veloma1.tbl) for `tables`."""
    lines = [chr(cp) + "=" + tables.chars[cp] for cp in sorted(tables.chars)]
    return "".join(line + "\r\n" for line in lines)


def sequence_order(key):
    """The order of the sequence file's lines."""
    # Chains are tried in the reverse of the file's order, so within a chain a
    # longer key comes after the shorter ones it extends.
    return (key[0], len(key), key)


def sequence_table_text(tables):
    """The text of the sequence table file (veloma2.tbl) for `tables`."""
    lines = [key + "=" + tables.sequences[key] for key in sorted(tables.sequences, key=sequence_order)]
    return "\r\n" + "".join(line + "\r\n" for line in lines)
