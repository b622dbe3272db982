// The CRC-32 kept between requests: always the CRC-32 of what the file holds now,
// also when its contents change but its size and write time are put back, or when
// another file of the same size and time takes its name.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChecksumCache.h"
#include "TestSupport.h"
#include "common/NSysUtils.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t Stamp = 1700000000;

// Writes the file with the same size and write time as every other written here; a
// pause first, so that its change time moves on even with a coarse clock.
void WriteSameSizeAndTime(const std::string& APath, const std::string& AContent) {
  std::this_thread::sleep_for(20ms);
  WriteFile(APath, AContent);
  SetLastWriteTime(APath, Stamp);
}

TEST(ChecksumCache, GivesTheChecksumOfTheContentsNow) {
  TTempDir Dir;
  std::string Path = Dir / "a.dat", Other = Dir / "b.dat";
  TChecksumCache Cache;
  WriteSameSizeAndTime(Path, "first contents");
  EXPECT_EQ(Cache.CRC32Of(Path), FileCRC32(Path));
  EXPECT_EQ(Cache.CRC32Of(Path), FileCRC32(Path));

  WriteSameSizeAndTime(Path, "other contents");
  EXPECT_EQ(Cache.CRC32Of(Path), FileCRC32(Path)) << "changed in place";

  WriteSameSizeAndTime(Other, "third contents");
  ASSERT_EQ(std::rename(Other.c_str(), Path.c_str()), 0);
  EXPECT_EQ(Cache.CRC32Of(Path), FileCRC32(Path)) << "replaced by another file";

  ASSERT_EQ(std::remove(Path.c_str()), 0);
  EXPECT_EQ(Cache.CRC32Of(Path), 0u) << "gone";
}

}  // namespace
