// Gadgets: their rectangle, corners kept on resizing, hits and handles, and their records.
#include <gtest/gtest.h>

#include "fields_fixture.h"
#include "platform/gdi.h"
#include "toolbox/pictures.h"
#include "toolbox/tagwriter.h"
#include "world/gadget.h"

using namespace fieldtest;
using streamtest::kNone;

namespace {
// The gadget is not linked to a world, so the caller has to free it.
TGadget* Box(int16_t h, int16_t v, int16_t width, int16_t height) {
  TGadget* g = NewGadget();
  g->fPosition = MakeSKPoint(h, v);
  g->fSize = MakeSKPoint(width, height);
  return g;
}
SKRect RectOf(TGadget* g) { return g->GetRect(); }
}  // namespace

TEST(Gadgets, SizePropertiesAndResizingKeepTheirCorner) {
  // The box starts with the edges 10, 20, 60, 40. A size property moves only the right or bottom
  // edge, so width 80 gives a right edge of 90. A position property shifts the whole box: left 15
  // gives right 65.
  struct {
    FourCharCode code;
    int16_t value;
    SKRect expected;
  } cases[] = {
      {MakeFourCharCode("gsh_"), 80, {10, 20, 90, 40}},
      {MakeFourCharCode("gsv_"), 30, {10, 20, 60, 50}},
      {MakeFourCharCode("gph_"), 15, {15, 20, 65, 40}},
      {MakeFourCharCode("gpv_"), -5, {10, -5, 60, 15}},
      {MakeFourCharCode("gsh_"), -7, {10, 20, 10, 40}},  // never a negative size
  };
  for (const auto& c : cases) {
    TGadget* g = Box(10, 20, 50, 20);
    g->SetShortProperty(c.code, c.value);
    EXPECT_EQ(RectOf(g), c.expected) << c.value;
    g->Free();
  }
  // The code names the corner that moves, and the opposite one stays. For code 0 the bottom right
  // (60, 40) is fixed, so a size of 30 by 10 puts the top left at (30, 30). For code 3 the top
  // left (10, 20) is fixed and the bottom right becomes (40, 30).
  struct {
    int16_t code;
    SKRect expected;
  } corners[] = {{0, {30, 30, 60, 40}}, {1, {10, 30, 40, 40}}, {2, {30, 20, 60, 30}}, {3, {10, 20, 40, 30}}};
  for (const auto& c : corners) {
    TGadget* g = Box(10, 20, 50, 20);
    g->Resize(MakeSKPoint(30, 10), c.code);
    EXPECT_EQ(RectOf(g), c.expected) << c.code;
    g->Free();
  }
}

TEST(Gadgets, HitsAndHandles) {
  TGadget* g = Box(10, 20, 50, 20);  // right edge 60, bottom 40
  EXPECT_TRUE(g->HitTest(MakeSKPoint(59, 39)));
  EXPECT_FALSE(g->HitTest(MakeSKPoint(60, 30)));  // one pixel outside the right edge
  // Handles are numbered like the corners in Resize: 0 top left, 1 top right, 2 bottom left, 3
  // bottom right. A point may miss its corner by a few pixels: (10, 44) lies 4 below the bottom
  // edge and still hits, (65, 40) lies 5 beyond the right edge and does not. An edge between
  // corners, as at (30, 20), has no handle.
  struct {
    SKPoint p;
    bool hit;
    int16_t handle;
  } cases[] = {{MakeSKPoint(8, 18), true, 0},  {MakeSKPoint(63, 20), true, 1},
               {MakeSKPoint(10, 44), true, 2}, {MakeSKPoint(63, 43), true, 3},
               {MakeSKPoint(65, 40), false, 0}, {MakeSKPoint(30, 20), false, 0}};
  for (const auto& c : cases) {
    int16_t handle = -1;
    EXPECT_EQ(g->HitHandle(c.p, &handle), c.hit) << SKPointH(c.p) << "," << SKPointV(c.p);
    // The handle is compared on a hit only; after a miss its value is left open.
    if (c.hit) {
      EXPECT_EQ(handle, c.handle);
    }
  }
  // The gadget must lie wholly within the rectangle. Equal edges count as inside, and a left edge
  // one pixel further in is enough to fail.
  EXPECT_TRUE(g->InRect(SKRect{10, 20, 60, 40}));
  EXPECT_FALSE(g->InRect(SKRect{11, 20, 60, 40}));
  g->Free();
}

