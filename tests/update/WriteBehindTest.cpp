#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/OSError.h"
#include "platform/SysExceptions.h"
#include "update/WriteBehind.h"

namespace {

// A file that records its writes; the write with the given number (from 1) fails
// with the given system error code (0: a failure without one).
struct TRecord {
  std::mutex Lock;
  std::string Bytes;
  std::vector<size_t> Writes;
  int64_t Size = -1;
  int FailAt = 0;
  int FailCode = ENOSPC;
};

class TRecordingWriter : public TFileWriter {
 public:
  explicit TRecordingWriter(TRecord& ARecord) : FRecord(ARecord) {}
  bool Write(const char* AData, size_t ASize) override {
    std::lock_guard<std::mutex> Guard(FRecord.Lock);
    FRecord.Writes.push_back(ASize);
    if (static_cast<int>(FRecord.Writes.size()) == FRecord.FailAt) {
      SetLastOSError(FRecord.FailCode);
      return false;
    }
    FRecord.Bytes.append(AData, ASize);
    return true;
  }
  bool SetSize(int64_t ASize) override {
    FRecord.Size = ASize;
    FRecord.Bytes.resize(static_cast<size_t>(ASize));
    return true;
  }

 private:
  TRecord& FRecord;
};

std::string Chunk(size_t ASize, int ASeed) {
  std::string Bytes(ASize, '\0');
  for (size_t I = 0; I < ASize; ++I) Bytes[I] = static_cast<char>((I * 31 + static_cast<size_t>(ASeed) * 7) & 0xFF);
  return Bytes;
}

// Writes the chunk into the room and commits it; a room larger than the chunk, as
// the decoder asks for, must not leak its rest into the file.
void Put(TWriteBehind& AWriter, const std::string& AChunk) {
  char* Room = AWriter.Room(AChunk.size() + 8);
  std::copy(AChunk.begin(), AChunk.end(), Room);
  std::fill(Room + AChunk.size(), Room + AChunk.size() + 8, '#');
  AWriter.Commit(AChunk.size());
}

}  // namespace

TEST(WriteBehind, BytesReachTheFileInOrderWhateverTheHandOvers) {
  struct Case {
    size_t ChunkSize;
    int Chunks;
  };
  const Case Cases[] = {{0, 1}, {100, 1}, {100000, 3}, {100000, 30}, {TWriteBehind::HandOverBytes, 3},
                        {TWriteBehind::HandOverBytes * 3, 2}};
  for (const Case& C : Cases) {
    TRecord Record;
    std::string Expected;
    {
      TWriteBehind Writer(std::make_unique<TRecordingWriter>(Record), "f.~new");
      for (int I = 0; I < C.Chunks; ++I) {
        std::string Bytes = Chunk(C.ChunkSize, I);
        Expected += Bytes;
        Put(Writer, Bytes);
      }
      Writer.Finish(static_cast<int64_t>(Expected.size()));
    }
    EXPECT_EQ(Record.Bytes, Expected) << C.ChunkSize << " x " << C.Chunks;
    EXPECT_EQ(Record.Size, static_cast<int64_t>(Expected.size()));
    // Small files go in one write; large ones in writes of about the hand-over size.
    for (size_t Size : Record.Writes) EXPECT_LE(Size, std::max(TWriteBehind::HandOverBytes * 2, C.ChunkSize * 2));
  }
}

TEST(WriteBehind, FailedWriteIsReportedByALaterCommitOrByFinish) {
  struct Case {
    int Chunks;  // the failure shows at a later hand-over, or only at Finish
    int FailCode;
  };
  for (const Case& C : {Case{12, ENOSPC}, Case{25, ENOSPC}, Case{25, 0}}) {
    const int Chunks = C.Chunks;
    TRecord Record;
    Record.FailAt = 1;
    Record.FailCode = C.FailCode;
    TWriteBehind Writer(std::make_unique<TRecordingWriter>(Record), "/c/f.~new");
    bool Raised = false;
    try {
      for (int I = 0; I < Chunks; ++I) Put(Writer, Chunk(100000, I));
      Writer.Finish(Chunks * 100000);
    } catch (const EWriteError& E) {
      Raised = true;
      EXPECT_NE(std::string(E.what()).find("Cannot write file \"/c/f.~new\""), std::string::npos) << E.what();
    }
    EXPECT_TRUE(Raised) << Chunks << " chunks, code " << C.FailCode;
    EXPECT_EQ(Record.Size, -1) << "no size set after a failed write";
  }
}

TEST(WriteBehind, AFailedDownloadKeepsWhatItCommitted) {
  TRecord Record;
  std::string Expected;
  {
    TWriteBehind Writer(std::make_unique<TRecordingWriter>(Record), "f.~new");
    for (int I = 0; I < 14; ++I) {
      std::string Bytes = Chunk(100000, I);
      Expected += Bytes;
      Put(Writer, Bytes);
    }
    // A chunk decoded but refused (not committed) is not part of the file.
    Writer.Room(100000)[0] = 'x';
  }
  EXPECT_EQ(Record.Bytes, Expected);
}
