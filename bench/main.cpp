// Veloma's speed against the cost of copying the name and against general
// transliterators, measured in one run and printed as one table of ratios.
//   veloma_bench --module FILE --tables DIR --names FILE [--quick]
//                [--reference-tables DIR] [--benchmark_... flags of Google Benchmark]
//   veloma_bench --first-request MODULE FIELD   (what it starts itself: one
//                fresh process's first request, and its round-trip tables)
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "bench/workload.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "platform/test_services.h"
#include "plugin/field_catalogue.h"
#include "tables/char_table.h"
#include "tables/file_reading.h"
#include "tables/sequence_table.h"
#include "tables/table_names.h"
#include "translit/transliterate.h"

namespace veloma::bench {
namespace {

namespace fs = std::filesystem;

// A host's buffer for one value: 1,024 UTF-16 units.
constexpr int kHostBytes = 2048;
constexpr int kSupplementaryNameUnits = 24;
constexpr int kSupplementaryNameCount = 16;
// Many short runs rather than a few long ones: the least of them is the
// time of a quiet moment, which a long run rarely is on a shared machine.
constexpr int kRepetitions = 60;
constexpr double kRunSeconds = 0.025;
// Fresh processes for each first request measured, the least time counting.
constexpr int kFirstRequestRuns = 9;
constexpr int kQuickFirstRequestRuns = 2;

struct Settings {
  fs::path module;
  fs::path tables;
  fs::path names;
  fs::path referenceTables;  // earlier tables, whose first request the tables' is held to
  bool quick = false;
};

const char* const kUsage =
    "usage: veloma_bench --module FILE --tables DIR --names FILE [--quick] "
    "[--reference-tables DIR] [--benchmark_... flags]\n";

bool ParseSettings(int argc, char** argv, Settings* settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    auto value = [&](fs::path* target) {
      if (i + 1 >= argc) return false;
      *target = argv[++i];
      return true;
    };
    bool ok = true;
    if (flag == "--module") {
      ok = value(&settings->module);
    } else if (flag == "--tables") {
      ok = value(&settings->tables);
    } else if (flag == "--names") {
      ok = value(&settings->names);
    } else if (flag == "--reference-tables") {
      ok = value(&settings->referenceTables);
    } else if (flag == "--quick") {
      settings->quick = true;
    } else {
      std::cerr << "veloma_bench: unknown argument " << flag << "\n" << kUsage;
      return false;
    }
    if (!ok) {
      std::cerr << "veloma_bench: " << flag << " needs a value\n" << kUsage;
      return false;
    }
  }
  if (settings->module.empty() || settings->tables.empty() || settings->names.empty()) {
    std::cerr << kUsage;
    return false;
  }
  return true;
}

// One code-page round trip as field 1 and field 2 make it, alone.
void RoundTripAlone(unsigned codePage, const char16_t* text, char16_t* back) {
  char bytes[2048];
  if (platform::WideToCodePage(codePage, text, -1, bytes, 2047) == 0) bytes[0] = 0;
  if (platform::CodePageToWide(codePage, bytes, -1, back, 2048) == 0) back[0] = 0;
}

std::u16string FieldText(const ModuleInstance& instance, const std::u16string& path, int field) {
  char16_t buffer[kHostBytes / 2] = {};
  std::u16string host = path;
  if (instance.getValueW(reinterpret_cast<HostWideChar*>(host.data()), field, 0, buffer, kHostBytes,
                         0) != kTypeWideString) {
    return u"";
  }
  return buffer;
}

// The runs a table holds and the slots they lie in, for the heading.
std::string RunsAndSlots(const SequenceTable& table) {
  size_t runs = 0;
  ForEachRun(
      table,
      [](void* count, const char16_t*, size_t, const SequenceMatch&) {
        ++*static_cast<size_t*>(count);
      },
      &runs);
  return std::to_string(runs) + " sequence runs in " + std::to_string(table.slotCount) + " slots";
}

// The tables parsed in this process, for the pass measured on its own.
struct ParsedTables {
  std::unique_ptr<CharTable> chars = std::make_unique<CharTable>();
  std::unique_ptr<SequenceTable> sequences = std::make_unique<SequenceTable>();

