// Chunks made ahead on the worker: handed out only for the same chunk and file
// stamp, never when making failed or had not begun, the oldest plan giving way,
// and the worker ending with the object whatever it is doing.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChunkReadAhead.h"

namespace {

using namespace std::chrono_literals;

std::string AnswerFor(const TChunkKey& AKey) {
  return AKey.Path + "@" + std::to_string(AKey.Offset) + "+" + std::to_string(AKey.Length);
}

// The maker the worker calls: records the chunks it starts, raises for the path
// "fails", and holds the worker inside while the gate is closed.
class TFakeMaker {
 public:
  TChunkReadAhead::TMaker Maker() {
    return [this](const TChunkKey& AKey) { return Make(AKey); };
  }
  void CloseGate() {
    std::lock_guard<std::mutex> Guard(FLock);
    FGateOpen = false;
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FGateOpen = true;
    }
    FChanged.notify_all();
  }
  // Waits (up to ten seconds) until the worker has started making the chunk at the
  // offset; false when it did not.
  bool WaitStarted(int64_t AOffset) {
    std::unique_lock<std::mutex> Guard(FLock);
    return FChanged.wait_for(Guard, 10s, [&] { return StartedLocked(AOffset); });
  }
  std::vector<int64_t> Started() {
    std::lock_guard<std::mutex> Guard(FLock);
    return FStarted;
  }

 private:
  std::string Make(const TChunkKey& AKey) {
    std::unique_lock<std::mutex> Guard(FLock);
    FStarted.push_back(AKey.Offset);
    FChanged.notify_all();
    FChanged.wait(Guard, [&] { return FGateOpen; });
    if (AKey.Path == "fails") throw std::runtime_error("cannot read");
    return AnswerFor(AKey);
  }
  bool StartedLocked(int64_t AOffset) const {
    for (int64_t Offset : FStarted)
      if (Offset == AOffset) return true;
    return false;
  }

  std::mutex FLock;
  std::condition_variable FChanged;
  bool FGateOpen = true;
  std::vector<int64_t> FStarted;  // offsets, in the order made
};

const TFileStamp Stamp{1000, 555};

TChunkKey Key(int64_t AOffset, const std::string& APath = "file") { return {APath, AOffset, 100}; }

