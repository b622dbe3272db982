// What the fuzz targets share: the input as text, a check that aborts with a
// message (a differential or round-trip mismatch is a finding like a crash), and a
// scratch file for readers that take a file name. One target per process; no
// thread-safety needed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string FuzzText(const uint8_t* AData, size_t ASize) {
  return std::string(reinterpret_cast<const char*>(AData), ASize);
}

#define FUZZ_CHECK(ACondition)                                                                     \
  do {                                                                                             \
    if (!(ACondition)) {                                                                           \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #ACondition);          \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

// A file of this process in the temporary folder, rewritten for each input.
inline std::string FuzzScratchFile(const std::string& ABytes) {
  static const std::string Name = [] {
    const char* Dir = std::getenv("TMPDIR");
    return std::string(Dir && *Dir ? Dir : "/tmp") + "/updater-fuzz-" + std::to_string(getpid()) + ".bin";
  }();
  FILE* File = std::fopen(Name.c_str(), "wb");
  if (!File) std::abort();
  if (!ABytes.empty() && std::fwrite(ABytes.data(), 1, ABytes.size(), File) != ABytes.size()) std::abort();
  std::fclose(File);
  return Name;
}
