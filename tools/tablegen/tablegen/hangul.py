"""Hangul syllables and jamo: the Revised Romanization of Korean."""


# Revised Romanization of Korean (2000): the jamo's short names in Jamo.txt
# spelt as the system writes them, initials and vowels as written, finals by
# the sound they stand for.
RR_INITIAL = {"G": "g", "GG": "kk", "N": "n", "D": "d", "DD": "tt", "R": "r", "M": "m",
              "B": "b", "BB": "pp", "S": "s", "SS": "ss", "": "", "J": "j", "JJ": "jj",
              "C": "ch", "K": "k", "T": "t", "P": "p", "H": "h"}


RR_VOWEL = {"A": "a", "AE": "ae", "YA": "ya", "YAE": "yae", "EO": "eo", "E": "e", "YEO": "yeo",
            "YE": "ye", "O": "o", "WA": "wa", "WAE": "wae", "OE": "oe", "YO": "yo", "U": "u",
            "WEO": "wo", "WE": "we", "WI": "wi", "YU": "yu", "EU": "eu", "YI": "ui", "I": "i"}


RR_FINAL = {"G": "k", "GG": "k", "GS": "k", "N": "n", "NJ": "n", "NH": "n", "D": "t", "L": "l",
            "LG": "k", "LM": "m", "LB": "l", "LS": "l", "LT": "l", "LP": "p", "LH": "l", "M": "m",
            "B": "p", "BS": "p", "S": "t", "SS": "t", "NG": "ng", "J": "t", "C": "t", "K": "k",
            "T": "t", "P": "p", "H": "t"}


def add_hangul(tables, jamo):
    """Every Hangul syllable, conjoining jamo and compatibility jamo in the
    Revised Romanization, from the jamo's short names (`jamo`, Jamo.txt)."""
    initials = [jamo[0x1100 + i] for i in range(19)]
    vowels = [jamo[0x1161 + i] for i in range(21)]
    finals = [""] + [jamo[0x11A8 + i] for i in range(27)]
    for index in range(19 * 21 * 28):
        i, rest = divmod(index, 21 * 28)
        v, f = divmod(rest, 28)
        text = RR_INITIAL[initials[i]] + RR_VOWEL[vowels[v]] + (RR_FINAL[finals[f]] if f else "")
        tables.set_char(0xAC00 + index, text)
    for cp, name in jamo.items():
        if 0x1100 <= cp <= 0x1112:
            tables.set_char(cp, RR_INITIAL[name])
        elif 0x1161 <= cp <= 0x1175:
            tables.set_char(cp, RR_VOWEL[name])
        elif 0x11A8 <= cp <= 0x11C2:
            tables.set_char(cp, RR_FINAL[name])
    # Compatibility jamo: a consonant alone is read as an initial, where it has
    # one, else as a final.
    for cp in range(0x3131, 0x3164):
        target = tables.ucd.decompose(cp, True)
        if len(target) == 1 and target[0] != cp and target[0] in tables.chars:
            value = tables.chars[target[0]]
            if value == "" and 0x1100 <= target[0] <= 0x1112:
                continue
            tables.set_char(cp, value)
