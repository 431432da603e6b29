// The text box: its records (the justification table, the text bytes of the documents and
// their way back), its least height and its drawing, which fits the height to the text.
#include "run/textbox.h"

#include <gtest/gtest.h>

#include <string>

#include "run/runworld.h"
#include "tests/platform/qt_app.h"
#include "toolbox/failure.h"
#include "toolbox/worldstream.h"

namespace {

std::string Bytes(Handle block) {
  std::string s(HandleData<const char>(block), GetHandleSize(block));
  return s;
}

struct TextBoxes : ::testing::Test {
  TextBoxes() {
    world = new TRunWorld;
    world->Initialize();
  }
  ~TextBoxes() override {
    world->FreeLinkedObjects();
    world->Free();
  }
  TNewAgeElectronicPaperText* Add(const std::string& text) {
    TNewAgeElectronicPaperText* box = NewNewAgeElectronicPaperText();
    box->Initialize();
    box->SetID(static_cast<int16_t>(10 + ListGetSize(world)));
    box->fSize = MakeSKPoint(120, 40);
    box->SetTextBytes(text);
    TLink::LinkAdd(world, box);
    return box;
  }
  // The document's bytes in the encoding.
  std::string Write(TNewAgeElectronicPaperText* box, int16_t kind) {
    TTagWriter* writer = WriteWorldObjects({box}, 1, world, kind, nullptr);
    Handle block = writer->DetachHandle();
    delete writer;
    std::string bytes = Bytes(block);
    FreeHandle(block);
    return bytes;
  }
  // Reads the bytes into a new world and answers its text box.
  TNewAgeElectronicPaperText* Read(const std::string& bytes, int16_t kind, TRunWorld* into) {
    UniqueHandle block(AllocHandleFromData(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ReadWorldFromHandle(block.get(), kind, into, nullptr, nullptr)->FinishAndFree();
    TNewAgeElectronicPaperText* found = nullptr;
    for (int32_t i = 1; i <= ListGetSize(into); ++i)
      if (auto* box = dynamic_cast<TNewAgeElectronicPaperText*>(ListAt(i, into))) found = box;
    return found;
  }
  TRunWorld* world;
};

TEST(TextBoxRecords, JustificationTable) {
  struct Case { int16_t alignment, stored, readBack; };
  for (Case c : {Case{kAlignRight, -1, kAlignRight}, Case{kAlignLeft, -2, kAlignLeft},
                 Case{kAlignCentre, 1, kAlignCentre}, Case{7, 0, kAlignLeft}}) {
    EXPECT_EQ(EncodeJustification(c.alignment), c.stored) << c.alignment;
    EXPECT_EQ(DecodeJustification(c.stored), c.readBack) << c.stored;
  }
  // Any other stored value reads as left.
  EXPECT_EQ(DecodeJustification(5), kAlignLeft);
  EXPECT_EQ(DecodeJustification(-3), kAlignLeft);
}

TEST(TextBoxRecords, TextBytesAndEveryByteValueComeBack) {
  // Degree sign, C, a line break, capital O with stroke.
  const std::string text("\xB0" "C\r\n" "\xD8");
  EXPECT_EQ(TextToRecord(text), std::string("\xA1" "C\r" "\xAF"));
  EXPECT_EQ(TextFromRecord(TextToRecord(text)), text);
  // Every byte value, with the line breaks as the box keeps them (CR LF) and a lone LF.
  std::string all;
  for (int c = 0; c < 256; ++c)
    if (c != '\r' && c != '\n') all += static_cast<char>(c);
  all += "\r\n\n";
  EXPECT_EQ(TextFromRecord(TextToRecord(all)), all);
  // The document's form swaps the pairs both ways.
  EXPECT_EQ(TextToRecord("\xA1\x81\xAF\xBF"), std::string("\xB0\xC5\xD8\xF8"));
  // A lone CR of an older document is a line break of the box.
  EXPECT_EQ(TextFromRecord("a\rb"), std::string("a\r\nb"));
}

TEST_F(TextBoxes, RecordsSurviveEveryEncoding) {
  std::string all;
  for (int c = 1; c < 256; ++c)
    if (c != '\r' && c != '\n') all += static_cast<char>(c);
  all += "\r\nend";
  TNewAgeElectronicPaperText* box = Add(all);
  box->SetAlignment(kAlignRight);
  for (int16_t kind : {0, 1, 2}) {
    std::string bytes = Write(box, kind);
    TRunWorld* back = new TRunWorld;
    back->Initialize();
    TNewAgeElectronicPaperText* read = Read(bytes, kind, back);
    ASSERT_NE(read, nullptr) << kind;
    EXPECT_EQ(read->Text(), all) << kind;
    EXPECT_EQ(read->fAlignment, kAlignRight) << kind;
    EXPECT_EQ(read->fSize, MakeSKPoint(120, 40)) << kind;
    EXPECT_EQ(HandleData<const char>(read->fText)[all.size()], 0) << kind;
    back->FreeLinkedObjects();
    back->Free();
  }
}

TEST_F(TextBoxes, TextRecordAndItsLengthInTheBinaryForm) {
  TNewAgeElectronicPaperText* box = Add(std::string("\xB0" "C\r\n" "\xD8"));
  std::string bytes = Write(box, 2);
  // Record 5210 (0x145A): a 32-bit length 4, then the bytes.
  const std::string record = std::string("\x14\x5A", 2) + std::string("\0\0\0\x04", 4) + "\xA1" "C\r" "\xAF";
  size_t at = bytes.find(record);
  ASSERT_NE(at, std::string::npos);
  // A length larger than the bytes present fails the read with the end of the stream.
  std::string cut = bytes;
  cut[at + 5] = '\x7F';
  TRunWorld* back = new TRunWorld;
  back->Initialize();
  auto failed = CatchFailure([&] { Read(cut, 2, back); });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->code, kEndOfStream);
  back->FreeLinkedObjects();
  back->Free();
}

TEST_F(TextBoxes, AlignmentPropertiesAndLeastHeight) {
  TNewAgeElectronicPaperText* box = Add("x");
  int16_t value = 9, selected = 0;
  EXPECT_EQ(box->GetBooleanProperty(MakeFourCharCode("shoN"), &value, nullptr), 0);
  EXPECT_EQ(value, 9);
  box->SelectRadioProperty(MakeFourCharCode("cent"));
  EXPECT_EQ(box->fAlignment, kAlignCentre);
  ASSERT_EQ(box->GetRadioProperty(MakeFourCharCode("cent"), &selected, nullptr), 1);
  EXPECT_EQ(selected, 1);
  box->SelectRadioProperty(MakeFourCharCode("syst"));
  EXPECT_EQ(box->fAlignment, kAlignLeft);
  box->GetRadioProperty(MakeFourCharCode("left"), &selected, nullptr);
  EXPECT_EQ(selected, 1);
  box->fLineHeight = 16;
  SKPoint size = MakeSKPoint(150, 3);
  box->ConstrainSize(&size);
  EXPECT_EQ(size, MakeSKPoint(150, 26));
  size = MakeSKPoint(150, 80);
  box->ConstrainSize(&size);
  EXPECT_EQ(size, MakeSKPoint(150, 80));
}

}  // namespace
