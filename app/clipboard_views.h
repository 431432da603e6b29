// The views that own the clipboard. A scrap view keeps copied world data in the program's
// private format ('KVMX') and answers pastes inside the program from it; the clip view adds a
// picture and a text representation, and publishes all three to the system clipboard, private
// first, as soon as the copy has claimed the clipboard. The clipboard view is the application's own
// owner while no copy holds the clipboard; placed in a window it shows what the system
// clipboard holds.
#pragma once

#include "app/view.h"
#include "toolbox/clipboard.h"
#include "toolbox/blocks.h"

struct SKPicture;

// A representation slot that holds nothing.
constexpr FourCharCode kNoScrapType = MakeFourCharCode("    ");

class TScrapView : public TView {
 public:
  SK_CLASS(391, TView)
  ~TScrapView() override;

  Handle fScrap = nullptr;                  // the data in the private format; the view's
  FourCharCode fScrapType = kScrapPrivate;  // 'KVMX'
  TView* fSourceView = nullptr;             // the view the data came from

  // Takes `scrap` (the view's from then on, also when this fails); without one, reads the
  // system clipboard's private data. A failure frees the view and passes on.
  void IScrapView(Handle scrap, TView* sourceView);

  // The private data's size; with a destination, the data is copied into it (resized).
  int32_t ReadClipboard(Handle destination, FourCharCode type) override;
  bool ContainsClipType(FourCharCode type) override { return type == fScrapType; }
  // Puts the private data on the system clipboard; a refusal is raised as a failure.
  void WriteToClipboard() override;
  void Resize(int32_t h, int32_t v, bool invalidate) override;
  void Draw(const SKRect&) override {}
};

class TSKClipView : public TScrapView {
 public:
  SK_CLASS(392, TScrapView)
  ~TSKClipView() override;

  Handle fRepBlocks[2] = {nullptr, nullptr};
  FourCharCode fRepTypes[2] = {kNoScrapType, kNoScrapType};
  Handle fPictureRecord = nullptr;  // 8 bytes: the picture representation's METAFILEPICT

  // Both slots empty and the picture record made, then the scrap view's initialiser (the
  // scrap is the view's from then on). A failure frees the view and passes on.
  void ISKClipView(Handle scrap, TView* sourceView);

  // Adds a representation: for 'PICT' `data` is an SKPicture* whose metafile is copied (the
  // picture stays the caller's); for other types a relocatable block that the view takes
  // (freed at once when it is not kept). A type held already is replaced; a third type
  // besides two held ones is refused, and so is a picture whose copy cannot be made (a
  // picture held before then stays). Answers whether the representation is held.
  bool AddToScrap(FourCharCode type, void* data);

  int32_t ReadClipboard(Handle destination, FourCharCode type) override;
  bool ContainsClipType(FourCharCode type) override;
  // Only when the system clipboard could be emptied: the private data, then the slots in
  // order.
  void WriteToClipboard() override;

 private:
  void FreePictureCopy();
};

class TClipboardView : public TView {
 public:
  SK_CLASS(630, TView)

  // 200 by 200 at (0, 0) in `superView`; with a superview its window joins the
  // clipboard-viewer chain and is repainted whenever the clipboard changes. A failure frees
  // the view and passes on.
  void IClipboardView(TView* superView);

  void Draw(const SKRect& area) override;
  void SuperViewChangedSize(SKLongPoint delta, bool invalidate) override;
  void GetExtent(SKLongPoint&) override {}
  void WriteToClipboard() override {}

  // Draws what the system clipboard holds into the view's port, in the first format of the
  // viewer's priority list that is there.
  void DrawClipboard();
};

// Null when memory is short.
TSKClipView* NewClipView();
TClipboardView* NewClipboardView();

// The viewer's texts for formats it does not draw.
constexpr const char* kUnviewableClipboardText = "unviewable clipboard format";
constexpr const char* kUnregisteredClipboardText = "unregistered clipboard format!!!";
