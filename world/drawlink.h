// TDrawLink: the base of every object a world view shows (shown and show-name flags, the
// selected flag and two scratch marks, the drawing, hit-testing, ordering and in-place text
// protocol, document record 5003). TSingleStyleLink adds one text style with its font metrics,
// the text-style properties and face commands, and document record 5218.
#pragma once

#include "world/drawseam.h"
#include "world/handlerlink.h"

constexpr int16_t kDrawLinkRecord = 5003;
constexpr int16_t kStyleRecord = 5218;

// Drawing mode bits handed to every drawing operation.
constexpr uint8_t kDrawOutline = 1;
constexpr uint8_t kDrawOwnShape = 2;
constexpr uint8_t kDrawTrack = 8;

class TCommand;
class TDrawLink;

// The press a handle tracker starts from: the point in the view, its tick and the modifier keys
// (the platform's MK_ flags).
struct TrackerPress {
  int32_t h = 0, v = 0;
  int32_t tick = 0;
  int16_t keys = 0;
};

// The editing layer's makers of the trackers that objects hand out: the world window installs
// them; without them (a world with no window) an object makes no tracker. Each maker raises
// memory full (-108) when it cannot make the tracker.
struct TrackerMakers {
  // The creation tracker of a body prototype read by `reader` (a shaped body or a polygon).
  TCommand* (*shapeCreate)(int16_t tool, void* view, TLink* world, TTagReader* reader, TDrawLink* prototype) = nullptr;
  // The creation tracker of a point prototype; `anchor` set for an anchor.
  TCommand* (*pointCreate)(int16_t tool, void* view, TLink* world, TTagReader* reader, TDrawLink* point,
                           int16_t anchor) = nullptr;
  // The tracker that drags a corner handle of a body (a shaped body or a polygon), started from
  // the press.
  TCommand* (*shapeResize)(void* view, TLink* world, TDrawLink* shape, int16_t handle, const TrackerPress& press) = nullptr;
  // The tracker that drags the object alone (the world window's gadget move tracker).
  TCommand* (*moveObject)(void* view, TLink* world, TDrawLink* object) = nullptr;
  // The tracker that drags a corner handle of a gadget, started from the press.
  TCommand* (*gadgetResize)(void* view, TLink* world, TDrawLink* gadget, int16_t handle,
                            const TrackerPress& press) = nullptr;
  // The text tool's tracker: it places a box like the prototype and begins editing it.
  TCommand* (*textBoxCreate)(int16_t tool, void* view, TLink* world, TTagReader* reader, TDrawLink* box) = nullptr;
  // The creation tracker of a constraint prototype: `variant` 0 places its points by a drag
  // (or click by click when it has none), 1 a rotational one by a click, 2 a motor, 3 a force,
  // 4 a slot.
  TCommand* (*constraintCreate)(int16_t tool, void* view, TLink* world, TTagReader* reader, TDrawLink* prototype,
                                int16_t variant) = nullptr;
  // The tracker that drags a force's point (handle 0) or tail (handle 3), started from the press.
  TCommand* (*forceDrag)(void* view, TLink* world, TDrawLink* force, int16_t handle, const TrackerPress& press) = nullptr;
  // The tracker that drags a body's vector of the kind by the hit part (1 a new velocity out
  // of a zero one, 2 the head, 3 the x component, 4 the y component), started from the press.
  TCommand* (*vectorDrag)(void* view, TLink* world, TDrawLink* thing, int16_t kind, int16_t part,
                          const TrackerPress& press) = nullptr;
};
TrackerMakers& WorldTrackerMakers();

