// The constraint kinds: joints that can be locked, the linear and rotary kinds with their
// drawing width, pins, valued kinds (rope length, piston drive, torque), rotation limits,
// ropes and rods, actuators and motors, forces at a point, torques, and the custom
// constraint whose elements are all the document's.
#pragma once

#include <cmath>
#include <functional>
#include <new>
#include <vector>

#include "world/constraint.h"
#include "world/unitcode.h"
#include "world/world_commands.h"

constexpr int16_t kRopeRecord = 5222;
constexpr int16_t kRotaryRopeRecord = 5223;
constexpr int16_t kPistonRecord = 5224;
constexpr int16_t kRotaryPistonRecord = 5225;
constexpr int16_t kForceRecord = 5227;
constexpr int16_t kTorqueRecord = 5228;
constexpr int16_t kPinRecord = 5230;

class TJointCnstr : public TUICnstr {
 public:
  SK_CLASS(397, TUICnstr)
  void Initialize() override;
  int16_t ElementBaseCount() override { return static_cast<int16_t>(1 + (fLocked ? 2 : 0)); }
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  // Locking changes the points too: they come together.
  void EachObjectChangedWith(FourCharCode code, void (*routine)(TLink* object, void* data), void* data) override;
  void SetLocked(int16_t on);
  // The points aligned now, as a user's change asks (locking the joint), also when no move is
  // under way.
  void AlignOnRequest();

  int16_t fLocked = 0;
  int16_t fAlignRequested = 0;  // AlignOnRequest is running
};

// The screen geometry of one segment between consecutive points. Segment coordinates (u, v)
// map to the screen as x = start.x + u·dx + v·m30, y = start.y + u·dy + v·m20: u runs from 0
// at the start to 1 at the end, v across the segment, one unit being k·|d| pixels.
struct SegmentRecord {
  Extended dx = 0, dy = 0;
  Extended m20 = 0, m30 = 0;  // dx·k and -dy·k
  Extended inverse[4] = {0, 0, 0, 0};  // of the matrix (dx, dy, m20, m30); valid with the screen geometry
  Extended k = 0;
  int16_t degenerate = 0;  // start and end coincide, or k is 0: drawn and picked as a line
};

class TLRCnstr : public TJointCnstr {
 public:
  SK_CLASS(398, TJointCnstr)
  PString GetOutMenuName() override {
    return PString(fRotational ? "OutRConstrMenu" : "OutLConstrMenu");
  }
  void Initialize() override;
  void BuildElements() override;
  int16_t IsRotational() override { return fRotational; }
  int16_t AllowsPointDrag(TLink*) override { return fRotational ? 0 : 1; }
  int16_t PositionIsCurrentPoint() override { return fRotational; }
  // A locked rotational joint highlights all its points together; a linear constraint
  // highlights itself and leaves its other points as they are.
  void HighlightPoints(TLink* point, int16_t on) override;
  // Of a rotational kind only a move of the current point moves the constraint.
  void PointMoved(TLink* point) override;
  // While a move is under way, or when the joint is locked, the other points of a locked
  // rotational joint take the given point's pose; the points of an unlocked one are redrawn.
  void AlignPoints(int16_t flag, TLink* point) override;
  int16_t GetRealProperty(FourCharCode code, Extended* value, Extended* lower, Extended* upper,
                          UnitCode* unit, int16_t* enabled) override;
  // A rotary kind's single angle, rate or acceleration element needs a reference body to be
  // read as an angle rather than a distance: the first end body stands in (the ground when
  // the point has none).
  int16_t EngineReferenceId() override;
  // The cached segment geometry of a linear kind is computed again on the next use.
  void ShapeChanged(int16_t flag) override;
  void ViewChanged() override;
  void LinkMoved(TLink* object) override;

