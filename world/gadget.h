// Gadgets: world objects that live in window pixels. TGadget gives the rectangle (position,
// size, moves and resizes that keep a corner), the selection handles and hit tests, the
// drawing frame, the redraw requests and the clipping region, and document record 5001; it is
// the base of the instruments. TPictGadget shows a picture, free or in place of a body, and
// may show it only while a formula is positive.
#pragma once

#include "toolbox/pictures.h"
#include "world/drawlink.h"

constexpr int16_t kGadgetRecord = 5001;
constexpr int16_t kPictureGadgetRecord = 5240;
constexpr int16_t kPictureFrameRecord = 5243;
constexpr int16_t kPictureDataRecord = 10013;

class TMass;
struct SKRegion;

class TGadget : public TSingleStyleLink {
 public:
  SK_CLASS(442, TSingleStyleLink)
  // The records of the gadget's size, then its place: what a resize changes.
  void GetShapeTag(TagRoutine routine, void* data) override { routine(kGadgetRecord, data); }
  void Initialize() override;
  bool IsKindOfSignature(FourCharCode signature) override;
  int16_t GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetShortProperty(FourCharCode code, int16_t value) override;
  void LinkRemoved(TLink* object) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void SetName(const PString& name) override;
  void SetInFront(TDrawLink* object, int16_t redraw) override;
  TDrawLink* GetInFront() override { return fInFrontG; }
  SKPoint GetQDPos() override { return fPosition; }
  // The record that holds the gadget's place in the window.
  void GetPositionTag(TagRoutine routine, void* data) override { routine(kGadgetRecord, data); }
  bool IsResizable() override { return true; }
  // Gadgets are drawn with the view's background, under the scene.
  void DrawBackgroundLayer(const SKRect& rect, uint8_t mode) override { DrawGadget(rect, mode); }
  bool IsGadget() override { return true; }
  // The traces were erased (a new frame step or track interval, a moved view): a gadget that
  // draws its own record of past frames redraws it; nothing in the gadget.
  virtual void RefreshNotice() {}
  void DrawHandles(const SKRect& rect, int16_t oldState, int16_t newState) override;
  bool HitTest(SKPoint point) override;
  bool InRect(const SKRect& rect) override;
  bool HitHandle(SKPoint point, int16_t* handle) override;
  // The world window's handle tracker: the gadget is resized in pixels with the corner
  // opposite the handle kept.
  TCommand* MakeResizeTracker(void* view, TLink* world, int16_t handle, const TrackerPress& press) override;
  // Sets the size from a dragged corner handle (0 top-left, 1 top-right, 2 bottom-left, 3
  // bottom-right), keeping the opposite corner.
  void SetSizeFromHandle(SKPoint size, int16_t handle) { Resize(size, handle); }
  void SetShowName(int16_t on) override;
  void SetShown(int16_t on) override;
  void StyleChanged() override;
  void RequestRedraw() override;
  void InvalidateScene() override { RedrawArea(); }
  void InvalidateAll() override { RedrawArea(); }

  virtual void DrawGadget(const SKRect& rect, uint8_t mode);
  virtual int16_t GadgetHook1() { return 0; }
  virtual int16_t GadgetHook2() { return 1; }
  virtual void FitSize();
  virtual void SetSize(SKPoint size);
  virtual void GrowBy(int16_t dh, int16_t dv);
  // Code 0 keeps the bottom-right corner, 1 the bottom-left, 2 the top-right, any other the
  // top-left.
  virtual void Resize(SKPoint size, int16_t code);
  virtual void ConstrainSize(SKPoint*) {}
  virtual void OffsetBy(int16_t dh, int16_t dv);
  virtual SKRect GetRect();
  virtual SKRect GetFrameRect() { return GetRect(); }
  virtual int16_t GadgetHook3() { return 0; }
  virtual void GadgetHook4() {}
  virtual bool AddsToRegion() { return false; }
  virtual void ReshapeToCurrent(int16_t code, SKRegion* region);
  // The gadget's cursor areas for the tool: where a press operates it (hit), where its text
  // is edited in place (text) and the rest of it (gadget); a null region is not filled.
  virtual void ReshapeRegions(SKRegion* hit, SKRegion* text, SKRegion* gadget, int16_t tool);
  virtual void DrawContents(const SKRect&) {}
  virtual SKRect GetInvalRect();
  virtual int16_t GadgetHook5() { return 0; }
  virtual int16_t GetTextWidth();
  virtual int16_t GadgetHook6() { return 0; }
  virtual void AddToRegion(const SKRect& rect, SKRegion* region);
  virtual void GadgetHook7() {}
  // At every menu set-up of the world, once the commands' states are set: a gadget that shows
  // a command's state follows it; nothing in the gadget.
  virtual void MenuSetupHook() {}