  ParsedTables(const std::u16string& charFile, const std::u16string& sequenceFile) {
    ParseCharTable(charFile.c_str(), chars.get());
    ParseSequenceTable(sequenceFile.c_str(), sequences.get());
  }
  ~ParsedTables() {
    FreeSequenceTable(sequences.get());
    FreeCharTable(chars.get());
  }
};

// The least of the repetitions' times (or the single one) per iteration, in
// nanoseconds, by benchmark name.
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      if (run.error_occurred) {
        errors_[name] = run.error_message;
        continue;
      }
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (run.repetitions > 1 ? !(aggregate && run.aggregate_name == "min") : aggregate) {
        continue;
      }
      times_[name] = run.GetAdjustedCPUTime() * Scale(run.time_unit);
    }
  }
  double Time(const std::string& name) const {
    auto found = times_.find(name);
    return found == times_.end() ? 0 : found->second;
  }
  const std::map<std::string, std::string>& errors() const { return errors_; }

 private:
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }
  std::map<std::string, double> times_;
  std::map<std::string, std::string> errors_;
};

std::string Format(const char* format, double value) {
  if (std::isnan(value)) return "";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Nanoseconds(double ns) {
  if (std::isnan(ns)) return "not measured";
  if (ns >= 1e6) return Format("%.2f ms", ns / 1e6);
  if (ns >= 1e4) return Format("%.1f µs", ns / 1e3);
  return Format("%.1f ns", ns);
}

struct Row {
  std::string measure;
  std::string time;
  std::string ratio;
  std::string target;
  std::string result;
};

// A small miss keeps a decimal, so that it never reads "missed by 0 %".
std::string Missed(double percent) {
  return Format(percent < 10 ? "missed by %.1f %%" : "missed by %.0f %%", percent);
}

// "met", or by how much the ratio misses its bound.
std::string AtMost(double ratio, double bound) {
  if (std::isnan(ratio)) return "";
  if (ratio <= bound) return "met";
  return Missed((ratio / bound - 1) * 100);
}

std::string AtLeast(double ratio, double bound) {
  if (std::isnan(ratio)) return "";
  if (ratio >= bound) return "met";
  return Missed((bound / ratio - 1) * 100);
}

std::string MachineName() {
  std::ifstream cpu("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpu, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

// CPU time of the process so far, in nanoseconds: a first request pays for
// the pages it touches first, in the kernel.
double ProcessNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

const char16_t kFirstRequestPath[] = u"/home/anna/Documents/Travel 2024/Пример きゃ αβ.txt";

// Resident memory of this process, in bytes.
double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0;
  double resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

// Reads both table files beside `moduleFile` as the module reads them;
// returns the time, and their size in `bytes`.
double ReadTablesBeside(const fs::path& moduleFile, double* bytes) {
  const double start = ProcessNanoseconds();
  *bytes = 0;
  for (const char* name : {"veloma2.tbl", "veloma1.tbl"}) {
    size_t units = 0;
    char16_t* text =
        ReadWholeFile((moduleFile.parent_path() / name).u16string().c_str(), kSystemFiles, &units);
    benchmark::DoNotOptimize(text);
    if (text != nullptr) *bytes += static_cast<double>(units) * 2;
    kSystemFiles.release(text);
  }
  return ProcessNanoseconds() - start;
}

// Field number for a fresh process that only reads both table files.
constexpr int kReadingOnly = -1;

// In a fresh process: the module's very first request for `field`, tables,
// conversion tables and round-trip tables included, and what it left
// resident; then, in this program's own copy of the platform layer,
// building the round-trip tables alone that the request built. Prints the
// times in nanoseconds and the sizes in bytes. For kReadingOnly, only the
// time of reading both table files, and their size, in the same places.
int FirstRequestChild(const char* moduleFile, int field) {
  if (field == kReadingOnly) {
    double fileBytes = 0;
    const double reading = ReadTablesBeside(moduleFile, &fileBytes);
    std::printf("0 0 %.0f 0 %.0f\n", reading, fileBytes);
    return 0;
  }
  std::string error;
  HostedModule module;
  const double residentBefore = ResidentBytes();
  if (!module.Load(moduleFile, &error)) {
    std::cerr << "veloma_bench: cannot load " << moduleFile << ": " << error << "\n";
    return 1;
  }
  std::u16string path = kFirstRequestPath;
  alignas(8) char buffer[kHostBytes];
  const double start = ProcessNanoseconds();
  module.getValueW(reinterpret_cast<HostWideChar*>(path.data()), field, 0, buffer, kHostBytes, 0);
  const double request = ProcessNanoseconds() - start;
  const double residentGrowth = ResidentBytes() - residentBefore;

  const unsigned ansiCodePage = platform::AnsiCodePage();
  const unsigned secondCodePage = SecondCodePageOf(ansiCodePage);
  char bytes[8];
  platform::WideToCodePage(ansiCodePage, u"a", -1, bytes, sizeof bytes);
  platform::WideToCodePage(secondCodePage, u"a", -1, bytes, sizeof bytes);
  const double buildStart = ProcessNanoseconds();
  benchmark::DoNotOptimize(platform::RoundTripTableFor(ansiCodePage));
  if (field == kNameReplaceNoEnglish)
    benchmark::DoNotOptimize(platform::RoundTripTableFor(secondCodePage));
  const double roundTrips = ProcessNanoseconds() - buildStart;
  std::printf("%.0f %.0f 0 %.0f 0\n", request, roundTrips, residentGrowth);
  module.Unload();
  return 0;
}

struct FirstRequest {
  double request = std::nan("");         // least over the runs
  double roundTrips = std::nan("");      // least over the runs
  double reading = std::nan("");         // reading both files, least over the runs
  double residentGrowth = std::nan("");  // least over the runs
  double fileBytes = std::nan("");
};

// Keeps the least of each figure.
void KeepLeast(FirstRequest* least, const FirstRequest& run) {
  auto keep = [](double* kept, double value) {
    if (!(value >= *kept)) *kept = value;
  };
  keep(&least->request, run.request);
  keep(&least->roundTrips, run.roundTrips);
  keep(&least->reading, run.reading);
  keep(&least->residentGrowth, run.residentGrowth);
  if (run.fileBytes > 0) least->fileBytes = run.fileBytes;
}

// The least of `runs` fresh processes' first requests for `field`.
FirstRequest MeasureFirstRequest(const fs::path& moduleFile, int field, int runs,
                                 const fs::path& folder) {
  FirstRequest least;
  const fs::path self = platform::ProgramFilePath();
  for (int run = 0; run < runs; ++run) {
    const fs::path output = folder / "first-request.txt";
    const fs::path errors = folder / "first-request-errors.txt";
    std::string error;
    if (platform::RunProgram(self, {"--first-request", moduleFile.string(), std::to_string(field)},
                             folder, output, errors, &error) != 0) {
      std::cerr << "veloma_bench: the first request did not run " << error << "\n";
      break;
    }
    FirstRequest one;
    std::ifstream in(output);
    if (!(in >> one.request >> one.roundTrips >> one.reading >> one.residentGrowth >>
          one.fileBytes)) {
      break;
    }
    KeepLeast(&least, one);
  }
  return least;
}

// The command line with the benchmark library's flags, the repetitions of
// all the measures run in a random order unless it says otherwise: a slow
// stretch of this shared machine then falls on several of them instead of
// moving one ratio.
std::vector<char*> WithInterleaving(int argc, char** argv) {
  static constexpr char kInterleaveFlag[] = "--benchmark_enable_random_interleaving";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  if (std::none_of(args.begin() + 1, args.end(), [](const char* arg) {
        return std::strncmp(arg, kInterleaveFlag, sizeof kInterleaveFlag - 1) == 0;
      })) {
    args.insert(args.begin() + 1, interleave);
  }
  return args;
}

// What the measures run on, all made before any is measured.
struct Workload {
  std::vector<std::u16string> names;
  std::vector<std::u16string> paths;
  std::u16string charFile;
  std::u16string sequenceFile;
  std::u16string craftedFile;
  ModuleInstance tables;   // the module with the tables given
  ModuleInstance crafted;  // the module with the crafted runs under three high surrogates
  std::unique_ptr<IcuPeer> icu;
  std::unique_ptr<IconvPeer> iconv;
  unsigned ansiCodePage = 0;
  unsigned secondCodePage = 0;
  // What fields 1 and 2 pass through their code pages: the texts of fields
  // 3 and 4.
  std::vector<std::u16string> field3Texts;
  std::vector<std::u16string> field4Texts;
  int changed = 0;  // names that field 4 changes
  std::vector<std::u16string> supplementaryPaths;
  std::vector<std::u16string> bmpPaths;
  // The host hands over writable buffers (HostWideChar*): copies of the paths.
  std::vector<std::u16string> corpusHostPaths;
  std::vector<std::u16string> supplementaryHostPaths;
  std::vector<std::u16string> bmpHostPaths;
  std::unique_ptr<ParsedTables> parsedTables;
  std::unique_ptr<ParsedTables> parsedCrafted;

  ~Workload() {
    RemoveModuleInstance(&tables);
    RemoveModuleInstance(&crafted);
  }
};

// Reads the corpus and the tables, makes the module instances and the
// peers; false with `error` set when one cannot be had.
bool MakeWorkload(const Settings& settings, Workload* work, std::string* error) {
  work->names = ReadCorpusNames(settings.names, error);
  if (work->names.empty()) return false;
  work->paths = RealisticPaths(work->names);
  work->charFile = ReadTableText(settings.tables / kDeliveredCharTable);
  work->sequenceFile = ReadTableText(settings.tables / kDeliveredSequenceTable);
  if (work->charFile.empty() || work->sequenceFile.empty()) {
    *error = "cannot read veloma1.tbl and veloma2.tbl in " + settings.tables.string();
    return false;
  }
  work->craftedFile = CraftedSequenceTable(work->sequenceFile);
  if (!MakeModuleInstance(settings.module, work->charFile, work->sequenceFile, &work->tables,
                          error) ||
      !MakeModuleInstance(settings.module, work->charFile, work->craftedFile, &work->crafted,
                          error)) {
    return false;
  }
  work->icu = IcuPeer::Create(error);
  work->iconv = work->icu ? IconvPeer::Create(error) : nullptr;
  if (!work->icu || !work->iconv) return false;

  // The first requests also load the tables.
  work->ansiCodePage = platform::AnsiCodePage();
  work->secondCodePage = SecondCodePageOf(work->ansiCodePage);
  for (const std::u16string& path : work->paths) {
    work->field3Texts.push_back(FieldText(work->tables, path, kNameReplaceUserUnicode));
    work->field4Texts.push_back(FieldText(work->tables, path, kNameReplaceUserAll));
    if (work->field4Texts.back() != NamePartOf(path.c_str())) ++work->changed;
  }
  // The code pages' tables, the module's and this program's own, are built
  // before anything is measured.
  for (int field = kHasUnicode; field <= kNameReplaceNoEnglish; ++field) {
    FieldText(work->tables, work->paths[0], field);
  }
  char16_t back[2048];
  RoundTripAlone(work->ansiCodePage, u"a", back);
  RoundTripAlone(work->secondCodePage, u"a", back);

  for (const std::u16string& name :
       SupplementaryNames(kSupplementaryNameCount, kSupplementaryNameUnits)) {
    work->supplementaryPaths.push_back(u"/home/anna/Pictures/" + name);
  }
  for (const std::u16string& name :
       BmpNames(work->names, kSupplementaryNameCount, kSupplementaryNameUnits)) {
    work->bmpPaths.push_back(u"/home/anna/Pictures/" + name);
  }
  for (const std::u16string& path : work->supplementaryPaths) {
    FieldText(work->crafted, path, kNameReplaceUserAll);
  }
  work->corpusHostPaths = work->paths;
  work->supplementaryHostPaths = work->supplementaryPaths;
  work->bmpHostPaths = work->bmpPaths;

  work->parsedTables = std::make_unique<ParsedTables>(work->charFile, work->sequenceFile);
  work->parsedCrafted = std::make_unique<ParsedTables>(work->charFile, work->craftedFile);
  return true;
}

// Registers the measures; each iteration goes over a whole set of names.
// `itemsPerIteration` gets the size of each measure's set.
class Measures {
 public:
  Measures(bool quick, std::map<std::string, double>* itemsPerIteration)
      : quick_(quick), itemsPerIteration_(*itemsPerIteration) {}

  void Add(const std::string& name, double items, std::function<void(benchmark::State&)> body) {
    itemsPerIteration_[name] = items;
    auto* bench = benchmark::RegisterBenchmark(name.c_str(), std::move(body));
    bench->Unit(benchmark::kNanosecond);
    if (quick_) {
      bench->MinTime(0.002)->Repetitions(1);
    } else {
      // The least disturbed of the runs: the machine may be busy with other
      // work, which only ever adds time.
      bench->MinTime(kRunSeconds)
          ->Repetitions(kRepetitions)
          ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
          });
    }
  }

 private:
  bool quick_;
  std::map<std::string, double>& itemsPerIteration_;
};

// The floor and the five fields over the corpus, and field 1's and field
// 2's round trips by the conversions alone.
void AddFieldMeasures(Workload& work, Measures& measures) {
  const double corpusCount = static_cast<double>(work.paths.size());
  measures.Add("floor", corpusCount, [&work](benchmark::State& state) {
    int (*volatile copy)(const char16_t*, void*, int) = CopyNamePart;
    alignas(8) char buffer[kHostBytes];
    for (auto _ : state) {
      for (const std::u16string& path : work.corpusHostPaths) {
        benchmark::DoNotOptimize(copy(path.c_str(), buffer, kHostBytes));
        benchmark::ClobberMemory();
      }
    }
  });
  for (int field = kHasUnicode; field < kFieldCount; ++field) {
    measures.Add(
        "field" + std::to_string(field), corpusCount, [&work, field](benchmark::State& state) {
          alignas(8) char buffer[kHostBytes];
          for (auto _ : state) {
            for (std::u16string& path : work.corpusHostPaths) {
              benchmark::DoNotOptimize(work.tables.getValueW(
                  reinterpret_cast<HostWideChar*>(path.data()), field, 0, buffer, kHostBytes, 0));
              benchmark::ClobberMemory();
            }
          }
        });
  }
  measures.Add("roundtrip1", corpusCount, [&work](benchmark::State& state) {
    char16_t back[2048];
    for (auto _ : state) {
      for (const std::u16string& text : work.field3Texts) {
        RoundTripAlone(work.ansiCodePage, text.c_str(), back);
        benchmark::ClobberMemory();
      }
    }
  });
  measures.Add("roundtrip2", corpusCount, [&work](benchmark::State& state) {
    char16_t first[2048];
    char16_t back[2048];
    for (auto _ : state) {
      for (const std::u16string& text : work.field4Texts) {
        RoundTripAlone(work.ansiCodePage, text.c_str(), first);
        RoundTripAlone(work.secondCodePage, first, back);
        benchmark::ClobberMemory();
      }
    }
  });
}

// ICU and iconv on the same names.
void AddPeerMeasures(Workload& work, Measures& measures) {
  const double corpusCount = static_cast<double>(work.paths.size());
  measures.Add("icu", corpusCount, [&work](benchmark::State& state) {
    char16_t out[kHostBytes / 2];
    for (auto _ : state) {
      for (const std::u16string& path : work.corpusHostPaths) {
        const char16_t* name = NamePartOf(path.c_str());
        const int length = static_cast<int>(path.c_str() + path.size() - name);
        benchmark::DoNotOptimize(work.icu->Transliterate(name, length, out, kHostBytes / 2));
      }
    }
  });
  measures.Add("iconv", corpusCount, [&work](benchmark::State& state) {
    char out[kHostBytes];
    for (auto _ : state) {
      for (const std::u16string& path : work.corpusHostPaths) {
        const char16_t* name = NamePartOf(path.c_str());
        const int length = static_cast<int>(path.c_str() + path.size() - name);
        benchmark::DoNotOptimize(work.iconv->Transliterate(name, length, out, kHostBytes));
      }
    }
  });
}

// Supplementary-plane names against BMP names of the same length, through
// field 4 and through the pass alone, per unit.
void AddPlaneMeasures(Workload& work, Measures& measures) {
  const double unitsPerSet = static_cast<double>(kSupplementaryNameCount * kSupplementaryNameUnits);
  auto field4Over = [](const ModuleInstance& instance, std::vector<std::u16string>& set) {
    return [&instance, &set](benchmark::State& state) {
      alignas(8) char buffer[kHostBytes];
      for (auto _ : state) {
        for (std::u16string& path : set) {
          benchmark::DoNotOptimize(instance.getValueW(reinterpret_cast<HostWideChar*>(path.data()),
                                                      kNameReplaceUserAll, 0, buffer, kHostBytes,
                                                      0));
          benchmark::ClobberMemory();
        }
      }
    };
  };
  measures.Add("supp.crafted", unitsPerSet, field4Over(work.crafted, work.supplementaryHostPaths));
  measures.Add("bmp.crafted", unitsPerSet, field4Over(work.crafted, work.bmpHostPaths));
  measures.Add("supp.tables", unitsPerSet, field4Over(work.tables, work.supplementaryHostPaths));
  measures.Add("bmp.tables", unitsPerSet, field4Over(work.tables, work.bmpHostPaths));
  auto passOver = [](const ParsedTables& parsed, const std::vector<std::u16string>& set) {
    return [&parsed, &set](benchmark::State& state) {
      const ReplacementTables replacement{parsed.chars.get(), parsed.sequences.get()};
      char16_t work[1025];
      for (auto _ : state) {
        for (const std::u16string& path : set) {
          const char16_t* name = NamePartOf(path.c_str());
          const size_t units = static_cast<size_t>(path.c_str() + path.size() - name);
          std::memcpy(work, name, (units + 1) * sizeof(char16_t));
          Transliterate(replacement, 0, work, 1023);
          benchmark::ClobberMemory();
        }
      }
    };
  };
  measures.Add("pass.supp.indexed", unitsPerSet,
               passOver(*work.parsedCrafted, work.supplementaryPaths));
  measures.Add("pass.bmp", unitsPerSet, passOver(*work.parsedCrafted, work.bmpPaths));
}

// The first requests of fields 0 and 2, each in fresh processes, and field
// 2's with the reference tables when the run names them.
// Field 4's first request with one pair of tables, against reading them.
struct LoadingRun {
  std::string tables;
  FirstRequest field4;
};

struct FirstRequests {
  FirstRequest field0;
  FirstRequest field2;
  std::vector<LoadingRun> loading;  // the tables, the ja set's, four times the ja set
  FirstRequest referenceField2;
  std::string referenceName;  // empty: no reference tables
};

// The lines of a table file four times over, each copy's keys moved to
// other first units by a bit above the Latin, Greek and Cyrillic blocks, so
// that most entries stay entries of their own: a table four times the size.
std::u16string FourTimes(const std::u16string& file) {
  std::u16string grown = file;
  for (char16_t copy = 1; copy < 4; ++copy) {
    size_t start = 0;
    while (start < file.size()) {
      size_t end = file.find(u"\r\n", start);
      if (end == std::u16string::npos) end = file.size();
      std::u16string line = file.substr(start, end - start);
      if (line.size() > 2 && line[0] >= 0x2000) line[0] ^= static_cast<char16_t>(copy << 12);
      grown += u"\r\n" + line;
      start = end + 2;
    }
  }
  return grown;
}

// Field 4's first request with the tables, the ja set's and four times the
// ja set's, one process of each in turn.
std::vector<LoadingRun> MeasureLoading(const Settings& settings, const Workload& work, int runs) {
  std::vector<LoadingRun> loading{{settings.tables.filename().string(), {}}};
  std::vector<fs::path> modules{work.tables.folder / "veloma.wdx64"};
  ModuleInstance ja;
  ModuleInstance fourTimes;
  std::string error;
  const fs::path jaFolder = settings.tables / "sets" / "ja";
  const std::u16string jaChars = ReadTableText(jaFolder / "veloma1.tbl");
  const std::u16string jaSequences = ReadTableText(jaFolder / "veloma2.tbl");
  if (!jaChars.empty() && !jaSequences.empty() &&
      MakeModuleInstance(settings.module, jaChars, jaSequences, &ja, &error) &&
      MakeModuleInstance(settings.module, FourTimes(jaChars), FourTimes(jaSequences), &fourTimes,
                         &error)) {
    loading.push_back({"sets/ja", {}});
    loading.push_back({"sets/ja four times", {}});
    modules.push_back(ja.folder / "veloma.wdx64");
    modules.push_back(fourTimes.folder / "veloma.wdx64");
  }
  for (int run = 0; run < 2 * runs; ++run) {
    for (size_t i = 0; i < modules.size(); ++i) {
      FirstRequest request =
          MeasureFirstRequest(modules[i], kNameReplaceUserAll, 1, modules[i].parent_path());
      const FirstRequest reading =
          MeasureFirstRequest(modules[i], kReadingOnly, 1, modules[i].parent_path());
      request.reading = reading.reading;
      request.fileBytes = reading.fileBytes;
      KeepLeast(&loading[i].field4, request);
    }
  }
  RemoveModuleInstance(&ja);
  RemoveModuleInstance(&fourTimes);
  return loading;
}

// Field 2's first request with the tables and with the reference tables
// take one process of each in turn: a busy moment of this shared machine
// then falls on both. More of them than of field 0's: the ratio of two
// least times wants both to have met a quiet moment.
FirstRequests MeasureFirstRequests(const Settings& settings, const Workload& work, int runs) {
  FirstRequests first;
  const fs::path moduleFile = work.tables.folder / "veloma.wdx64";
  first.field0 = MeasureFirstRequest(moduleFile, kHasUnicode, runs, work.tables.folder);
  ModuleInstance reference;
  std::string error;
  const bool withReference =
      !settings.referenceTables.empty() &&
      MakeModuleInstance(
          settings.module, ReadTableText(settings.referenceTables / kDeliveredCharTable),
          ReadTableText(settings.referenceTables / kDeliveredSequenceTable), &reference, &error);
  if (!settings.referenceTables.empty() && !withReference) {
    std::cerr << "veloma_bench: " << error << "\n";
  }
  for (int run = 0; run < 3 * runs; ++run) {
    KeepLeast(&first.field2,
              MeasureFirstRequest(moduleFile, kNameReplaceNoEnglish, 1, work.tables.folder));
    if (withReference) {
      KeepLeast(&first.referenceField2,
                MeasureFirstRequest(reference.folder / "veloma.wdx64", kNameReplaceNoEnglish, 1,
                                    reference.folder));
    }
  }
  if (withReference) first.referenceName = settings.referenceTables.filename().string();
  RemoveModuleInstance(&reference);
  first.loading = MeasureLoading(settings, work, runs);
  return first;
}

// Field 4's first request in a fresh process against reading both files in
// the same process, and what it leaves resident against the files' size;
// field 2's first request against field 4's.
void AddLoadingRows(const FirstRequests& first, std::vector<Row>* rows) {
  for (const LoadingRun& run : first.loading) {
    const FirstRequest& request = run.field4;
    rows->push_back({"first request of field 4, fresh process, tables " + run.tables + " (" +
                         Format("%.2f MB", request.fileBytes / 1e6) + ")",
                     Nanoseconds(request.request),
                     Format("%.2f × reading both files", request.request / request.reading), "≤ 2",
                     AtMost(request.request / request.reading, 2)});
    rows->push_back(
        {"reading both files, fresh process", Nanoseconds(request.reading), "1", "", ""});
    rows->push_back({"resident growth of that first request",
                     Format("%.1f MB", request.residentGrowth / 1e6),
                     Format("%.2f × the files' size", request.residentGrowth / request.fileBytes),
                     "≤ 1.5", AtMost(request.residentGrowth / request.fileBytes, 1.5)});
  }
  if (!first.loading.empty()) {
    rows->push_back(
        {"first request of field 2 against field 4's, tables " + first.loading[0].tables,
         Nanoseconds(first.field2.request),
         Format("%.3f × field 4's", first.field2.request / first.loading[0].field4.request), "",
         ""});
  }
}

// The rows of the table: each measure, its ratio, target and result. A
// measure left out (--benchmark_filter) is NaN, and so is every ratio made
// with it.
std::vector<Row> ReportRows(const Workload& work, const Collector& collector,
                            const std::map<std::string, double>& itemsPerIteration,
                            const FirstRequests& first) {
  auto per = [&](const std::string& name) {
    const double time = collector.Time(name);
    auto items = itemsPerIteration.find(name);
    return time > 0 && items != itemsPerIteration.end() ? time / items->second : std::nan("");
  };
  const double floor = per("floor");
  // The peers against field 4, which does their job (every character
  // replaced); field 2, the same and then through two 8-bit code pages, for
  // comparison.
  const double field4 = per("field4");
  const double field2 = per("field2");
  auto againstFields = [&](const char* format, double peer) {
    return Format(format, peer / field4) + " × field 4 (" + Format(format, peer / field2) +
           " × field 2)";
  };

  std::vector<Row> rows;
  rows.push_back(
      {"floor: find the name part, copy it to the host's buffer", Nanoseconds(floor), "1", "", ""});
  const double roundTrip1 = per("roundtrip1");
  const double roundTrip2 = per("roundtrip2");
  for (int field = kHasUnicode; field < kFieldCount; ++field) {
    const double time = per("field" + std::to_string(field));
    const double bound = KeepsUnicode(field) ? 2.5 : 3;
    rows.push_back({"field " + std::to_string(field) + " " + FieldTable[field].name,
                    Nanoseconds(time), Format("%.2f × floor", time / floor), Format("≤ %g", bound),
                    AtMost(time / floor, bound)});
  }
  rows.push_back(
      {"field 1's round trip by the conversions (" + std::to_string(work.ansiCodePage) + ")",
       Nanoseconds(roundTrip1), Format("%.2f × floor", roundTrip1 / floor), "", ""});
  rows.push_back({"field 2's round trips by the conversions (" + std::to_string(work.ansiCodePage) +
                      ", " + std::to_string(work.secondCodePage) + ")",
                  Nanoseconds(roundTrip2), Format("%.2f × floor", roundTrip2 / floor), "", ""});
  const double icuTime = per("icu");
  const double iconvTime = per("iconv");
  rows.push_back({"ICU \"Any-Latin; Latin-ASCII\"", Nanoseconds(icuTime),
                  againstFields("%.0f", icuTime), "≥ 100", AtLeast(icuTime / field4, 100)});
  rows.push_back({"iconv ASCII//TRANSLIT", Nanoseconds(iconvTime), againstFields("%.1f", iconvTime),
                  "≥ 5", AtLeast(iconvTime / field4, 5)});
  AddLoadingRows(first, &rows);
  // Against the same request without building the round-trip tables, which
  // the first request of fields 0 to 2 does besides what it did before.
  auto firstRequestRow = [&](int field, const FirstRequest& request, const std::string& what) {
    const double ratio = request.request / (request.request - request.roundTrips);
    rows.push_back({"first request of field " + std::to_string(field) + ", fresh process, " + what,
                    Nanoseconds(request.request),
                    Format("%.3f × without the round-trip tables", ratio), "≤ 1.10",
                    AtMost(ratio, 1.10)});
    rows.push_back({"its round-trip tables alone (" +
                        std::to_string(field == kNameReplaceNoEnglish ? 2 : 1) + " code page" +
                        (field == kNameReplaceNoEnglish ? "s)" : ")"),
                    Nanoseconds(request.roundTrips), "", "", ""});
  };
  firstRequestRow(kHasUnicode, first.field0, "conversion tables included");
  firstRequestRow(kNameReplaceNoEnglish, first.field2, "all tables included");
  if (!first.referenceName.empty()) {
    const double ratio = first.field2.request / first.referenceField2.request;
    rows.push_back({"first request of field 2, fresh process, the reference tables (" +
                        first.referenceName + ")",
                    Nanoseconds(first.referenceField2.request),
                    Format("%.3f × with the reference tables", ratio), "≤ 1.5",
                    AtMost(ratio, 1.5)});
  }
  auto perUnitRows = [&](const std::string& suffix, const std::string& label) {
    const double supplementary = per("supp." + suffix);
    const double bmp = per("bmp." + suffix);
    rows.push_back({"field 4, supplementary-plane name, per unit (" + label + ")",
                    Nanoseconds(supplementary), Format("%.2f × BMP name", supplementary / bmp),
                    "≤ 2", AtMost(supplementary / bmp, 2)});
    rows.push_back({"field 4, BMP name of the same length, per unit (" + label + ")",
                    Nanoseconds(bmp), "1", "", ""});
  };
  perUnitRows("crafted", "crafted runs under three high surrogates");
  perUnitRows("tables", "the tables");
  const double passBmp = per("pass.bmp");
  rows.push_back({"the pass alone, supplementary, per unit (crafted runs)",
                  Nanoseconds(per("pass.supp.indexed")),
                  Format("%.2f × BMP name", per("pass.supp.indexed") / passBmp), "", ""});
  return rows;
}

// The heading of the table: when, where and on what it was measured.
void PrintHeading(const Settings& settings, const Workload& work, const char* locale) {
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::cout << "Veloma speed, " << date << ", " << MachineName() << " ("
            << benchmark::CPUInfo::Get().num_cpus << " logical CPUs), preset bench (Release)\n"
            << "ANSI code page " << work.ansiCodePage << "; locale for iconv "
            << (locale ? locale : "C") << "; tables " << settings.tables.string() << " ("
            << RunsAndSlots(*work.parsedTables->sequences) << ", crafted "
            << RunsAndSlots(*work.parsedCrafted->sequences) << "); " << work.paths.size()
            << " names of " << settings.names.filename().string() << ", " << work.changed
            << " changed by field 4; "
            << (settings.quick
                    ? "quick run"
                    : "least of " + std::to_string(kRepetitions) + " runs in a random order")
            << ", CPU time per name\n\n";
}

void PrintRows(const std::vector<Row>& rows) {
  std::cout << "| measure | time | ratio | target | result |\n|---|---|---|---|---|\n";
  for (const Row& row : rows) {
    std::cout << "| " << row.measure << " | " << row.time << " | " << row.ratio << " | "
              << row.target << " | " << row.result << " |\n";
  }
}

int Run(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--first-request") == 0) {
    return FirstRequestChild(argv[2], std::atoi(argv[3]));
  }
  std::vector<char*> args = WithInterleaving(argc, argv);
  int argCount = static_cast<int>(args.size());
  benchmark::Initialize(&argCount, args.data());
  Settings settings;
  if (!ParseSettings(argCount, args.data(), &settings)) return 2;

  // iconv takes its transliterations from the locale.
  const char* locale = std::setlocale(LC_CTYPE, "");
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
    locale = std::setlocale(LC_CTYPE, "C.UTF-8");
  }

  std::string error;
  Workload work;
  if (!MakeWorkload(settings, &work, &error)) {
    std::cerr << "veloma_bench: " << error << "\n";
    return 1;
  }
  std::map<std::string, double> itemsPerIteration;
  Measures measures(settings.quick, &itemsPerIteration);
  AddFieldMeasures(work, measures);
  AddPeerMeasures(work, measures);
  AddPlaneMeasures(work, measures);

  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  const int firstRuns = settings.quick ? kQuickFirstRequestRuns : kFirstRequestRuns;
  const FirstRequests first = MeasureFirstRequests(settings, work, firstRuns);
  for (const auto& [name, message] : collector.errors()) {
    std::cerr << "veloma_bench: " << name << " failed: " << message << "\n";
  }

  PrintHeading(settings, work, locale);
  PrintRows(ReportRows(work, collector, itemsPerIteration, first));
  if (collector.Time("floor") <= 0 && collector.Time("field4") <= 0) {
    std::cerr << "veloma_bench: nothing was measured\n";
    return 1;
  }
  return collector.errors().empty() ? 0 : 1;
}

}  // namespace
}  // namespace veloma::bench

int main(int argc, char** argv) { return veloma::bench::Run(argc, argv); }
