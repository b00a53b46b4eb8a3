// The general transliterators Veloma is measured against, each set up once
// and reused for every name, as a host would keep it.
#pragma once

#include <memory>
#include <string>

namespace veloma::bench {

// ICU's "Any-Latin; Latin-ASCII" transliterator.
class IcuPeer {
 public:
  // nullptr with `error` set when ICU cannot make it.
  static std::unique_ptr<IcuPeer> Create(std::string* error);
  ~IcuPeer();
  // Transliterates `name` (`length` units) into `out`, at most `capacity`
  // units with the terminator; returns the units written.
  int Transliterate(const char16_t* name, int length, char16_t* out, int capacity);

 private:
  IcuPeer() = default;
  struct State;
  std::unique_ptr<State> state_;
};

// iconv from UTF-16LE to ASCII//TRANSLIT, under the locale's transliteration
// rules (glibc takes them from LC_CTYPE).
class IconvPeer {
 public:
  static std::unique_ptr<IconvPeer> Create(std::string* error);
  ~IconvPeer();
  // Converts `name` into `out`, terminated; returns the bytes written.
  int Transliterate(const char16_t* name, int length, char* out, int capacity);

 private:
  IconvPeer() = default;
  void* converter_ = nullptr;
};

}  // namespace veloma::bench