TEST(Gadgets, PictureGadgetRecordsInEveryEncoding) {
  Scene s;
  TPictGadget* plain = NewPictGadget();
  plain->SetID(40);
  plain->fPosition = MakeSKPoint(3, 7);
  plain->fSize = MakeSKPoint(50, 20);
  // These gadgets bypass Scene::Add, which would have filled in this size.
  plain->fTextStyle.size = 10;
  TLink::LinkAdd(s.world, plain);
  TPictGadget* shown = NewPictGadget();
  shown->SetID(41);
  shown->fTextStyle.size = 10;
  TLink::LinkAdd(s.world, shown);
  TEquation when;
  when.Initialize();
  when.SetText(PString("sin(time)"));
  // Setting the condition also switches fConditional on, and the gadget then has one value to
  // record.
  shown->SetValueProperty(MakeFourCharCode("piAc"), &when);
  EXPECT_EQ(shown->fConditional, 1);
  EXPECT_EQ(shown->CountValues(), 1);
  EXPECT_EQ(plain->CountValues(), 0);
  // 5240: body id, the factor, then a 16-bit 0 (plain) or 3 (conditional and visible).
  std::string doc = streamtest::Write({plain, shown}, 2, 1);
  // Big-endian: 00 28 is id 40, 14 78 is 5240, FF FF is body id -1, and 3F 80 00 00 is the float
  // 1.0.
  EXPECT_NE(doc.find(streamtest::Hex("00 28 14 78 FF FF 3F 80 00 00 00 00")), std::string::npos);
  EXPECT_NE(doc.find(streamtest::Hex("00 29 14 78 FF FF 3F 80 00 00 00 03")), std::string::npos);
  // 5001: the point vertical first in the big-endian form.
  EXPECT_NE(doc.find(streamtest::Hex("13 89 00 07 00 03")), std::string::npos);
  // Hidden while the recorded value is not positive.
  shown->TakeActiveValue(-0.5L);
  EXPECT_EQ(shown->IsShown(), 0);
  shown->TakeActiveValue(0.5L);
  // A positive value does not force the picture to show; it hands the decision back to fShow.
  EXPECT_EQ(shown->IsShown(), shown->fShow);
  for (int16_t kind : {0, 1, 2}) {
    std::string bytes = streamtest::Write({plain, shown}, kind, 1);
    Scene t;
    ASSERT_EQ(streamtest::ReadInto(bytes, kind, t.world), kNone) << kind;
    // Writing the objects again and comparing bytes checks every recorded item without naming each
    // one.
    EXPECT_EQ(streamtest::Write(t.Objects(), kind, 1), bytes) << kind;
    auto* read = dynamic_cast<TPictGadget*>(t.world->FindByID(41));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->fConditional, 1);
    EXPECT_EQ(TextOf(*read->fActive), "sin(time)");
  }
}

