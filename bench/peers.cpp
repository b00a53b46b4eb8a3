/*
 * Sets up an ICU and an iconv converter once, then runs names through them one call at a time.
 * Both classes are built through Create, which reports failure by a null pointer and a message, so
 * an existing object always holds an open converter. ICU answers in UTF-16 units, iconv in bytes.
 */
#include "bench/peers.h"

#include <iconv.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace veloma::bench {

struct IcuPeer::State {
  std::unique_ptr<icu::Transliterator> transliterator;
};

std::unique_ptr<IcuPeer> IcuPeer::Create(std::string* error) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> transliterator(
      icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
  if (U_FAILURE(status) || transliterator == nullptr) {
    *error = std::string("ICU cannot make Any-Latin; Latin-ASCII: ") + u_errorName(status);
    return nullptr;
  }
  std::unique_ptr<IcuPeer> peer(new IcuPeer);
  peer->state_ = std::make_unique<State>();
  peer->state_->transliterator = std::move(transliterator);
  return peer;
}

// Defined here because unique_ptr needs the complete State to delete it.
IcuPeer::~IcuPeer() = default;

int IcuPeer::Transliterate(const char16_t* name, int length, char16_t* out, int capacity) {
  // ICU rewrites a string in place, so the name is copied first and the caller's text stays
  // unchanged.
  icu::UnicodeString text(name, length);
  state_->transliterator->transliterate(text);
  UErrorCode status = U_ZERO_ERROR;
  return text.extract(out, capacity, status);
}

std::unique_ptr<IconvPeer> IconvPeer::Create(std::string* error) {
  iconv_t converter = iconv_open("ASCII//TRANSLIT", "UTF-16LE");
  // iconv_open signals failure with -1, not null.
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    *error = "iconv cannot convert UTF-16LE to ASCII//TRANSLIT";
    return nullptr;
  }
  std::unique_ptr<IconvPeer> peer(new IconvPeer);
  peer->converter_ = converter;
  return peer;
}

IconvPeer::~IconvPeer() {
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

int IconvPeer::Transliterate(const char16_t* name, int length, char* out, int capacity) {
  auto converter = static_cast<iconv_t>(converter_);
  // Null arguments reset the converter, so a name broken off earlier leaves no state for this one.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(name));
  size_t inLeft = static_cast<size_t>(length) * sizeof(char16_t);
  char* target = out;
  // One byte is held back for the terminator, so capacity must be at least 1.
  size_t outLeft = static_cast<size_t>(capacity) - 1;
  // A character without a transliteration stops the conversion with EILSEQ
  // (no "?" in some locales): pass over it, as a caller would.
  while (inLeft > 0 &&
         iconv(converter, &in, &inLeft, &target, &outLeft) == static_cast<size_t>(-1)) {
    if (inLeft < sizeof(char16_t) || outLeft == 0) break;
    in += sizeof(char16_t);
    inLeft -= sizeof(char16_t);
    *target++ = '?';
    --outLeft;
  }
  *target = 0;
  return static_cast<int>(target - out);
}

}  // namespace veloma::bench
