// The world's view options, zoom and snap, and its three document records (settings, window
// layout, player mode) in the big-endian document encoding, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_fixture.h"
#include "toolbox/bytestream.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/refframe.h"
#include "worldview/uiworld.h"

namespace headless {
namespace {

// Takes exactly four characters plus the terminator, so a code with trailing spaces must be
// spelled in full ("w   "); a literal of any other length does not compile.
constexpr FourCharCode Code(const char (&s)[5]) { return MakeFourCharCode(s); }

// Returns the bare body of one record. fDocument is not set on the writer here, and the body comes
// out without its tag: the player mode record is just the two bytes 00 01.
std::vector<uint8_t> WriteRecordBytes(TUIWorld* world, int16_t tag) {
  TTagWriter* w = NewJQQXWriter();
  w->Initialize(nullptr);
  world->WriteRecord(tag, w);
  // The block's size is taken as the record's length below, so the stream is cut to what was
  // written before the block is taken out.
  w->fStream->Truncate();
  // The block is taken from the writer before the writer is deleted; from here on this function
  // owns it and frees it once the bytes are copied.
  Handle block = w->DetachHandle();
  delete w;
  const auto* data = static_cast<const uint8_t*>(HandleData(block));
  std::vector<uint8_t> bytes(data, data + GetHandleSize(block));
  FreeHandle(block);
  return bytes;
}

// Feeds a bare record body to the world and returns ReadRecord's answer, which the tests expect to
// be 1 for a record that was taken. An empty vector is a legal body, used for a record that has
// none.
int16_t ReadRecordBytes(TUIWorld* world, int16_t tag, const std::vector<uint8_t>& bytes) {
  Handle block = AllocHandleFromData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  TJQQXReader* r = NewJQQXReader();
  r->Initialize(MakeStream(2, block), nullptr, nullptr, nullptr);
  int16_t taken = world->ReadRecord(r, tag);
  // The reader's stream lies over the block, so the reader goes first and the block after it.
  delete r;
  FreeHandle(block);
  return taken;
}

// The bytes from `from` up to but not including `to`. There is no range check: `to` must not
// exceed the size, which is why the settings test asserts 32 bytes before it slices.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t from, size_t to) {
  return {b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to)};
}

using ViewOptions = HeadlessWorld;

