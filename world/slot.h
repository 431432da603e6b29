// TSlot: the slot joint. A straight slot fixed on the body of its base point (the first of its
// points) runs through that point at the angle fRotation measured on the body; the other points
// slide along it and, when the joint is locked, keep their rotation to it. On the screen the
// slot is a double line across the body's box with a small square at the base point.
#pragma once

#include "world/constraint_kinds.h"

constexpr int16_t kSlotRecord = 5231;

class TSlot : public TJointCnstr {
 public:
  SK_CLASS(347, TJointCnstr)
  void Initialize() override;
  PString GetInMenuName() override { return PString("InPinMenu"); }
  PString GetOutMenuName() override { return PString("OutPinMenu"); }
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1, Extended* old2,
                  int32_t reserved, Extended* low1, Extended* high1, Extended* low2, Extended* high2) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  void LinkMoved(TLink* object) override;
  // A slot is placed by a click: its base point on the body in front, the other below it.
  TCommand* MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) override;
  void Changed(TEquation* part) override;

  // ---- the slot frame: x along the slot, y across it ----
  void SetWorldPose(const ExtTriple& pose) override { SetAngle(pose.third); }
  void GetWorldPose(ExtTriple* out, int16_t withAngle) override;
  void LocalToWorld(ExtTriple* v, int16_t withAngle) override;
  void WorldToLocal(ExtTriple* v, int16_t withAngle) override;
  void BuildBodyToWorld() override;
  void PoseChanged() override;
  void PrepareScreen(const TransformRecord& view) override;
  void ViewChanged() override;
  // Turns the slot on its body; nothing while the body is marked (mark 2) or without a base point.
  void SetAngle(Extended angle) override;
  virtual void MakeWorldToSlot();
  // Snaps a world position to the grid of the base point's body.
  virtual void SnapToBaseGrid(ExtVector* position);

  // ---- drawing and picking ----
  void PrePointDraw(TLink* point, uint8_t flags, const SKRect& rect, bool* showMark) override;
  void PostPointDraw(TLink*, uint8_t, const SKRect&) override {}  // drawn with the base point
  void DrawShape(uint8_t flags) override;
  bool HitTest(SKPoint mouse) override;
  bool InRect(const SKRect& rect) override;

  // ---- the joint ----
  int16_t IsRotational() override { return 1; }
  void ChooseCurrentPoint(TLink* preferred) override;
  int16_t AllowsPointDrag(TLink* point) override { return point != BasePoint(); }
  int16_t PositionIsCurrentPoint() override { return 1; }
  // Puts every other point on the slot line at whole snap steps from the base point, turned
  // to the slot.
  void AlignPoints(int16_t flag, TLink* point) override;
  // The base point highlighted highlights every other point: they move with the slot.
  void HighlightPoints(TLink* point, int16_t on) override;
  // The base point's move re-frames the slot (LinkMoved); the other points are not moved
  // from here, where a move of theirs would be a change of its own inside another change.
  void PointMoved(TLink*) override {}
  // Another point selected takes the selection from the slot.
  void PointSelected(TLink* point) override;
  int16_t ElementBaseCount() override { return static_cast<int16_t>(1 + fLocked); }
  void BuildElements() override;
  // The reference body is the base point's body: elements built while the base point lay on
  // no body (a cut body, before Undo brings it back) are built again once it does.
  void PrepareElements() override;
  int16_t GetTagUIConstraint() override { return kSlotRecord; }
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;

  // The base point, or null; a base point that lies on no body counts as none.
  TPoint* BasePoint();
  // The slot ends in the base body's coordinates.
  void SlotEnds(ExtVector* first, ExtVector* second);

  TransformRecord fSlotFrame{};
  TransformRecord fWorldToSlot{};
  int16_t fSlotFrameValid = 0;
  int16_t fWorldToSlotValid = 0;
  int16_t fSlotScreenValid = 0;
  SKPoint fSlotEnd1 = 0;
  SKPoint fSlotEnd2 = 0;
  Extended fSlotSpare = 0;
  Extended fSlotSin = 0;
  Extended fSlotCos = 0;
};

TSlot* NewSlot();
// Registers "TSlot" 'slot' 347.
void RegisterSlotClass();
