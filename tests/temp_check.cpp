// Proves that the tests leave nothing behind in the temporary folder: run
// with "record" before every other test, it writes down what the folder
// holds; run with "compare" after them all, it fails naming every entry that
// was not there before.
//   temp_check record|compare LIST-FILE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: temp_check record|compare LIST-FILE\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) {
    std::fprintf(stderr, "temp_check: no temporary folder: %s\n", error.message().c_str());
    return 2;
  }
  std::set<std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
    entries.insert(entry.path().filename().string());
  }
  if (error) {
    std::fprintf(stderr, "temp_check: cannot list %s\n", temp.string().c_str());
    return 2;
  }
  if (mode == "record") {
    std::ofstream list(argv[2], std::ios::trunc);
    for (const std::string& name : entries) list << name << '\n';
    return list ? 0 : 2;
  }
  std::ifstream list(argv[2]);
  if (!list) {
    std::fprintf(stderr, "temp_check: no list %s\n", argv[2]);
    return 2;
  }
  std::string name;
  while (std::getline(list, name)) entries.erase(name);
  // ThreadSanitizer's runtime makes this file and removes it at once as a
  // program starts: a test that stops a program at a random moment may
  // catch one in between. It is the runtime's, not anything of ours.
  std::erase_if(entries,
                [](const std::string& left) { return left.rfind("tsan.rodata.", 0) == 0; });
  for (const std::string& left : entries) {
    std::printf("left behind in %s: %s\n", temp.string().c_str(), left.c_str());
  }
  std::printf("temp_check: %zu new entries in %s\n", entries.size(), temp.string().c_str());
  return entries.empty() ? 0 : 1;
}