  // ---- geometry, drawing and hit tests ----
  SKPoint GetQDPos() override;
  bool IsValid() override;
  bool HitTest(SKPoint point) override;
  void DrawShape(uint8_t flags) override;
  void PrePointDraw(TLink* point, uint8_t flags, const SKRect& rect, bool* showMark) override;
  // Computes the points' screen positions and the segment records when they are not valid
  // (or a point moved on the screen since).
  virtual void ComputeGeometry();
  // Moves to, or draws a line to, the screen point of (u, v); flag 4 adds a dot when drawing.
  void PlotInSegment(const SegmentRecord& segment, SKPoint start, Extended u, Extended v, uint8_t flags,
                     bool draw);
  // index, start, end, segment; answering true stops the walk.
  using SegmentRoutine = std::function<bool(int16_t, SKPoint, SKPoint, SegmentRecord&)>;
  bool EachSegmentDo(const SegmentRoutine& routine) { return EachVSVDo(routine, false); }
  virtual bool EachVSVDo(const SegmentRoutine& routine, bool assure);
  virtual const char* GetRotationalIcon() { return fLocked ? "RLockCnstrIcon" : "RCnstrIcon"; }
  virtual void DrawConstraintPart(int16_t index, SKPoint start, SKPoint end, const SegmentRecord& segment,
                                  uint8_t flags);
  virtual bool HitSegmentShape(Extended, Extended) { return false; }
  // Answers 1 only for a degenerate record.
  virtual int16_t ComputeSegment(SKPoint start, SKPoint end, SegmentRecord* out);
  virtual void PrepareGeometry() {}
  virtual void ScaleY(Extended dx, Extended dy, Extended* k);
  virtual void AssumeVSValid();
  TLink* PointAt(int32_t index);  // 1-based
  // A rotational kind is placed by a click, a linear one by a drag.
  TCommand* MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) override;

  SegmentRecord fFirstSegment;
  std::vector<SegmentRecord> fMoreSegments;  // one per point after the second
  std::vector<SKPoint> fGeometryPoints;  // the screen positions the segments were computed from
  int16_t fAligning = 0;  // AlignPoints is moving the other points

  int16_t fRotational = 0;
  int16_t fGeometryValid = 0;
  int16_t fScreenGeometryValid = 0;
  Extended fWidthBase = 32.0L;
};

// A kind's input and output menus, "In<kind>Menu" and "Out<kind>Menu", and the input it takes
// from the input menu's items.
#define SK_CONSTRAINT_MENUS(kind)                                                               \
  PString GetInMenuName() override { return PString("In" kind "Menu"); }                       \
  PString GetOutMenuName() override { return PString("Out" kind "Menu"); }                     \
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,    \
                  Extended* old2, int32_t reserved, Extended* low1, Extended* high1,           \
                  Extended* low2, Extended* high2) override;

class TForceBase : public TLRCnstr {
 public:
  SK_CLASS(399, TLRCnstr)
  int16_t MinPointCount() override { return 1; }
  void HighlightPoints(TLink* point, int16_t on) override;
  int16_t AllowsPointDrag(TLink*) override { return 1; }
};

class TForce : public TForceBase {
 public:
  SK_CLASS(400, TForceBase)
  SK_CONSTRAINT_MENUS("Force")
  ~TForce() override;
  void Initialize() override;
  int16_t ElementBaseCount() override { return static_cast<int16_t>(2 - fPolar); }
  void BuildElements() override;
  int16_t GetTagUIConstraint() override { return kForceRecord; }
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                        TStreamObject* found) override;
  void LinkRemoved(TLink* object) override;
  int16_t CountValues() override;
  void WriteValues(TTagWriter* writer) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  void EachValue(ValueRoutine routine, void* data) override;
  // The formula components take the frame's recorded values, in the order WriteValues writes
  // them; the arrow is drawn anew from them.
  void TellFrame(int16_t frame, THistoryCursor* cursor) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  // An unlocked force without a body of its own acts in the world's fixed frame: the ground.
  int16_t EngineReferenceId() override;
  void SetPolar(int16_t on);

  // ---- the arrow: head at the point, tail at fTip (fTipScreen on the screen) ----
  void ComputeGeometry() override;
  bool EachVSVDo(const SegmentRoutine& routine, bool assure) override;
  void DrawConstraintPart(int16_t index, SKPoint start, SKPoint end, const SegmentRecord& segment,
                          uint8_t flags) override;
  bool HitSegmentShape(Extended u, Extended v) override;
  bool IsValid() override;
  bool InRect(const SKRect& rect) override;
  // Handle 0 at the point, handle 3 at the tail; the point first.
  bool HitHandle(SKPoint point, int16_t* handle) override;
  void DrawDragFeedback(int16_t fromMode, int16_t toMode) override;
  // The components (or length and angle) as constants from the point and the tail.
  void ForceFromTail();
  // Handle 0 moves the point, handle 3 the tail, to the world position.
  void SetFromDrag(int16_t handle, const ExtVector& position);
  void AdjustToPoints() override { ForceFromTail(); }
  TCommand* MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) override;
  TCommand* MakeResizeTracker(void* view, TLink* world, int16_t handle, const TrackerPress& press) override;
  // Joining its world, the force is drawn anew there.
  void OwnerLinked() override;

  int16_t fPolar = 0;
  TEquation* fFx = nullptr;
  TEquation* fFy = nullptr;
  TEquation* fMagnitude = nullptr;
  TEquation* fDirection = nullptr;
  Extended fScale = 1.0L;
  Extended fArrowLength = 0;
  SKPoint fTipScreen = 0;
  ExtVector fTip{0, 0};
  TLink* fLegacyBody = nullptr;
};