class TDrawLink : public TNamedLink {
 public:
  SK_CLASS(424, TNamedLink)
  void Initialize() override;

  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                        TStreamObject* found) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void DoToProperty(FourCharCode code, int16_t* handled, TagRoutine routine, void* data) override;
  void CursorsChanged() override;
  void SetName(const PString& name) override;

  virtual bool HasMark2() { return (fDrawState & 4) != 0; }
  virtual bool HasMark1() { return (fDrawState & 2) != 0; }
  virtual bool IsSelected() { return (fDrawState & 1) != 0; }
  virtual int16_t IsShown() { return fShow; }
  virtual bool IsSelectable() { return true; }
  virtual void SetInFront(TDrawLink* object, int16_t redraw);
  virtual TDrawLink* GetInFront() { return nullptr; }
  virtual void GetPositionTag(TagRoutine, void*) {}
  virtual void ClearMarks() { fDrawState &= ~6u; }
  virtual void SetMark2(int16_t on);
  virtual void SetMark1(int16_t on);
  virtual void SetSelected(int16_t on, int16_t redraw);
  virtual SKPoint GetQDPos() { return MakeSKPoint(0, 0); }
  virtual void SetValueFormula(TEquation* value, const PString& formula, Extended* oldValue);
  virtual void SetMarks(int16_t mark2, int16_t ignored, int16_t mark1);
  virtual void SelectionChanged(int16_t, int16_t) {}
  virtual bool TextKeyTyped(int16_t, void*) { return false; }
  virtual bool TextDeleteTyped(void*) { return true; }
  virtual bool IsInTextArea(const SKPoint&) { return false; }
  virtual void BeginTextEdit(void*, int32_t) {}
  virtual void EndTextEdit(void*) {}
  virtual void RequestRedraw();
  virtual bool IsInBackground() { return false; }
  virtual void DrawSceneLayer(const SKRect&, uint8_t) {}
  virtual void DrawBackgroundLayer(const SKRect&, uint8_t) {}
  virtual void DrawTrail(const SKRect&, int16_t) {}
  virtual void DrawHandles(const SKRect&, int16_t, int16_t) {}
  virtual bool IsResizable() { return false; }
  virtual bool HitTest(SKPoint) { return false; }
  virtual bool HitTestDeep(SKPoint point, TDrawLink** out);
  virtual bool InRect(const SKRect&) { return false; }
  virtual bool HitHandle(SKPoint, int16_t*) { return false; }
  virtual void SetShowName(int16_t on);
  virtual bool IsThing() { return false; }
  virtual bool IsGadget() { return false; }
  virtual void GetShapeTag(TagRoutine, void*) {}
  virtual void SetShown(int16_t on);
  virtual bool CanBeDragged() { return true; }
  virtual bool IsValid() { return true; }
  // A creation tool's prototype makes the tracker that places a new object like itself; the
  // reader holds the prototype's world and passes to the tracker. Null: no tool makes this kind.
  virtual TCommand* MakeCreateTracker(int16_t, void*, TLink*, TTagReader*) { return nullptr; }
  // The tracker that drags one of the object's resize handles; null when it has none.
  virtual TCommand* MakeResizeTracker(void*, TLink*, int16_t, const TrackerPress&) { return nullptr; }
  // The tracker that drags this object alone.
  virtual TCommand* NewMoveTracker(void* view, TLink* world);

  void DrawLayers(const SKRect& rect, uint8_t mode);
  void ForEachSubLink();

  int16_t fShow = 0;
  int16_t fShowName = 0;
  uint32_t fDrawState = 0;  // bit 0 selected, bit 1 mark 1, bit 2 mark 2
};

// Plots an icon of the resource library (loaded once by name) centred on the screen point.
void PlotNamedIcon(const char* name, SKPoint at);

// The default text style and its font information, made by RegisterLinkClasses.
extern SKFontInfo gDefaultFontInfo;

class TSingleStyleLink : public TDrawLink {
 public:
  SK_CLASS(427, TDrawLink)
  void Initialize() override;

  int16_t GetShortProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetShortProperty(FourCharCode code, int16_t value) override;
  int16_t GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) override;
  void SetPopupProperty(FourCharCode code, int16_t item) override;
  int16_t GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) override;
  void SetColorProperty(FourCharCode code, const SKColor& color) override;
  int16_t GetCommandState(int16_t command, int16_t* enabled, int16_t* checked) override;
  void DoObjectCommand(int16_t command, int16_t on) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void BeginTextEdit(void* editView, int32_t value) override;
  void EndTextEdit(void* editView) override;
  void DrawSceneLayer(const SKRect& rect, uint8_t mode) override;

  virtual void StyleChanged();
  void SetStyle(const SKTextStyle& style);

  SKTextStyle fTextStyle;
  SKFontInfo fFontInfo;
  int16_t fLineHeight = 0;
  void* fEditView = nullptr;
};
