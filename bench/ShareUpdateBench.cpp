// The share engine driven as the run controller drives it, without a window, for
// bench/share_update.sh, which times it against "cp -a" and "rsync -a --delete":
//
//   share_update_bench generate <share> <files>
//       writes a client tree: <files> files in 50 folders (root, 7 folders with 6
//       sub-folders each), most of 1-64 KiB and one in 67 of 1-8 MiB (10,000 files
//       make about 1 GiB), plus servintf.dll in the root
//   share_update_bench update <share> <client>
//       brings <client> level with <share> for the masks that cover that tree and
//       prints "peak_rss_kib <n>"
//   share_update_bench touch <share> <every> <seconds>
//       gives every <every>-th file of the tree (in name order) the last-write time
//       <seconds> since the epoch, so that the next update copies it
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "common/RunLog.h"
#include "settings/Updater_Params.h"
#include "update/UpdateFromShare.h"
#include "XorShift.h"

namespace {

namespace fs = std::filesystem;


// The folders of the tree, relative to the root ("" is the root).
std::vector<std::string> Folders() {
  std::vector<std::string> Result = {""};
  for (int D = 1; D <= 7; ++D) {
    std::string Top = "d" + std::to_string(D);
    Result.push_back(Top);
    for (int S = 1; S <= 6; ++S) Result.push_back(Top + "/s" + std::to_string(S));
  }
  return Result;
}

void WriteRandomFile(const fs::path& APath, uint64_t ASize, TXorShift& ARandom, std::vector<uint64_t>& ABuffer) {
  std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
  for (uint64_t Done = 0; Done < ASize;) {
    size_t Words = std::min<uint64_t>(ABuffer.size(), (ASize - Done + 7) / 8);
    for (size_t I = 0; I < Words; ++I) ABuffer[I] = ARandom.Next();
    size_t Bytes = std::min<uint64_t>(Words * 8, ASize - Done);
    Out.write(reinterpret_cast<const char*>(ABuffer.data()), static_cast<std::streamsize>(Bytes));
    Done += Bytes;
  }
}

int Generate(const fs::path& AShare, int AFiles) {
  std::vector<std::string> Dirs = Folders();
  for (const std::string& Dir : Dirs) fs::create_directories(AShare / Dir);
  TXorShift Random;
  std::vector<uint64_t> Buffer(1 << 17);
  WriteRandomFile(AShare / "servintf.dll", 300000, Random, Buffer);
  // One file in 67 is large (1-8 MiB); the small ones fill the rest of the total.
  int Large = AFiles / 67;
  uint64_t Total = 0;
  for (int I = 0; I < AFiles; ++I) {
    const std::string& Dir = Dirs[I % Dirs.size()];
    bool IsLarge = I % 67 == 33;
    uint64_t Size = IsLarge ? (1 << 20) + Random.Next() % (7 << 20) : 1024 + Random.Next() % (63 << 10);
    char Name[32];
    std::snprintf(Name, sizeof Name, Dir.empty() ? "root%05d.bpl" : "f%05d.dat", I);
    WriteRandomFile(AShare / Dir / Name, Size, Random, Buffer);
    Total += Size;
  }
  std::cout << "generated " << AFiles << " files (" << Large << " large), " << (Total >> 20) << " MiB" << std::endl;
  return 0;
}

int Touch(const fs::path& AShare, int AEvery, int64_t ASeconds) {
  std::vector<fs::path> Files;
  for (auto& Entry : fs::recursive_directory_iterator(AShare))
    if (Entry.is_regular_file() && Entry.path().filename() != "servintf.dll") Files.push_back(Entry.path());
  std::sort(Files.begin(), Files.end());
  auto Stamp = fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(ASeconds));
  int Count = 0;
  for (size_t I = 0; I < Files.size(); I += static_cast<size_t>(AEvery), ++Count) fs::last_write_time(Files[I], Stamp);
  std::cout << "touched " << Count << " files" << std::endl;
  return 0;
}

int Update(const std::string& AShare, const std::string& AClient) {
  InitLogFolder();
  TUpdaterParams::Init();
  UpdaterParams().SetResData(
      "<RESOURCELIST><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM>"
      "<ITEM PATH=\"servintf.dll\"/><ITEM PATH=\"*.BPL\"/><ITEM PATH=\"d*\\*.DAT\"/><ITEM PATH=\"d*\\s*\\*.DAT\"/>"
      "</ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
  TUpdateEngine::SetExePathOverride(AClient);
  std::shared_ptr<IUpdateEngine> Engine = std::make_shared<TUpdateFromShare>(AShare, false);
  Engine->Prepare();
  Engine->UpdateFiles(Engine->GetResNames());
  Engine->Finish();
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::cout << "peak_rss_kib " << Usage.ru_maxrss << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> Args(argv + 1, argv + argc);
  try {
    if (Args.size() == 3 && Args[0] == "generate") return Generate(Args[1], std::stoi(Args[2]));
    if (Args.size() == 3 && Args[0] == "update") return Update(Args[1], Args[2]);
    if (Args.size() == 4 && Args[0] == "touch") return Touch(Args[1], std::stoi(Args[2]), std::stoll(Args[3]));
  } catch (const std::exception& E) {
    std::cerr << "share_update_bench: " << E.what() << std::endl;
    return 1;
  }
  std::cerr << "usage: share_update_bench generate <share> <files> | update <share> <client> | "
               "touch <share> <every> <seconds>"
            << std::endl;
  return 2;
}
