/*
 * Checks byte streams over a memory block and over a file: where the position lands after reads,
 * writes and patches, how a block grows and is cut back, and which code a failing call raises.
 * Calls expected to fail run inside CodeOf, which turns the raised failure into a number to
 * compare. The memory tests inspect the block beside its stream, so the block is declared first
 * and outlives the stream.
 */
#include "toolbox/bytestream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "toolbox/failure.h"

namespace {

// Cannot be 0, because a cancel is raised with code 0 and must be told apart from no failure at
// all.
constexpr int16_t kNone = 1;

template <class F>
int16_t CodeOf(F&& f) {
  auto r = CatchFailure(std::forward<F>(f));
  return r ? r->code : kNone;
}

struct Block {
  explicit Block(uint32_t size = 0) : h(AllocHandle(size)) {}
  ~Block() { FreeHandle(h); }
  Handle h;
};

TEST(HandleStream, EmptyBlockIsAtEndAndReadFails) {
  Block b;
  std::unique_ptr<HandleStream> s(MakeStream(0, b.h));
  EXPECT_TRUE(s->AtEnd());
  uint8_t byte = 7;
  EXPECT_EQ(CodeOf([&] { s->Read(1, &byte); }), kEndOfStream);
  EXPECT_EQ(s->GetPosition(), 0u);
}

TEST(HandleStream, GrowthSteps) {
  struct Case {
    int16_t kind;
    uint32_t start, writeEnd, grown, truncated;
  } cases[] = {
      {0, 0, 1, 2048, 1},           // one byte into an empty block
      {1, 0, 1, 2048, 2},           // aligned: the pad byte counts
      {0, 4096, 4100, 6144, 4100},  // both rules give 6144
      {0, 10000, 10001, 15000, 10001},  // half again beats the next 2048 step
  };
  // Each case writes from start to writeEnd, so 4096 to 4100 is a write of 4 bytes at the end of a
  // full block. From 10000, half again is 15000, further than a 2048 step would reach.
  for (const Case& c : cases) {
    Block b(c.start);
    std::unique_ptr<HandleStream> s(MakeStream(c.kind, b.h));
    std::string bytes(c.writeEnd - (c.start ? c.start : 0), 'x');
    if (c.start) s->SetPosition(c.start);
    s->Write(static_cast<uint32_t>(bytes.size()), bytes.data());
    EXPECT_EQ(s->GetLength(), c.grown) << c.start << " to " << c.writeEnd;
    EXPECT_EQ(GetHandleSize(b.h), c.grown);
    // Until this call the length is the grown size, not the bytes written. Truncate cuts the block
    // at the position, which in the aligned case is 2: one byte and its pad.
    s->Truncate();
    EXPECT_EQ(GetHandleSize(b.h), c.truncated);
  }
}

TEST(HandleStream, AlignedPadsWithZeroAndRoundsPositions) {
  Block b(8);
  // Filled with a nonzero value so that a zero at offset 3 can only come from the stream's
  // padding.
  std::memset(HandleData(b.h), 0xEE, 8);
  std::unique_ptr<HandleStream> s(MakeStream(1, b.h));
  s->Write(3, "abc");
  EXPECT_EQ(s->GetPosition(), 4u);
  EXPECT_EQ(HandleData(b.h)[3], 0) << "pad bytes are zeros";
  s->SetPosition(5);
  EXPECT_EQ(s->GetPosition(), 6u);
  s->SetPosition(0);
  char got[3];
  s->Read(3, got);
  EXPECT_EQ(s->GetPosition(), 4u) << "an odd read skips the pad";
}

TEST(HandleStream, ReadAtAndPatchingLeaveThePosition) {
  Block b;
  std::unique_ptr<HandleStream> s(MakeStream(0, b.h));
  s->Write(6, "abcdef");
  s->WriteAt(1, 2, "XY");
  EXPECT_EQ(s->GetPosition(), 6u);
  char got[2];
  s->ReadAt(1, 2, got);
  EXPECT_EQ(std::string(got, 2), "XY");
  EXPECT_EQ(s->GetPosition(), 6u);
  // This patch covers bytes 5 to 8 and ends at 9, past the position 6. The earlier one ended at 3
  // and so left the position alone.
  s->WriteAt(5, 4, "1234");
  EXPECT_EQ(s->GetPosition(), 9u) << "a write that ends beyond moves the position there";
}

TEST(HandleStream, BoundsChecksDoNotWrap) {
  Block b(16);
  std::unique_ptr<HandleStream> s(MakeStream(0, b.h));
  uint8_t buffer[32];
  // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, exactly the block's 16 bytes, so a check on the
  // plain sum would let this read through.
  EXPECT_EQ(CodeOf([&] { s->ReadAt(0xFFFFFFF0u, 0x20, buffer); }), kEndOfStream);
  s->SetPosition(0xFFFFFFFFu);
  EXPECT_EQ(CodeOf([&] { s->Read(2, buffer); }), kEndOfStream);
}

struct ScanLog {
  uint32_t position;
  std::string seen;
  char stopAt;
};

// Logs both bytes of the pair, with a zero second byte shown as '0'. Only the first byte is
// compared with stopAt, and a nonzero answer ends the scan.
int16_t Record(const uint8_t two[2], void* data) {
  auto* log = static_cast<ScanLog*>(data);
  log->seen.push_back(static_cast<char>(two[0]));
  log->seen.push_back(two[1] ? static_cast<char>(two[1]) : '0');
  return two[0] == static_cast<uint8_t>(log->stopAt) ? 1 : 0;
}

TEST(HandleStream, ScanSeesPairsAndStops) {
  Block b;
  std::unique_ptr<HandleStream> s(MakeStream(0, b.h));
  s->Write(3, "abc");
  // Without this the block would keep its grown size and the scan would run on past the three
  // letters.
  s->Truncate();
  ScanLog log{0, "", 'x'};
  s->SetPosition(3);
  EXPECT_EQ(s->Scan(Record, &log.position, &log), 3u);
  EXPECT_EQ(log.seen, "") << "a scan at the end calls nothing";
  s->SetPosition(0);
  log = {0, "", 'x'};
  EXPECT_EQ(s->Scan(Record, &log.position, &log), 3u);
  EXPECT_EQ(log.seen, "abbcc0") << "the last byte sees 0 after it";
  s->SetPosition(0);
  log = {0, "", 'b'};
  // The pair "ab" does not stop the scan although it holds a 'b'; the pair that starts at offset 1
  // does, and the position stays on that byte.
  EXPECT_EQ(s->Scan(Record, &log.position, &log), 1u);
  EXPECT_EQ(s->GetPosition(), 1u);
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/sk_stream_XXXXXX";
    fd_ = mkstemp(name);
    ASSERT_GE(fd_, 0);
    path_ = name;
  }
  void TearDown() override {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  // Asks the file itself rather than a stream, so padding is seen as bytes that really reached the
  // file.
  int32_t Length() {
    int32_t n = 0;
    GetFileLength(static_cast<FileRef>(fd_), &n);
    return n;
  }
  int fd_ = -1;
  std::string path_;
};

TEST_F(FileStreamTest, AlignmentPadsAndSkips) {
  std::unique_ptr<FileStream> aligned(MakeBufferedStream(static_cast<FileRef>(fd_), 1));
  aligned->Write(3, "abc");
  EXPECT_EQ(Length(), 4);
  aligned->Write(2, "de");
  aligned->SetPosition(0);
  char got[3];
  aligned->Read(3, got);
  EXPECT_EQ(aligned->GetPosition(), 4u);
  aligned->Read(2, got);
  EXPECT_EQ(std::string(got, 2), "de");

  // A second stream on the same descriptor, this time unaligned, so the same 3-byte read ends at 3
  // instead of 4.
  std::unique_ptr<FileStream> plain(MakeBufferedStream(static_cast<FileRef>(fd_), 0));
  plain->SetPosition(0);
  plain->Read(3, got);
  EXPECT_EQ(plain->GetPosition(), 3u);
  plain->SetPosition(0);
  plain->Read(1, got);
  EXPECT_EQ(got[0], 'a') << "position 0 rereads the first byte";
}

TEST_F(FileStreamTest, ShortReadFailsAndAtEnd) {
  std::unique_ptr<FileStream> s(MakeBufferedStream(static_cast<FileRef>(fd_), 0));
  s->Write(2, "ab");
  s->SetPosition(0);
  char got[4];
  EXPECT_EQ(CodeOf([&] { s->Read(4, got); }), kEndOfStream);
  EXPECT_EQ(s->GetPosition(), 0u);
  // The file holds 2 bytes and this wants bytes 1 and 2, so it fails although its start is inside
  // the file.
  EXPECT_EQ(CodeOf([&] { s->ReadAt(1, 2, got); }), kEndOfStream);
  s->Read(2, got);
  EXPECT_TRUE(s->AtEnd());
  s->WriteAt(0, 1, "Z");
  EXPECT_EQ(s->GetPosition(), 2u);
  s->ReadAt(0, 1, got);
  EXPECT_EQ(got[0], 'Z');
}

TEST_F(FileStreamTest, BadReferenceRaisesItsCode) {
  // Making the stream on a bad reference raises nothing here; the first call that needs the file
  // does.
  std::unique_ptr<FileStream> s(MakeBufferedStream(-1, 0));
  EXPECT_EQ(CodeOf([&] { s->GetLength(); }), kBadRefErr);
  EXPECT_EQ(CodeOf([&] { s->Write(1, "x"); }), kBadRefErr);
}

TEST(ByteStream, FailIfRaisesCancel) {
  std::unique_ptr<ByteStream> s(NewByteStream());
  EXPECT_EQ(CodeOf([&] { s->FailIf(1); }), 0);
  EXPECT_EQ(CodeOf([&] { s->FailIf(0); }), kNone);
  EXPECT_EQ(s->GetLength(), 0u);
  EXPECT_EQ(CodeOf([&] { s->Fingerprint(0); }), 0) << "shorter than its start";
}

}  // namespace
