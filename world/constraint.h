// Constraints: the objects that tie bodies together or act on them through points (pins,
// ropes, rods, rotation limits, actuators, motors, forces, torques, springs, dampers and the
// force fields). A constraint keeps its points, an optional reference body and group of body
// pairs, three value fields and the equations (elements) handed to the engine in record 1310.
// TUICnstr keeps the first elements as the document gave them and generates the others from
// the kind's settings whenever record 1310 is written after a change.
#pragma once

#include <string>
#include <vector>

#include "toolbox/ext_geometry.h"
#include "world/body_points.h"
#include "world/thing.h"

class TGroup;

constexpr int16_t kForceElementRecord = 1310;
constexpr int16_t kElementCountRecord = 5229;
constexpr int16_t kConstraintPointsRecord = 5232;
constexpr int16_t kConstraintRecord = 5233;
// The engine takes at most this many points and elements per record.
constexpr int16_t kMaxElementItems = 15;
// Drawing mode bit of a constraint's own figure drawn as drag feedback (ends moved by one
// pixel, rotational kinds as a small ring).
constexpr uint8_t kDrawFeedback = 4;

// One equation for the engine: a value (constant or formula) bound to a quantity.
class TConstraintElement : public TEquation {
 public:
  SK_CLASS(393, TEquation)
  void Initialize() override;
  virtual void ReadFrom(TTagReader* reader);
  virtual void WriteTo(TTagWriter* writer);
  // Kind, sense, component 0 and the constant 0.
  void Clear();

  uint16_t fKind = 0;       // 0 force/torque, 1 position, 2 velocity, 3 acceleration, 4 power
  uint16_t fSense = 0;      // 0 equal, 1 at least, 2 at most
  uint16_t fComponent = 0;  // 0 x, 1 y, 2 rotation
};

TConstraintElement* NewConstraintElement();

class TConstraint : public TThing {
 public:
  SK_CLASS(394, TThing)
  ~TConstraint() override;
  void Initialize() override;
  PString GetKindName() const override { return PString("Constraint"); }

  void LinkAdded(TLink* object) override;
  void LinkRemoved(TLink* object) override;
  void RelayToDependents(TLink* sender, TLink* first, TLink* second,
                         TLinkChangeRecorder* command) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType,
                        TStreamObject* found) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void WriteObject(TTagWriter* writer, int16_t byReference) override;
  void EachValue(ValueRoutine routine, void* data) override;

  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) override;
  void SelectRadioProperty(FourCharCode code) override;
  TEquation* GetValueProperty(FourCharCode code, Extended* lower, Extended* upper, UnitCode* unit,
                              int16_t* enabled) override;
  void SetValueProperty(FourCharCode code, TEquation* value) override;
  SKPoint GetQDPos() override;
  bool IsSelectable() override { return true; }

  // ---- on screen: a constraint has no shape of its own; it is drawn and picked at its points ----
  bool HitTest(SKPoint point) override;
  // Marquee selection: every point's screen position inside the rectangle, edges included.
  bool InRect(const SKRect& rect) override;
  void SelectionChanged(int16_t on, int16_t redraw) override;
  // The highlight setting (mark 1, with mark 2 beside it): switching it on highlights the
  // constraint's points as well, so that a constraint moved takes its points along.
  void SetMarks(int16_t mark2, int16_t ignored, int16_t mark1) override;
  // A point about to change is offered as the current point.
  void LinkAboutToChange(TLink* object) override;
  // A move of one of the points is the constraint's PointMoved.
  void LinkMoved(TLink* object) override;
  // A constraint goes with an object only when every one of its points is linked to it.
  bool GoesWith(TLink* object) override;
  void GetBodyToScreen(TransformRecord* out) override;
  void GetScreenToBody(TransformRecord* out) override;
  void GetWorldBounds(ExtVector*, ExtVector*) override {}
  void Draw(const SKRect&, uint8_t mode) override { DrawShape(mode); }
  // Each point calls these around drawing its mark: PrePointDraw may clear the mark, and
  // PostPointDraw draws the constraint once per pass, after its representative point.
  virtual void PrePointDraw(TLink*, uint8_t, const SKRect&, bool*) {}
  virtual void PostPointDraw(TLink* point, uint8_t flags, const SKRect& rect);
  virtual void DrawShape(uint8_t) {}
  // The thing's draw operation (pen set-up, figure, name); the pen and colour are given back.
  void DrawInFull(const SKRect& rect, uint8_t flags);
  // The feedback of a drag: the figure drawn thick as an outline when the two modes differ.
  virtual void DrawDragFeedback(int16_t fromMode, int16_t toMode);

  virtual void GetCurrentLength(Extended* out);
  virtual void GetCurrentRotation(Extended* out);
  virtual void SetElementCount(int16_t n);
  virtual void GetEndBodies(TLink** first, TLink** second);
  virtual int16_t IsRotational() { return 0; }
  virtual void ChooseCurrentPoint(TLink* preferred);
  virtual void OfferCurrentPoint(TLink* point);
  virtual void ReadElements(int16_t count, TTagReader* reader);
  virtual int16_t MinPointCount() { return 2; }
  virtual bool WouldLackPoints(TLink* object);
  virtual void OwnerLinked() {}
  virtual int16_t AllowsPointDrag(TLink*) { return 1; }
  virtual int16_t PositionIsCurrentPoint() { return 0; }
  virtual void AlignPoints(int16_t, TLink*) {}
  // What a point tells the constraint: its highlight changed (the constraint's own highlight
  // follows, and kinds whose points move together highlight the others); it moved (the
  // constraint's position changed: the points are aligned); it was selected.
  virtual void HighlightPoints(TLink* point, int16_t on);
  virtual void PointMoved(TLink* point);
  virtual void PointSelected(TLink*) {}
  virtual int16_t HighlightsPoints() { return 1; }
  // Takes the placed points as the constraint's own measure (a rope its length, a spring its
  // rest length, a force its components); the creation trackers call it.
  virtual void AdjustToPoints() {}
  // Called before every write of record 1310; TUICnstr generates its elements here.
  virtual void PrepareElements() {}
  // The reference body id the engine receives: fRefBody's, -1 for none.
  virtual int16_t EngineReferenceId();
  // Whether the constraint reaches the engine at all (an element without terms is dropped
  // by the engine and must not be counted in its frames).
  virtual bool WritesEngineElement();
  // The elements (1-based numbers) of each force element the engine receives, in order: the
  // engine binds one kind per record, so terms it cannot combine in one element (two angle
  // limits, a drive and a position limit) go to sections of their own with the same id.
  using Sections = std::vector<std::vector<int16_t>>;
  virtual Sections EngineSections();
  // Writes element `index` (1-based) into the record 1310 being written; a kind whose setting
  // the engine takes in other terms than the document's writes those terms to the engine.
  virtual void WriteElement(int16_t index, TTagWriter* writer);

  // The In and Out menus of the kind, and the Define commands that drive a value field from
  // an input's formula; an item the class does not know goes to its base.
  virtual PString GetInMenuName() { return PString("InNoMenu"); }
  virtual PString GetOutMenuName() { return PString("OutNoMenu"); }
  virtual bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                          Extended* old2, int32_t reserved, Extended* low1, Extended* high1,
                          Extended* low2, Extended* high2);

  void SetRefBody(TLink* body);
  void SetGroup(TLink* group);
  int16_t ElementCount() const;
  TConstraintElement* ElementAt(int16_t index);  // 1-based; null outside the list
  void ReadPointList(TTagReader* reader);
  void WritePointList(TTagWriter* writer);

  TLink* fRefBody = nullptr;
  TEquation* fRotation = nullptr;
  TEquation* fActiveWhen = nullptr;
  TEquation* fElasticity = nullptr;
  int16_t fReserved = 0;
  TLink* fGroup = nullptr;
  TObjectList* fPoints = nullptr;
  TLink* fCurrentPoint = nullptr;
  TObjectList* fElements = nullptr;
  // While the engine stream is written: the elements of the section being written.
  const std::vector<int16_t>* fWritingSection = nullptr;
};

