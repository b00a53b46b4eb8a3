#include "plugin/name_part.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/test_services.h"

namespace veloma {
namespace {

// Paths whose separators fall on every lane of a block and across blocks:
// first, last, side by side, none at all, only separators.
std::vector<std::u16string> AwkwardPaths() {
  std::vector<std::u16string> paths = {
      u"",
      u"/",
      u"//",
      u"a",
      u"/a",
      u"a/",
      u"name.txt",
      u"/a/b/c/d/e/f/g/h/i/j",
      u"////////////////////",
      u"a/b",
      u"\x2F00/\xFF0F",
      u"/home/anna/Documents/Travel 2024/\x0444\x043E\x0442\x043E.jpg",
  };
  // One separator at every position of texts of up to three blocks, and
  // beside it a unit that shares a byte with the separator or with 0.
  for (size_t length = 1; length <= 24; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::u16string path(length, u'x');
      path[at] = u'/';
      paths.push_back(path);
      for (const char16_t neighbour : {u'\x2F00', u'\x0100'}) {
        if (at + 1 < length) path[at + 1] = neighbour;
        paths.push_back(path);
      }
    }
  }
  return paths;
}

PathParts Expected(const char16_t* path, size_t length) {
  const std::u16string_view text(path, length);
  const size_t last = text.rfind(u'/');
  return {last == std::u16string_view::npos ? path : path + last + 1, path + length};
}

void ExpectParts(const char16_t* path, size_t length, const std::string& what) {
  const PathParts expected = Expected(path, length);
  const PathParts found = FindNamePart(path, u'/');
  EXPECT_EQ(found.name - path, expected.name - path) << what;
  EXPECT_EQ(found.end - path, expected.end - path) << what;
  const PathParts byUnits = FindNamePartByUnits(path, u'/');
  EXPECT_EQ(byUnits.name - path, expected.name - path) << what;
  EXPECT_EQ(byUnits.end - path, expected.end - path) << what;
}

TEST(NamePart, IsFoundAtEveryAlignmentOfThePath) {
  // Units before the path, and after its terminator, are separators and
  // zeros: none of them may count.
  for (const std::u16string& path : AwkwardPaths()) {
    for (size_t offset = 0; offset < 16; ++offset) {
      for (const char16_t around : {u'/', u'\0', u'x'}) {
        alignas(16) char16_t buffer[96];
        std::fill(std::begin(buffer), std::end(buffer), around);
        std::memcpy(buffer + offset, path.data(), path.size() * sizeof(char16_t));
        buffer[offset + path.size()] = 0;
        ExpectParts(
            buffer + offset, path.size(),
            "\"" + std::string(path.begin(), path.end()) + "\" at unit " + std::to_string(offset));
      }
    }
  }
}

TEST(NamePart, ReadsNoPageBeforeThePathOrPastItsTerminator) {
  // The pages on either side fault when read.
  const platform::GuardedPage page = platform::AllocateGuardedPage();
  ASSERT_NE(page.data, nullptr);
  auto* units = reinterpret_cast<char16_t*>(page.data);
  const size_t pageUnits = page.bytes / sizeof(char16_t);
  for (size_t length = 0; length <= 40; ++length) {
    std::u16string path(length, u'a');
    for (size_t i = 2; i < length; i += 3) path[i] = u'/';
    // Starting on the page's first unit, and ending on its last.
    for (const size_t start : {size_t{0}, pageUnits - length - 1}) {
      std::memcpy(units + start, path.data(), length * sizeof(char16_t));
      units[start + length] = 0;
      ExpectParts(
          units + start, length,
          "a path of " + std::to_string(length) + " units at unit " + std::to_string(start));
    }
  }
  platform::ReleaseGuardedPage(page);
}

}  // namespace
}  // namespace veloma
