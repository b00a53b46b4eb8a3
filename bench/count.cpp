// Requests for the instruction counter: the floor or one field over the
// first names of a corpus, each under a directory part and with an
// extension, as the benchmark makes them, a number of rounds. Run under
// callgrind by tools/bench --count, which subtracts a run of no rounds, so
// that only the requests are counted.
//   veloma_count --module FILE --tables DIR --names FILE --names-used N
//                --field floor|0|1|2|3|4 --rounds R
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/workload.h"
#include "platform/abi.h"
#include "tables/table_names.h"

namespace veloma::bench {
namespace {

int Run(int argc, char** argv) {
  std::string module, tables, namesFile, field;
  long namesUsed = 0;
  long rounds = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--module") module = argv[i + 1];
    else if (flag == "--tables") tables = argv[i + 1];
    else if (flag == "--names") namesFile = argv[i + 1];
    else if (flag == "--names-used") namesUsed = std::atol(argv[i + 1]);
    else if (flag == "--field") field = argv[i + 1];
    else if (flag == "--rounds") rounds = std::atol(argv[i + 1]);
  }
  if (module.empty() || tables.empty() || namesFile.empty() || field.empty() || namesUsed <= 0 ||
      rounds < 0) {
    std::fprintf(stderr,
                 "usage: veloma_count --module FILE --tables DIR --names FILE --names-used N "
                 "--field floor|0|1|2|3|4 --rounds R\n");
    return 2;
  }
  std::string error;
  std::vector<std::u16string> names = ReadCorpusNames(namesFile, &error);
  if (names.empty()) {
    std::fprintf(stderr, "veloma_count: %s\n", error.c_str());
    return 1;
  }
  if (names.size() > static_cast<size_t>(namesUsed)) names.resize(static_cast<size_t>(namesUsed));
  std::vector<std::u16string> paths = RealisticPaths(names);
  ModuleInstance instance;
  if (!MakeModuleInstance(module,
                          ReadTableText(std::filesystem::path(tables) / kDeliveredCharTable),
                          ReadTableText(std::filesystem::path(tables) / kDeliveredSequenceTable),
                          &instance, &error)) {
    std::fprintf(stderr, "veloma_count: %s\n", error.c_str());
    return 1;
  }
  const bool floor = field == "floor";
  const int fieldIndex = floor ? 0 : std::atoi(field.c_str());
  alignas(8) unsigned char buffer[2048];
  // The first request loads the tables in every run, counted or not.
  instance.getValueW(reinterpret_cast<HostWideChar*>(paths[0].data()), fieldIndex, 0, buffer,
                     sizeof buffer, 0);
  int (*volatile copy)(const char16_t*, void*, int) = CopyNamePart;
  long sum = 0;
  for (long round = 0; round < rounds; ++round) {
    for (std::u16string& path : paths) {
      sum += floor ? copy(path.c_str(), buffer, 2049)
                   : instance.getValueW(reinterpret_cast<HostWideChar*>(path.data()), fieldIndex, 0,
                                        buffer, 2049, 0);
    }
  }
  RemoveModuleInstance(&instance);
  std::printf("%zu requests a round, %ld\n", paths.size(), sum);
  return 0;
}

}  // namespace
}  // namespace veloma::bench

int main(int argc, char** argv) { return veloma::bench::Run(argc, argv); }
