// linkrelay: forwards TCP connections on 127.0.0.1 as over a slow link (a one-way
// delay and a rate in each direction), for benchmarks and tests of updates over a
// wide-area link on a machine without a network emulator of its kernel.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "LinkRelay.h"

namespace {

// Null until main has set up the forwards; the handler reaches the relay only through it.
TLinkRelay* Running = nullptr;

// Stop just stores an atomic flag, which a signal handler may do. Serve looks at the flag between
// polls, and each poll waits 200 ms at most.
void OnSignal(int) {
  if (Running) Running->Stop();
}

const char* const Usage =
    "usage: linkrelay --delay MS --rate MBIT [--stats FILE] --forward LISTEN:TARGET [--forward ...]\n"
    "Forwards 127.0.0.1:LISTEN to 127.0.0.1:TARGET as over one link shared by all\n"
    "forwards and connections: MS milliseconds of one-way delay and MBIT Mbit/s in\n"
    "each direction (0: no limit). LISTEN 0 picks a free port. Prints\n"
    "\"forward <listen> -> <target>\" for each, then serves until SIGTERM or SIGINT.\n"
    "With --stats FILE, FILE holds the line \"up <bytes> down <bytes>\" (the bytes\n"
    "that have gone towards the targets and back), rewritten every 100 ms.\n";

// Rewrites the counts into the file until the relay stops.
void WriteStats(const TLinkRelay& ARelay, const std::string& AFile, const std::atomic<bool>& AStop) {
  while (!AStop.load()) {
    // The line is written beside the file and renamed over it, so that on POSIX a reader finds the
    // old line or the new one, not half of one.
    std::string Temporary = AFile + ".new";
    // A file that cannot be opened skips this round only; the next try comes 100 ms later.
    if (FILE* Out = std::fopen(Temporary.c_str(), "w")) {
      std::fprintf(Out, "up %llu down %llu\n", static_cast<unsigned long long>(ARelay.BytesUp()),
                   static_cast<unsigned long long>(ARelay.BytesDown()));
      std::fclose(Out);
      std::rename(Temporary.c_str(), AFile.c_str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

double Number(const std::string& AText, const char* AFlag) {
  char* End = nullptr;
  double Value = std::strtod(AText.c_str(), &End);
  // strtod stops at the first character it cannot use: "12ms" leaves End at the m and raises,
  // "2.5" is taken whole. Empty text needs its own test, because End then stands at the terminator
  // as after a good number.
  if (AText.empty() || *End != '\0' || Value < 0) throw std::invalid_argument(std::string(AFlag) + ": " + AText);
  return Value;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    TLinkSettings Settings;
    std::vector<std::pair<int, int>> Forwards;
    std::string Stats;
    for (int I = 1; I < argc; ++I) {
      std::string Flag = argv[I];
      if (Flag == "--help" || Flag == "-h") {
        std::fputs(Usage, stdout);
        return 0;
      }
      // Every flag but help takes a value, so this test comes before the names are compared: an
      // unknown flag at the end of the line is reported as lacking a value.
      if (I + 1 >= argc) throw std::invalid_argument(Flag + " needs a value");
      std::string Value = argv[++I];
      if (Flag == "--delay") Settings.DelayMs = Number(Value, "--delay");
      else if (Flag == "--rate") Settings.RateMbit = Number(Value, "--rate");
      else if (Flag == "--stats") Stats = Value;
      else if (Flag == "--forward") {
        // The first colon splits: 8080:9000 listens on 8080 and forwards to 9000. A second colon
        // would stay in the target text, where Number refuses it.
        size_t Colon = Value.find(':');
        if (Colon == std::string::npos) throw std::invalid_argument("--forward: " + Value);
        Forwards.emplace_back(static_cast<int>(Number(Value.substr(0, Colon), "--forward")),
                              static_cast<int>(Number(Value.substr(Colon + 1), "--forward")));
      } else {
        throw std::invalid_argument("unknown flag: " + Flag);
      }
    }
    if (Forwards.empty()) throw std::invalid_argument("no --forward given");
    TLinkRelay Relay(Settings);
    for (auto [Listen, Target] : Forwards) std::printf("forward %d -> %d\n", Relay.Forward(Listen, Target), Target);
    // Into a pipe stdout is buffered, and Serve blocks from here on: without the flush, a program
    // waiting for the port numbers would not see them.
    std::fflush(stdout);
    Running = &Relay;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::atomic<bool> StatsStop{false};
    std::thread StatsWriter;
    if (!Stats.empty()) StatsWriter = std::thread(WriteStats, std::cref(Relay), Stats, std::cref(StatsStop));
    Relay.Serve();
    StatsStop.store(true);
    if (StatsWriter.joinable()) StatsWriter.join();
    // Connections still open end here, without their threads running on past the
    // relay's end.
    std::_Exit(0);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "linkrelay: %s\n%s", E.what(), Usage);
    return 2;
  }
}
