"""The main Indic scripts through ICU (ISO 15919), read as names are written."""

import re

from .icu import icu_reference
from .learner import Learner
from .text import SEPARATORS, units


# The main Indic scripts: ICU's script transform (ISO 15919), with an
# anusvara read as n, or m before a labial, the final inherent vowel of a word
# not written where the language drops it, and ISO's c, ś, ṣ as ch, sh, sh.
INDIC = [
    ("Devanagari", 0x0900, True), ("Bengali", 0x0980, True), ("Gurmukhi", 0x0A00, True),
    ("Gujarati", 0x0A80, True), ("Oriya", 0x0B00, False), ("Tamil", 0x0B80, False),
    ("Telugu", 0x0C00, False), ("Kannada", 0x0C80, False), ("Malayalam", 0x0D00, False),
]


def indic_post(out):
    """ICU's ISO 15919 output spelt as Indian names are written in English
    (ś sh, c ch, ṛ r, ṅ n)."""
    out = out.replace("ś", "sh").replace("ṣ", "sh").replace("Ś", "Sh").replace("Ṣ", "Sh")
    out = re.sub(r"c(?!h)", "ch", out)
    out = out.replace("ch" + "h", "chh")
    out = out.replace("r̥", "ri").replace("l̥", "li").replace("ṛ", "r").replace("ṟ", "r")
    out = out.replace("ṉ", "n").replace("ṅ", "n").replace("ñ", "n").replace("ṁ", "n")
    return out


def add_indic(tables, icu):
    """The main Indic scripts learnt from ICU's script transforms, with the
    anusvara as n or m and, where the language drops it, no inherent vowel
    at the end of a word."""
    ucd = tables.ucd
    for script, base, final_schwa_drops in INDIC:
        block = [chr(c) for c in range(base, base + 0x80) if ucd.assigned(c)]
        consonants = [c for c in block if " LETTER " in ucd.name[ord(c)] and
                      ucd.category[ord(c)] == "Lo" and
                      not re.search(r"LETTER (VOCALIC |SHORT |CANDRA )?(A|AA|I|II|U|UU|E|EE|AI|O|OO|AU|R|RR|L|LL)$",
                                    ucd.name[ord(c)])]
        virama = [c for c in block if "SIGN VIRAMA" in ucd.name[ord(c)]]
        anusvara = [c for c in block if "SIGN ANUSVARA" in ucd.name[ord(c)]]
        labials = [c for c in consonants if re.search(r"LETTER (PA|PHA|BA|BHA|MA)$",
                                                      ucd.name[ord(c)])]
        ma = [c for c in consonants if ucd.name[ord(c)].endswith("LETTER MA")]
        na = [c for c in consonants if ucd.name[ord(c)].endswith("LETTER NA")]
        signs = [c for c in block if ucd.is_mark(ord(c)) and
                 re.search(r"SIGN (VIRAMA|ANUSVARA|CANDRABINDU|VISARGA|NUKTA)|VOWEL SIGN|TIPPI|ADDAK",
                           ucd.name[ord(c)]) and
                 not re.search(r"PRISHTHAMATRA|SIGN (OE|OOE|AW|UE|UUE)$|INVERTED|AI LENGTH",
                               ucd.name[ord(c)])]
        letters_ = [c for c in block if ucd.category[ord(c)] == "Lo"]
        ka = consonants[0]

        def prepare(text):
            if anusvara and virama:
                def swap(match):
                    nxt = match.group(1)
                    # Malayalam's anusvara is m wherever it stands.
                    labial = nxt in labials or script == "Malayalam"
                    return (ma[0] if labial else na[0]) + virama[0] + nxt
                text = re.sub(re.escape(anusvara[0]) + "(.|$)", swap, text)
            if final_schwa_drops and virama:
                cons = "".join(consonants)
                text = re.sub("([" + re.escape(cons) + "]" + ("़?" if script == "Devanagari" else "")
                              + ")(?=[ .,)_-])", lambda m: m.group(1) + virama[0], text)
            return text

        raw = icu_reference(icu, script + "-Latin", ucd, post=indic_post)

        def reference(texts):
            return raw([prepare(t) for t in texts])

        ka_out = reference([ka + ka])[0]
        if len(ka_out) % 2 or ka_out[:len(ka_out) // 2] != ka_out[len(ka_out) // 2:]:
            continue
        ka_out = ka_out[:len(ka_out) // 2]
        learner = Learner(tables, icu, reference, (ka, ka_out), (ka, ka_out))
        learner.singles(letters_ + signs, [])
        # A vowel sign alone is its vowel: read it after a consonant without one.
        if virama:
            ka_bare = reference([ka + virama[0]])[0]
            vowel_signs = [c for c in signs if "VOWEL SIGN" in ucd.name[ord(c)]]
            for c, out in zip(vowel_signs, reference([ka + c for c in vowel_signs])):
                if out.startswith(ka_bare):
                    tables.set_char(ord(c), out[len(ka_bare):])
        for c in anusvara:
            tables.set_char(ord(c), "m" if script == "Malayalam" else "n")
        alphabet = letters_ + signs

        nukta = [c for c in signs if "SIGN NUKTA" in ucd.name[ord(c)]]

        def triple(key, c):
            # After an anusvara and its consonant, or a consonant and its nukta,
            # the vowel sign still counts.
            return (key[0] in anusvara and c in signs) or (key[1] in nukta and c in signs) or \
                c in SEPARATORS
        # A vowel sign, virama or nukta would join the context's consonant.
        firsts = letters_ + [c for c in signs if c in anusvara or
                             re.search("CANDRABINDU|VISARGA", ucd.name[ord(c)])]
        learner.pairs_and_triples(alphabet, [], signs + SEPARATORS, triple, firsts)
        if final_schwa_drops:
            drop_inherent_vowels(tables, consonants, letters_, signs, virama, anusvara)


def drop_inherent_vowels(tables, consonants, letters_, signs, virama, anusvara):
    """Hindi and the languages like it leave out the inherent vowel at the end
    of a word and, mostly, before a consonant that carries a vowel (कमला
    kamla, भारत bharat, सचिन sachin). A consonant alone is written without its
    vowel; followed by a consonant, by a vowel letter or by an anusvara, it
    takes it, and the consonant after it is then read without one, its own
    vowel sign or virama following on its own."""
    bare = {}
    for c in consonants:
        if tables.sequences.get(units(c + virama[0])) is not None:
            bare[c] = tables.sequences[units(c + virama[0])]
    vowel_letters = [c for c in letters_ if c not in consonants]
    for c, value in bare.items():
        tables.set_char(ord(c), value)
    for c, value in bare.items():
        for d, other in bare.items():
            tables.set_sequence(c + d, value + "a" + other)
        for v in vowel_letters + [s for s in signs if s in anusvara or
                                  "CANDRABINDU" in tables.ucd.name[ord(s)] or
                                  "VISARGA" in tables.ucd.name[ord(s)]]:
            if tables.chars.get(ord(v)) is not None and units(c + v) not in tables.sequences:
                tables.set_sequence(c + v, value + "a" + tables.chars[ord(v)])