  int16_t Width() const { return SKPointH(fSize); }
  int16_t Height() const { return SKPointV(fSize); }
  // Asks the owner to redraw the gadget's area.
  void RedrawArea();
  // Tells the owner that gadgets must be laid out again.
  virtual void Relayout() {}

  TDrawLink* fInFrontG = nullptr;
  SKPoint fPosition = 0;
  SKPoint fSize = 0;
  int16_t fTextWidth = 0;
  int16_t fTextWidthValid = 0;
};

class TPictGadget : public TGadget {
 public:
  SK_CLASS(443, TGadget)
  void GetShapeTag(TagRoutine routine, void* data) override {
    routine(kPictureFrameRecord, data);
    TGadget::GetShapeTag(routine, data);
  }
  ~TPictGadget() override;
  void Initialize() override;
  int16_t GetSpecialProperty(FourCharCode code) override;
  void SetSpecialProperty(FourCharCode code) override;
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  void LinkRemoved(TLink* object) override;
  PString GetKindName() const override { return PString("Output"); }
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                        TStreamObject* found) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteValues(TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  // A conditional picture shows itself in the frames whose recorded condition is above 0.
  void TellFrame(int16_t frame, THistoryCursor* cursor) override;
  int16_t CountValues() override { return static_cast<int16_t>((fConditional ? 1 : 0) + TGadget::CountValues()); }
  void EachValue(ValueRoutine routine, void* data) override;
  void Changed(TEquation* part) override;
  int16_t IsShown() override;
  bool IsSelectable() override { return fAttachedMass == nullptr; }
  void DrawContents(const SKRect& rect) override;

  virtual void DisposePicture();
  virtual void SetActiveValue(TEquation* value);
  virtual void FitToPicture();
  // With a picture: takes it. Without one: loads bitmap picture number (0 for none).
  virtual void SetPictureData(SKPicture* picture, int16_t number);
  virtual SKPicture* GetPicture();
  virtual void AttachToBody(TLink* mass, int16_t attach);
  // One recorded value of 'piAc' for a shown frame: shown while positive.
  void TakeActiveValue(Extended value);

  SKPicture* fPicture = nullptr;
  int16_t fPictureId = 0;
  TLink* fAttachedMass = nullptr;
  Extended fPictureFactor = 1.0L;
  int16_t fConditional = 0;
  TEquation* fActive = nullptr;
  int16_t fVisibleNow = 1;
};

// The picture gadget the program makes: its picture, a metafile, is kept in documents in two
// records 10013, the metafile form (an 8-byte description: mapping mode, x and y extent, a
// handle word; then the metafile bits) and the old picture format's form. With no picture
// filters here, the second form is written only as it was read from a document and kept, else
// empty; an empty second record reads as no such form.
class TMetafileGadget : public TPictGadget {
 public:
  SK_CLASS(568, TPictGadget)
  ~TMetafileGadget() override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType, TStreamObject* found) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void DrawContents(const SKRect& rect) override;
  void SetPictureData(SKPicture* picture, int16_t number) override;
  SKPicture* GetPicture() override;
  void AttachToBody(TLink* mass, int16_t attach) override;
  // Turns what the 10013 records brought into the picture. A metafile form shorter than its
  // description, or whose bits are not a valid metafile, fails with -25002.
  void ConvertPendingData();

  Handle fPendingMetafile = nullptr;
  Handle fPendingPict = nullptr;
  Handle fCachedPict = nullptr;
  int16_t fWritePict = 0;
};

TGadget* NewGadget();
TPictGadget* NewPictGadget();
TMetafileGadget* NewMetafileGadget();
// Registers "TGadget" 'gadg' and "TPictGadget" 'picg' (whose factory makes a TMetafileGadget).
void RegisterGadgetClasses();
