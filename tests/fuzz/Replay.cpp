// The main of a fuzz target in the regular build: every file of the folders (or
// every file) named on the command line goes once to the target's entry point, in
// name order, so that the seed corpus and the inputs that found faults are run by
// the normal test suite without libFuzzer. A fault aborts the program as it would
// abort the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> Files;
  for (int I = 1; I < argc; ++I) {
    std::filesystem::path Path = argv[I];
    if (std::filesystem::is_directory(Path)) {
      for (const auto& Entry : std::filesystem::directory_iterator(Path))
        if (Entry.is_regular_file()) Files.push_back(Entry.path());
    } else if (std::filesystem::exists(Path)) {
      Files.push_back(Path);
    }
  }
  std::sort(Files.begin(), Files.end());
  for (const auto& File : Files) {
    std::ifstream In(File, std::ios::binary);
    std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", File.string().c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
  }
  std::fprintf(stderr, "%zu inputs replayed\n", Files.size());
  return Files.empty() ? 1 : 0;
}
