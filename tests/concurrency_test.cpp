// Hosts ask from several threads at once, so the very first requests of a
// module race for its tables: fresh copies of the module, each asked first
// by many threads at the same moment, answer as a single thread is answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "all_at_once.h"
#include "module_fixture.h"

namespace veloma::testing {
namespace {

struct Request {
  std::u16string path;
  int field;
};

std::u16string Ask(const ModuleCopy& module, const Request& request) {
  if (request.field == kHasUnicode)
    return module.HasUnicode(request.path) == 1 ? u"true" : u"false";
  std::u16string text;
  const int code = module.TextW(request.path, request.field, &text);
  return code == kTypeWideString ? text
                                 : u"code " + std::u16string(1, static_cast<char16_t>(u'0' - code));
}

TEST(FirstRequests, FromManyThreadsOfFreshModuleCopiesAnswerAsASingleThread) {
  constexpr int kCopies = 24;
  constexpr int kThreads = 16;
  const ModuleFiles files = {
      .charTable = TableFileBytes(u"\r\nき=ki\r\nゃ=ya\r\nし=shi\r\nп=p\r\nи=i\r\nр=r\r\n"),
      .sequenceTable = TableFileBytes(u"\r\nしゃ=sha\r\nしゃき=SK\r\n")};
  const std::u16string docs = u"C:" + Sep() + u"Docs" + Sep();
  std::vector<Request> requests;
  for (int field = kHasUnicode; field < kFieldCount; ++field) {
    for (const char16_t* name : {u"しゃき.txt", u"きゃし", u"пир.txt", u"한국"}) {
      requests.push_back({docs + name, field});
    }
  }

  // What one thread alone is answered, each request in a fresh copy.
  std::vector<std::u16string> alone;
  for (const Request& request : requests) {
    auto module = ModuleCopy::Create(files);
    ASSERT_NE(module, nullptr);
    alone.push_back(Ask(*module, request));
  }

  for (int copy = 0; copy < kCopies; ++copy) {
    auto module = ModuleCopy::Create(files);
    ASSERT_NE(module, nullptr);
    const std::vector<std::u16string> answers = AnswersAllAtOnce(kThreads, [&](int t) {
      // Each thread starts with a transliterating field: a different
      // request for each, the first of them all for every thread.
      const size_t first = static_cast<size_t>(4 + (t + copy) % (requests.size() - 4));
      std::u16string answer = Ask(*module, requests[first]);
      for (size_t i = 0; i < requests.size(); ++i) {
        const size_t r = (first + i) % requests.size();
        if (Ask(*module, requests[r]) != alone[r]) answer += u" / differs at " + requests[r].path;
      }
      return answer == alone[first] ? std::u16string(u"agrees") : answer;
    });
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(answers[t], u"agrees")
          << "copy " << copy << ", thread " << t << ": " << Show(answers[t]);
    }
  }
  std::printf("[ race     ] %d fresh module copies, %d threads each\n", kCopies, kThreads);
}

}  // namespace
}  // namespace veloma::testing
