// The ANSI code page Windows gives a locale, for a system that has none.
#pragma once

namespace veloma::platform {

// `locale` is a POSIX locale name, language_TERRITORY.codeset@modifier, or
// nullptr/empty for none; C, POSIX and unknown locales give 1252.
unsigned AnsiCodePageForLocale(const char* locale);

// The first non-empty of LC_ALL, LC_CTYPE and LANG, through the above.
unsigned AnsiCodePageFromEnvironment();

}  // namespace veloma::platform
