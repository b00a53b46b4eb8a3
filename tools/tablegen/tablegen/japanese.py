"""Japanese readings of kanji (a placeholder until the readings' own module
lands: it gives no entries, so the ja set reads kanji as the default does)."""


def kanji_entries(unicode_dir, ipadic_dir):
    """(character entries: one kanji unit -> romaji, sequence entries: a key
    of 2 to 4 kanji units -> romaji of at most 7 units)."""
    return {}, {}


def versions():
    """Lines for the record of what the readings were taken from."""
    return []
