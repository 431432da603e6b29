// The clipboard's owner views: a copy's clip view answers pastes inside the program from its
// own data, publishes private data, picture and text in that order as soon as it claims the
// clipboard,
// keeps one representation per type, and a command that fails after claiming the clipboard
// leaves both owners exactly as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/clipboard_views.h"
#include "app_fixture.h"
#include "platform/native_clipboard.h"
#include "platform/gdi.h"
#include "toolbox/drawing_types.h"
#include "toolbox/failure.h"

using namespace app_test;
using namespace plat;

namespace {

// A clip view that notes when it is freed.
class TLoggedClipView : public TSKClipView {
 public:
  explicit TLoggedClipView(std::string name) : name_(std::move(name)) {}
  ~TLoggedClipView() override { Log().push_back("free " + name_); }

 private:
  std::string name_;
};

Handle Block(const std::string& bytes) {
  Handle h = AllocHandle(uint32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(HandleData(h), bytes.data(), bytes.size());
  return h;
}

std::string Bytes(Handle h) { return std::string(HandleData<const char>(h), GetHandleSize(h)); }

// A picture of one filled rectangle, w by h pixels.
struct TestPicture {
  explicit TestPicture(int16_t w, int16_t h) {
    HDC rec = CreateMetaFile(nullptr);
    Rectangle(rec, 0, 0, w, h);
    pic.metafile = CloseMetaFile(rec);
    pic.xExt = w;
    pic.yExt = h;
  }
  ~TestPicture() { DeleteMetaFile(pic.metafile); }
  SKPicture pic;
};

std::vector<UINT> FormatsInOrder() {
  std::vector<UINT> out;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) out.push_back(f);
  return out;
}

void EmptySystemClipboard() {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

class ClipboardViews : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    EmptySystemClipboard();
  }
  void TearDown() override {
    EmptySystemClipboard();
    AppTest::TearDown();
  }

 public:
  TLoggedClipView* NewLogged(const std::string& name, const std::string& data) {
    auto* v = new TLoggedClipView(name);
    v->ISKClipView(Block(data), nullptr);
    return v;
  }
};

