// Feeds saved inputs to a fuzz target's entry function, without libFuzzer: each argument is a
// file, or a folder whose files are each fed in turn, once at each JSON scan level this build and
// CPU offer. A target that finds a fault ends the program (abort, or a sanitizer's report);
// otherwise this prints how many inputs ran and exits 0. Built beside the program, so that the
// saved crashes and slow inputs stay fixed in every build that runs the tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "json/scan_level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    if (fs::is_directory(argv[i])) {
      for (const auto& entry : fs::directory_iterator(argv[i])) {
        if (entry.is_regular_file()) inputs.push_back(entry.path().string());
      }
    } else {
      inputs.emplace_back(argv[i]);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 1;
  }
  std::vector<std::string> data(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (std::string error = base::ReadWholeFile(inputs[i], &data[i]); !error.empty()) {
      std::fprintf(stderr, "replay: %s\n", error.c_str());
      return 1;
    }
  }
  for (json::ScanLevel level : json::AvailableScanLevels()) {
    json::UseScanLevel(level);
    const std::string_view name = json::ScanLevelName(level);
    for (size_t i = 0; i < inputs.size(); ++i) {
      std::fprintf(stderr, "replay at %.*s: %s\n", static_cast<int>(name.size()), name.data(), inputs[i].c_str());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data[i].data()), data[i].size());
    }
  }
  std::printf("%zu inputs ran clean at %zu scan levels\n", inputs.size(), json::AvailableScanLevels().size());
  return 0;
}
