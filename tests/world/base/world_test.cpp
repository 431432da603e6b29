/*
 * Checks a drawing world and its reference frame against the run history and the world stream. A
 * new world gets an allocated history with no frames in it; the history can be swapped out, and is
 * cut back when a run ends. Formula values take a longer path: the history holds them as packed
 * frame values, and the reference frame pulls them out through a callback. The stream tests write
 * a world to bytes and search them or read them into a second world. SetUpClasses comes first in
 * each test, before an object is made.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "run/run_history.h"

namespace {

using namespace worldtest;

TEST(World, InitializeMakesAnAllocatedHistory) {
  SetUpClasses();
  TDrawWorld* w = NewDrawWorld();
  ASSERT_NE(w->fHistory, nullptr);
  EXPECT_EQ(static_cast<THistory*>(w->fHistory)->BlockSize(), 58926);
  EXPECT_EQ(w->GetCurrentFrame(), -1);
  EXPECT_EQ(w->GetLastFrame(), -1);
  EXPECT_EQ(w->GetWrappedFrames(), 0);
  EXPECT_EQ(w->fRecordHistory, 1);
  // The call returns the flag it replaces, so 1 comes back while 0 is stored.
  EXPECT_EQ(w->SetHistoryFlag(0), 1);
  EXPECT_EQ(w->fRecordHistory, 0);
  w->Free();
  // Without a history there is no world: memory full, and nothing is left behind.
  SetWorldHistoryFactory(nullptr);
  EXPECT_EQ(CodeOf([] { NewDrawWorld(); }), kMemFullErr);
  // The factory is shared by the whole process, so it is put back before another test makes a
  // world.
  InitHistoryModule();
}

TEST(World, SwapHistoryHandsBackTheOldOne) {
  SetUpClasses();
  TDrawWorld* w = NewDrawWorld();
  TWorldHistory* first = w->fHistory;
  THistory* second = NewHistory();
  second->Allocate();
  EXPECT_EQ(w->SwapHistory(first), first);  // the same history: nothing happens
  EXPECT_EQ(w->SwapHistory(second), first);
  EXPECT_EQ(w->fHistory, second);
  EXPECT_EQ(w->SwapHistory(first), second);
  // After two swaps the world holds the first history again, which leaves the second one to the
  // test to free.
  second->Free();
  w->Free();
}

TEST(World, AfterRunKeepsFramesUpToTheCurrentOne) {
  SetUpClasses();
  TDrawWorld* w = NewDrawWorld();
  auto* h = static_cast<THistory*>(w->fHistory);
  h->SetValuesPerFrame(2);
  h->SetFrameCount(6);
  h->SetCurrentFrame(3);
  EXPECT_EQ(w->GetLastFrame(), 5);
  // Six frames are numbered 0 to 5. With frame 3 current, frames 4 and 5 are dropped, and the next
  // run goes on at 4.
  w->AfterRun();
  EXPECT_EQ(w->GetLastFrame(), 3);
  EXPECT_EQ(w->NextRunFrame(), 4);
  w->Free();
}

TEST(World, SelectionStreamNamesTheWorldOnce) {
  SetUpClasses();
  TDrawWorld* w = NewDrawWorld();
  TTagWriter* writer = NewTagWriter();
  writer->Initialize(nullptr);
  writer->fDocument = 1;
  w->WriteAsPart(writer);
  w->WriteAsPart(writer);
  writer->fStream->Truncate();
  Handle block = writer->DetachHandle();
  delete writer;
  std::string bytes(reinterpret_cast<const char*>(HandleData(block)), GetHandleSize(block));
  FreeHandle(block);
  const std::string tag("\x11\x27", 2);  // 10001
  size_t first = bytes.find(tag);
  ASSERT_NE(first, std::string::npos);
  // The search resumes one byte past the first match, so finding nothing proves that the second
  // write added no second tag.
  EXPECT_EQ(bytes.find(tag, first + 1), std::string::npos);
  w->Free();
}

// A frame with a formula hands it to the engine and reads it back from the history.
TEST(World, FrameFormulasTravelThroughTheHistory) {
  SetUpClasses();
  TReferenceFrame* f = NewReferenceFrame();
  f->SetOriginAndScale({1, 2}, 10);
  EXPECT_EQ(f->CountFormulas(), 0);
  f->fAngle->SetText(PString("time"));
  f->fOriginX->SetText(PString("2*time"));
  EXPECT_EQ(f->CountFormulas(), 2);
  THistory* h = NewHistory();
  h->Allocate();
  h->SetValuesPerFrame(2);
  h->SetFrameCount(1);
  // The engine records one value per formula in the order origin x, origin y, angle, scale.
  h->SeekFrame(0);
  uint8_t* p = h->FramePtr(0);
  Extended values[2] = {40, 0.5L};
  // Values lie 10 bytes apart in a frame, while a long double may take more room in memory, so
  // exactly 10 bytes of each are copied.
  for (int i = 0; i < 2; ++i) std::memcpy(p + 10 * i, &values[i], 10);
  // Fetched before the new values arrive, so that a transform kept from this call would show up as
  // stale below.
  TransformRecord before;
  f->GetTransform(&before);
  // The lambda captures nothing and gets the history as its context pointer. Origin y and scale
  // are constants and take no value, so 40 goes to origin x, 0.5 to the angle, and the index stops
  // at 2.
  f->TakeHistoryValues([](void* c) { return static_cast<THistory*>(c)->ReadNextValue(); }, h);
  EXPECT_EQ(f->fOriginX->GetConstant(), 40);
  EXPECT_EQ(f->fAngle->GetConstant(), 0.5L);
  EXPECT_EQ(f->fOriginY->GetConstant(), 2);
  EXPECT_EQ(h->ValueIndex(), 2);
  // The cached transform is rebuilt for the new values.
  TransformRecord after;
  f->GetTransform(&after);
  EXPECT_EQ(after.tx, 40);
  EXPECT_NE(after.b, before.b);
  h->Free();
  f->Free();
}

class TFrameWatcher : public TDrawWorld {
 public:
  void FrameChanged() override { ++fChanges; }
  int fChanges = 0;
};

TEST(World, ReadingAFormulaFrameReportsAChange) {
  SetUpClasses();
  TDrawWorld* source = NewDrawWorld();
  source->fRefFrame->fAngle->SetText(PString("time"));
  std::string bytes = WriteWorldBytes(source, 1, 1);
  auto* back = new TFrameWatcher();
  back->Initialize();
  EXPECT_EQ(ReadWorldBytes(bytes, 1, back), kNone);
  EXPECT_EQ(back->fChanges, 1);
  EXPECT_TRUE(back->fRefFrame->fAngle->IsFormula());
  EXPECT_EQ(back->IsFrameRotated(), 0);  // a formula's value until the engine gives one
  // A frame of numbers read again changes nothing.
  TDrawWorld* plain = NewDrawWorld();
  std::string numbers = WriteWorldBytes(plain, 1, 1);
  auto* again = new TFrameWatcher();
  again->Initialize();
  EXPECT_EQ(ReadWorldBytes(numbers, 1, again), kNone);
  EXPECT_EQ(again->fChanges, 0);
  // The casts give the braced list one element type, without which the loop would not compile.
  for (TDrawWorld* w : {source, static_cast<TDrawWorld*>(back), plain, static_cast<TDrawWorld*>(again)}) {
    w->FreeLinkedObjects();
    w->Free();
  }
}

}  // namespace
