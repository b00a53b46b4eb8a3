"""Korean words as they are pronounced: the sound changes that the Revised
Romanization of Korean (2000) writes where a syllable's final consonant meets
the next syllable's initial.

Written: liaison (한국어 hangugeo, 설악 seorak), nasalisation (국민 gungmin,
종로 jongno, 백마 baengma), liquidisation (신라 silla, 설날 seollal, 울릉
ulleung), palatalisation (같이 gachi, 굳이 guji), and aspiration where ㅎ
meets ㄱ, ㄷ or ㅈ (좋고 joko, 놓다 nota). Not written, as the system says:
tensing (압구정 apgujeong), and ㅎ after ㄱ, ㄷ, ㅂ in nouns (묵호 mukho).
The ㄴ that some compounds insert (학여울 hangnyeoul) depends on how the word
is made, not on its spelling, so it is not written either.

Every change happens at one boundary and decides only the two consonants
that meet there, so a word's reading is its syllables' readings with each
boundary's pair of consonants replaced.
"""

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


# The jamo of a syllable in the order of their indices in U+AC00..U+D7A3,
# by their short names in Jamo.txt.
INITIALS = ("G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S", "SS", "", "J", "JJ", "C",
            "K", "T", "P", "H")
VOWELS = ("A", "AE", "YA", "YAE", "EO", "E", "YEO", "YE", "O", "WA", "WAE", "OE", "YO", "U",
          "WEO", "WE", "WI", "YU", "EU", "YI", "I")
FINALS = ("", "G", "GG", "GS", "N", "NJ", "NH", "D", "L", "LG", "LM", "LB", "LS", "LT", "LP",
          "LH", "M", "B", "BS", "S", "SS", "NG", "J", "C", "K", "T", "P", "H")

# What a final consonant does before a vowel: the part that stays in its
# syllable and the part that moves on to begin the next (닭이 dal-gi, 값이
# gap-si); ㅇ stays, ㅎ falls silent.
BEFORE_VOWEL = {"G": ("", "g"), "GG": ("", "kk"), "GS": ("k", "s"), "N": ("", "n"),
                "NJ": ("n", "j"), "NH": ("", "n"), "D": ("", "d"), "L": ("", "r"),
                "LG": ("l", "g"), "LM": ("l", "m"), "LB": ("l", "b"), "LS": ("l", "s"),
                "LT": ("l", "t"), "LP": ("l", "p"), "LH": ("", "r"), "M": ("", "m"),
                "B": ("", "b"), "BS": ("p", "s"), "S": ("", "s"), "SS": ("", "ss"),
                "NG": ("ng", ""), "J": ("", "j"), "C": ("", "ch"), "K": ("", "k"),
                "T": ("", "t"), "P": ("", "p"), "H": ("", "")}

# The finals by the sound they stand for before a consonant.
K_FINALS = {"G", "GG", "GS", "K", "LG"}
T_FINALS = {"D", "S", "SS", "J", "C", "T", "H"}
P_FINALS = {"B", "BS", "P", "LP"}
L_FINALS = {"L", "LB", "LS", "LT", "LH"}
N_FINALS = {"N", "NJ", "NH"}

# Before ㄴ or ㅁ an obstruent becomes the nasal of its place (국민 gungmin,
# 겉멋 geonmeot, 밥맛 bammat).
NASAL_OF = {**{f: "ng" for f in K_FINALS}, **{f: "n" for f in T_FINALS},
            **{f: "m" for f in P_FINALS}, **{f: "n" for f in N_FINALS},
            "LM": "m", "M": "m", "NG": "ng"}

# ㅎ before ㄱ, ㄷ, ㅈ makes them aspirated (좋고 joko, 많다 manta, 싫지 silchi).
ASPIRATED = {"G": "k", "D": "t", "J": "ch"}
H_FINALS = {"H": "", "NH": "n", "LH": "l"}


