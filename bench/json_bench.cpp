// Throughput of the JSON text engine on generated batch files of 1 MB and 100 MB: indenting
// (and its first steps, classifying and marking the bytes, alone), counting and mapping
// documents, an all-matches query, re-encoding and 100 000 appends; and counting and mapping
// the same documents written one per line ("..#", "..#.id").
//   json_bench [benchmark flags]       run the benchmarks (TVANE_SCAN_LEVEL=portable, sse2, avx2
//                                      or avx512 forces that scan level)
//   json_bench --write-batch FILE      write the 100 MB batch file (for comparing with jq)
//   json_bench --write-lines FILE      write its documents one per line (100 MB of JSON lines)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "json/json.h"
#include "json/layout_scan.h"
#include "json/scan_level.h"

namespace {

constexpr int64_t kMB = 1 << 20;

// A small deterministic generator, so that every run measures the same text.
class Random {
 public:
  uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  uint64_t Below(uint64_t n) { return Next() % n; }
  std::string Hex(int digits) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < digits; ++i) s.push_back(kHex[Below(16)]);
    return s;
  }
  std::string Pick(std::initializer_list<const char*> words) { return *(words.begin() + Below(words.size())); }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

template <class... Pieces>
void Cat(std::string& out, const Pieces&... pieces) {
  (out.append(pieces), ...);
}

// One indexed document as the service exports it: ids, parties, nested arrays, escapes.
std::string Document(Random& r) {
  // A quarter of the documents share the id prefix that the query looks for.
  std::string id;
  Cat(id, r.Below(4) == 0 ? std::string("bd6261f1") : r.Hex(8), "-", r.Hex(4), "-", r.Hex(4), "-", r.Hex(12));
  std::string last = r.Pick({"SMITH", "JONES", "O\\\"BRIEN", "GARC\\u00cdA", "NGUYEN", "M\\u00dcLLER"});
  std::string doc;
  Cat(doc, "{\"id\":\"", id, "\",\"documentGroupId\":\"", r.Hex(24), "\",\"version\":", std::to_string(1 + r.Below(5)),
      ",\"json\":{\"instrumentNumber\":\"", std::to_string(2000000000 + r.Below(99999999)),
      "\",\"instrumentType\":\"", r.Pick({"DEED", "WARRANTY DEED", "DEED OF TRUST", "RELEASE", "LIEN"}),
      "\",\"book\":", std::to_string(r.Below(9000)), ",\"page\":\"", std::to_string(r.Below(900)),
      "\",\"recordedAt\":\"20", std::to_string(10 + r.Below(14)), "-0", std::to_string(1 + r.Below(9)), "-1",
      std::to_string(r.Below(9)), "T00:00:00Z\",\"consideration\":", std::to_string(r.Below(900000)), ".",
      std::to_string(r.Below(100)), ",\"parties\":[");
  int parties = 1 + static_cast<int>(r.Below(4));
  for (int p = 0; p < parties; ++p) {
    if (p) doc += ",";
    Cat(doc, "{\"role\":\"", r.Pick({"grantor", "grantee"}), "\",\"name\":\"", last, ", ",
        r.Pick({"JOHN", "MARY", "ANA", "WEI", "LUKAS"}), "\",\"aliases\":[\"", last, "\"]}");
  }
  Cat(doc, "],\"legal\":{\"addition\":\"", r.Pick({"OAK HILLS", "RIVER BEND", "LAKE \\\"WEST\\\""}),
      "\",\"lots\":[", std::to_string(r.Below(40)), ",", std::to_string(r.Below(40)),
      "],\"blocks\":[[1,2],[3]]},\"remarks\":\"line one\\nline two\\tend\",\"verified\":",
      r.Below(2) ? "true" : "false", ",\"related\":[]}}");
  return doc;
}

std::string BatchFile(int64_t size) {
  Random r;
  std::string text = "{\"id\":\"0d2c6d0e-5f3b-4c1e-9a57-2f1d8f0b6a11\",\"name\":\"Export of batch 7\",\"documents\":[";
  text.reserve(size + 4096);
  bool first = true;
  while (static_cast<int64_t>(text.size()) < size) {
    if (!first) text += ",";
    first = false;
    text += Document(r);
  }
  text += "]}";
  return text;
}

