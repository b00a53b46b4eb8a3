/*
 * Maps a POSIX locale name to the number of a Windows ANSI code page. The environment lookup picks
 * one variable's value and hands it on; the name is then cut into language, territory and
 * modifier, and a chain of comparisons returns at the first match, with 1252 as the fallback. The
 * parts point into the caller's string, so nothing is allocated and that string must outlive them.
 */
#include "platform/locale_code_page.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace veloma::platform {

namespace {

// A part of a locale name, not terminated.
struct Part {
  const char* text;
  size_t length;

  bool Is(const char* word) const {
    // Comparing lengths first keeps memcmp inside the part, which has no terminator. The match is
    // exact and case-sensitive.
    return std::strlen(word) == length && std::memcmp(text, word, length) == 0;
  }
  bool IsOneOf(const char* const* words) const {
    for (; *words != nullptr; ++words) {
      if (Is(*words)) return true;
    }
    return false;
  }
};

// language_TERRITORY.codeset@modifier; every part but the language may be
// missing.
struct LocaleName {
  Part language;
  Part territory;
  Part modifier;
};

LocaleName Split(const char* locale) {
  LocaleName name{{locale, std::strcspn(locale, "_.@")}, {"", 0}, {"", 0}};
  const char* rest = locale + name.language.length;
  if (*rest == '_') {
    ++rest;
    name.territory = {rest, std::strcspn(rest, ".@")};
    rest += name.territory.length;
  }
  // The codeset is skipped, not stored: "sr_RS.UTF-8@latin" gives "sr", "RS" and "latin".
  if (const char* at = std::strchr(rest, '@')) name.modifier = {at + 1, std::strlen(at + 1)};
  return name;
}

constexpr const char* kCentralEuropean[] = {"cs", "hu", "pl", "ro", "sk",
                                            "sl", "hr", "bs", "sq", nullptr};
constexpr const char* kCyrillic[] = {"ru", "uk", "be", "bg", "mk", "sr",   "kk",
                                     "ky", "tt", "mn", "ba", "tg", nullptr};
constexpr const char* kTurkic[] = {"tr", "az", "uz", nullptr};
constexpr const char* kHebrew[] = {"he", "yi", nullptr};
constexpr const char* kArabic[] = {"ar", "fa", "ur", "ps", nullptr};
constexpr const char* kBaltic[] = {"et", "lv", "lt", nullptr};
constexpr const char* kTraditionalChinese[] = {"TW", "HK", "MO", nullptr};

}  // namespace

unsigned AnsiCodePageForLocale(const char* locale) {
  if (locale == nullptr || *locale == '\0') return 1252;
  const LocaleName name = Split(locale);
  const Part& language = name.language;
  // Serbian in Latin letters and Uzbek in Cyrillic ones take the code page
  // of their script, not of their language's usual one.
  if (language.Is("sr") && name.modifier.Is("latin")) return 1250;
  // Both modifier checks must precede the list lookups, since kCyrillic holds "sr" and kTurkic
  // holds "uz": "uz_UZ@cyrillic" would otherwise give 1254.
  if (language.Is("uz") && name.modifier.Is("cyrillic")) return 1251;
  if (language.Is("th")) return 874;
  if (language.Is("ja")) return 932;
  // "zh_HK" gives 950; "zh" without a territory, or with one not listed, gives 936.
  if (language.Is("zh")) return name.territory.IsOneOf(kTraditionalChinese) ? 950 : 936;
  if (language.Is("ko")) return 949;
  if (language.IsOneOf(kCentralEuropean)) return 1250;
  if (language.IsOneOf(kCyrillic)) return 1251;
  if (language.Is("el")) return 1253;
  if (language.IsOneOf(kTurkic)) return 1254;
  if (language.IsOneOf(kHebrew)) return 1255;
  if (language.IsOneOf(kArabic)) return 1256;
  if (language.IsOneOf(kBaltic)) return 1257;
  if (language.Is("vi")) return 1258;
  return 1252;
}

unsigned AnsiCodePageFromEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first non-empty value decides even when its locale is unknown: LC_ALL=C with LANG=ru_RU
    // gives 1252, not 1251.
    if (value != nullptr && *value != '\0') return AnsiCodePageForLocale(value);
  }
  return AnsiCodePageForLocale(nullptr);
}

}  // namespace veloma::platform