def boundary(final, initial, vowel):
    """The romanized pair (end of the first syllable, start of the next) where
    the final `final` meets the initial `initial` before the vowel `vowel`
    (short names), or None where they read as they do apart."""
    if not final:
        return None
    if initial == "":
        if vowel == "I" and final in ("D", "T", "LT"):
            # Palatalisation: 굳이 guji, 같이 gachi, 핥이 halchi.
            return ("l" if final == "LT" else "", "j" if final == "D" else "ch")
        stays, moves = BEFORE_VOWEL[final]
        return (stays, moves)
    if final == "D" and initial == "H" and vowel == "I":
        return ("", "ch")   # 굳히다 guchida
    if final in H_FINALS and initial in ASPIRATED:
        return (H_FINALS[final], ASPIRATED[initial])
    if final in H_FINALS and initial == "S":
        return (H_FINALS[final], "s")   # 좋소: the ㅎ is only heard as tensing
    if initial in ("N", "M"):
        if initial == "N" and final in L_FINALS:
            return ("l", "l")   # 설날 seollal
        if final in NASAL_OF:
            return (NASAL_OF[final], RR_INITIAL[initial])
        return None
    if initial == "R":
        if final in L_FINALS or final in ("N", "NJ", "NH"):
            return ("l", "l")   # 신라 silla, 울릉 ulleung
        return (NASAL_OF[final], "n")   # 종로 jongno, 백리 baengni, 십리 simni
    return None


def syllable_parts(char):
    """The short names (initial, vowel, final) of a Hangul syllable, or None."""
    index = ord(char) - 0xAC00
    if not 0 <= index < 19 * 21 * 28:
        return None
    i, rest = divmod(index, 21 * 28)
    v, f = divmod(rest, 28)
    return INITIALS[i], VOWELS[v], FINALS[f]


# Sino-Korean endings after which ㄴ ㄹ is heard as ㄴ ㄴ, not ㄹ ㄹ, where they
# end a longer word: 신문로 sinmunno, 생산량 saengsannyang, 입원료 ibwonnyo.
NN_ENDINGS = set("로량료력론란")


def word_boundary(parts, k, word):
    """The change at the boundary after syllable `k` of `word`, whose
    syllables' short names are `parts`: as boundary() gives it, or None."""
    final, (initial, vowel, _) = parts[k][2], parts[k + 1]
    if (final == "N" and initial == "R" and k == len(parts) - 2 and len(parts) >= 3
            and word[-1] in NN_ENDINGS):
        return ("n", "n")
    return boundary(final, initial, vowel)


def pronounced(word, plain_after=()):
    """The consonants each syllable of `word` begins and ends with as the word
    pronounces them: (starts, ends), romanized."""
    parts = [syllable_parts(c) for c in word]
    starts = [RR_INITIAL[i] for i, _, _ in parts]
    ends = [RR_FINAL[f] if f else "" for _, _, f in parts]
    for k in range(len(parts) - 1):
        if k in plain_after:
            continue
        change = word_boundary(parts, k, word)
        if change is not None:
            ends[k], starts[k + 1] = change
    return starts, ends


def syllable_readings(word, plain_after=()):
    """The reading of each syllable of `word` (Hangul syllables only) as it is
    pronounced in the word. A boundary whose index is in `plain_after` (the
    one before syllable i + 1 has index i) is read as if the word ended there,
    as before an administrative unit (삼죽면 samjuk-myeon)."""
    starts, ends = pronounced(word, plain_after)
    vowels = [RR_VOWEL[syllable_parts(c)[1]] for c in word]
    return [start + vowel + end for start, vowel, end in zip(starts, vowels, ends)]


def pair_reading(word, k, plain_after=(), liquid_start=False):
    """Syllables `k` and `k + 1` of `word` as the word pronounces them where
    they meet, each read alone on its other side: what an entry for the pair
    must give to read this word. With `liquid_start`, a first syllable that
    begins with ㄹ begins as the word pronounces it (청량리 (cheong)nyangni)."""
    parts = [syllable_parts(c) for c in word[k:k + 2]]
    starts, ends = pronounced(word, plain_after)
    start = starts[k] if liquid_start and parts[0][0] == "R" else RR_INITIAL[parts[0][0]]
    end = RR_FINAL[parts[1][2]] if parts[1][2] else ""
    return start + RR_VOWEL[parts[0][1]] + ends[k] + starts[k + 1] + RR_VOWEL[parts[1][1]] + end


def changed_boundaries(word, plain_after=()):
    """The indices of the boundaries where `word` is pronounced otherwise than
    its syllables read alone."""
    alone = [syllable_readings(c)[0] for c in word]
    return [k for k in range(len(word) - 1)
            if pair_reading(word, k, plain_after) != alone[k] + alone[k + 1]]


def romanize(word, plain_after=()):
    """`word` (Hangul syllables only) as it is pronounced, in small letters."""
    return "".join(syllable_readings(word, plain_after))