TEST_F(ViewOptions, SettingsRecordMatchesItsByteVectorAndReadsBack) {
  world->fShowVelocity = 1;
  world->SetSnapOptions(1, 1);
  world->fSnapStep = 0.25L;
  world->fKeepHistory = 0;
  world->fWrapAllowed = 1;
  world->fAskBeforeWrap = 1;
  world->fBackColor = SKColor{0xFFFF, 0xFFFF, 0xFFFF};
  world->fFrameStep = 3;
  world->fTrackEvery = 8;
  world->fOptionSSS = 1;
  world->fOptionFRS = 0;
  world->fAutoFrameZero = 1;
  world->fDoubleClickInfo = 1;
  std::vector<uint8_t> b = WriteRecordBytes(world, kWorldSettingsRecord);
  ASSERT_EQ(b.size(), 32u);
  // The frame step 3 and the tracking interval 8 are 16-bit numbers, high byte first.
  EXPECT_EQ(Slice(b, 0, 4), (std::vector<uint8_t>{0x00, 0x03, 0x00, 0x08}));
  EXPECT_EQ(Slice(b, 4, 6), (std::vector<uint8_t>{0x00, 0x01}));
  EXPECT_EQ(Slice(b, 6, 10), (std::vector<uint8_t>{0, 0, 0, 0})) << "the snap flags are written negated";
  // 0.25 as a big-endian 4-byte real: the exponent -2 is stored as 125, which gives 3E 80 00 00.
  EXPECT_EQ(Slice(b, 10, 14), (std::vector<uint8_t>{0x3E, 0x80, 0x00, 0x00}));
  EXPECT_EQ(Slice(b, 14, 16), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(Slice(b, 16, 20), (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(Slice(b, 20, 24), (std::vector<uint8_t>{0, 0, 0, 0})) << "the wrap flags are written negated";
  EXPECT_EQ(Slice(b, 24, 30), (std::vector<uint8_t>(6, 0))) << "white inverted";
  EXPECT_EQ(Slice(b, 30, 32), (std::vector<uint8_t>{0x00, 0x03}));

  // Another world takes every field back; the values are what a 4-byte real holds exactly.
  TUIWorld* other = NewUIWorld(nullptr);
  // The snap and wrap flags start out opposite to the record, so the checks below pass because the
  // record was read and not because of a new world's defaults.
  other->SetSnapOptions(0, 0);
  other->fWrapAllowed = 0;
  ASSERT_EQ(ReadRecordBytes(other, kWorldSettingsRecord, b), 1);
  EXPECT_EQ(other->fFrameStep, 3);
  EXPECT_EQ(other->fTrackEvery, 8);
  EXPECT_EQ(other->fShowVelocity, 1);
  EXPECT_EQ(other->fSnapOn, 1);
  EXPECT_EQ(other->fSnapToViewGrid, 1);
  EXPECT_EQ(other->fSnapStep, 0.25L);
  EXPECT_EQ(other->fWrapAllowed, 1);
  EXPECT_EQ(other->fAskBeforeWrap, 1);
  EXPECT_EQ(other->fBackColor.red, 0xFFFF);
  // The test sets this flag nowhere; it has to follow from the background colour.
  EXPECT_EQ(other->fBackIsWhite, 1);
  EXPECT_EQ(other->fAutoFrameZero, 1);
  EXPECT_EQ(other->fDoubleClickInfo, 1);
  // Writing the second world again catches a field that is read into the wrong place even if no
  // check above names it.
  EXPECT_EQ(WriteRecordBytes(other, kWorldSettingsRecord), b);

  // The negated flags the other way round, and a coloured background.
  other->SetSnapOptions(0, 0);
  other->fWrapAllowed = 0;
  other->fAskBeforeWrap = 0;
  // The members of SKColor stand in the order red, blue, green, while the record has red, green,
  // blue. So 0x1234 is written as EDCB, the green 0xFF00 as 00FF and the blue 0 as FFFF.
  other->fBackColor = SKColor{0x1234, 0x0000, 0xFF00};
  std::vector<uint8_t> c = WriteRecordBytes(other, kWorldSettingsRecord);
  EXPECT_EQ(Slice(c, 6, 10), (std::vector<uint8_t>{0, 1, 0, 1}));
  EXPECT_EQ(Slice(c, 20, 24), (std::vector<uint8_t>{0, 1, 0, 1}));
  EXPECT_EQ(Slice(c, 24, 30), (std::vector<uint8_t>{0xED, 0xCB, 0x00, 0xFF, 0xFF, 0xFF})) << "red, green, blue inverted";
  // The first world still has snapping and wrapping on, so this read must also be able to clear
  // them.
  ASSERT_EQ(ReadRecordBytes(world, kWorldSettingsRecord, c), 1);
  EXPECT_EQ(world->fSnapOn, 0);
  EXPECT_EQ(world->fWrapAllowed, 0);
  EXPECT_EQ(world->fBackColor.red, 0x1234);
  EXPECT_EQ(world->fBackColor.green, 0xFF00);
  // This world does not belong to the fixture, so the test frees it, its linked objects first.
  other->FreeLinkedObjects();
  other->Free();
}

// The record starts with height 0x012C = 300, width 0x01F4 = 500, top 0x0028 = 40 and left 0x0014
// = 20. The stored layout flags are 5, binary 101: bit 1 is clear, which reads as an inline
// indicator.
TEST_F(ViewOptions, WindowRecordIsHeightFirstAndReadingItBeforeTheWindowChangesNothingOnScreen) {
  const std::vector<uint8_t> vector{0x01, 0x2C, 0x01, 0xF4, 0x00, 0x28, 0x00, 0x14, 0x00, 0x01,
                                    0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x00, 0x02};
  ASSERT_EQ(world->fWindow, nullptr);
  ASSERT_EQ(ReadRecordBytes(world, kWindowPositionRecord, vector), 1);
  EXPECT_EQ(world->fSavedWidth, 500);
  EXPECT_EQ(world->fSavedHeight, 300);
  EXPECT_EQ(world->fSavedLeft, 20);
  EXPECT_EQ(world->fSavedTop, 40);
  EXPECT_EQ(world->fLayoutFlags, kLayoutIndicatorInline | kLayoutGridShown | kLayoutIndicatorShown);
  EXPECT_EQ(world->fShowToolStrip, 1);
  EXPECT_EQ(world->fShowScrollBars, 0);
  EXPECT_EQ(world->fShowCoords, 1);
  EXPECT_EQ(world->fDrawMode, 2);
  EXPECT_EQ(world->fToolStrip, nullptr) << "no view is made before the window";
  EXPECT_EQ(world->fCoordsView, nullptr);
  // Without a window the world writes back the place it read.
  world->fIndicatorInline = 1;
  EXPECT_EQ(WriteRecordBytes(world, kWindowPositionRecord), vector);

  // Negative coordinates are widened with their sign.
  const std::vector<uint8_t> negative{0x00, 0x64, 0x00, 0xC8, 0xFF, 0xF6, 0xFF, 0xEC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  ASSERT_EQ(ReadRecordBytes(world, kWindowPositionRecord, negative), 1);
  // 0xFFF6 is -10 as a signed 16-bit number; widened without its sign it would become 65526.
  EXPECT_EQ(world->fSavedTop, -10);
  EXPECT_EQ(world->fSavedLeft, -20);
  EXPECT_EQ(world->fLayoutFlags, kLayoutIndicatorInline) << "bit 1 clear means inline";
  EXPECT_EQ(world->fDrawMode, 1);
}

TEST_F(ViewOptions, PlayerModeRecordAndTheRecordsTheWorldWritesAndReads) {
  world->fPlayerMode = 1;
  EXPECT_EQ(WriteRecordBytes(world, kPlayerModeRecord), (std::vector<uint8_t>{0x00, 0x01}));
  ASSERT_EQ(ReadRecordBytes(world, kPlayerModeRecord, {0x00, 0x00}), 1);
  EXPECT_EQ(world->fPlayerMode, 0);
  for (int16_t tag : {kWorldSettingsRecord, kWindowPositionRecord, kPlayerModeRecord, kCentreOnOpenRecord, kEmptyRecord})
    EXPECT_EQ(world->CanRead(tag), 1) << tag;
  // This record has an empty body: its mere presence in a document sets the flag.
  EXPECT_EQ(ReadRecordBytes(world, kCentreOnOpenRecord, {}), 1);
  EXPECT_EQ(world->fCentreOnOpen, 1);
  EXPECT_TRUE(WriteRecordBytes(world, kEmptyRecord).empty());

  // The world's own records go first, in the order 5215, 5211, 5204, as document records.
  TTagWriter* w = NewJQQXWriter();
  w->Initialize(nullptr);
  // With fDocument set the tags go into the stream as well, which the search below depends on.
  w->fDocument = 1;
  w->BeginObject(world);
  world->WriteRecords(w);
  w->fStream->Truncate();
  Handle block = w->DetachHandle();
  delete w;
  const auto* d = static_cast<const uint8_t*>(HandleData(block));
  const size_t n = GetHandleSize(block);
  std::vector<int16_t> tags;
  // The search does not parse record headers but tries each byte offset, and stops at the third
  // tag found. Testing `at + 1 < n` rather than `at < n - 1` keeps an empty block from wrapping
  // the unsigned size.
  for (size_t at = 0; at + 1 < n && tags.size() < 3; ++at) {
    // The high byte comes first: 0x14 and 0x5F give 5215.
    const int16_t t = static_cast<int16_t>(d[at] << 8 | d[at + 1]);
    if (t == kPlayerModeRecord || t == kWindowPositionRecord || t == kWorldSettingsRecord) tags.push_back(t);
  }
  FreeHandle(block);
  EXPECT_EQ(tags, (std::vector<int16_t>{kPlayerModeRecord, kWindowPositionRecord, kWorldSettingsRecord}));
}

TEST_F(ViewOptions, PropertiesFollowTheirFields) {
  int16_t value = -1, enabled = -1;
  // "st T" keeps an interval it has and starts one it lacks.
  world->fTrackEvery = 8;
  // fTrackEvery holds both the switch and the interval, with 0 for off. Selecting "st T" must
  // therefore leave 8 alone and put 1 in place of 0.
  world->SelectRadioProperty(Code("st T"));
  EXPECT_EQ(world->fTrackEvery, 8);
  world->SelectRadioProperty(Code("st F"));
  EXPECT_EQ(world->fTrackEvery, 0);
  world->SelectRadioProperty(Code("st T"));
  EXPECT_EQ(world->fTrackEvery, 1);
  // Without a manager that draws off screen "outD" gives draw mode 0, and still reads true.
  world->SelectRadioProperty(Code("outD"));
  EXPECT_EQ(world->fDrawMode, 0);
  // The getter returns 1 and gives the value 1 although the draw mode is 0; that the choice is not
  // available shows in `enabled`.
  ASSERT_EQ(world->GetBooleanProperty(Code("outD"), &value, &enabled), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(enabled, 0);
  world->SelectRadioProperty(Code("outO"));
  EXPECT_EQ(world->fDrawMode, 1);
  // "w   " is the negation of asking, and only while the ring is allowed.
  world->SetBooleanProperty(Code("w   "), 1);
  EXPECT_EQ(world->fAskBeforeWrap, 0);
  world->fWrapAllowed = 0;
  // The return value 0 reports the property as not available, yet `value` is still filled in: 1,
  // because fAskBeforeWrap is 0.
  EXPECT_EQ(world->GetBooleanProperty(Code("w   "), &value, &enabled), 0);
  EXPECT_EQ(value, 1);
  world->SetBooleanProperty(Code("w   "), 0);
  EXPECT_EQ(world->fAskBeforeWrap, 0) << "unchanged while the ring is not allowed";
  // The double-click radio pair and the boolean share one field.
  world->SelectRadioProperty(Code("dblp"));
  ASSERT_EQ(world->GetBooleanProperty(Code("dblp"), &value, &enabled), 1);
  EXPECT_EQ(value, 1);
  world->SelectRadioProperty(Code("dbld"));
  EXPECT_EQ(world->fDoubleClickInfo, 0);
  // "inln" without the indicator changes only the field; the satellites' options without a
  // window change their fields.
  world->SetBooleanProperty(Code("inln"), 1);
  EXPECT_EQ(world->fIndicatorInline, 1);
  world->SetBooleanProperty(Code("pale"), 1);
  world->SetBooleanProperty(Code("scro"), 1);
  world->SetBooleanProperty(Code("coor"), 1);
  EXPECT_EQ(world->fShowToolStrip + world->fShowScrollBars + world->fShowCoords, 3);
  EXPECT_EQ(world->fToolStrip, nullptr);
  world->SetBooleanProperty(Code("b ck"), 1);
  EXPECT_EQ(world->fAutoFrameZero, 1);
  // Other codes reach the world's base classes.
  world->SetBooleanProperty(Code("frs "), 1);
  EXPECT_EQ(world->fOptionFRS, 1);
}

TEST_F(ViewOptions, ZoomRefusesWhatIsNotAboveZero) {
  // The outputs start with values the getter must not leave behind, such as a lower limit of -1
  // and unit 7.
  Extended value = 0, lower = -1, upper = 0;
  UnitCode unit = 7;
  int16_t enabled = 0;
  world->SetRealProperty(Code("zSca"), 1.0L);
  EXPECT_EQ(world->fRefFrame->fScale->GetConstant(), 2834.64576L);
  ASSERT_EQ(world->GetRealProperty(Code("zSca"), &value, &lower, &upper, &unit, &enabled), 1);
  // The zoom is read back from the frame's scale constant and not kept as entered, so it is
  // compared with a tolerance.
  EXPECT_NEAR(static_cast<double>(value), 1.0, 1e-15);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(unit, 0u);
  // Zero is refused along with negative numbers. Both zoom codes are tried, and after each pair
  // the scale must still be the one set above.
  for (Extended bad : {0.0L, -1.0L}) {
    world->SetRealProperty(Code("zSca"), bad);
    world->SetRealProperty(Code("zWin"), bad);
    EXPECT_EQ(world->fRefFrame->fScale->GetConstant(), 2834.64576L) << static_cast<double>(bad);
  }
  ASSERT_EQ(world->GetRealProperty(Code("zWin"), &value, &lower, &upper, &unit, &enabled), 1);
  EXPECT_EQ(unit, units::kLength);
  EXPECT_EQ(world->GetSpecialProperty(Code("zExt")), 1);
}

TEST_F(ViewOptions, SnapStepsAndUndoRecords) {
  world->SetSnapOptions(1, 0);
  world->fSnapStep = 0.25L;
  EXPECT_EQ(world->GetSnapStep(), 0.25L);
  EXPECT_EQ(world->GetAngleSnapStep(), 3.1415927L / 36.0L);
  // 180/36 is five degrees, with pi rounded to 3.1415927. That gives 0.08726646389, where a full
  // pi would give 0.08726646260; the tolerance is tight enough to tell the two apart.
  EXPECT_NEAR(static_cast<double>(world->GetAngleSnapStep()), 0.0872664638888889, 1e-16);
  world->SetSnapOptions(0, 0);
  EXPECT_EQ(world->GetAngleSnapStep(), 0);
  EXPECT_EQ(world->GetSnapStep(), 0.1L) << "the world's default without a main view";

  std::vector<int16_t> tags;
  // The callback is a plain function pointer, so the lambda captures nothing and gets its list
  // through the data pointer.
  auto note = [](int16_t tag, void* data) { static_cast<std::vector<int16_t>*>(data)->push_back(tag); };
  int16_t handled = 0;
  world->DoToProperty(Code("pale"), &handled, note, &tags);
  // The order counts in this comparison, and it is not the order of writing: here the settings
  // come before the window layout.
  EXPECT_EQ(tags, (std::vector<int16_t>{5011, kPlayerModeRecord, kWorldSettingsRecord, kWindowPositionRecord}));
  struct Case {
    int16_t command;
    int16_t tag;
  };
  // Each of these dialog commands touches a single record, so its undo needs that one alone: three
  // of them the settings (5204), 1077 the window layout (5211) and 1014 record 5010.
  for (Case c : {Case{1005, 5204}, Case{1400, 5204}, Case{1500, 5204}, Case{1014, 5010}, Case{1077, 5211}}) {
    // The callback appends, so tags left from the case before would spoil the comparison.
    tags.clear();
    world->DoToAnyProperty(c.command, &handled, note, &tags);
    EXPECT_EQ(tags, (std::vector<int16_t>{c.tag})) << c.command;
  }
  tags.clear();
  world->DoToAnyProperty(1600, &handled, note, &tags);
  EXPECT_EQ(tags, (std::vector<int16_t>{5011, kPlayerModeRecord, kWorldSettingsRecord, kWindowPositionRecord}))
      << "any other dialog: the records of any property change";
}

}  // namespace
}  // namespace headless