namespace {
// A picture gadget holding a metafile of a framed rectangle, 40 by 30 pixels.
TMetafileGadget* MetafileGadget(int16_t id) {
  plat::HDC dc = plat::CreateMetaFile(nullptr);
  plat::Rectangle(dc, 2, 2, 38, 28);
  plat::HMETAFILE mf = plat::CloseMetaFile(dc);
  // The negative extents give the size of 40 by 30, and they are what the saved form holds as
  // well.
  SKPicture* picture = skNewPictureFromMetafile(nullptr, plat::MM_ANISOTROPIC, -40, -30, mf);
  // The picture is still used after this, so it does not depend on the handle deleted here.
  plat::DeleteMetaFile(mf);
  TMetafileGadget* g = NewMetafileGadget();
  g->SetID(id);
  g->fTextStyle.size = 10;
  g->SetPictureData(picture, 0);
  return g;
}

// The document bytes with the first 10013 record's handle item replaced.
std::string WithMetafileForm(std::string doc, const std::string& form) {
  std::string tag = streamtest::Hex("27 1D");  // 10013
  size_t at = doc.find(tag);
  EXPECT_NE(at, std::string::npos);
  // Behind the two tag bytes the item has a four-byte big-endian length, then its data.
  size_t item = at + 2;
  // Without the casts, a byte of 0x80 or more could be a negative char and spread its sign over
  // the higher bytes.
  uint32_t length = (uint8_t(doc[item]) << 24) | (uint8_t(doc[item + 1]) << 16) | (uint8_t(doc[item + 2]) << 8) |
                    uint8_t(doc[item + 3]);
  std::string len(4, '\0');
  // The length is written highest byte first: 300 becomes 00 00 01 2C.
  for (int i = 0; i < 4; ++i) len[size_t(i)] = char((form.size() >> (24 - 8 * i)) & 0xFF);
  // The old data is skipped by its own length, so the rest of the document stays intact when the
  // new form is longer or shorter.
  return doc.substr(0, item) + len + form + doc.substr(item + 4 + length);
}
}  // namespace

TEST(Gadgets, APictureSavesAndReopensInItsMetafileForm) {
  Scene s;
  TMetafileGadget* g = MetafileGadget(42);
  TLink::LinkAdd(s.world, g);
  ASSERT_NE(g->fPicture, nullptr);
  const std::string doc = streamtest::Write({g}, 2, 1);
  // 5240, the metafile form, an empty old form, 5243.
  size_t first = doc.find(streamtest::Hex("27 1D")), second = doc.find(streamtest::Hex("27 1D"), first + 2);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(doc.substr(second + 2, 4), streamtest::Hex("00 00 00 00")) << "no old form without a filter";

  Scene t;
  ASSERT_EQ(streamtest::ReadInto(doc, 2, t.world), kNone);
  auto* read = dynamic_cast<TMetafileGadget*>(t.world->FindByID(42));
  ASSERT_NE(read, nullptr) << "every picture gadget read is a metafile gadget";
  ASSERT_NE(read->GetPicture(), nullptr);
  EXPECT_EQ(read->fCachedPict, nullptr) << "an empty second record is no old form";
  EXPECT_EQ(read->fPicture->frame, g->fPicture->frame);
  EXPECT_EQ(read->fSize, g->fSize);
  Scene again;
  EXPECT_EQ(streamtest::ReadInto(streamtest::Write(t.Objects(), 2, 1), 2, again.world), kNone) << "and saves again";
}

TEST(Gadgets, AMalformedMetafileFormIsRefused) {
  Scene s;
  TMetafileGadget* g = MetafileGadget(43);
  TLink::LinkAdd(s.world, g);
  const std::string doc = streamtest::Write({g}, 2, 1);
  // Four little-endian words: mapping mode 8 (anisotropic), the extents -40 and -30, and a handle
  // of 0.
  const std::string header = streamtest::Hex("08 00 D8 FF E2 FF 00 00");
  std::vector<uint8_t> bits = plat::GetMetaFileBits(g->fPicture->metafile);
  const std::string cut(bits.begin(), bits.end() - 8);  // the last record reaches past the bits
  // Four ways to be malformed: six bytes, too short for the header; a header with no bits; a
  // header with 18 bytes, as long as a metafile's own header but filled with nonsense; and real
  // bits cut short. The first string needs its explicit length because it contains zero bytes.
  for (const std::string& form : {std::string("\x08\x00\x01\x00\x02\x00", 6), header, header + std::string(18, '\x7F'),
                                  header + cut}) {
    // A fresh world for each form keeps one refused read from affecting the next.
    Scene t;
    EXPECT_EQ(streamtest::ReadInto(WithMetafileForm(doc, form), 2, t.world), kBadBinaryData) << form.size();
  }
}