TEST(ChunkReadAheadTest, TakeGivesTheMadeAnswerOnlyForTheSameChunkAndStamp) {
  struct Case {
    const char* Name;
    TChunkKey Asked;
    TFileStamp AskedStamp;
    bool Given;
    bool PlanLeft;  // the planned chunk can still be taken afterwards
  };
  const Case Cases[] = {
      {"the same chunk and stamp", Key(100), Stamp, true, false},
      {"another size of the file", Key(100), {1001, 555}, false, false},
      {"another write time", Key(100), {1000, 556}, false, false},
      {"a file that cannot be read now", Key(100), {}, false, false},
      {"another offset", Key(200), Stamp, false, true},
      {"another length", {"file", 100, 99}, Stamp, false, true},
      {"another file", Key(100, "other"), Stamp, false, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeMaker Maker;
    TChunkReadAhead ReadAhead(Maker.Maker());
    ReadAhead.Prepare(Key(100), Stamp);
    ASSERT_TRUE(Maker.WaitStarted(100));
    std::optional<std::string> Got = ReadAhead.Take(C.Asked, C.AskedStamp);
    EXPECT_EQ(Got, C.Given ? std::optional<std::string>(AnswerFor(Key(100))) : std::nullopt);
    std::optional<std::string> Again = ReadAhead.Take(Key(100), Stamp);
    EXPECT_EQ(Again, C.PlanLeft ? std::optional<std::string>(AnswerFor(Key(100))) : std::nullopt);
  }
}

TEST(ChunkReadAheadTest, TakeWaitsForTheChunkBeingMade) {
  TFakeMaker Maker;
  TChunkReadAhead ReadAhead(Maker.Maker());
  Maker.CloseGate();
  ReadAhead.Prepare(Key(0), Stamp);
  ASSERT_TRUE(Maker.WaitStarted(0));
  auto Taken = std::async(std::launch::async, [&] { return ReadAhead.Take(Key(0), Stamp); });
  EXPECT_EQ(Taken.wait_for(100ms), std::future_status::timeout);
  Maker.OpenGate();
  EXPECT_EQ(Taken.get(), AnswerFor(Key(0)));
}

TEST(ChunkReadAheadTest, AMakerThatRaisesGivesNothing) {
  TFakeMaker Maker;
  TChunkReadAhead ReadAhead(Maker.Maker());
  ReadAhead.Prepare(Key(0, "fails"), Stamp);
  ASSERT_TRUE(Maker.WaitStarted(0));
  EXPECT_EQ(ReadAhead.Take(Key(0, "fails"), Stamp), std::nullopt);
  // The worker goes on with the next plan.
  ReadAhead.Prepare(Key(100), Stamp);
  ASSERT_TRUE(Maker.WaitStarted(100));
  EXPECT_EQ(ReadAhead.Take(Key(100), Stamp), AnswerFor(Key(100)));
}

TEST(ChunkReadAheadTest, APlanNotYetStartedIsLeftToTheRequest) {
  TFakeMaker Maker;
  TChunkReadAhead ReadAhead(Maker.Maker());
  Maker.CloseGate();
  ReadAhead.Prepare(Key(0), Stamp);
  ASSERT_TRUE(Maker.WaitStarted(0));
  ReadAhead.Prepare(Key(100), Stamp);
  // The worker is busy with the first: the second is not waited for, and once
  // taken it is not made at all.
  EXPECT_EQ(ReadAhead.Take(Key(100), Stamp), std::nullopt);
  Maker.OpenGate();
  EXPECT_EQ(ReadAhead.Take(Key(0), Stamp), AnswerFor(Key(0)));
  ReadAhead.Prepare(Key(200), Stamp);
  ASSERT_TRUE(Maker.WaitStarted(200));
  EXPECT_EQ(Maker.Started(), (std::vector<int64_t>{0, 200}));
}

TEST(ChunkReadAheadTest, AChunkPlannedTwiceIsMadeOnce) {
  TFakeMaker Maker;
  TChunkReadAhead ReadAhead(Maker.Maker());
  ReadAhead.Prepare(Key(0), Stamp);
  ReadAhead.Prepare(Key(0), Stamp);
  ASSERT_TRUE(Maker.WaitStarted(0));
  EXPECT_EQ(ReadAhead.Take(Key(0), Stamp), AnswerFor(Key(0)));
  ReadAhead.Prepare(Key(100), Stamp);
  ASSERT_TRUE(Maker.WaitStarted(100));
  EXPECT_EQ(Maker.Started(), (std::vector<int64_t>{0, 100}));
}

TEST(ChunkReadAheadTest, TheOldestPlansGiveWayBeyondTheLimit) {
  TFakeMaker Maker;
  TChunkReadAhead ReadAhead(Maker.Maker(), 2);
  Maker.CloseGate();
  ReadAhead.Prepare(Key(0), Stamp);
  ASSERT_TRUE(Maker.WaitStarted(0));
  // With the worker held on 0: 200 pushes out 0, 300 pushes out 100.
  for (int64_t Offset : {100, 200, 300}) ReadAhead.Prepare(Key(Offset), Stamp);
  Maker.OpenGate();
  ASSERT_TRUE(Maker.WaitStarted(200));
  ASSERT_TRUE(Maker.WaitStarted(300));
  struct Case {
    int64_t Offset;
    bool Given;
  };
  const Case Cases[] = {{0, false}, {100, false}, {200, true}, {300, true}};
  for (const Case& C : Cases)
    EXPECT_EQ(ReadAhead.Take(Key(C.Offset), Stamp), C.Given ? std::optional<std::string>(AnswerFor(Key(C.Offset)))
                                                             : std::nullopt)
        << C.Offset;
  EXPECT_EQ(Maker.Started(), (std::vector<int64_t>{0, 200, 300})) << "100 was never made";
}

TEST(ChunkReadAheadTest, DestructionEndsTheWorkerInEveryState) {
  struct Case {
    const char* Name;
    int Planned;        // chunks planned before the end
    bool HeldInMaking;  // the worker is inside the maker when destruction begins
  };
  const Case Cases[] = {
      {"never planned: no worker", 0, false},
      {"worker idle, its answer not taken", 1, false},
      {"worker making a chunk, more waiting", 3, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeMaker Maker;
    auto ReadAhead = std::make_unique<TChunkReadAhead>(Maker.Maker());
    if (C.HeldInMaking) Maker.CloseGate();
    for (int I = 0; I < C.Planned; ++I) ReadAhead->Prepare(Key(I * 100), Stamp);
    if (C.Planned > 0) {
      ASSERT_TRUE(Maker.WaitStarted(0));
    }
    auto Ended = std::async(std::launch::async, [&] { ReadAhead.reset(); });
    if (C.HeldInMaking) {
      // The destructor waits for the chunk being made, not beyond it.
      EXPECT_EQ(Ended.wait_for(50ms), std::future_status::timeout);
      Maker.OpenGate();
    }
    EXPECT_EQ(Ended.wait_for(10s), std::future_status::ready);
    Ended.wait();
    if (C.Planned > 0) {
      EXPECT_EQ(Maker.Started(), std::vector<int64_t>{0}) << "plans left waiting are not made";
    }
  }
}

}  // namespace