class TPin : public TLRCnstr {
 public:
  SK_CLASS(401, TLRCnstr)
  SK_CONSTRAINT_MENUS("Pin")
  void Initialize() override;
  int16_t ElementBaseCount() override { return static_cast<int16_t>(fLocked ? 2 : 0); }
  int16_t GetTagUIConstraint() override { return kPinRecord; }
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  // A pin does not offer its lock as a property.
  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  // The two points are held together in the ground's x and y unless a reference body is set:
  // along the line of two coincident points the directions would follow rounding noise.
  int16_t EngineReferenceId() override { return fRefBody ? fRefBody->fID : 0; }
  const char* GetRotationalIcon() override { return "PinIcon"; }
};

class TValuedCnstr : public TLRCnstr {
 public:
  SK_CLASS(402, TLRCnstr)
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                  Extended* old2, int32_t reserved, Extended* low1, Extended* high1, Extended* low2,
                  Extended* high2) override;
  ~TValuedCnstr() override;
  void Initialize() override;
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  void EachValue(ValueRoutine routine, void* data) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  virtual UnitCode ValueUnit() { return 0; }

  TEquation* fValue = nullptr;
};

class TTorque : public TValuedCnstr {
 public:
  SK_CLASS(403, TValuedCnstr)
  SK_CONSTRAINT_MENUS("Torque")
  void Initialize() override;
  void BuildElements() override;
  int16_t GetTagUIConstraint() override { return kTorqueRecord; }
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  UnitCode ValueUnit() override { return units::kTorque; }
  void PrePointDraw(TLink*, uint8_t, const SKRect&, bool* showMark) override { *showMark = false; }
};

class TPiston : public TValuedCnstr {
 public:
  SK_CLASS(404, TValuedCnstr)
  PString GetOutMenuName() override { return PString("OutNoMenu"); }
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                  Extended* old2, int32_t reserved, Extended* low1, Extended* high1, Extended* low2,
                  Extended* high2) override;
  ~TPiston() override;
  void Initialize() override;
  int16_t ElementBaseCount() override {
    return static_cast<int16_t>(1 + (fLimited ? 1 : 0) + (fLocked ? 2 : 0));
  }
  void BuildElements() override;
  int16_t GetTagUIConstraint() override { return kPistonRecord; }
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  void EachValue(ValueRoutine routine, void* data) override;
  int16_t GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) override;
  void SetPopupProperty(FourCharCode code, int16_t item) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  UnitCode ValueUnit() override { return DriveUnit(fDriveKind); }
  // The drive with the lock's terms in one element; a limit the engine holds as a term of its
  // own (a position; a velocity or acceleration beside a force or power drive) in a second.
  // A force or power limit of a force or power drive goes into the drive's force law. The
  // engine bounds no solved force, and a rate limit beside a position, velocity or
  // acceleration drive would contradict the drive's equality on the same motion, so such a
  // limit stays in the document.
  Sections EngineSections() override;
  // A power drive reaches the engine as the force P / v along its motion, a velocity limit as
  // an upper limit of the acceleration that brings the speed back to the limit.
  void WriteElement(int16_t index, TTagWriter* writer) override;
  bool DrivesForce() const { return fDriveKind == 0 || fDriveKind == 4; }
  bool LimitHasOwnElement() const;
  UnitCode DriveUnit(int16_t kind);

  int16_t fDriveKind = 0;
  int16_t fLimited = 1;
  TEquation* fLimit = nullptr;
  int16_t fLimitKind = 2;
};

