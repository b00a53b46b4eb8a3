// What the command's end-to-end tests share: test texts as paths and table
// bytes, files written and read at any depth, and a temporary folder with a
// copy of the built module, where the command is started as a program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace veloma::testing {

namespace fs = std::filesystem;

// Test texts are UTF-8 in the source; paths take them as such.
fs::path P(std::string_view utf8);
std::string Utf8(const fs::path& path);

// UTF-8 to the bytes of a UTF-16LE table file.
std::string Utf16Bytes(std::string_view utf8);

// Both take paths of any length; ReadFile gives "" for what it cannot read.
void WriteFile(const fs::path& path, const std::string& bytes);
std::string ReadFile(const fs::path& path);

// Every entry below `folder`: its '/'-separated path and its content, or
// "<folder>" for a folder and "<link>" for a link; through the command's
// own services, which take paths of any length.
std::map<std::string, std::string> Snapshot(const fs::path& folder);

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs a program that must end of itself within a time limit, in `folder`;
// one still running after `seconds` is ended, and its status is then -1. So
// that a run that would wait fails its test instead of holding up the rest.
Outcome WithinSeconds(const fs::path& program, const std::vector<std::string>& arguments,
                      const fs::path& folder, int seconds);

// A temporary folder, named after `kind`, holding `module/` with a copy of
// the built module under its own name (veloma.wdx64, or veloma.wdx for the
// 32-bit build). Everything below it is removed afterwards, at any depth.
class CommandFixture : public ::testing::Test {
 protected:
  explicit CommandFixture(std::string kind) : kind_(std::move(kind)) {}
  void SetUp() override;
  void TearDown() override;

  // Removes what lies below `folder` at any depth, through the long form
  // of its paths.
  static void RemoveTree(const fs::path& folder);

  // The built command, as the test run names it.
  static fs::path Program();

  fs::path module() const { return root_ / "module" / builtModule_.filename(); }

  // Runs `program` (the command unless named) with `arguments` in `folder`
  // and gives back what it said.
  Outcome VelomaIn(const fs::path& folder, const std::vector<std::string>& arguments,
                   const fs::path& program = Program());
  Outcome Veloma(const std::vector<std::string>& arguments) { return VelomaIn(root_, arguments); }

  fs::path root_;
  fs::path builtModule_;

 private:
  std::string kind_;
};

inline const bool kWindows = fs::path::preferred_separator != '/';

inline const std::string kBom = "\xFF\xFE";

inline unsigned AnsiCodePage() {
  const char* value = std::getenv("VELOMA_TEST_ACP");
  return value == nullptr ? 0 : static_cast<unsigned>(std::strtoul(value, nullptr, 10));
}

// A temporary folder with a copy of the module; tables written on request.
class CommandTest : public CommandFixture {
 protected:
  CommandTest() : CommandFixture("command") {}

  fs::path tables() const { return root_ / "module"; }
  fs::path work() const { return root_; }

  void Tables(const std::string& charBytes, const std::string& sequenceBytes = {}) {
    if (!charBytes.empty()) WriteFile(tables() / "veloma1.tbl", charBytes);
    if (!sequenceBytes.empty()) WriteFile(tables() / "veloma2.tbl", sequenceBytes);
  }

  std::string ModuleOption() const { return Utf8(module()); }
};

}  // namespace veloma::testing