// The same documents as BatchFile, one per line.
std::string LinesFile(int64_t size) {
  Random r;
  std::string text;
  text.reserve(size + 4096);
  while (static_cast<int64_t>(text.size()) < size) text += Document(r) + "\n";
  return text;
}

const std::string& Batch(int64_t size) {
  static std::map<int64_t, std::string> cache;
  auto it = cache.find(size);
  if (it == cache.end()) it = cache.emplace(size, BatchFile(size)).first;
  return it->second;
}

const std::string& Lines(int64_t size) {
  static std::map<int64_t, std::string> cache;
  auto it = cache.find(size);
  if (it == cache.end()) it = cache.emplace(size, LinesFile(size)).first;
  return it->second;
}

// Peak resident memory of the process so far, in MB.
double PeakRssMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

void Report(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["peak_rss_MB"] = PeakRssMB();
}

// Runs work on the batch file of the benchmark's size, whose bytes the rate is of.
template <class Work>
void OverBatch(benchmark::State& state, Work work) {
  const std::string& text = Batch(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(work(text));
  Report(state, text.size());
}

void BM_Indent(benchmark::State& state) { OverBatch(state, [](const std::string& t) { return json::Indent(t); }); }

// Indenting as the commands print: handed on in pieces, never held whole.
void BM_IndentStreamed(benchmark::State& state) {
  OverBatch(state, [](const std::string& t) {
    size_t written = 0;
    json::IndentTo(t, [&written](std::string_view piece) { written += piece.size(); });
    return written;
  });
}

// Times step(p, count) over the text in windows of `window` blocks of 64 bytes from p, as the
// indenter asks for them; step returns a word of what it found, so that nothing is left out.
template <class Step>
void OverWindows(benchmark::State& state, size_t window, Step step) {
  const std::string& text = Batch(state.range(0));
  for (auto _ : state) {
    uint64_t seen = 0;
    const size_t blocks = text.size() / 64;
    for (size_t b = 0; b < blocks; b += window) seen += step(text.data() + 64 * b, std::min(window, blocks - b));
    benchmark::DoNotOptimize(seen);
  }
  Report(state, text.size());
}

// The first step of indenting alone: the classes of every byte the layout stops at, a window
// of 64 blocks at a time as the indenter asks for them. What indenting spends beyond this is
// the layout itself.
void BM_LayoutClassify(benchmark::State& state) {
  const json::LayoutClassifier classify = json::ActiveLayoutClassifier();
  json::LayoutBlock window[64];
  OverWindows(state, 64, [&](const char* p, size_t count) {
    classify(p, count, window);
    return window[0].quotes;
  });
}

// The marks the layout's member loop reads (structural bytes outside strings, and the bytes it
// leaves to the other steps), 32 blocks at a time as the loop asks for them, the string state
// carried from each window to the next.
void BM_LayoutMark(benchmark::State& state) {
  const json::LayoutMarker mark = json::ActiveLayoutMarker();
  const char* const first = Batch(state.range(0)).data();
  json::LayoutMarks window[32];
  json::LayoutCarry carry;
  OverWindows(state, 32, [&](const char* p, size_t count) {
    if (p == first) carry = json::LayoutCarry{};
    mark(p, count, window, &carry);
    return window[0].marks;
  });
}

// A path's result as `batchfile find` hands it to the system for standard output: a large built
// array as the runs of its pieces (written from where they stand), anything else from its text.
void GetPath(benchmark::State& state, const char* path, const std::string& (*file)(int64_t) = Batch) {
  const std::string& text = file(state.range(0));
  size_t found = 0;
  for (auto _ : state) {
    json::Result r = json::Get(text, path);
    if (const json::ArrayPieces* pieces = r.Pieces()) {
      found = 0;
      pieces->ForEachRun(
          [&](std::string_view run) {
            found += run.size();
            benchmark::DoNotOptimize(run.data());
            return true;
          },
          false);
    } else {
      found = r.Raw().size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["result_bytes"] = static_cast<double>(found);
  Report(state, text.size());
}

void BM_GetCount(benchmark::State& state) { GetPath(state, "documents.#"); }
void BM_GetMapIds(benchmark::State& state) { GetPath(state, "documents.#.id"); }
void BM_QueryAllLike(benchmark::State& state) { GetPath(state, R"(documents.#(id%"bd6261f1*")#)"); }
void BM_GetNestedNames(benchmark::State& state) { GetPath(state, "documents.#.json.parties.#.name"); }
void BM_ListCount(benchmark::State& state) { GetPath(state, "..#", Lines); }
void BM_ListMapIds(benchmark::State& state) { GetPath(state, "..#.id", Lines); }

void BM_Reencode(benchmark::State& state) { OverBatch(state, [](const std::string& t) { return json::Reencode(t); }); }

// The check that a text is one valid JSON value, as @valid and the answers of a search take it.
void BM_Valid(benchmark::State& state) { OverBatch(state, [](const std::string& t) { return json::Valid(t); }); }

// Every object's members put in order of their names, as @pretty's sortKeys does before laying out.
void BM_SortMembers(benchmark::State& state) {
  OverBatch(state, [](const std::string& t) {
    std::string sorted;
    json::AppendSortedMembers(t, 400, &sorted);
    return sorted;
  });
}

// The land-validation gathering: 100 000 records appended one by one with "landvalidations.-1".
void BM_Append100k(benchmark::State& state) {
  Random r;
  std::vector<json::Value> records;
  size_t bytes = 0;
  for (int i = 0; i < 100000; ++i) {
    records.push_back(json::Value::Data(Document(r)));
    bytes += records.back().json().size();
  }
  for (auto _ : state) {
    json::Appender appender(R"({"landvalidations":[]})", "landvalidations");
    for (const json::Value& v : records) appender.Append(v);
    benchmark::DoNotOptimize(appender.Finish());
  }
  Report(state, bytes);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 * kMB)->Arg(100 * kMB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

// Paths walk a large array's second half on a thread of their own, and indenting lays out a
// large text's parts on two in turn: their rates are of elapsed time, and their CPU time is the
// whole process's.
void TwoThreadSizes(benchmark::internal::Benchmark* b) { Sizes(b->UseRealTime()->MeasureProcessCPUTime()); }

BENCHMARK(BM_Indent)->Apply(TwoThreadSizes);
BENCHMARK(BM_IndentStreamed)->Apply(TwoThreadSizes);
BENCHMARK(BM_LayoutClassify)->Apply(Sizes);
BENCHMARK(BM_LayoutMark)->Apply(Sizes);

BENCHMARK(BM_GetCount)->Apply(TwoThreadSizes);
BENCHMARK(BM_GetMapIds)->Apply(TwoThreadSizes);
BENCHMARK(BM_QueryAllLike)->Apply(TwoThreadSizes);
BENCHMARK(BM_GetNestedNames)->Apply(TwoThreadSizes);
BENCHMARK(BM_ListCount)->Apply(TwoThreadSizes);
BENCHMARK(BM_ListMapIds)->Apply(TwoThreadSizes);
BENCHMARK(BM_Reencode)->Apply(Sizes);
BENCHMARK(BM_Valid)->Apply(Sizes);
BENCHMARK(BM_SortMembers)->Apply(Sizes);
BENCHMARK(BM_Append100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-batch") == 0) {
    std::ofstream(argv[2], std::ios::binary) << Batch(100 * kMB);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--write-lines") == 0) {
    std::ofstream(argv[2], std::ios::binary) << Lines(100 * kMB);
    return 0;
  }
  if (const char* name = std::getenv("TVANE_SCAN_LEVEL")) {
    std::optional<json::ScanLevel> level = json::ScanLevelNamed(name);
    if (!level || !json::UseScanLevel(*level)) {
      std::fprintf(stderr, "json_bench: scan level %s is not available here\n", name);
      return 1;
    }
  }
  benchmark::AddCustomContext("scan_level", std::string(json::ScanLevelName(json::ActiveScanLevel())));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
