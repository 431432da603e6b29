/*
 * Tests the run history, one block with a 46-byte header followed by frames of 10-byte extended
 * values, and its saved form, record 19999. Several tests fill the history through Record, where
 * each number tells its frame and position, then check frame counts, the ring and the reading
 * cursor. WriteRecord19999 and ReadRecord19999 carry a history to a byte string and back, so that
 * single big-endian words can be inspected or patched in between.
 */
#include "run/run_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/ext80.h"
#include "toolbox/bytestream.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "toolbox/validate.h"
#include "world/link.h"

namespace {

// The reader needs the link module for its root link; the registry is freed at the end.
class LinkModule : public ::testing::Environment {
 public:
  void SetUp() override { InitLinkModule(); }
  void TearDown() override { skFreeClassRegistry(); }
};
[[maybe_unused]] ::testing::Environment* const kLinks = ::testing::AddGlobalTestEnvironment(new LinkModule);

struct HistoryFixture : ::testing::Test {
  HistoryFixture() {
    h = NewHistory();
    h->Allocate();
  }
  ~HistoryFixture() override { h->Free(); }

  // Fills frames 0..n-1 as the engine does: value j of frame f is f * 100 + j.
  void Record(int16_t perFrame, int16_t n) {
    // The values per frame come first, because both the block size and the address of a frame
    // follow from them.
    h->SetValuesPerFrame(perFrame);
    h->SetFrameCount(n);
    h->SetHeaderLong(kFrameSizeOffset, perFrame);
    // The quarter added to each value is exact in single precision, so recorded numbers survive a
    // save unchanged; value 2 of frame 5 is 502.25.
    for (int16_t f = 0; f < n; ++f)
      for (int16_t j = 0; j < perFrame; ++j)
        eng::store_ext(h->FramePtr(f) + 10 * j, static_cast<Extended>(f * 100 + j) + 0.25L);
  }

