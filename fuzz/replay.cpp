// Feeds saved inputs to a fuzz target's entry function, without libFuzzer: each argument is a
// file, or a folder whose files are each fed in turn. A target that finds a fault ends the
// program (abort, or a sanitizer's report); otherwise this prints how many inputs ran and exits
// 0. Built beside the program, so that the saved crashes and slow inputs stay fixed in every
// build that runs the tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_io.h"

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
  for (const std::string& path : inputs) {
    std::string data;
    if (std::string error = base::ReadWholeFile(path, &data); !error.empty()) {
      std::fprintf(stderr, "replay: %s\n", error.c_str());
      return 1;
    }
    std::fprintf(stderr, "replay: %s\n", path.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  }
  std::printf("%zu inputs ran clean\n", inputs.size());
  return 0;
}
