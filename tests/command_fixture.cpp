/*
 * Gives the end-to-end tests their temporary folder, their text and file helpers and two ways of
 * running a program. SetUp makes a randomly named root and copies the built module into it;
 * VelomaIn then runs the command with its output going to files in that root, reads them back and
 * deletes them, and TearDown clears the root away. Snapshot flattens a folder tree into one map,
 * so that two states of a tree compare as plain values. WithinSeconds needs no fixture and leaves
 * its two output files in the folder it is given.
 */
#include "command_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "base/unicode.h"
#include "platform/program.h"
#include "platform/test_services.h"

namespace veloma::testing {

fs::path P(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string Utf16Bytes(std::string_view utf8) { return Utf16LeBytes(P(utf8).u16string()); }

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(platform::SystemPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The reason for a failure is dropped, so a caller cannot tell a missing file from an empty one.
std::string ReadFile(const fs::path& path) {
  std::string bytes;
  std::string ignored;
  if (!platform::ReadWholeTextFile(path, &bytes, &ignored)) return {};
  return bytes;
}

namespace {

void AddSnapshot(const fs::path& folder, const std::string& prefix,
                 std::map<std::string, std::string>* entries) {
  std::vector<platform::FolderEntry> listed;
  std::string why;
  EXPECT_TRUE(platform::ListFolder(folder, &listed, &why)) << Utf8(folder) << ": " << why;
  for (const platform::FolderEntry& entry : listed) {
    // The '/' is added by hand, whatever the platform's separator: a file b in the folder a is
    // keyed "a/b" on Windows too.
    const std::string name = prefix + Utf8(entry.name);
    if (entry.kind == platform::EntryKind::Folder) {
      (*entries)[name] = "<folder>";
      AddSnapshot(folder / entry.name, name + "/", entries);
    } else {
      std::string content;
      platform::ReadWholeTextFile(folder / entry.name, &content, &why);
      (*entries)[name] = entry.kind == platform::EntryKind::Link ? "<link>" : content;
    }
  }
}

}  // namespace

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  AddSnapshot(folder, "", &entries);
  return entries;
}

void CommandFixture::SetUp() {
  std::random_device random;
  root_ = fs::temp_directory_path() /
          ("veloma-" + kind_ + "-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(root_ / "module");
  const char* built = std::getenv("VELOMA_MODULE");
  builtModule_ = fs::absolute(built != nullptr ? built : "veloma.wdx64");
  fs::copy_file(builtModule_, module());
}

void CommandFixture::TearDown() {
  // Goes first because it reaches paths too long for plain calls; remove_all then takes the root
  // itself. Errors are dropped so that cleaning up does not throw.
  RemoveTree(root_);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void CommandFixture::RemoveTree(const fs::path& folder) {
  std::vector<platform::FolderEntry> entries;
  std::string ignored;
  platform::ListFolder(folder, &entries, &ignored);
  for (const platform::FolderEntry& entry : entries) {
    // Children go first, since fs::remove takes a folder only when it is empty.
    if (entry.kind == platform::EntryKind::Folder) RemoveTree(folder / entry.name);
    std::error_code error;
    fs::remove(platform::SystemPath(folder / entry.name), error);
  }
}

fs::path CommandFixture::Program() {
  const char* command = std::getenv("VELOMA_COMMAND");
  // Made absolute because the program is started in other folders, where a relative name would
  // point elsewhere.
  return fs::absolute(command != nullptr ? command : "veloma");
}

Outcome CommandFixture::VelomaIn(const fs::path& folder, const std::vector<std::string>& arguments,
                                 const fs::path& program) {
  Outcome run;
  std::string why;
  // Under Wine the start of a process now and then fails before the program
  // runs at all (it cannot map its address space): start it again.
  for (int start = 0; start < 3; ++start) {
    run.status = platform::RunProgram(program, arguments, folder, root_ / "out.txt",
                                      root_ / "err.txt", &why);
    // A negative status means no start; a failing exit code of the command is a result and is not
    // tried again.
    if (run.status >= 0) break;
  }
  EXPECT_GE(run.status, 0) << "cannot start " << Utf8(program) << ": " << why;
  run.out = ReadFile(root_ / "out.txt");
  run.err = ReadFile(root_ / "err.txt");
  // Removed so that a later Snapshot of the root shows just what the command left there.
  platform::RemoveFile(root_ / "out.txt");
  platform::RemoveFile(root_ / "err.txt");
  return run;
}

Outcome WithinSeconds(const fs::path& program, const std::vector<std::string>& arguments,
                      const fs::path& folder, int seconds) {
  platform::StartedProgram started;
  std::string why;
  EXPECT_TRUE(platform::StartProgram(program, arguments, folder, folder / "t-out.txt",
                                     folder / "t-err.txt", &started, &why))
      << why;
  std::atomic<bool> ended{false};
  // The watching thread gets its own copy, because WaitForProgram is handed a pointer to `started`
  // at the same time.
  const platform::StartedProgram watched = started;
  std::thread watch([&] {
    // Waits in steps of 10 ms, so 2 seconds are 200 steps, and looks at `ended` between them to
    // finish soon after the program does.
    for (int wait = 0; wait < seconds * 100 && !ended; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) platform::StopProgram(watched, platform::StopKind::Kill);
  });
  Outcome outcome{platform::WaitForProgram(&started, &why), {}, {}};
  // Must come before the join: otherwise the thread would sit out the whole limit and then stop a
  // program that has already ended.
  ended = true;
  watch.join();
  outcome.out = ReadFile(folder / "t-out.txt");
  outcome.err = ReadFile(folder / "t-err.txt");
  return outcome;
}

}  // namespace veloma::testing