class TUICnstr : public TConstraint {
 public:
  SK_CLASS(396, TConstraint)
  void Initialize() override;
  void SetID(int16_t id) override;
  void Changed(TEquation* part) override;
  int16_t CountValues() override;
  void WriteValues(TTagWriter* writer) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  // A formula "active when" takes the value the engine recorded for the frame.
  void TellFrame(int16_t frame, THistoryCursor* cursor) override;
  // No record is claimed by its kind alone: a reader offers a section's records to the objects
  // of its target world, and a constraint of the same kind there (a world's rope as a rope
  // prototype is read) must not take another constraint's records. Only a force field, one of
  // its kind in a world, claims its kind record.
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void ReadElements(int16_t count, TTagReader* reader) override;
  void PrepareElements() override;
  bool ApplyInput(int16_t item, const PString& name1, const PString& name2, Extended* old1,
                  Extended* old2, int32_t reserved, Extended* low1, Extended* high1, Extended* low2,
                  Extended* high2) override;

  virtual int16_t ElementBaseCount() { return 1; }
  virtual void Invalidate();
  virtual void BuildElements() {}
  virtual int16_t GetTagUIConstraint() { return -1; }
  virtual void ReadOwnFields(TTagReader*) {}
  virtual void WriteOwnFields(TTagWriter*) {}
  // The object's own colour and a dashed pen: how an inactive constraint is drawn.
  virtual void SetInactivePen();
  // The pen set-up of a thing, then the dashed pen when the constraint is inactive (not
  // highlighted, not drawn as outline or own shape, "active when" not above 0).
  void PrepareFill(uint8_t mode) override;
  // The current point's transforms when the position properties are the current point's.
  void GetBodyToWorld(TransformRecord* out) override;
  void GetWorldToBody(TransformRecord* out) override;

  int16_t fElementsValid = 0;
  int16_t fUserElementCount = 0;
  // The generated laws' texts as the last read gave them, in element order (empty for a law
  // that was a number). A law built again from values that a document kept in single precision
  // takes the read text where its numbers are the read ones so rounded, so a reopened document
  // writes the law it was read with.
  std::vector<std::string> fReadLaws;
};

// The constraint module: registers the classes, sets the default width base, makes the
// scratch element that skipped elements are read into.
void RegisterConstraintClasses();
void ExitConstraintModule();
extern Extended gDefaultWidthBase;

// Whether the screen point lies in the rectangle, its right and bottom edges included.
inline bool InRectWithEdges(SKPoint p, const SKRect& r) {
  return SKPointH(p) >= r.left && SKPointH(p) <= r.right && SKPointV(p) >= r.top && SKPointV(p) <= r.bottom;
}

// What a constraint asks of its points: the body a point is on (null when none) and its
// world pose, the angle holding the point's own angle on its body.
TLink* PointBody(TLink* point);
ExtTriple PointWorldPose(TLink* point);