  THistory* h;
};

TEST_F(HistoryFixture, FrameCountSizesTheBlock) {
  EXPECT_EQ(h->BlockSize(), 58926);
  h->SetFrameCount(5);  // no values per frame: the minimum working size
  EXPECT_EQ(h->BlockSize(), 58972);
  h->Clear();
  h->SetValuesPerFrame(100);
  h->SetFrameCount(200);
  EXPECT_EQ(h->BlockSize(), 200046);
  h->SetFrameCount(3);  // shrinks, never below room for 10 frames or the minimum
  EXPECT_EQ(h->BlockSize(), 58972);
  EXPECT_EQ(h->FrameCount(), 3);
}

TEST_F(HistoryFixture, GrowthChunkFollowsTheFrameSize) {
  // 50 values are 500 bytes and get a chunk of 100 frames; the smaller frame gets more than 100
  // frames' room, the larger one only 50.
  for (auto [perFrame, chunk] : {std::pair{5, 24576}, {50, 50000}, {200, 100000}}) {
    h->SetValuesPerFrame(static_cast<int16_t>(perFrame));
    EXPECT_EQ(h->fGrowthChunk, chunk) << perFrame;
  }
  int32_t before = h->BlockSize();
  h->Grow();
  EXPECT_EQ(h->BlockSize(), before + 100000);
}

TEST_F(HistoryFixture, RingKeepsFrameZeroAndCyclesTheRest) {
  h->SetValuesPerFrame(1);
  h->SetFrameCount(10);
  h->SetWrap(1);
  EXPECT_TRUE(h->IsWrapping());
  EXPECT_EQ(h->WrapLength(), 9);
  // With one 10-byte value per frame, the byte distance divided by 10 is the slot. Past frame 9 it
  // is 1 + (n - 1) mod 9: frame 10 reuses slot 1, frame 18 slot 9.
  auto slot = [&](int16_t n) { return (h->FramePtr(n) - h->FirstFramePtr()) / 10; };
  EXPECT_EQ(slot(0), 0);
  for (int16_t n = 1; n <= 9; ++n) EXPECT_EQ(slot(n), n);
  EXPECT_EQ(slot(10), 1);
  EXPECT_EQ(slot(18), 9);
  h->SetFrameCount(20);
  EXPECT_EQ(h->WrappedFrames(), 12);
  h->SetWrap(0);
  EXPECT_EQ(h->WrappedFrames(), 0);
}

TEST_F(HistoryFixture, TruncateAndKeepCutAfterTheCurrentFrame) {
  Record(3, 8);
  h->SetCurrentFrame(4);
  EXPECT_EQ(h->TruncateAfterCurrent(), 5);
  EXPECT_EQ(h->FrameCount(), 5);
  EXPECT_EQ(h->LastFrame(), 4);
  h->SetCurrentFrame(2);
  h->KeepUpToCurrent();
  EXPECT_EQ(h->FrameCount(), 3);
  h->SetFrameCount(1);
  EXPECT_EQ(h->CurrentFrame(), 0);  // the current frame never passes the last one
}

TEST_F(HistoryFixture, CursorReadsFramesInOrder) {
  Record(3, 4);
  // Frame 2 starts at value 2 * 3 = 6. ReadNextValue returns the value under the cursor, then
  // steps on; ReadPrevValue returns it, then steps back; HistoryReadValue does not move. Two reads
  // forward reach 8, so ReadPrevValue gives 202.25 and ends at 7.
  h->SeekFrame(2);
  EXPECT_EQ(h->ValueIndex(), 6);
  EXPECT_EQ(HistoryReadValue(h), 200.25L);
  EXPECT_EQ(h->ReadNextValue(), 200.25L);
  EXPECT_EQ(h->ReadNextValue(), 201.25L);
  EXPECT_EQ(h->ReadPrevValue(), 202.25L);
  EXPECT_EQ(HistoryReadValue(h), 201.25L);
  h->SkipValues(2);
  EXPECT_EQ(HistoryReadValue(h), 300.25L);
  EXPECT_EQ(h->ValueIndex(), 9);
}

TEST_F(HistoryFixture, DropLastFrameCopiesTheOneBefore) {
  Record(2, 4);
  h->DropLastFrame();
  EXPECT_EQ(h->FrameCount(), 3);
  h->SeekFrame(2);
  EXPECT_EQ(HistoryReadValue(h), 200.25L);
}

std::string WriteRecord19999(THistory* history) {
  TTagWriter* w = NewJQQXWriter();
  w->Initialize(nullptr);
  WriteHistoryRecord(history, w);
  w->fStream->Truncate();
  // Detaching takes the block out of the writer, so it outlives the delete and has to be freed
  // here.
  Handle block = w->DetachHandle();
  delete w;
  std::string bytes(reinterpret_cast<const char*>(HandleData(block)), GetHandleSize(block));
  FreeHandle(block);
  return bytes;
}

int16_t ReadRecord19999(THistory* history, const std::string& bytes) {
  Handle block = AllocHandleFromData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  TJQQXReader* r = NewJQQXReader();
  r->Initialize(MakeStream(2, block), nullptr, nullptr, nullptr);
  int16_t code = ReadHistoryRecord(history, r);
  // The reader goes first, since its stream reads from the block.
  delete r;
  FreeHandle(block);
  return code;
}

uint32_t BE(const std::string& s, size_t at) {
  // Going through uint8_t keeps bytes from 0x80 up from being sign-extended into the higher bytes.
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}
void PutBE(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

TEST_F(HistoryFixture, Record19999RoundTripsAtSinglePrecision) {
  Record(3, 6);
  eng::store_ext(h->BlockPtr() + 8, 0.01L);  // the frame time step
  h->SetHeaderLong(kWrapLengthOffset, 0);
  h->SetCurrentFrame(4);
  std::string bytes = WriteRecord19999(h);
  // The block item: its length L, then 40 + 4k + 24 bytes, k the value slots of the block.
  const uint32_t k = (static_cast<uint32_t>(h->BlockSize()) - 46) / 10;
  ASSERT_EQ(BE(bytes, 0), 64 + 4 * k);
  ASSERT_EQ(bytes.size(), 4u + 64 + 4 * k);
  EXPECT_EQ(BE(bytes, bytes.size() - 4), 4u);  // element size
  EXPECT_EQ(BE(bytes, 4 + 32), 6u);         // stored frames in the file header

  THistory* back = NewHistory();
  back->Allocate();
  EXPECT_EQ(ReadRecord19999(back, bytes), 0);
  EXPECT_EQ(back->FrameCount(), 6);
  EXPECT_EQ(back->ValuesPerFrame(), 3);
  EXPECT_EQ(back->CurrentFrame(), 4);
  EXPECT_EQ(back->BlockSize(), static_cast<int32_t>(46 + 10 * k));  // whole value slots only
  EXPECT_EQ(back->HeaderLong(kFrameSizeOffset), 3);
  // 0.01 has no exact single-precision form, so the time step comes back as the nearest float.
  EXPECT_EQ(eng::load_ext(back->BlockPtr() + 8), static_cast<Extended>(0.01f));
  back->SeekFrame(5);
  EXPECT_EQ(back->ReadNextValue(), 500.25L);
  EXPECT_EQ(back->ReadNextValue(), 501.25L);
  back->Free();
}

TEST_F(HistoryFixture, Record19999OfARingAtTheLastFrameNumberReadsBack) {
  // A ring of 9 slots that ran up to frame 32766 counts 32767 stored frames.
  Record(2, 10);
  h->SetWrap(1);
  h->SetHeaderLong(kStoredFramesOffset, kMaxHistoryFrames + 1);
  h->SetCurrentFrame(kMaxHistoryFrames);
  THistory* back = NewHistory();
  back->Allocate();
  EXPECT_EQ(ReadRecord19999(back, WriteRecord19999(h)), 0);
  EXPECT_EQ(back->LastFrame(), kMaxHistoryFrames);
  EXPECT_EQ(back->CurrentFrame(), kMaxHistoryFrames);
  EXPECT_EQ(back->WrapLength(), 9);
  // Without a ring that count is refused.
  h->SetHeaderLong(kWrapLengthOffset, 0);
  h->SetHeaderLong(kStoredFramesOffset, kMaxHistoryFrames + 1);
  EXPECT_EQ(ReadRecord19999(back, WriteRecord19999(h)), kBadBinaryData);
  back->Free();
}

TEST_F(HistoryFixture, ValidationBuildsStopAtBookkeepingThatDoesNotHold) {
  if (!validation::kOn) GTEST_SKIP() << "validation builds only";
  h->SetValuesPerFrame(100);
  h->SetHeaderLong(kStoredFramesOffset, 1000);  // frames the block has no room for
  EXPECT_DEATH(h->SetWrap(1), "the stored frames fit in the history block");
  // EXPECT_DEATH runs SetWrap in a child process, so the false count still stands in this one and
  // is cleared before the fixture frees the history.
  h->SetHeaderLong(kStoredFramesOffset, 0);
}

// The starting block of 58926 bytes holds (58926 - 46) / 10 = 5888 values, which makes 64 + 4 *
// 5888 = 23616 bytes.
TEST_F(HistoryFixture, Record19999OfTheMinimumBlockHolds5888Floats) {
  EXPECT_EQ(BE(WriteRecord19999(h), 0), 23616u);
}

TEST_F(HistoryFixture, CorruptRecord19999IsRefused) {
  Record(3, 6);
  h->SetCurrentFrame(2);
  const std::string good = WriteRecord19999(h);
  // The last 24 bytes hold, from offset 8 on, the current frame, the values per frame, the stored
  // frames and the element size, four bytes each.
  const size_t trailer = good.size() - 24;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"element size", trailer + 20, 7},
      {"more frames than the block holds", trailer + 16, 30000},
      {"frames beyond the frame limit", trailer + 16, 40000},
      {"negative frames", trailer + 16, 0xFFFFFFFF},
      {"values per frame too many for the block", trailer + 12, 5000},
      {"current frame past the last", trailer + 8, 6},
      {"header frames disagree", 4 + 32, 5},
      {"wrap length negative", 4 + 28, 0x80000000},
  };
  // Each case changes one word of a good record; the refusal must leave an empty history, not a
  // half-read run.
  for (const Case& c : cases) {
    std::string bad = good;
    PutBE(bad, c.at, c.value);
    THistory* back = NewHistory();
    back->Allocate();
    EXPECT_EQ(ReadRecord19999(back, bad), kBadBinaryData) << c.what;
    EXPECT_EQ(back->FrameCount(), 0) << c.what;
    EXPECT_EQ(back->CurrentFrame(), -1) << c.what;
    back->Free();
  }
  // A block too short for its trailer, and one cut off inside its bytes.
  std::string tiny = std::string("\0\0\0\x10", 4) + std::string(16, '\0');
  // The 16 bytes announced here cannot hold the 24-byte trailer; the cut record instead announces
  // more bytes than follow, which is reported as the end of the stream.
  EXPECT_EQ(ReadRecord19999(h, tiny), kBadBinaryData);
  EXPECT_EQ(ReadRecord19999(h, good.substr(0, 100)), kEndOfStream);
  // The missing history is answered before the null reader is used.
  EXPECT_EQ(ReadHistoryRecord(nullptr, nullptr), kMemFullErr);
}

}  // namespace