class TLPiston : public TPiston {
 public:
  SK_CLASS(405, TPiston)
  PString GetInMenuName() override { return PString("InActuatorMenu"); }
  PString GetOutMenuName() override { return TLRCnstr::GetOutMenuName(); }
  void DrawConstraintPart(int16_t index, SKPoint start, SKPoint end, const SegmentRecord& segment,
                          uint8_t flags) override;
  bool HitSegmentShape(Extended u, Extended v) override { return u <= 0.5L && std::fabs(v) <= 0.26L; }
};

class TRPiston : public TPiston {
 public:
  SK_CLASS(406, TPiston)
  PString GetInMenuName() override { return PString("InMotorMenu"); }
  PString GetOutMenuName() override { return TLRCnstr::GetOutMenuName(); }
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                  Extended* old2, int32_t reserved, Extended* low1, Extended* high1, Extended* low2,
                  Extended* high2) override;
  void Initialize() override;
  int16_t GetTagUIConstraint() override { return kRotaryPistonRecord; }
  // A motor is placed by a click.
  TCommand* MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) override;
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  const char* GetRotationalIcon() override { return "RPistonCnstrIcon"; }
};

class TRRope : public TLRCnstr {
 public:
  SK_CLASS(407, TLRCnstr)
  PString GetInMenuName() override { return PString("InRRopeMenu"); }
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                  Extended* old2, int32_t reserved, Extended* low1, Extended* high1, Extended* low2,
                  Extended* high2) override;
  ~TRRope() override;
  void Initialize() override;
  int16_t ElementBaseCount() override { return static_cast<int16_t>(2 + (fLocked ? 2 : 0)); }
  void BuildElements() override;
  // Each angle limit in an element of its own, the lock's terms in a third.
  Sections EngineSections() override;
  int16_t GetTagUIConstraint() override { return kRotaryRopeRecord; }
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  void EachValue(ValueRoutine routine, void* data) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;

  TEquation* fMaxRotation = nullptr;
  TEquation* fMinRotation = nullptr;
};

class TLRope : public TValuedCnstr {
 public:
  SK_CLASS(408, TValuedCnstr)
  PString GetInMenuName() override { return PString("InRopeMenu"); }
  // A rope (type 2) has a dialog, command 10412; rods and struts have none.
  int16_t GetDialogCommand() override { return fRopeType == 2 ? cRopeDialog : int16_t(0); }
  void SetupMenus() override;
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                  Extended* old2, int32_t reserved, Extended* low1, Extended* high1, Extended* low2,
                  Extended* high2) override;
  void Initialize() override;
  void BuildElements() override;
  int16_t GetTagUIConstraint() override { return kRopeRecord; }
  // The length becomes the points' current distance.
  void AdjustToPoints() override;
  void ReadOwnFields(TTagReader* reader) override;
  void WriteOwnFields(TTagWriter* writer) override;
  int16_t GetPopupProperty(FourCharCode code, int16_t* item, int16_t* enabled) override;
  void SetPopupProperty(FourCharCode code, int16_t item) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  UnitCode ValueUnit() override { return units::kLength; }
  // A rope or strut whose length is a formula records that length every frame, ahead of the
  // values of its bases; a rod's length is never recorded.
  int16_t CountValues() override;
  void WriteValues(TTagWriter* writer) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  void TellFrame(int16_t frame, THistoryCursor* cursor) override;
  bool RecordsLength() const { return fRopeType != 0 && fValue->IsFormula(); }
  // Type 0 (rod) is a line; a rope (2) sags in an S by its slack, a strut (1) shows a gap
  // between its halves while shorter than the distance of its points.
  void ScaleY(Extended dx, Extended dy, Extended* k) override;
  void PrepareGeometry() override;
  void DrawConstraintPart(int16_t index, SKPoint start, SKPoint end, const SegmentRecord& segment,
                          uint8_t flags) override;
  bool HitSegmentShape(Extended u, Extended v) override;

  Extended fSlack = 1.0L;
  int16_t fRopeType = 0;
};

class TCustomConstraint : public TConstraint {
 public:
  SK_CLASS(395, TConstraint)
  bool WouldLackPoints(TLink*) override { return false; }
};

template <class T>
T* NewConstraintOf() {
  return InitializeOrFree(new (std::nothrow) T(), [](T& c) { c.Initialize(); });
}