TEST_F(ClipboardViews, AClaimPublishesPrivatePictureTextInOrderAndPastesReadTheView) {
  TestPicture picture(40, 20);
  TSKClipView* clip = NewLogged("copy", "records");
  EXPECT_TRUE(clip->AddToScrap(kScrapPict, &picture.pic));
  EXPECT_TRUE(clip->AddToScrap(kScrapText, Block("meter values")));
  ClaimClipboard(app, clip);
  EXPECT_TRUE(app->fClipboardExported);
  EXPECT_EQ(FormatsInOrder(), (std::vector<UINT>{skRegisterScrapFormat(false), CF_METAFILEPICT, CF_OEMTEXT}));

  // Inside the program the copy is read from its view while nothing newer came.
  gScrapAvailable = 0;
  ASSERT_TRUE(ClipboardOffersType(app, kScrapPrivate));
  FourCharCode type = 0;
  Handle read = AllocHandle(0);
  EXPECT_EQ(ReadScrapInto(app, read, &type), 7);
  EXPECT_EQ(type, kScrapPrivate);
  EXPECT_EQ(Bytes(read), "records");
  ASSERT_TRUE(ClipboardOffersType(app, kScrapText));
  EXPECT_EQ(ReadScrapInto(app, read, &type), 12);
  EXPECT_EQ(Bytes(read), "meter values");
  FreeHandle(read);
  EXPECT_EQ(app->fClipboardOwner, clip);

  Handle back = AllocHandle(0);
  ASSERT_EQ(skGetClipboard(back, kScrapPrivate), 0);
  EXPECT_EQ(Bytes(back), "records");
  ASSERT_EQ(skGetClipboard(back, kScrapPict), 0);
  METAFILEPICT mp;
  std::memcpy(&mp, HandleData(back), sizeof mp);
  EXPECT_EQ(mp.mm, MM_ISOTROPIC);
  EXPECT_EQ(mp.xExt, 40);
  EXPECT_EQ(mp.yExt, 20);
  EXPECT_NE(mp.hMF, picture.pic.metafile) << "the clipboard has a copy of its own";
  FreeHandle(back);

  // Published once per claim: leaving the program does not put it back.
  EmptySystemClipboard();
  CommitOnDeactivate(app);
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST_F(ClipboardViews, OneRepresentationPerTypeAndNoMoreThanTwo) {
  TestPicture first(40, 20), second(10, 30);
  TSKClipView* clip = NewLogged("copy", "records");
  EXPECT_TRUE(clip->AddToScrap(kScrapPict, &first.pic));
  EXPECT_TRUE(clip->AddToScrap(kScrapPict, &second.pic)) << "a second picture replaces the first";
  EXPECT_EQ(clip->fRepTypes[0], kScrapPict);
  EXPECT_EQ(clip->fRepTypes[1], kNoScrapType);
  EXPECT_EQ(clip->fRepBlocks[0], clip->fPictureRecord);
  METAFILEPICT mp;
  std::memcpy(&mp, HandleData(clip->fPictureRecord), sizeof mp);
  EXPECT_EQ(mp.xExt, 10);
  EXPECT_EQ(mp.yExt, 30);

  Handle text = Block("a");
  EXPECT_TRUE(clip->AddToScrap(kScrapText, text));
  EXPECT_TRUE(clip->AddToScrap(kScrapText, text)) << "the same block again is kept, not freed";
  EXPECT_TRUE(clip->AddToScrap(kScrapText, Block("b")));
  EXPECT_FALSE(clip->AddToScrap(MakeFourCharCode("XTRA"), Block("c"))) << "two slots are the limit";
  EXPECT_FALSE(clip->ContainsClipType(MakeFourCharCode("XTRA")));
  EXPECT_EQ(Bytes(clip->fRepBlocks[1]), "b");

  // A picture whose metafile cannot be copied is dropped; the picture held stays.
  SKPicture broken;
  broken.metafile = 0xFFFFFF;
  EXPECT_TRUE(clip->AddToScrap(kScrapPict, &broken));
  std::memcpy(&mp, HandleData(clip->fPictureRecord), sizeof mp);
  EXPECT_EQ(mp.xExt, 10);
  clip->Free();
  EXPECT_EQ(Log(), (std::vector<std::string>{"free copy"}));
}

TEST_F(ClipboardViews, APictureThatCannotBeCopiedIsNotPublished) {
  SKPicture broken;
  broken.metafile = 0xFFFFFF;
  TSKClipView* clip = NewLogged("copy", "records");
  EXPECT_FALSE(clip->AddToScrap(kScrapPict, &broken));
  EXPECT_FALSE(clip->ContainsClipType(kScrapPict));
  ClaimClipboard(app, clip);
  CommitOnDeactivate(app);  // no failure: the private data alone is published
  EXPECT_EQ(FormatsInOrder(), (std::vector<UINT>{skRegisterScrapFormat(false)}));
}

// A command whose DoIt claims the clipboard and then fails leaves the owner and the owner
// before it as they were and frees the view it made; a command that succeeds releases the
// owner two claims back.
TEST_F(ClipboardViews, AFailedCommandPutsBothOwnersBackAndFreesItsView) {
  class TClaimCommand : public TLogCommand {
   public:
    TClaimCommand(ClipboardViews* test, std::string name, int16_t fail)
        : TLogCommand(name, false, false), test_(test), view_(std::move(name)) {
      failWith = fail;
    }
    void DoIt() override {
      ClaimClipboard(gApplication, test_->NewLogged(view_, view_));
      TLogCommand::DoIt();
    }

   private:
    ClipboardViews* test_;
    std::string view_;
  };
  app->PerformCommand(new TClaimCommand(this, "one", 0));
  TView* one = app->fClipboardOwner;
  app->PerformCommand(new TClaimCommand(this, "two", 0));
  TView* two = app->fClipboardOwner;
  EXPECT_EQ(app->fPreviousClipboardOwner, one);
  ASSERT_TRUE(app->fClipboardExported) << "published once the command succeeded";
  Log().clear();

  std::optional<Failure> f = CatchFailure([&] { app->PerformCommand(new TClaimCommand(this, "three", -50)); });
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->code, -50);
  EXPECT_EQ(app->fClipboardOwner, two);
  EXPECT_EQ(app->fPreviousClipboardOwner, one) << "the owner before it is not released";
  EXPECT_TRUE(app->fClipboardExported);
  EXPECT_EQ(Log(), (std::vector<std::string>{"do three", "free three", "free three"}));
  Handle published = AllocHandle(0);
  ASSERT_EQ(skGetClipboard(published, kScrapPrivate), 0);
  EXPECT_EQ(Bytes(published), "two") << "a failed command publishes nothing";
  FreeHandle(published);

  Log().clear();
  app->PerformCommand(new TClaimCommand(this, "four", 0));
  EXPECT_EQ(app->fPreviousClipboardOwner, two);
  EXPECT_EQ(Log(), (std::vector<std::string>{"do four", "free one", "free four"}))
      << "the owner two claims back goes once the command succeeded";
}

// Newer data reaches the system clipboard after a copy (another program's, or this program's
// own text editing's): the program pastes the newer data, and leaving it does not put the old
// copy back over it.
TEST_F(ClipboardViews, NewerDataOnTheSystemClipboardIsWhatIsPasted) {
  {
    ClaimClipboard(app, NewLogged("copy", "records"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HANDLE text = GlobalAlloc(GHND, 6);
    std::memcpy(GlobalLock(text), "hello", 6);
    GlobalUnlock(text);
    SetClipboardData(CF_TEXT, text);
    CloseClipboard();

    gScrapAvailable = 0;
    EXPECT_FALSE(ClipboardOffersType(app, kScrapPrivate));
    EXPECT_TRUE(app->fOwnerIsClipboardView);
    ASSERT_TRUE(ClipboardOffersType(app, kScrapText));
    FourCharCode type = 0;
    Handle read = AllocHandle(0);
    ReadScrapInto(app, read, &type);
    EXPECT_EQ(type, kScrapText);
    EXPECT_STREQ(HandleData<const char>(read), "hello");
    FreeHandle(read);
    CommitOnDeactivate(app);
    EXPECT_EQ(FormatsInOrder(), (std::vector<UINT>{CF_TEXT}));
  }
}

}  // namespace
