// A small deterministic generator for the benchmarks, so that every run measures the
// same bytes and the same tree. One thread per generator.
#pragma once

#include <cstdint>

class TXorShift {
 public:
  uint64_t Next() {
    FState ^= FState << 13;
    FState ^= FState >> 7;
    FState ^= FState << 17;
    return FState;
  }

 private:
  uint64_t FState = 0x9E3779B97F4A7C15ull;
};
